// The sensor slots of the platform service factory as the sensor natives keep them: one factory of sources
// per platform globals (so shared by every player of the process), made on first use with the root
// player's settings, and the sensor objects that hold one of its sources. When the services go first, the
// holders lose their sources instead of keeping freed ones.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/services/api_version.h"
#include "platform/services/sensor_object.h"
#include "platform/services/sensors/sensor_sources.h"
#include "player/core/player/player_parts.h"

namespace coreplayer {

class CorePlayer;
class PlatformGlobals;

class SensorServices final : public PlayerPart {
 public:
  // The services of the player's platform globals, made with the root player's settings when there are
  // none; null for a player without globals.
  static SensorServices* of(CorePlayer* player);
  // Installs services with `config` in `globals` (replacing any); `apiVersion` answers the running
  // application's API version (null: the platform's answer, runningApiVersion).
  static SensorServices* install(PlatformGlobals& globals, SensorConfiguration config,
                                 std::function<int32_t()> apiVersion = {});
  // The settings a player's sources follow: the standard user defaults, the administrator's accelerometer
  // mute, the root player's stage orientation and its refusing entry guard.
  static SensorConfiguration configurationOf(CorePlayer* player);

  SensorServices(SensorConfiguration config, std::function<int32_t()> apiVersion)
      : factory_(std::move(config)), apiVersion_(std::move(apiVersion)) {}
  ~SensorServices() override;

  SensorSourceFactory& factory() { return factory_; }
  int32_t apiVersion() const { return apiVersion_ ? apiVersion_() : runningApiVersion(); }

  // The globals' services if the sensors made them (null otherwise).
  static SensorServices* existing(PlatformGlobals& globals);
  // A location source runs for someone: made, listened to, and not refused by the platform (what keeps an
  // application with the "location" background mode running in the background).
  bool locationUpdatesRunning();

  void addHolder(SensorHolder* sensor) { holders_.push_back(sensor); }
  void removeHolder(SensorHolder* sensor);

 private:
  std::vector<SensorHolder*> holders_;
  SensorSourceFactory factory_;
  std::function<int32_t()> apiVersion_;
};

}  // namespace coreplayer
