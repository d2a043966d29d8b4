// The software build of a drawing list: which edges and colour records its commands become.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>

#include "player/movie/draw/drawing_list.h"
#include "player/movie/node/render_context.h"
#include "player/movie/node/scale9.h"

namespace coreplayer {
namespace {

using XY = std::pair<int32_t, int32_t>;
XY xy(SPOINT p) {
  return {p.x, p.y};
}

struct ListDeleter {
  void operator()(DrawingList* l) const { l->release(); }
};
struct ObjectsDeleter {
  void operator()(NodeRenderObjects* o) const { o->release(); }
};

// A line-style record with the thickness in twips (the wrapper takes whole pixels).
void lineStyleTwips(DrawingList* list, int16_t twips, uint16_t flags, uint32_t color = 0x000000) {
  uint32_t w[4] = {kDrawLineStyle | 4u << 8};
  auto* b = reinterpret_cast<uint8_t*>(w);
  std::memcpy(b + 6, &flags, 2);
  std::memcpy(b + 8, &twips, 2);
  const int16_t alpha = 100 * 255;
  std::memcpy(b + 10, &alpha, 2);
  std::memcpy(b + 12, &color, 4);
  list->append(nullptr, w);
}

class DrawingRenderTest : public ::testing::Test {
 protected:
  // The list's build through the identity at `factor` raster units a pixel.
  NodeRenderObjects* build(int pass = 0, int32_t factor = 1, const Scale9Info* grid = nullptr) {
    objects.reset(NodeRenderObjects::create());
    RenderState state;
    list->render(nullptr, state, nullptr, factor, pass, grid, objects.get());
    return objects.get();
  }
  int colorCount() const {
    int n = 0;
    for (ShapeColor* c = objects->colors; c; c = c->next) n++;
    return n;
  }
  // A filled square of 100 twips; closed by the script when `closeIt`.
  void square(bool closeIt) {
    list->moveTo(nullptr, 0, 0);
    list->lineTo(nullptr, 100, 0);
    list->lineTo(nullptr, 100, 100);
    list->lineTo(nullptr, 0, 100);
    if (closeIt) list->lineTo(nullptr, 0, 0);
  }

