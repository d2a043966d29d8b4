// CTPlayerConfiguration: the switches that choose the renderer and mute sensors, from the user defaults, the
// active application descriptor and fixed platform values. Each question takes its sources as arguments,
// defaulting to the process-wide ones.
#pragma once

#include "platform/host/settings/app_descriptor.h"
#include "platform/host/settings/user_defaults.h"

namespace host {

class CTPlayerConfiguration {
 public:
  enum RenderingEngine : int {
    kEngineSoftware = 1,  // software rendering, presented through GL
    kEngineGPU = 3,       // render mode "gpu"
    kEngineDirect = 4,    // render mode "direct"
  };

  static int displayQuality() { return 1; }
  static int pixelFormat() { return 2; }
  static bool isAccelerometerMuted(const UserDefaults& defaults = UserDefaults::standard());
  static bool isDeviceRotationMuted(const UserDefaults& defaults = UserDefaults::standard());
  static bool isCoreSurfaceEnabled(const UserDefaults& defaults = UserDefaults::standard());
  // Exact comparison of the render mode: "direct" 4, "gpu" 3, anything else 1.
  static int renderingEngineType(const CTAppDescriptor& descriptor = CTAppDescriptor::activeDescriptor());
  static bool textureUploadTracking(const CTAppDescriptor& descriptor = CTAppDescriptor::activeDescriptor());
};

}  // namespace host
