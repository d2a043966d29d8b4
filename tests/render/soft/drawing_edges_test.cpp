// Script-drawn shapes through the window: a node's drawing list becomes records and edges in its build step
// and draws through the raster bridge like a shape read from a movie.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "player/movie/draw/drawing_list.h"
#include "tests/render/soft/window_nodes_fixture.h"

namespace coreplayer {
namespace {

class DrawingEdgesTest : public WindowNodesTest {
 protected:
  // A node on the window drawing `list` (made for it), under the tree's root.
  DrawingList* drawingNode(int32_t depth) {
    if (!top) {
      top = put(nullptr, 0, false);
      tree.setNode(top);
    }
    SObject* n = put(top, depth, true);
    auto* list = DrawingList::create(n);
    n->setDrawing(list);
    drawn = n;
    return list;
  }
  // A line style with the thickness in twips (the script wrapper takes whole pixels).
  void lineStyleTwips(DrawingList* list, int16_t twips, uint32_t color) {
    uint32_t w[4] = {kDrawLineStyle | 4u << 8};
    auto* b = reinterpret_cast<uint8_t*>(w);
    const int16_t alpha = 100 * 255;
    std::memcpy(b + 8, &twips, 2);
    std::memcpy(b + 10, &alpha, 2);
    std::memcpy(b + 12, &color, 4);
    list->append(drawn, w);
  }
  // Red to blue over `width` units from x0: the gradient square (32768 units) scaled on x, `d` on y.
  void redToBlue(DrawingList* list, bool linear, int32_t x0, int32_t y0, int32_t width, int32_t d) {
    const uint32_t colors[] = {0xFF0000, 0x0000FF};
    const int32_t alphas[] = {100, 100}, ratios[] = {0, 255};
    MATRIX m = MATRIX::scale(width * 65536 / 32768, d);
    m.tx = x0 + width / 2;
    m.ty = y0;
    list->beginGradient(drawn, linear, 2, colors, alphas, ratios, m, 0, false);
  }

