// The player configuration questions.
#include "platform/host/settings/player_configuration.h"

namespace host {

bool CTPlayerConfiguration::isAccelerometerMuted(const UserDefaults& defaults) {
  return defaults.boolForKey("KPIsAccelerometerMuted");
}

bool CTPlayerConfiguration::isDeviceRotationMuted(const UserDefaults& defaults) {
  return defaults.boolForKey("KPIsDeviceRotationMuted");
}

bool CTPlayerConfiguration::isCoreSurfaceEnabled(const UserDefaults& defaults) {
  return defaults.boolForKey("KPIsCoreSurfaceEnabled");
}

int CTPlayerConfiguration::renderingEngineType(const CTAppDescriptor& descriptor) {
  const std::string& mode = descriptor.renderMode();
  if (mode == "direct") return kEngineDirect;
  if (mode == "gpu") return kEngineGPU;
  return kEngineSoftware;
}

bool CTPlayerConfiguration::textureUploadTracking(const CTAppDescriptor& descriptor) {
  return descriptor.wantsTextureUploadTracking();
}

}  // namespace host
