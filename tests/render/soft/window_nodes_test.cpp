// The window over real display-list nodes: the render calculation runs the nodes' invalidation pass, the
// update pass their render walk through the raster bridge, and the pixels show the scene.
#include <gtest/gtest.h>

#include "tests/render/soft/window_nodes_fixture.h"

namespace coreplayer {
namespace {

// Regenerate with TARRO_UPDATE_GOLDEN=1 ./test_render_soft --gtest_filter='WindowNodes*' from the build tree.
TEST_F(WindowNodesTest, TheWalkDrawsRealNodesIntoTheWindow) {
  SObject* top = put(nullptr, 0, false);
  tree.setNode(top);
  SObject* red = put(top, 1, true);
  SObject* blue = put(top, 2, true, 10, 10);
  ColorTransform toBlue;
  toBlue.redMul = 0;
  toBlue.blueAdd = 255;
  toBlue.updateFlags();
  blue->setColorTransform(toBlue);
  // A clip bracket over the right half: the square at depth 4 shows only inside the clip at depth 3.
  SObject* clip = put(top, 3, true, 40, 0);
  clip->setClipDepth(4);
  put(top, 4, true, 30, 20);
  put(top, 5, true, 90, 0);  // after the bracket: unclipped
  frame();

  EXPECT_TRUE(red->flags & SObject::kDrawn);
  // Render units at pixel scale 2: squares of 20 pixels.
  EXPECT_EQ(at(2, 2), 0xFFFF0000u);    // red
  EXPECT_EQ(at(12, 12), 0xFF0000FFu);  // blue lies above red
  EXPECT_EQ(at(22, 2), 0xFFFFFFFFu);   // the background: the clip square is not drawn itself
  EXPECT_EQ(at(27, 12), 0xFFFF0000u);  // the bracketed square inside the clip
  EXPECT_EQ(at(17, 15), 0xFF0000FFu);  // ... and not outside it, where blue stays
  EXPECT_EQ(at(50, 5), 0xFFFF0000u);   // the square after the bracket, outside the clip

  // The whole frame, anti-aliased edges included, against its golden image.
  expectGolden("window_nodes_scene.png");
}

// Content below a clip layer draws normally under the clip layer's area: only the bracket above it is
// clipped. The lower square has a corner cut off so it is drawn through edges, not filled as a rectangle.
TEST_F(WindowNodesTest, ContentBelowAClipLayerShowsUnderItsArea) {
  std::vector<uint8_t> cut = {0, 1, 0x00, 0x00, 0x00, 0xFF, 0};
  ShapeRecords r(1, 0);
  r.style(1, -1, -1, true, 0, 0).line(40, 0).line(0, 40).line(-32, 0).line(-8, -8).line(0, -32);
  r.endInto(&cut);
  SObject* top = put(nullptr, 0, false);
  tree.setNode(top);
  put(top, 1, true, 10, 10, shapeOf(2, cut));
  SObject* clip = put(top, 2, true, 40, 0);
  clip->setClipDepth(3);
  put(top, 3, true, 30, 20);
  frame();
  EXPECT_EQ(at(17, 7), 0xFF0000FFu);  // the blue square beside the clip layer
  EXPECT_EQ(at(22, 7), 0xFF0000FFu);  // ... and under its area, above the bracketed square
  EXPECT_EQ(at(24, 6), 0xFF0000FFu);
  EXPECT_EQ(at(22, 15), 0xFFFF0000u);  // the bracketed square inside the clip
  EXPECT_EQ(at(30, 7), 0xFFFFFFFFu);   // the clip layer's area past both: background
}

// A linear gradient square and a bitmap square read from real shape records draw through the bridge.
TEST_F(WindowNodesTest, GradientAndBitmapFillsDraw) {
  // Red to blue across the square: the gradient square (32768 units) scaled onto 40, centred at 20.
  std::vector<uint8_t> gradient = {0x10};
  putMatrix(&gradient, 40 * 65536 / 32768, 20, 20);
  gradient.insert(gradient.end(), {0x02, 0, 0xFF, 0x00, 0x00, 255, 0x00, 0x00, 0xFF});
  // A clipped, unsmoothed 2 x 2 bitmap (character 7), 20 units to a bitmap pixel.
  CharacterDef* bitmapDef = movie->createCharacter(7);
  bitmapDef->kind = kBitmapChar;
  std::vector<uint8_t> bitmapFill = {0x43, 7, 0};
  putMatrix(&bitmapFill, 20 << 16, 0, 0);
  std::vector<uint32_t> texels = {0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF000000};
  auto pixels = std::make_shared<FillBitmap>(FillBitmap::kPremultiplied32, 2, 2, 8,
                                             reinterpret_cast<const uint8_t*>(texels.data()), false);
  tree.raster()->setBitmapLookup(
      [&](const CharacterDef* d, const void*) { return d == bitmapDef ? pixels : nullptr; });

  SObject* top = put(nullptr, 0, false);
  tree.setNode(top);
  put(top, 1, true, 0, 0, squareOf(1, gradient));
  put(top, 2, true, 60, 0, squareOf(2, bitmapFill));
  frame();

  auto channel = [&](int32_t x, int shift) { return at(x, 10) >> shift & 0xFF; };
  EXPECT_EQ(at(0, 10), 0xFFFF0000u);  // the gradient's left end
  EXPECT_EQ(channel(10, 8), 0u);      // no green between two stops without it
  for (int32_t x = 1; x < 20; x++) {
    EXPECT_LT(channel(x, 16), channel(x - 1, 16)) << x;  // red falls ...
    EXPECT_GT(channel(x, 0), channel(x - 1, 0)) << x;    // ... and blue rises along the square
  }
  EXPECT_NEAR(static_cast<int>(channel(10, 0)), 128, 8);
  // The bitmap square at pixels 30..50: one bitmap pixel per 10 x 10 quarter.
  EXPECT_EQ(at(34, 4), 0xFF00FF00u);
  EXPECT_EQ(at(45, 5), 0xFF0000FFu);
  EXPECT_EQ(at(35, 15), 0xFFFFFF00u);
  EXPECT_EQ(at(44, 16), 0xFF000000u);
  EXPECT_EQ(at(55, 10), 0xFFFFFFFFu);  // the background beyond it
  expectGolden("window_nodes_fills.png");
}

// A bitmap fill whose pixels cannot be found shows the reader's stand-in colour, not nothing.
TEST_F(WindowNodesTest, BitmapFillWithoutPixelsShowsItsStandIn) {
  CharacterDef* bitmapDef = movie->createCharacter(7);
  bitmapDef->kind = kBitmapChar;
  std::vector<uint8_t> bitmapFill = {0x41, 7, 0};
  putMatrix(&bitmapFill, 20 << 16, 0, 0);
  SObject* top = put(nullptr, 0, false);
  tree.setNode(top);
  put(top, 1, true, 0, 0, squareOf(1, bitmapFill));
  frame();
  EXPECT_EQ(at(10, 10), 0xFFFF0000u);
}

// A line style strokes its path: a 24-unit square outlined 8 units (4 pixels) wide, joined all round.
TEST_F(WindowNodesTest, StrokesDraw) {
  SObject* top = put(nullptr, 0, false);
  tree.setNode(top);
  put(top, 1, true, 10, 8, shapeOf(1, strokedSquare(24, 8)));
  frame();
  // The square's sides lie at pixels 5 and 17 across, 4 and 16 down; the line covers 2 pixels each way.
  const uint32_t green = 0xFF008000u, white = 0xFFFFFFFFu;
  EXPECT_EQ(at(4, 10), green);
  EXPECT_EQ(at(17, 10), green);
  EXPECT_EQ(at(11, 3), green);
  EXPECT_EQ(at(11, 16), green);
  EXPECT_EQ(at(4, 3), green);    // the round join fills the corner
  EXPECT_EQ(at(11, 10), white);  // inside the outline
  EXPECT_EQ(at(1, 10), white);   // outside it
  EXPECT_EQ(at(22, 10), white);
  expectGolden("window_nodes_strokes.png");
}

}  // namespace
}  // namespace coreplayer
