// The GPU display context with its renderer: render surfaces for the stage and the canvases, the software
// fallback past the texture limit, the order in which a context loss releases the renderer's GL objects, and
// the same frame presented before the loss and after the restore.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/render/gl/renderer/renderer_test_world.h"

namespace coreplayer {
namespace {

using namespace host::gfx;

class SoftwareCanvas final : public Canvas {
 public:
  SoftwareCanvas(int32_t w, int32_t h) : Canvas(nullptr, w, h, kPixelArgb32, kCanvasSoftware) {}
  bool hasStorage() const override { return false; }
};

class GPUContextRenderer : public testing::RendererWorld {};

TEST_F(GPUContextRenderer, TheStageAndTheCanvasesAreRenderSurfaces) {
  auto* stage = dynamic_cast<GLRenderSurface*>(context->stageSurface());
  ASSERT_NE(stage, nullptr);
  EXPECT_EQ(stage->creationFlags(), 0x4800);
  EXPECT_TRUE(stage->isStageSurface());
  EXPECT_EQ(context->renderer(), renderer) << "made once";

  context->setSoftwareCanvasMaker(
      [](int32_t w, int32_t h, uint32_t, int32_t) { return std::make_unique<SoftwareCanvas>(w, h); });
  auto canvas = context->createCanvas(16, 16, kPixelArgb32, 0);
  auto* surface = dynamic_cast<GLRenderSurface*>(canvas.get());
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->creationFlags() & kCanvasPrefer16Bit, 0);
  EXPECT_FALSE(surface->isStageSurface());
  context->renderInterface()->rendererFlags[5] = true;
  auto sixteen = context->createCanvas(16, 16, kPixelArgb32, 0);
  ASSERT_NE(dynamic_cast<GLRenderSurface*>(sixteen.get()), nullptr);
  EXPECT_EQ(sixteen->creationFlags() & kCanvasPrefer16Bit, kCanvasPrefer16Bit);
  context->renderInterface()->rendererFlags[5] = false;
  const int32_t limit = context->renderInterface()->maxTextureSize;
  auto over = context->createCanvas(limit + 1, 4, kPixelArgb32, 0);
  EXPECT_NE(dynamic_cast<SoftwareCanvas*>(over.get()), nullptr);
}

// A resource of the renderer's own list, and texture owners, that log their releases.
class LoggedResource final : public GLResource {
 public:
  LoggedResource(GLResourceList* list, std::vector<std::string>* log) : GLResource(list), log_(log) {}
  void release() override { log_->push_back("own"); }
  bool restore() override { return true; }

 private:
  std::vector<std::string>* log_;
};

class LoggedOwner final : public GLTextureSource {
 public:
  LoggedOwner(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  bool bindSource(GLRenderer*, int32_t, int32_t, int32_t) override { return false; }
  void unbindSource(GLRenderer*, int32_t) override {}
  void releaseTextures(GLRenderer* renderer, bool contextLost) override {
    log_->push_back(name_);
    if (texture) texture->release(renderer, contextLost);
  }
  int32_t sourceWidth() const override { return 0; }
  int32_t sourceHeight() const override { return 0; }
  uint32_t sourceKind() const override { return 0; }
  std::unique_ptr<GLTexture> texture;

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

TEST_F(GPUContextRenderer, AContextLossReleasesTheRenderersObjectsInOrder) {
  std::vector<std::string> log;
  LoggedResource own(renderer, &log);
  LoggedOwner first("first owner", &log), second("second owner", &log);
  for (LoggedOwner* o : {&first, &second}) {
    o->texture = renderer->createTexture(o);
    ASSERT_TRUE(o->texture->allocate(renderer, 4, 4, kPixelRgba8888));
    renderer->registerTextureOwner(o);
  }
  renderer->registerTextureOwner(&first);  // once only
  ASSERT_NE(renderer->useProgram(renderer->fillKey(0, keyFlags(0, 1, 0, 0))), nullptr);
  auto buffer = renderer->createBuffer();
  GLCallRecorder r;
  context->releaseResources();
  EXPECT_EQ(log, (std::vector<std::string>{"own", "second owner", "first owner"}));
  // Programs, then the owners' textures, then the pooled buffer names.
  const auto calls = r.calls();
  auto firstOf = [&](const char* name) {
    return std::find_if(calls.begin(), calls.end(), [&](const GLCall& c) { return c.name == name; }) -
           calls.begin();
  };
  ASSERT_LT(firstOf("glDeleteProgram"), ptrdiff_t(calls.size()));
  EXPECT_LT(firstOf("glDeleteProgram"), firstOf("glDeleteTextures"));
  EXPECT_LT(firstOf("glDeleteTextures"), firstOf("glDeleteBuffers"));
  EXPECT_EQ(r.callsNamed("glDeleteTextures").size(), 2u);
  EXPECT_FALSE(buffer->hasName());
  EXPECT_FALSE(first.texture->isValid());
  renderer->unregisterTextureOwner(&first);
  renderer->unregisterTextureOwner(&second);
  EXPECT_FALSE(renderer->isTextureOwnerRegistered(&first));
}

TEST_F(GPUContextRenderer, AClearedScissoredPassPresentsTheSameFrameAfterARestore) {
  RenderTargetState* stage = renderTargetOf(context->stageSurface());
  ASSERT_NE(stage, nullptr);
  auto drawFrame = [&] {
    const SRECT whole{0, 64, 0, 48};
    ASSERT_TRUE(renderer->beginClearedPass(stage, &whole, 1, 0xFF204060));
    renderer->clipToRect(SRECT{8, 24, 4, 12});
    renderer->clearToColor(nullptr, 0xFFF0A000);
    renderer->popClip();
    renderer->endPass();
    context->present();
  };
  drawFrame();
  ASSERT_EQ(frames->size(), 1u);
  const CaptureFrameSink::Captured before = frames->last();
  EXPECT_EQ(before.pixel(0, 0), 0x204060FFu);
  EXPECT_EQ(before.pixel(8, 4), 0xF0A000FFu);
  EXPECT_EQ(before.pixel(23, 11), 0xF0A000FFu);
  EXPECT_EQ(before.pixel(24, 11), 0x204060FFu);
  EXPECT_EQ(before.pixel(8, 12), 0x204060FFu);

  context->releaseResources();
  ASSERT_TRUE(context->initialize());
  ASSERT_EQ(context->renderer(), renderer);
  drawFrame();
  ASSERT_EQ(frames->size(), 2u);
  const CaptureFrameSink::Captured after = frames->last();
  ASSERT_EQ(after.width, before.width);
  ASSERT_EQ(after.height, before.height);
  for (int32_t y = 0; y < before.height; y++)
    for (int32_t x = 0; x < before.width; x++)
      ASSERT_EQ(after.pixel(x, y), before.pixel(x, y)) << x << "," << y;
}

}  // namespace
}  // namespace coreplayer
