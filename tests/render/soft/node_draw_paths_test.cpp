// The nodes' own drawing paths through the real raster bridge: solid rectangles filled straight into the
// canvas match the rasteriser's drawing of the same node, and a video node's hole clears the pixels below.
#include <gtest/gtest.h>

#include "player/movie/node/node_draw_paths.h"
#include "tests/render/soft/window_nodes_fixture.h"

namespace coreplayer {
namespace {

// DefineShape data (after the bounds): a red rectangle (fill 1) and a blue one (fill 2) overlapping it;
// with `curve`, also a curved sliver of red far outside the canvas, which rules the fast path out without
// changing a pixel.
std::vector<uint8_t> twoRectangles(bool curve) {
  std::vector<uint8_t> b = {0, 2, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0};
  ShapeRecords r(2, 0);
  r.style(1, -1, -1, true, 4, 4).line(40, 0).line(0, 24).line(-40, 0).line(0, -24);
  r.style(2, -1, -1, true, 30, 10).line(40, 0).line(0, 20).line(-40, 0).line(0, -20);
  if (curve) r.style(1, -1, -1, true, 4000, 0).curve(10, 20, 10, -20).line(-20, 0);
  r.endInto(&b);
  return b;
}

class NodeDrawPathsTest : public WindowNodesTest {
 protected:
  // Draws one frame of a shape node on a white stage; answers the canvas and the flushes it took.
  std::vector<uint32_t> draw(CharacterDef* shape, const ColorTransform& cx, int* flushes) {
    SObject* top = put(nullptr, 0, false);
    tree.setNode(top);
    SObject* n = put(top, 1, true, 0, 0, shape);
    n->setColorTransform(cx);
    int32_t before = window.mainList().raster.flushCount;
    frame();
    *flushes = window.mainList().raster.flushCount - before;
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < canvas.height(); y++)
      for (int32_t x = 0; x < canvas.width(); x++) pixels.push_back(at(x, y));
    top->unlinkChild(n);
    return pixels;
  }
};

TEST_F(NodeDrawPathsTest, SolidRectanglesFilledDirectlyEqualTheRasterisedNode) {
  CharacterDef* fast = shapeOf(11, twoRectangles(false));
  CharacterDef* slow = shapeOf(12, twoRectangles(true));
  // Bounds over the whole canvas: every frame repaints all of it.
  for (CharacterDef* d : {fast, slow}) d->bounds = d->renderBounds = {-200, 4020, -200, 200};
  ColorTransform half;
  half.alphaMul = 128;
  half.updateFlags();
  const ColorTransform cases[] = {ColorTransform::identity(), half};
  for (const ColorTransform& cx : cases) {
    int fastFlushes = 0, slowFlushes = 0;
    std::vector<uint32_t> a = draw(fast, cx, &fastFlushes);
    std::vector<uint32_t> b = draw(slow, cx, &slowFlushes);
    // The fast path flushes what lies below before it fills.
    EXPECT_EQ(fastFlushes, slowFlushes + 1) << cx.alphaMul;
    EXPECT_EQ(a, b) << cx.alphaMul;
    if (cx.alphaMul == 256) {
      EXPECT_EQ(at(3, 3), 0xFFFF0000u);    // red
      EXPECT_EQ(at(16, 6), 0xFF0000FFu);   // blue over red where they overlap
      EXPECT_EQ(at(40, 18), 0xFFFFFFFFu);  // the stage
    }
  }
}

struct HoleDecoder : NodeVideoDecoder {
  bool hasPlatformOutput() const override { return true; }
  int32_t outputMode() const override { return 1; }
  bool drawsToOverlay() const override { return true; }
  int32_t videoWidth() const override { return 320; }
  int32_t videoHeight() const override { return 240; }
  void placeOutput(const SRECT& pixels, const SRECT&) override { placed = pixels; }
  void release() override {}
  SRECT placed;
};

TEST_F(NodeDrawPathsTest, AVideoShownByThePlatformLeavesATransparentHole) {
  SObject* top = put(nullptr, 0, false);
  tree.setNode(top);
  put(top, 1, true);  // the red square below, 20 pixels
  CharacterDef* video = shapeOf(13, {0}, kVideoChar);
  video->bounds = video->renderBounds = {0, 20, 0, 10};
  SObject* v = put(top, 2, true, 10, 10, video);
  HoleDecoder decoder;
  v->setVideoSource(&decoder);
  frame();
  // Render units at pixel scale 2: the hole covers pixels 5..15 x 5..10.
  EXPECT_EQ(decoder.placed, (SRECT{5, 15, 5, 10}));
  EXPECT_EQ(at(6, 6), 0u);
  EXPECT_EQ(at(14, 9), 0u);
  EXPECT_EQ(at(4, 6), 0xFFFF0000u);
  EXPECT_EQ(at(6, 11), 0xFFFF0000u);
  v->setVideoSource(nullptr);
}

}  // namespace
}  // namespace coreplayer