  SObject* top = nullptr;
  SObject* drawn = nullptr;
};

// Regenerate with TARRO_UPDATE_GOLDEN=1 ./test_render_soft --gtest_filter='DrawingEdges*' from the build
// tree.
TEST_F(DrawingEdgesTest, RectangleGradientCircleAndThinStroke) {
  DrawingList* list = drawingNode(1);
  // A solid rectangle, outlined by a 3-unit stroke.
  lineStyleTwips(list, 3, 0x000000);
  list->beginFill(drawn, 0x00A000, false, 100);
  list->moveTo(drawn, 4, 4);
  list->lineTo(drawn, 32, 4);
  list->lineTo(drawn, 32, 36);
  list->lineTo(drawn, 4, 36);
  list->lineTo(drawn, 4, 4);
  list->endFill(drawn);
  // A radial gradient circle of eight curves, unstroked.
  list->lineStyle(drawn, 0, 0, true, 0, 0, 100);
  const int32_t cx = 60, cy = 20, r = 16;
  redToBlue(list, false, cx - r, cy, 2 * r, 2 * r * 65536 / 32768);
  list->moveTo(drawn, cx + r, cy);
  const double pi = std::acos(-1.0), k = r / std::cos(pi / 8);
  for (int i = 1; i <= 8; i++) {
    double mid = (i - 0.5) * pi / 4, end = i * pi / 4;
    list->curveTo(drawn, cx + static_cast<int32_t>(std::lround(k * std::cos(mid))),
                  cy + static_cast<int32_t>(std::lround(k * std::sin(mid))),
                  cx + static_cast<int32_t>(std::lround(r * std::cos(end))),
                  cy + static_cast<int32_t>(std::lround(r * std::sin(end))));
  }
  list->endFill(drawn);
  // An open zigzag stroke, 3 units wide, with no fill.
  lineStyleTwips(list, 3, 0x0000C0);
  list->moveTo(drawn, 84, 34);
  list->lineTo(drawn, 94, 6);
  list->lineTo(drawn, 104, 34);
  list->lineTo(drawn, 114, 6);
  frame();

  EXPECT_TRUE(drawn->flags & SObject::kDrawn);
  const uint32_t white = 0xFFFFFFFFu;
  EXPECT_EQ(at(9, 10), 0xFF00A000u);  // inside the rectangle
  EXPECT_EQ(at(2, 10), 0xFF000000u);  // on its left side's stroke
  EXPECT_EQ(at(0, 10), white);
  EXPECT_EQ(at(30, 10), 0xFFFF0000u);  // the circle's centre: the gradient's first stop
  EXPECT_EQ(at(23, 3), white);         // outside the circle, inside its square
  EXPECT_NE(at(44, 10), white);        // on the zigzag's first line
  EXPECT_EQ(at(47, 10), white);        // between its lines: nothing fills the open path
  expectGolden("drawing_list_shapes.png");
}

// A linear gradient whose matrix has d = 0 draws as with d = 1: the ramp runs across, left to right.
TEST_F(DrawingEdgesTest, LinearGradientWithoutHeightStillRamps) {
  DrawingList* list = drawingNode(1);
  redToBlue(list, true, 0, 0, 80, 0);
  list->moveTo(drawn, 0, 0);
  list->lineTo(drawn, 80, 0);
  list->lineTo(drawn, 80, 40);
  list->lineTo(drawn, 0, 40);
  frame();
  auto channel = [&](int32_t x, int shift) { return at(x, 10) >> shift & 0xFF; };
  EXPECT_GT(channel(1, 16), 240u);
  EXPECT_LT(channel(1, 0), 16u);
  for (int32_t x = 2; x < 39; x++) {
    EXPECT_LE(channel(x, 16), channel(x - 1, 16)) << x;
    EXPECT_GE(channel(x, 0), channel(x - 1, 0)) << x;
  }
  EXPECT_GT(channel(38, 0), 240u);
  EXPECT_EQ(at(45, 10), 0xFFFFFFFFu);  // past the fill's right side
}

// A mask's pass builds no strokes: a mask drawn as a filled square with a wide stroke beside it shows the
// masked node inside the square only.
TEST_F(DrawingEdgesTest, MasksTakeTheFillsOfTheirDrawingButNotTheStrokes) {
  DrawingList* mask = drawingNode(1);
  SObject* maskNode = drawn;
  mask->beginFill(maskNode, 0x000000, false, 100);
  mask->moveTo(maskNode, 0, 0);
  mask->lineTo(maskNode, 40, 0);
  mask->lineTo(maskNode, 40, 40);
  mask->lineTo(maskNode, 0, 40);
  mask->endFill(maskNode);
  mask->lineStyle(maskNode, 1, 0x000000, false, 0, 0, 100);  // 20 units wide
  mask->moveTo(maskNode, 60, 20);
  mask->lineTo(maskNode, 110, 20);
  SObject* masked = put(top, 2, true, 0, 0, squareOf(2, {0x00, 0x00, 0x00, 0xFF}));
  masked->setMatrix(MATRIX::scale(3 << 16, 1 << 16));  // blue, pixels 0..60
  ASSERT_TRUE(masked->setMask(maskNode));
  frame();
  EXPECT_EQ(at(10, 10), 0xFF0000FFu);
  for (int32_t x : {35, 45, 54}) EXPECT_EQ(at(x, 10), 0xFFFFFFFFu) << x;
}

// Once a miter limit was used the appended bounds widen every segment by the miter: the node's bounds are
// then recomputed from the stroke outlines the renderer builds (round caps and one mitred corner here).
TEST_F(DrawingEdgesTest, StaleStrokeBoundsAreRecomputedFromTheOutlines) {
  DrawingList* list = drawingNode(1);
  list->lineStyle(drawn, 2, 0x000000, false, kLineMiterJoin, 3 * 256, 100);  // 40 units wide
  list->moveTo(drawn, 0, 0);
  list->lineTo(drawn, 1000, 0);
  list->lineTo(drawn, 1000, 1000);
  ASSERT_TRUE(list->boundsStale);
  EXPECT_EQ(list->strokeBounds, (SRECT{-80, 1080, -80, 1080}));
  SRECT b;
  drawn->getCharacterBounds(true, &b);
  EXPECT_FALSE(list->boundsStale);
  EXPECT_NEAR(b.xmin, -20, 2);
  EXPECT_NEAR(b.xmax, 1020, 2);
  EXPECT_NEAR(b.ymin, -20, 2);
  EXPECT_NEAR(b.ymax, 1020, 2);
  drawn->getCharacterBounds(false, &b);
  EXPECT_EQ(b, (SRECT{0, 1000, 0, 1000}));
}

// A gradient shape read from a movie keeps its ramp where its gradient square lies several squares away
// from the origin (the device mapping's translation stays in range).
TEST_F(DrawingEdgesTest, GradientShapesAwayFromTheOriginRamp) {
  std::vector<uint8_t> gradient = {0x10};
  putMatrix(&gradient, 40 * 65536 / 32768, 20, 20);
  gradient.insert(gradient.end(), {0x02, 0, 0xFF, 0x00, 0x00, 255, 0x00, 0x00, 0xFF});
  top = put(nullptr, 0, false);
  tree.setNode(top);
  put(top, 1, true, 60, 0, squareOf(1, gradient));  // pixels 30..50
  frame();
  EXPECT_GT(at(31, 10) >> 16 & 0xFF, 200u);  // red at the left end
  EXPECT_GT(at(49, 10) & 0xFF, 200u);        // blue at the right end
}

}  // namespace
}  // namespace coreplayer
