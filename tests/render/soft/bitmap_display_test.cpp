// Bitmap display objects: the copy path with pixel snapping, its refusals, 16-bit targets, the scaled
// copy and the display record's listener bookkeeping.
#include "render/soft/bitmap_display.h"

#include <gtest/gtest.h>

#include "bitmap_test_util.h"
#include "render/soft/raster_context.h"
#include "render/soft/raster_pixels.h"

namespace coreplayer {
namespace {

using namespace testing_bitmaps;

struct Node : BitmapNode, BitmapListener {
  int32_t characterKind() const override { return 12; }
  BitmapDisplayState* bitmapState() override { return &state; }
  bool isBitmapDisplay() const override { return true; }
  SRECT& bitmapDirtyRect() override { return state.dirty; }
  void setDirty(uint32_t) override {}
  BitmapDisplayState state;
};

class BitmapDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core = makeCore(host, 3, 2, false, 0);
    for (int32_t y = 0; y < 2; y++) {
      for (int32_t x = 0; x < 3; x++) stored(*core, x, y) = 0xFF000000u | uint32_t(0x10 * (y * 3 + x + 1));
    }
    node.state.init(core.get(), nullptr, nullptr);
  }
  // Draws the node at (tx, ty) sub-pixels, unscaled, at factor 4 onto a canvas of the given format.
  int32_t draw(int32_t tx, int32_t ty, uint32_t format = kPixelArgb32, const SRECT* clip = nullptr,
               int32_t scale = 0x3333) {
    stage = std::make_unique<MemoryCanvas>(8, 6, format);
    raster.setPlayer(&player);
    raster.attach(stage.get(), nullptr, 4);
    raster.beginPaint();
    placement = {};
    placement.matrix = MATRIX::scale(scale, scale);  // twips to sub-pixels: 4 / 20
    placement.matrix.tx = tx;
    placement.matrix.ty = ty;
    return drawBitmapNode(node, raster, placement, clip, nullptr);
  }
  bool copiedAt(int32_t px, int32_t py) {
    for (int32_t y = 0; y < 2; y++) {
      for (int32_t x = 0; x < 3; x++) {
        if (*stage->pixel32(px + x, py + y) != stored(*core, x, y)) return false;
      }
    }
    return true;
  }

  Host host;
  Player player;
  std::unique_ptr<SBitmapCore> core;
  Node node;
  std::unique_ptr<MemoryCanvas> stage;
  RRaster raster;
  DrawPlacement placement;
};

TEST_F(BitmapDisplayTest, WholePixelPlacementsAreCopiedAndAutoSnappingMovesHalfPixels) {
  EXPECT_EQ(draw(8, 4), 1);
  EXPECT_TRUE(copiedAt(2, 1));
  EXPECT_EQ(draw(10, 4), 1);  // 2.5 px snaps to 3
  EXPECT_TRUE(copiedAt(3, 1));
  node.state.pixelSnapping = 0;  // never
  EXPECT_EQ(draw(10, 4), 0);
  EXPECT_EQ(draw(8, 4), 1);
  // Scaled: "auto" leaves it to the rasteriser, "always" snaps but cannot copy.
  node.state.pixelSnapping = BitmapDisplayState::kSnapAuto;
  EXPECT_EQ(draw(10, 4, kPixelArgb32, nullptr, 0x6666), 0);
  node.state.pixelSnapping = BitmapDisplayState::kSnapAlways;
  EXPECT_EQ(draw(10, 4, kPixelArgb32, nullptr, 0x6666), 0);
}

TEST_F(BitmapDisplayTest, RefusalsAndTargets) {
  const SRECT clip{0, 8, 0, 6};
  EXPECT_EQ(draw(8, 4, kPixelArgb32, &clip), 0);
  EXPECT_EQ(draw(8, 4), 1);
  placement.colorTransform.redMul = 100;
  placement.colorTransform.updateFlags();
  EXPECT_EQ(drawBitmapNode(node, raster, placement, nullptr, nullptr), 0);
  // Entirely off the target: handled, nothing drawn.
  EXPECT_EQ(draw(400, 4), 1);
  EXPECT_EQ(*stage->pixel32(7, 1), 0u);
  // An opaque bitmap is copied onto a 16-bit stage, a transparent one is rasterised.
  EXPECT_EQ(draw(0, 0, kPixelRgb555), 1);
  EXPECT_EQ(*reinterpret_cast<uint16_t*>(stage->row(0)), pack555(expandPixel(stored(*core, 0, 0))));
  auto seeThrough = makeCore(host, 3, 2, true, 0x80FFFFFF);
  node.state.release();
  node.state.init(seeThrough.get(), nullptr, nullptr);
  EXPECT_EQ(draw(0, 0, kPixelRgb555), 0);
  EXPECT_EQ(draw(0, 0), 1);
  // No core to show: handled.
  node.state.core = nullptr;
  EXPECT_EQ(draw(0, 0), 1);
}

TEST_F(BitmapDisplayTest, TheScaledCopyIsDrawnAtTheSizePlusOneAndRedrawnAfterChanges) {
  SolidFills fills;
  auto big = makeCore(host, 100, 100, false, 0xFF00FF00);
  ensureScaledCopy(*big, 50, 50, 1, &player, &fills);
  ASSERT_NE(big->scaledCopy, nullptr);
  EXPECT_EQ(big->scaledCopy->width(), 50);
  EXPECT_TRUE(big->scaledCopyCurrent);
  ASSERT_EQ(fills.calls, 1);
  EXPECT_NEAR(fills.lastMatrix.getA(), 0.51, 1e-4);
  EXPECT_NEAR(fills.lastMatrix.getD(), 0.51, 1e-4);
  ensureScaledCopy(*big, 50, 50, 1, &player, &fills);
  EXPECT_EQ(fills.calls, 1);
  big->changed({0, 1, 0, 1}, true);
  ensureScaledCopy(*big, 50, 50, 1, &player, &fills);
  EXPECT_EQ(fills.calls, 2);
  ensureScaledCopy(*big, 40, 40, 1, &player, &fills);
  EXPECT_EQ(big->scaledCopy->width(), 40);
}

TEST(BitmapDisplayState, ListenersKeepTheCoreAliveUntilTheLastRelease) {
  Host host;
  SBitmapCore* core = SBitmapCore::create(&host);
  core->initWithSize(2, 2, true, 0, true);
  Node a, b;
  a.state.init(core, &a, nullptr);
  b.state.init(core, &b, nullptr);
  core->removeListener(nullptr);  // the script object lets go
  EXPECT_FALSE(a.state.release());
  EXPECT_EQ(a.state.core, core);
  EXPECT_TRUE(b.state.release());
  EXPECT_EQ(b.state.core, nullptr);
}

}  // namespace
}  // namespace coreplayer
