// The GL device's test world: a platform player of the tests' own (a display configuration they set, a GL
// layer, a main context of the API asked for) over the software GL driver. Tests that need GL skip with the
// reason where EGL cannot make contexts.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/host/gfx/eagl_context.h"
#include "platform/host/gfx/eagl_layer.h"
#include "platform/host/gfx/frame_sink.h"
#include "render/gl/device/display_configuration.h"

namespace coreplayer::testing {

class TestPlatformPlayer : public GPUPlatformPlayer {
 public:
  TestPlatformPlayer() : layer(std::make_shared<host::gfx::EAGLLayer>()) {
    config.width = 64;
    config.height = 48;
    config.visible = 1;
    config.redBits = config.greenBits = config.blueBits = config.alphaBits = 8;
    layer->setBounds(64, 48);
  }
  bool getDisplayConfiguration(DisplayConfiguration* record) override {
    if (!hasConfiguration) return false;
    *record = config;
    return true;
  }
  std::shared_ptr<host::gfx::EAGLContext> mainGLContext() override { return context; }
  std::shared_ptr<host::gfx::EAGLLayer> stageGLLayer() override { return layer; }
  double systemVersion() override { return version; }
  CorePlayer* gpuCorePlayer() override { return core; }
  ::Telemetry* gpuTelemetry() override { return telemetry; }

  DisplayConfiguration config;
  bool hasConfiguration = true;
  double version = 7.0;
  ::Telemetry* telemetry = nullptr;
  CorePlayer* core = nullptr;
  std::shared_ptr<host::gfx::EAGLContext> context;
  std::shared_ptr<host::gfx::EAGLLayer> layer;
};

// Makes the platform player's main context (API 2 or 3) current on the software driver; false (with the
// reason in `why`) where EGL is missing.
inline bool makeSoftwareContext(TestPlatformPlayer& player, host::gfx::EAGLRenderingAPI api,
                                std::string* why) {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  // The driver rasterises on the calling thread: its worker threads, still there at exit, make the leak
  // checker's suspension of threads fail.
  setenv("LP_NUM_THREADS", "0", 0);
  if (!host::gfx::eglAvailable(why)) return false;
  player.context = host::gfx::EAGLContext::initWithAPI(api);
  if (!player.context) {
    *why = "no context of that API";
    return false;
  }
  return host::gfx::EAGLContext::setCurrentContext(player.context);
}

}  // namespace coreplayer::testing
