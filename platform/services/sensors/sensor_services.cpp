// The platform globals' sensor services and the settings their sources follow.
#include "platform/services/sensors/sensor_services.h"

#include <algorithm>
#include <string>

#include "platform/host/settings/user_defaults.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_globals.h"
#include "player/core/player/stage_services.h"

namespace coreplayer {

SensorServices* SensorServices::of(CorePlayer* player) {
  PlatformGlobals* globals = player ? player->globals : nullptr;
  if (!globals) return nullptr;
  if (!globals->sensorServices)
    install(*globals, configurationOf(player->rootPlayer ? player->rootPlayer : player));
  return static_cast<SensorServices*>(globals->sensorServices.get());
}

SensorServices* SensorServices::existing(PlatformGlobals& globals) {
  return static_cast<SensorServices*>(globals.sensorServices.get());
}

bool SensorServices::locationUpdatesRunning() {
  CTGeolocationEventSource* source = factory_.geolocationIfMade();
  return source && source->listenerCount() > 0 && !source->query();
}

SensorServices* SensorServices::install(PlatformGlobals& globals, SensorConfiguration config,
                                        std::function<int32_t()> apiVersion) {
  globals.sensorServices = std::make_unique<SensorServices>(std::move(config), std::move(apiVersion));
  return static_cast<SensorServices*>(globals.sensorServices.get());
}

SensorConfiguration SensorServices::configurationOf(CorePlayer* player) {
  SensorConfiguration config;
  config.defaults = &host::UserDefaults::standard();
  const int8_t mute = player->globals->host().admin().muteAccelerometer;
  config.accelerometerMuteOverride = mute < 0 ? 255 : uint8_t(mute);
  // The feeds outlive players: what they report reaches a player only while it lives.
  config.stageOrientation = [player]() -> std::string {
    if (!PlatformGlobals::isLivePlayer(player) || !player->componentFactory) return "default";
    PlatformStageServices* services = player->componentFactory->makeOrientationServices(player);
    return services ? services->orientation() : "default";
  };
  config.enter = [player](const std::function<void()>& work) {
    return PlatformGlobals::isLivePlayer(player) && player->enterUnlessInside(work);
  };
  return config;
}

SensorServices::~SensorServices() {
  for (SensorHolder* sensor : holders_) {
    sensor->source = nullptr;
    sensor->services = nullptr;
    sensor->registered = false;
  }
}

void SensorServices::removeHolder(SensorHolder* sensor) {
  auto found = std::find(holders_.begin(), holders_.end(), sensor);
  if (found != holders_.end()) holders_.erase(found);
}

}  // namespace coreplayer