  std::unique_ptr<DrawingList, ListDeleter> list{DrawingList::create(nullptr)};
  std::unique_ptr<NodeRenderObjects, ObjectsDeleter> objects;
};

// Fills are closed where the script left them open, once, and only for the fill: the stroke keeps its gap.
TEST_F(DrawingRenderTest, OpenFillsGetOneClosingLineThatIsNotStroked) {
  const struct {
    bool closedByScript;
    bool endFill;
  } cases[] = {{true, true}, {false, true}, {false, false}, {true, false}};
  for (const auto& c : cases) {
    list->reset(nullptr);
    list->lineStyle(nullptr, 1, 0x00ff00, false, 0, 0, 100);
    list->beginFill(nullptr, 0xff0000, false, 100);
    square(c.closedByScript);
    if (c.endFill) list->endFill(nullptr);
    NodeRenderObjects* o = build();
    ASSERT_EQ(o->edges.size(), 4u) << c.closedByScript << c.endFill;
    const NodeEdge& last = o->edges.back();
    EXPECT_EQ(xy(last.end), XY(0, 0));
    EXPECT_EQ(last.line == nullptr, !c.closedByScript);
    for (const NodeEdge& e : o->edges) EXPECT_NE(e.fill0, nullptr);
    EXPECT_EQ(colorCount(), 2);  // the fill and the stroke's record
  }
}

// A move inside an open fill closes the subpath it leaves; a move before any segment closes nothing; a
// solid fill with the no-fill flag opens no fill.
TEST_F(DrawingRenderTest, MovesAndFillsCloseTheSubpathTheyLeave) {
  list->beginFill(nullptr, 0xff0000, false, 100);
  list->moveTo(nullptr, 0, 0);
  list->lineTo(nullptr, 100, 0);
  list->lineTo(nullptr, 100, 100);
  list->moveTo(nullptr, 200, 0);  // closes (100, 100) -> (0, 0)
  list->lineTo(nullptr, 300, 0);
  list->lineTo(nullptr, 300, 100);
  list->beginFill(nullptr, 0x0000ff, true, 100);  // closes (300, 100) -> (200, 0); opens nothing
  list->lineTo(nullptr, 400, 400);
  NodeRenderObjects* o = build();
  ASSERT_EQ(o->edges.size(), 6u);
  EXPECT_EQ(xy(o->edges[2].start), XY(100, 100));
  EXPECT_EQ(xy(o->edges[2].end), XY(0, 0));
  EXPECT_EQ(xy(o->edges[5].start), XY(300, 100));
  EXPECT_EQ(xy(o->edges[5].end), XY(200, 0));
  EXPECT_EQ(colorCount(), 1);
}

// A line style with the no-line flag ends the stroke: later segments only fill. A mask's pass strokes
// nothing at all, and stroke-only segments then make no edges.
TEST_F(DrawingRenderTest, StrokesStopAtNoLineAndInMaskPasses) {
  list->lineStyle(nullptr, 2, 0x00ff00, false, 0, 0, 100);
  list->lineTo(nullptr, 100, 0);  // stroke only
  list->beginFill(nullptr, 0xff0000, false, 100);
  list->lineTo(nullptr, 100, 100);
  list->lineStyle(nullptr, 0, 0, true, 0, 0, 100);
  list->lineTo(nullptr, 0, 100);
  list->endFill(nullptr);

  NodeRenderObjects* o = build();
  ASSERT_EQ(o->edges.size(), 4u);  // the stroked line, two filled lines, the closing line
  EXPECT_NE(o->edges[0].line, nullptr);
  EXPECT_EQ(o->edges[0].fill0, nullptr);
  EXPECT_EQ(o->edges[0].lineWidth, 40);
  EXPECT_NE(o->edges[1].line, nullptr);
  EXPECT_NE(o->edges[1].fill0, nullptr);
  EXPECT_EQ(o->edges[2].line, nullptr);
  EXPECT_EQ(o->edges[3].line, nullptr);
  EXPECT_EQ(xy(o->edges[3].end), XY(100, 0));  // the fill closes where it began, not at the last move

  o = build(1);
  ASSERT_EQ(o->edges.size(), 3u);
  for (const NodeEdge& e : o->edges) {
    EXPECT_EQ(e.line, nullptr);
    EXPECT_NE(e.fill0, nullptr);
  }
}

// Stroke widths by scale mode: none is thickness x factor / 20, at least one unit; the others follow the
// matrix. The line flags the stroker reads lose the scale mode.
TEST_F(DrawingRenderTest, StrokeWidthsFollowTheScaleMode) {
  const struct {
    int16_t twips;
    uint16_t flags;
    int32_t factor;
    uint16_t width;
  } cases[] = {
      {1, kLineScaleNone, 4, 1},
      {100, kLineScaleNone, 4, 20},
      {3, 0, 4, 3},
      {60, kLineScaleVertical | kLineMiterJoin, 1, 60},
  };
  for (const auto& c : cases) {
    list->reset(nullptr);
    lineStyleTwips(list.get(), c.twips, c.flags);
    list->lineTo(nullptr, 100, 0);
    NodeRenderObjects* o = build(0, c.factor);
    ASSERT_EQ(o->edges.size(), 1u);
    EXPECT_EQ(o->edges[0].lineWidth, c.width) << c.twips << " " << c.flags;
    EXPECT_EQ(o->edges[0].lineFlags, c.flags & ~kLineScaleMask);
  }
}

// Each stroke begun gets its own record, so a move ends the stroke even where it does not move the pen.
TEST_F(DrawingRenderTest, AMoveStartsANewStroke) {
  list->lineStyle(nullptr, 1, 0x00ff00, false, 0, 0, 100);
  list->lineTo(nullptr, 100, 0);
  list->moveTo(nullptr, 100, 0);
  list->lineTo(nullptr, 100, 100);
  NodeRenderObjects* o = build();
  ASSERT_EQ(o->edges.size(), 2u);
  EXPECT_NE(o->edges[0].line, o->edges[1].line);
}

// Curves keep their control point; a cubic whose control points lie on its chord is one quadratic piece,
// a bent one several, ending on the cubic's end.
TEST_F(DrawingRenderTest, CurvesAndCubics) {
  list->beginFill(nullptr, 0xff0000, false, 100);
  list->curveTo(nullptr, 50, 100, 100, 0);
  list->cubicCurveTo(nullptr, 133, 0, 166, 0, 200, 0);
  NodeRenderObjects* o = build();
  ASSERT_EQ(o->edges.size(), 3u);  // curve, one piece, closing line
  EXPECT_FALSE(o->edges[0].straight);
  EXPECT_EQ(xy(o->edges[0].control), XY(50, 100));
  EXPECT_EQ(xy(o->edges[1].end), XY(200, 0));

  list->reset(nullptr);
  list->beginFill(nullptr, 0xff0000, false, 100);
  list->cubicCurveTo(nullptr, 0, 2000, 2000, 2000, 2000, 0);
  o = build();
  ASSERT_GT(o->edges.size(), 3u);
  EXPECT_EQ(xy(o->edges[o->edges.size() - 2].end), XY(2000, 0));
}

// Two drawPath calls with the same winding fill with one record; another winding starts a new one.
TEST_F(DrawingRenderTest, ContinuedPathsShareTheirFillRecord) {
  const int32_t commands[] = {1, 2, 2};
  const float square[] = {0, 0, 10, 0, 10, 10};
  const float other[] = {20, 0, 30, 0, 30, 10};
  list->beginFill(nullptr, 0xff0000, false, 100);
  list->drawPath(nullptr, commands, 3, square, 6, 1);
  list->drawPath(nullptr, commands, 3, other, 6, 1);
  NodeRenderObjects* o = build();
  ASSERT_FALSE(o->edges.empty());
  for (const NodeEdge& e : o->edges) EXPECT_EQ(e.fill0, o->edges[0].fill0);
  EXPECT_FALSE(o->nonZeroWinding);

  list->drawPath(nullptr, commands, 3, square, 6, 2);
  o = build();
  EXPECT_NE(o->edges.back().fill0, o->edges[0].fill0);

  // Paths filled by the non-zero rule alone fill the node by that rule.
  list->reset(nullptr);
  list->beginFill(nullptr, 0xff0000, false, 100);
  list->drawPath(nullptr, commands, 3, square, 6, 2);
  EXPECT_TRUE(build()->nonZeroWinding);
}

// Triangles fill with a record of their own, three edges each, and stroke each triangle; texture
// coordinates with a plain fill draw nothing, and indices beyond the vertices stop the mesh.
TEST_F(DrawingRenderTest, TrianglesFillAndStroke) {
  const float vertices[] = {0, 0, 10, 0, 10, 10, 0, 10};
  const int32_t indices[] = {0, 1, 2, 0, 2, 3, 0, 2, 9};
  const float uvt[] = {0, 0, 1, 0, 1, 1, 0, 1};
  list->beginFill(nullptr, 0xff0000, false, 100);
  list->drawTriangles(nullptr, vertices, 8, indices, 9, nullptr, 0, 0);
  NodeRenderObjects* o = build();
  ASSERT_EQ(o->edges.size(), 6u);
  for (const NodeEdge& e : o->edges) {
    EXPECT_EQ(e.fill0, o->edges[0].fill0);
    EXPECT_EQ(e.line, nullptr);
  }
  EXPECT_EQ(colorCount(), 2);  // the fill's own record and the mesh's

  list->drawTriangles(nullptr, vertices, 8, indices, 6, uvt, 8, 0);
  EXPECT_EQ(build()->edges.size(), 6u);
  list->endFill(nullptr);
  list->lineStyle(nullptr, 1, 0x00ff00, false, 0, 0, 100);
  list->drawTriangles(nullptr, vertices, 8, indices, 6, nullptr, 0, 0);
  o = build();
  ASSERT_EQ(o->edges.size(), 12u);
  for (size_t i = 6; i < 12; i++) {
    EXPECT_EQ(o->edges[i].fill0, nullptr) << i;
    EXPECT_NE(o->edges[i].line, nullptr) << i;
  }
}

// Under a scale-9 grid the geometry and stroke widths go through the grid's mapping, and a gradient fill is
// remapped from the fill's plain bounds onto its bounds through the grid.
TEST_F(DrawingRenderTest, ScaleNineGridsMapGeometryWidthsAndGradients) {
  const uint32_t colors[] = {0xFF0000, 0x0000FF};
  const int32_t alphas[] = {100, 100}, ratios[] = {0, 255};
  MATRIX g = MATRIX::scale(100 * 65536 / 32768, 100 * 65536 / 32768);
  g.tx = g.ty = 50;
  list->lineStyle(nullptr, 2, 0, false, 0, 0, 100);
  list->beginGradient(nullptr, true, 2, colors, alphas, ratios, g, 0, false);
  square(true);
  const int32_t plainA = build()->colors->next->gradient->deviceMatrix.a;

  Scale9Info grid;
  grid.init(MATRIX::scale(2 << 16, 2 << 16), false);
  NodeRenderObjects* o = build(0, 1, &grid);
  ASSERT_EQ(o->edges.size(), 4u);
  EXPECT_EQ(xy(o->edges[1].end), XY(200, 200));
  EXPECT_EQ(o->edges[0].lineWidth, 80);
  ShapeColor* fill = o->edges[0].fill0;
  ASSERT_TRUE(fill && fill->gradient);
  EXPECT_NEAR(fill->gradient->deviceMatrix.a, plainA / 2, 2);
}

}  // namespace
}  // namespace coreplayer
