// The software update pass: background, transparency, holes, the display list's own edges, the focus frame
// and the redraw-region outline.
#include <gtest/gtest.h>

#include "render/soft/raster_context.h"
#include "render/soft/surface_canvas.h"
#include "render/soft/window.h"

namespace coreplayer {
namespace {

class Host : public WindowHost, public RasterPlayer {
 public:
  int32_t contentVersion() const override { return 10; }
  void flagContentError() override {}
  bool aborted() const override { return abort; }
  bool showRedrawRegions() const override { return redraw; }
  bool clearRequested() const override { return clear; }
  int stageVideoRects(SRECT* out, int max) const override {
    int n = std::min<int>(max, static_cast<int>(videos.size()));
    for (int i = 0; i < n; i++) out[i] = videos[i];
    return n;
  }
  bool abort = false, redraw = false, clear = false;
  std::vector<SRECT> videos;
};

// A root that draws one opaque rectangle (render units).
class Root : public WindowNode {
 public:
  WindowNode* parent() const override { return nullptr; }
  WindowNode* firstChild() const override { return nullptr; }
  WindowNode* nextSibling() const override { return nullptr; }
  bool isVisible() const override { return true; }
  SRECT globalBounds() const override { return {}; }
  SRECT deviceBounds() const override { return {}; }
  void draw(RRaster* raster, const MATRIX&, const ColorTransform&) override {
    draws++;
    if (shape.isEmpty()) return;
    fill.setSolid(nullptr, 255, 0, 0, 255);
    fill.freeCache();
    fill.build(raster);
    for (int i = 0; i < 2; i++) {
      int32_t x = i ? shape.xmax : shape.xmin;
      CURVE::setLine(&edges[i].curve, {x, shape.ymin}, {x, shape.ymax});
      edges[i].isLine = 1;
      edges[i].kind = REdge::kEvenOdd;
      edges[i].fillA = &fill;
    }
    edges[0].next = &edges[1];
    raster->addEdges(&edges[0], &fill, 0);
  }
  SRECT shape;
  int draws = 0;
  RColor fill;
  REdge edges[2];
};

class UpdatePassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.mainList().raster.antialias = 2;
    window.mainList().setCanvas(&canvas);
    window.setRoot(&root);
    window.bindPlayer(&host);
    for (int32_t y = 0; y < 20; y++) {
      for (int32_t x = 0; x < 30; x++) *canvas.pixel32(x, y) = 0x11223344;
    }
  }
  uint32_t at(int32_t x, int32_t y) { return *canvas.pixel32(x, y); }

  Host host;
  MemoryCanvas canvas{30, 20, kPixelArgb32};
  Root root;
  Window window{&host};
};

TEST_F(UpdatePassTest, BackgroundAndTheDisplayList) {
  root.shape = {20, 40, 10, 30};  // render units at pixel scale 2: pixels 10..20, 5..15
  window.render();
  EXPECT_EQ(root.draws, 1);
  EXPECT_EQ(window.rasterContext()->maxStack, 24);  // the player's version reached the raster context
  EXPECT_EQ(at(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(at(29, 19), 0xFFFFFFFFu);
  EXPECT_EQ(at(10, 5), 0xFFFF0000u);
  EXPECT_EQ(at(19, 14), 0xFFFF0000u);
  EXPECT_EQ(at(20, 15), 0xFFFFFFFFu);
  // Only the invalid part is painted again.
  window.setBackgroundColor(0xFF0000FF, -1);
  window.render();
  EXPECT_EQ(at(0, 0), 0xFF0000FFu);
  EXPECT_EQ(canvas.lockCount(), 0);  // every pass unlocks what it locked
}

TEST_F(UpdatePassTest, TransparentAndColourlessBackgrounds) {
  window.transparent = true;
  window.render();
  EXPECT_EQ(at(5, 5), 0u);
  window.transparent = false;
  window.setBackgroundColor(0, -1);
  for (int32_t x = 0; x < 30; x++) *canvas.pixel32(x, 3) = 0x11223344;
  window.invalidateWholeStage();
  window.render();
  EXPECT_EQ(at(5, 3), 0x11223344u);  // no colour and no clear asked: left as it was
  host.clear = true;
  window.invalidateWholeStage();
  window.render();
  EXPECT_EQ(at(5, 3), 0u);
}

TEST_F(UpdatePassTest, StageVideosAreHolesInTheBackground) {
  host.videos = {{2, 6, 2, 4}};
  window.render();
  EXPECT_EQ(at(3, 3), 0u);
  EXPECT_EQ(at(6, 3), 0xFFFFFFFFu);
  EXPECT_EQ(at(3, 4), 0xFFFFFFFFu);
}

TEST_F(UpdatePassTest, FocusFrameAndRedrawOutline) {
  window.render();
  window.focusNode = &root;
  window.focusRect = {20, 40, 10, 30};  // pixels 10..20 x 5..15, frame 3 pixels wide
  host.redraw = true;
  window.invalidateRect({20, 40, 10, 30});
  window.render();
  EXPECT_EQ(at(10, 10), 0xFFFFFF00u);
  EXPECT_EQ(at(12, 10), 0xFFFFFF00u);
  EXPECT_EQ(at(13, 10), 0xFFFFFFFFu);
  EXPECT_EQ(at(15, 7), 0xFFFFFF00u);
  // The dirty rectangle was widened by 2 pixels: its outline lies at pixels 8 and 21, 3 and 16.
  EXPECT_EQ(at(8, 10), 0xFFFF0000u);
  EXPECT_EQ(at(21, 10), 0xFFFF0000u);
  EXPECT_EQ(at(15, 3), 0xFFFF0000u);
  EXPECT_EQ(at(9, 10), 0xFFFFFFFFu);
  EXPECT_EQ(at(7, 10), 0xFFFFFFFFu);
}

TEST_F(UpdatePassTest, AbortPaintsNothing) {
  host.abort = true;
  window.render();
  EXPECT_EQ(root.draws, 1);
  EXPECT_EQ(at(5, 5), 0x11223344u);
}

}  // namespace
}  // namespace coreplayer
