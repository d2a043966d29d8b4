// The software surface's test world: the real player with its display list, a View over it, an OpenGL ES 1
// context and a GL layer of the stage's size whose presented frames a capture sink keeps. Tests skip with
// the reason where EGL cannot make contexts.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "natives/events/view/view.h"
#include "platform/host/gfx/eagl_context.h"
#include "platform/host/gfx/eagl_layer.h"
#include "platform/host/gfx/frame_sink.h"
#include "platform/ios/view/software_display_context.h"
#include "tests/player/core/playing_movie.h"

namespace ios::testing {

class SurfaceFixture : public ::testing::Test, public tarro::testing::PlayingMovie {
 protected:
  SurfaceFixture(int32_t width = 64, int32_t height = 48) : PlayingMovie(width, height) {}
  void SetUp() override {
    // Golden frames are the software GL driver's, also where a GPU is there.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    // It rasterises on the calling thread: its worker threads, still there at exit, make the leak checker's
    // suspension of threads fail.
    setenv("LP_NUM_THREADS", "0", 0);
    std::string why;
    if (!host::gfx::eglAvailable(&why)) GTEST_SKIP() << "EGL cannot make contexts here: " << why;
    ASSERT_TRUE(start());
    view = std::make_unique<coreplayer::View>(p, stage);
    context = host::gfx::EAGLContext::initWithAPI(host::gfx::kEAGLRenderingAPIOpenGLES1);
    ASSERT_NE(context, nullptr) << "an OpenGL ES 1 context";
    layer = std::make_shared<host::gfx::EAGLLayer>();
    layer->setBounds(canvas.width(), canvas.height());
    frames = std::make_shared<host::gfx::CaptureFrameSink>();
    layer->setFrameSink(frames);
  }
  void TearDown() override {
    view.reset();
    stop();
    host::gfx::EAGLContext::setCurrentContext(nullptr);
  }
  std::unique_ptr<SoftwareDisplayContext> makeDisplay(int32_t width, int32_t height, uint32_t format = 2) {
    return std::make_unique<SoftwareDisplayContext>(view.get(), width, height, format, context, layer);
  }

  std::unique_ptr<coreplayer::View> view;
  std::shared_ptr<host::gfx::EAGLContext> context;
  std::shared_ptr<host::gfx::EAGLLayer> layer;
  std::shared_ptr<host::gfx::CaptureFrameSink> frames;
};

}  // namespace ios::testing
