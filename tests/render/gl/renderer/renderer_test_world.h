// The renderer's test world: a GPU display context over the software driver (a context of the API asked
// for), set up and with its renderer, and the helpers the renderer's tests share: the GL calls of a name as
// recorded, and pixels read back from a texture.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/host/gfx/gl_call_recorder.h"
#include "player/core/player/display_context.h"
#include "render/gl/device/eagl_render_interface.h"
#include "render/gl/device/gl_display_context.h"
#include "render/gl/renderer/gl_renderer.h"
#include "tests/render/gl/device/gl_test_world.h"

namespace coreplayer::testing {

class StageView final : public DisplayView {
 public:
  bool scalesStage() const override { return false; }
  void windowSize(int32_t* width, int32_t* height) const override {
    *width = 64;
    *height = 48;
  }
  SRECT playerStageRect() const override { return SRECT{}; }
  // Render units a pixel: 4 gives the GPU context a four-sample screen.
  int32_t renderScale() const override { return scale; }
  int32_t scale = 1;
};

class RendererWorld : public ::testing::Test {
 protected:
  void SetUp() override { setUpWith(host::gfx::kEAGLRenderingAPIOpenGLES3); }
  void setUpWith(host::gfx::EAGLRenderingAPI api) {
    std::string why;
    if (!makeSoftwareContext(player, api, &why)) GTEST_SKIP() << why;
    player.layer->setFrameSink(frames);
    context = std::make_unique<GPUDisplayContext>(&view, std::make_unique<EAGLRenderInterface>(&player), 64,
                                                  48, true);
    ASSERT_TRUE(context->initialize()) << context->failedStep();
    renderer = context->renderer();
    ASSERT_NE(renderer, nullptr);
  }
  void TearDown() override {
    context.reset();
    host::gfx::EAGLContext::setCurrentContext(nullptr);
  }
  // The recorded calls of `name`.
  static std::vector<host::gfx::GLCall> named(const host::gfx::GLCallRecorder& r, const char* name) {
    return r.callsNamed(name);
  }
  // The rows of a texture as GL holds them (RGBA bytes, row 0 first).
  std::vector<uint8_t> readTexture(host::gfx::GLuint texture, int32_t width, int32_t height) {
    using namespace host::gfx;
    const GLFunctions& g = gl();
    GLuint fb = 0;
    g.glGenFramebuffers(1, &fb);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    std::vector<uint8_t> out(size_t(width) * size_t(height) * 4);
    g.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    g.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteFramebuffers(1, &fb);
    context->markFramebufferUnbound();
    return out;
  }

  TestPlatformPlayer player;
  StageView view;
  std::shared_ptr<host::gfx::CaptureFrameSink> frames = std::make_shared<host::gfx::CaptureFrameSink>();
  std::unique_ptr<GPUDisplayContext> context;
  GLRenderer* renderer = nullptr;
};

// The world at quality 1 with passes over the whole 64 x 48 stage, cleared to opaque black, and the
// presented frame read back.
class StagePassWorld : public RendererWorld {
 protected:
  void SetUp() override {
    RendererWorld::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    renderer->setQuality(1);
  }
  RenderTargetState* stage() { return renderTargetOf(context->stageSurface()); }
  void begin() {
    const SRECT whole{0, 64, 0, 48};
    ASSERT_TRUE(renderer->beginClearedPass(stage(), &whole, 1, 0xFF000000));
  }
  host::gfx::CaptureFrameSink::Captured finish() {
    renderer->endPass();
    context->present();
    return frames->last();
  }
  // The pixels of `f` equal to `rgba`, as a count.
  static int count(const host::gfx::CaptureFrameSink::Captured& f, uint32_t rgba) {
    int n = 0;
    for (int y = 0; y < 48; y++)
      for (int x = 0; x < 64; x++) n += f.pixel(x, y) == rgba;
    return n;
  }
};

// A texture source that only owns textures (the owners of later parts: ramps, glyph pages, cached bitmaps).
class TextureOwner final : public GLTextureSource {
 public:
  bool bindSource(GLRenderer*, int32_t, int32_t, int32_t) override { return false; }
  void unbindSource(GLRenderer*, int32_t) override {}
  void releaseTextures(GLRenderer* renderer, bool contextLost) override {
    released++;
    if (texture) texture->release(renderer, contextLost);
  }
  int32_t sourceWidth() const override { return 0; }
  int32_t sourceHeight() const override { return 0; }
  uint32_t sourceKind() const override { return kind; }
  std::unique_ptr<GLTexture> texture;
  uint32_t kind = 0;
  int32_t released = 0;
};

// A texture source over a GLTexture of given pixels (0xRRGGBBAA, GL's row 0 first).
class PixelSource final : public GLTextureSource {
 public:
  PixelSource(GLRenderer* r, int32_t w, int32_t h, const std::vector<uint32_t>& rgbaRows, uint32_t kind = 4)
      : PixelSource(r, w, h, rgbaBytes(rgbaRows), w * 4, kPixelRgba8888, kind) {}
  // Rows of any pixel format (`formatId`, row distance `rowBytes`) in a texture of that format.
  PixelSource(GLRenderer* r, int32_t w, int32_t h, const std::vector<uint8_t>& rows, int32_t rowBytes,
              int32_t formatId, uint32_t kind)
      : w_(w), h_(h), kind_(kind) {
    texture_ = r->createTexture(this);
    EXPECT_TRUE(texture_->allocate(r, w, h, formatId));
    EXPECT_TRUE(texture_->upload(r, 0, 0, w, h, rows.data(), rowBytes, formatId, nullptr));
  }
  ~PixelSource() override { texture_->release(nullptr, true); }
  bool bindSource(GLRenderer* r, int32_t unit, int32_t, int32_t smoothing) override {
    return texture_->bind(r, unit, smoothing);
  }
  void unbindSource(GLRenderer* r, int32_t unit) override { texture_->unbind(r, unit); }
  void releaseTextures(GLRenderer* r, bool lost) override { texture_->release(r, lost); }
  int32_t sourceWidth() const override { return w_; }
  int32_t sourceHeight() const override { return h_; }
  uint32_t sourceKind() const override { return kind_; }
  GLTexture& texture() { return *texture_; }

 private:
  static std::vector<uint8_t> rgbaBytes(const std::vector<uint32_t>& rgba) {
    std::vector<uint8_t> bytes;
    for (uint32_t p : rgba)
      for (int s = 24; s >= 0; s -= 8) bytes.push_back(uint8_t(p >> s));
    return bytes;
  }
  int32_t w_, h_;
  uint32_t kind_;
  std::unique_ptr<GLTexture> texture_;
};

}  // namespace coreplayer::testing
