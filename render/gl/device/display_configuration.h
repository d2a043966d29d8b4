// What the GL device knows of the window it draws into, and what it asks of the platform player for it.
// The platform player (the shell's `CTPlayer`) fills the display configuration and hands out the main GL
// context, the stage view's GL layer and the device's system version through `GPUPlatformPlayer`, so that
// the device never depends on the shell.
#pragma once

#include <cstdint>
#include <memory>

namespace host::gfx {
class EAGLContext;
class EAGLLayer;
}  // namespace host::gfx

class Telemetry;

namespace coreplayer {

class CorePlayer;

struct DisplayConfiguration {
  void* nativeHandle = nullptr;  // 0 on this platform
  void* view = nullptr;          // the stage view
  int32_t width = 0;             // the view's bounds times the screen scale, in pixels
  int32_t height = 0;
  uint8_t visible = 0;
  uint8_t viewClient = 0;  // selects drawable kind 1
  int32_t redBits = 0;
  int32_t greenBits = 0;
  int32_t blueBits = 0;
  int32_t alphaBits = 0;
  uint8_t depthAndStencil = 0;
  uint8_t recreate = 0;  // set: the render interface reports a surface change
  uint8_t gpuMode[3] = {0, 0, 0};

  bool operator==(const DisplayConfiguration&) const = default;
};

class GPUPlatformPlayer {
 public:
  virtual ~GPUPlatformPlayer() = default;
  // Fills the record for the stage view; false when there is no window to draw into.
  virtual bool getDisplayConfiguration(DisplayConfiguration* record) = 0;
  // The player's main GL context and the stage view's layer (either may be none).
  virtual std::shared_ptr<host::gfx::EAGLContext> mainGLContext() = 0;
  virtual std::shared_ptr<host::gfx::EAGLLayer> stageGLLayer() = 0;
  // The device's system version, as the platform's device object gives it ("6.1").
  virtual double systemVersion() = 0;
  virtual CorePlayer* gpuCorePlayer() = 0;
  // The player's telemetry session, or none.
  virtual ::Telemetry* gpuTelemetry() = 0;
};

}  // namespace coreplayer
