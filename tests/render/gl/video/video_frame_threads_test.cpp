// A decoder thread writes whole frames into a video plane's frame slot under the frame's lock while the
// main thread converts the current frame: every conversion shows one whole frame (also run under the thread
// checker, label tsan).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "render/gl/device/eagl_render_interface.h"
#include "render/gl/device/gl_display_context.h"
#include "render/gl/video/gl_video_plane.h"
#include "tests/render/gl/device/gl_test_world.h"

namespace coreplayer {
namespace {

using namespace host::gfx;

class ThreadView : public DisplayView {
 public:
  bool scalesStage() const override { return false; }
  void windowSize(int32_t* width, int32_t* height) const override { *width = *height = 32; }
  SRECT playerStageRect() const override { return SRECT{}; }
};

TEST(VideoFrameThreads, AFrameWrittenOnAnotherThreadIsDrawnWhole) {
  testing::TestPlatformPlayer player;
  std::string why;
  if (!testing::makeSoftwareContext(player, kEAGLRenderingAPIOpenGLES3, &why)) GTEST_SKIP() << why;
  ThreadView view;
  DirectDisplayContext display(&view, std::make_unique<EAGLRenderInterface>(&player), 32, 32, false);
  ASSERT_TRUE(display.initialize());
  constexpr int32_t W = 64, H = 32;
  {
    GLVideoPlane plane(&display);
    GLVideoFrameTexture* frame = plane.createFrame(0, W, H);
    ASSERT_NE(frame, nullptr);
    // Red, green and blue are the luminance alone.
    GLColourMatrix grey;
    for (int32_t r = 0; r < 3; r++) grey.matrix[r * 3] = 1;
    std::atomic<bool> stop{false};
    std::atomic<int32_t> written{0};
    std::thread decoder([&] {
      std::vector<uint8_t> y(size_t(W) * H), uv(size_t(W / 2) * (H / 2), 0x80);
      for (int32_t k = 1; !stop.load(); k = k % 200 + 1) {
        std::fill(y.begin(), y.end(), uint8_t(k));
        frame->lock(&y);
        frame->writeYUV(YUVFrame{y.data(), uv.data(), uv.data(), nullptr}, 0, H, W, W / 2, 0);
        frame->unlock();
        written.fetch_add(1);
      }
    });
    while (written.load() == 0) std::this_thread::yield();
    GLuint fb = 0;
    for (int32_t pass = 0; pass < 20; pass++) {
      ASSERT_TRUE(plane.setCurrentFrame(frame));
      bool converted = false;
      ASSERT_TRUE(plane.convertCurrentFrame(&grey, &converted, 0));
      if (!fb) {
        gl().glGenFramebuffers(1, &fb);
        gl().glBindFramebuffer(GL_FRAMEBUFFER, fb);
        gl().glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                    plane.convertedTexture(), 0);
      }
      gl().glBindFramebuffer(GL_FRAMEBUFFER, fb);
      std::vector<uint8_t> out(size_t(W) * H * 4);
      gl().glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
      for (size_t i = 0; i < out.size(); i += 4)
        ASSERT_EQ(out[i], out[0]) << "pass " << pass << ", pixel " << i / 4;
    }
    stop.store(true);
    decoder.join();
    gl().glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl().glDeleteFramebuffers(1, &fb);
  }
  EAGLContext::setCurrentContext(nullptr);
}

}  // namespace
}  // namespace coreplayer
