// The render texture's GPU side in a GPU display context: fills through the renderer, region redraws that
// leave the pixels as they were, the copy into the shared copy texture (grown under lock reason 16, never
// shrunk, made again after a context loss), read-back into a bitmap only when the GPU drew since, and the
// snapshot of the stage surface.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "render/gl/device/gl_canvas_texture.h"
#include "render/gl/renderer/render_target.h"
#include "tests/render/gl/renderer/renderer_test_world.h"
#include "tests/render/soft/bitmap_test_util.h"

namespace coreplayer {
namespace {

using namespace host::gfx;

constexpr uint32_t kTopRed = 0xFFFF0000u, kBottomBlue = 0xFF0000FFu, kWholeGreen = 0xFF00FF00u;

// A memory canvas as the platform makes for flag 0x100.
class SnapshotCanvas final : public Canvas {
 public:
  SnapshotCanvas(int32_t w, int32_t h)
      : Canvas(nullptr, w, h, kPixelArgb32, kCanvasSoftware), rows(size_t(w * h)) {
    setRowBytes(w * 4);
    setPixels(reinterpret_cast<uint8_t*>(rows.data()));
  }
  bool hasStorage() const override { return true; }
  std::vector<uint32_t> rows;
};

class RenderTextures : public testing::RendererWorld {
 protected:
  void SetUp() override {
    RendererWorld::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    context->setSoftwareCanvasMaker(
        [](int32_t w, int32_t h, uint32_t, int32_t) { return std::make_unique<SnapshotCanvas>(w, h); });
  }
  std::unique_ptr<GLRenderSurface> makeTarget(int32_t w, int32_t h) {
    std::unique_ptr<Canvas> made = context->createCanvas(w, h, kPixelArgb32, kCanvasRenderTarget);
    auto* surface = dynamic_cast<GLRenderSurface*>(made.get());
    if (!surface) return nullptr;
    made.release();
    return std::unique_ptr<GLRenderSurface>(surface);
  }
  // The canvas's pixels as the GPU holds them, as ARGB words, top row first.
  static std::vector<uint32_t> pixelsOf(GLRenderTexture& t) {
    std::vector<uint32_t> out(size_t(t.width()) * size_t(t.height()));
    EXPECT_TRUE(
        t.readPixels(reinterpret_cast<uint8_t*>(out.data()), t.width() * 4, 0, 0, t.width(), t.height()));
    return out;
  }
  // Top half red, bottom half blue.
  void paintHalves(GLRenderTexture& t) {
    const SRECT top{0, t.width(), 0, t.height() / 2}, bottom{0, t.width(), t.height() / 2, t.height()};
    ASSERT_TRUE(t.fill(&top, kTopRed));
    ASSERT_TRUE(t.fill(&bottom, kBottomBlue));
  }
};

TEST_F(RenderTextures, FillsLandWhereTheCanvasSaysTopRowFirst) {
  auto target = makeTarget(16, 8);
  ASSERT_NE(target, nullptr);
  ASSERT_TRUE(target->fill(nullptr, kWholeGreen));
  for (uint32_t p : pixelsOf(*target)) ASSERT_EQ(p, kWholeGreen) << "no rectangle: the whole canvas";
  paintHalves(*target);
  const std::vector<uint32_t> px = pixelsOf(*target);
  EXPECT_EQ(px[0], kTopRed);
  EXPECT_EQ(px[3 * 16 + 15], kTopRed);
  EXPECT_EQ(px[4 * 16], kBottomBlue);
  EXPECT_EQ(px[7 * 16 + 15], kBottomBlue);
  const SRECT outside{20, 30, 0, 4};
  EXPECT_FALSE(target->fill(&outside, kWholeGreen)) << "nothing of it on the canvas";
}

TEST_F(RenderTextures, ARegionRedrawBringsTheSoftwarePixelsIntoTheGPUsCopy) {
  // The software renderer drew a green block into the canvas (uploaded into its texture); the GPU's copy
  // holds red over blue. Redrawing a region draws the canvas texture into the copy there, and only there.
  auto target = makeTarget(16, 8);
  ASSERT_NE(target, nullptr);
  ASSERT_NE(target->gpuCopy(), target->texture());
  paintHalves(*target);
  const PixelRect block{4, 12, 2, 5};
  ASSERT_TRUE(target->lock(&block));
  for (int32_t y = block.ymin; y < block.ymax; y++)
    for (int32_t x = block.xmin; x < block.xmax; x++) *target->pixel32(x, y) = kWholeGreen;
  target->unlock(false);
  auto expected = [&](int32_t x, int32_t y, const SRECT& redrawn) {
    const bool green = x >= block.xmin && x < block.xmax && y >= block.ymin && y < block.ymax &&
                       x >= redrawn.xmin && x < redrawn.xmax && y >= redrawn.ymin && y < redrawn.ymax;
    return green ? kWholeGreen : y < 4 ? kTopRed : kBottomBlue;
  };
  struct Case {
    const char* what;
    int32_t x, y, rows, columns;
    SRECT redrawn;
  } cases[] = {
      {"the left half of the block", 0, 0, 8, 8, {0, 8, 0, 8}},
      {"negative spans reach up and to the left", 16, 8, -8, -16, {0, 16, 0, 8}},
  };
  for (const Case& c : cases) {
    paintHalves(*target);
    ASSERT_TRUE(target->redrawRegion(c.x, c.y, c.rows, c.columns)) << c.what;
    const std::vector<uint32_t> px = pixelsOf(*target);
    for (int32_t y = 0; y < 8; y++)
      for (int32_t x = 0; x < 16; x++)
        ASSERT_EQ(px[size_t(y * 16 + x)], expected(x, y, c.redrawn)) << c.what << " at " << x << "," << y;
  }
  EXPECT_TRUE(target->redrawRegion(-5, -5, 40, 40)) << "clipped to the canvas";
  EXPECT_FALSE(target->redrawRegion(20, 0, 4, 4)) << "off the canvas";
}

TEST_F(RenderTextures, AScreenRegionRedrawsThroughTheSharedCopyUnchanged) {
  // The stage surface draws straight into the screen and has no texture: its region comes back from the
  // shared copy texture, the right way up.
  auto* stage = dynamic_cast<GLRenderSurface*>(context->stageSurface());
  ASSERT_NE(stage, nullptr);
  ASSERT_EQ(stage->texture(), 0u);
  paintHalves(*stage);
  const std::vector<uint32_t> before = pixelsOf(*stage);
  ASSERT_EQ(before[0], kTopRed);
  ASSERT_EQ(before.back(), kBottomBlue);
  for (const SRECT band : {SRECT{0, 64, 10, 30}, SRECT{5, 20, 0, 48}}) {
    GLCallRecorder recorder;
    EXPECT_TRUE(stage->redrawRegion(band.xmin, band.ymin, band.height(), band.width()));
    EXPECT_EQ(recorder.callsNamed("glCopyTexSubImage2D").size(), 1u);
    EXPECT_EQ(recorder.callsNamed("glDrawArrays").size(), 1u) << "drawn, not skipped";
    EXPECT_EQ(pixelsOf(*stage), before) << band.xmin << "," << band.ymin;
  }
  EXPECT_EQ(context->sharedCopyWidth(), 64);
}

TEST_F(RenderTextures, TheSharedCopyTextureGrowsUnderItsLockAndComesBackAfterALoss) {
  auto target = makeTarget(40, 20);
  ASSERT_NE(target, nullptr);
  paintHalves(*target);
  const SRECT lower{0, 40, 10, 20};
  ASSERT_TRUE(target->copyToShared(lower));
  EXPECT_EQ(context->lock()->reason, GLDisplayContext::kLockCopyTexture);
  EXPECT_EQ(context->sharedCopyWidth(), 40);
  EXPECT_EQ(context->sharedCopyHeight(), 20);
  EXPECT_FLOAT_EQ(context->sharedCopyScale()[0], 1.0f / 40);
  // The copy sits at the rectangle's place in the framebuffer's rows: the renderer's targets run bottom-up,
  // so the canvas's lower half is the texture's first rows.
  const std::vector<uint8_t> shared = readTexture(context->sharedCopyTexture(), 40, 20);
  EXPECT_EQ((std::vector<uint8_t>{shared[0], shared[1], shared[2], shared[3]}),
            (std::vector<uint8_t>{0, 0, 255, 255}));

  const GLuint name = context->sharedCopyTexture();
  auto small = makeTarget(8, 30);
  ASSERT_NE(small, nullptr);
  ASSERT_TRUE(small->copyToShared(SRECT{0, 8, 0, 30}));
  EXPECT_EQ(context->sharedCopyWidth(), 40) << "never shrinks";
  EXPECT_EQ(context->sharedCopyHeight(), 30) << "grows per dimension";
  EXPECT_NE(context->sharedCopyTexture(), 0u);
  const GLuint grown = context->sharedCopyTexture();
  ASSERT_TRUE(small->copyToShared(SRECT{0, 8, 0, 30}));
  EXPECT_EQ(context->sharedCopyTexture(), grown) << "a fitting request keeps the texture";
  (void)name;

  context->releaseResources();
  EXPECT_EQ(context->sharedCopyTexture(), 0u) << "gone with the context";
  ASSERT_TRUE(context->initialize());
  auto again = makeTarget(8, 8);
  ASSERT_NE(again, nullptr);
  ASSERT_TRUE(again->fill(nullptr, kWholeGreen));
  EXPECT_TRUE(again->copyToShared(SRECT{0, 8, 0, 8}));
  EXPECT_NE(context->sharedCopyTexture(), 0u);
  EXPECT_EQ(context->sharedCopyWidth(), 40) << "made again at the size it had";
}

TEST_F(RenderTextures, ReadBackFillsABitmapOnlyWhenTheGPUDrewSince) {
  auto target = makeTarget(16, 8);
  ASSERT_NE(target, nullptr);
  paintHalves(*target);
  testing_bitmaps::Host host;
  SBitmapCore bitmap(&host);
  ASSERT_EQ(bitmap.pixels(), nullptr);
  ASSERT_TRUE(target->readBack(&bitmap));
  ASSERT_NE(bitmap.pixels(), nullptr) << "made with the canvas's size";
  EXPECT_EQ(bitmap.getWidth(), 16);
  EXPECT_EQ(bitmap.getHeight(), 8);
  EXPECT_EQ(bitmap.row(0)[0], kTopRed);
  EXPECT_EQ(bitmap.row(7)[15], kBottomBlue);
  EXPECT_FALSE(target->gpuNewer());
  // Nothing newer on the GPU: the bitmap's own change stays.
  bitmap.row(0)[0] = kWholeGreen;
  ASSERT_TRUE(target->readBack(&bitmap));
  EXPECT_EQ(bitmap.row(0)[0], kWholeGreen);
  // The GPU drew again: read back.
  ASSERT_TRUE(target->fill(nullptr, kBottomBlue));
  EXPECT_TRUE(target->gpuNewer());
  ASSERT_TRUE(target->readBack(&bitmap));
  EXPECT_EQ(bitmap.row(0)[0], kBottomBlue);
}

TEST_F(RenderTextures, TheSnapshotHoldsWhatTheStageSurfaceShows) {
  auto* stage = dynamic_cast<GLRenderSurface*>(context->stageSurface());
  ASSERT_NE(stage, nullptr);
  paintHalves(*stage);
  std::unique_ptr<Canvas> snap = context->snapshot();
  auto* copy = dynamic_cast<SnapshotCanvas*>(snap.get());
  ASSERT_NE(copy, nullptr) << "a software canvas of the platform";
  EXPECT_EQ(copy->width(), 64);
  EXPECT_EQ(copy->height(), 48);
  EXPECT_EQ(copy->rows[0], kTopRed);
  EXPECT_EQ(copy->rows[23 * 64 + 63], kTopRed);
  EXPECT_EQ(copy->rows[24 * 64], kBottomBlue);
  EXPECT_EQ(copy->rows.back(), kBottomBlue);
  context->setSoftwareCanvasMaker(nullptr);
  EXPECT_EQ(context->snapshot(), nullptr) << "no canvas to hold it";
}

TEST_F(RenderTextures, SamplingBindsTheGPUCopy) {
  auto target = makeTarget(16, 8);
  ASSERT_NE(target, nullptr);
  ASSERT_NE(target->gpuCopy(), 0u);
  ASSERT_TRUE(target->bindForSampling(2));
  GLint bound = 0;
  gl().glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(GLuint(bound), target->gpuCopy());
}

}  // namespace
}  // namespace coreplayer
