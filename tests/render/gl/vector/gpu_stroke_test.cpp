// Strokes of GPU shapes, recorded through the shape builder: joins and caps of closed and open subpaths, the
// thin or wide choice, rounded U-turns, miter tips against the limit, square caps in device space, bounds,
// and the flattened stroke vertices (each point twice, with its side vector and negated).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>

#include "render/gl/vector/gpu_line_group.h"
#include "render/gl/vector/gpu_shape_builder.h"
#include "render/gl/vector/gpu_styles.h"

namespace coreplayer {
namespace {

// One subpath with line style 1 through the points.
std::unique_ptr<GPUShape> strokedPath(std::initializer_list<GPUIntPoint> points) {
  GPUShapeBuilder b;
  b.begin(0, 1);
  b.setLine(1);
  bool first = true;
  for (GPUIntPoint p : points) {
    if (first)
      b.moveTo(p.x, p.y);
    else
      b.lineTo(p.x, p.y);
    first = false;
  }
  return b.end();
}

std::unique_ptr<GPULineStyle> lineStyle(float width, int32_t join, int32_t cap) {
  auto s = std::make_unique<GPULineStyle>();
  s->width = width;
  s->join = join;
  s->startCap = s->endCap = cap;
  return s;
}

int capCount(const GPUShape& shape, uint16_t bit) {
  int n = 0;
  for (const GPUEdge& e : shape.edges()) n += (e.flags & bit) ? 1 : 0;
  return n;
}

TEST(GPUStrokeTest, ClosedSquareHasFourJoinsAndNoCapsAndAnOpenOneCapsBothEnds) {
  auto closed = strokedPath({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}});
  const GPULineGroup& g = *closed->lineGroups()[1];
  EXPECT_EQ(g.joinCount(), 4u);
  EXPECT_EQ(g.edgeList().size(), 4u);
  EXPECT_EQ(capCount(*closed, kGPUEdgeStartCap), 0);
  EXPECT_EQ(capCount(*closed, kGPUEdgeEndCap), 0);
  EXPECT_TRUE(closed->fillGroups().empty());

  auto open = strokedPath({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
  EXPECT_EQ(open->lineGroups()[1]->joinCount(), 2u);
  EXPECT_EQ(capCount(*open, kGPUEdgeStartCap), 1);
  EXPECT_EQ(capCount(*open, kGPUEdgeEndCap), 1);
  // The start cap on the first piece (path-order start (0, 0)), the end cap on the last.
  for (const GPUEdge& e : open->edges()) {
    bool reversed = e.flags & kGPUEdgeReversed;
    GPUIntPoint start = reversed ? GPUIntPoint{e.x1, e.y1} : GPUIntPoint{e.x0, e.y0};
    GPUIntPoint end = reversed ? GPUIntPoint{e.x0, e.y0} : GPUIntPoint{e.x1, e.y1};
    if (e.flags & kGPUEdgeStartCap) EXPECT_EQ(start, (GPUIntPoint{0, 0}));
    if (e.flags & kGPUEdgeEndCap) EXPECT_EQ(end, (GPUIntPoint{0, 100}));
    EXPECT_TRUE(e.flags & kGPUEdgeStroked);
  }
}

TEST(GPUStrokeTest, ThinOrWideByDeviceWidthAgainstTheQuality) {
  const float twipsToPixels[6] = {0.05f, 0, 0, 0.05f, 0, 0};
  struct Case {
    float widthTwips;
    int32_t quality;
    int32_t scaleMode;
    bool thin;
  };
  const Case cases[] = {
      {30, 1, 0, true},                                               // 1.5 device pixels
      {50, 1, 0, false},                                              // 2.5
      {50, 2, 0, true},                                               // at quality 2 the bound is 4 pixels
      {1000, 1, kGPUNoHorizontalScale | kGPUNoVerticalScale, false},  // 1000 * 0.05 with no scaling at all
      {30, 1, kGPUNoHorizontalScale, true},                           // b + d = 0.05
  };
  for (const Case& c : cases) {
    auto s = lineStyle(c.widthTwips, kGPUJoinRound, kGPUCapRound);
    s->scaleMode = c.scaleMode;
    EXPECT_EQ(strokeIsThin(*s, c.quality, twipsToPixels), c.thin) << c.widthTwips << " q" << c.quality;
  }
}

// Builds the wide list of the shape's one line group for `style` and answers the triangles it added beyond
// the segment quads (two triangles per flattened segment).
size_t extraTriangles(GPUShape& shape, const GPULineStyle& style) {
  shape.flatten(4);
  GPULineGroup& g = *shape.lineGroups()[1];
  g.buildIndices(style, true, false, 4);
  size_t quads = 0;
  for (uint16_t i : g.edgeList()) quads += 2 * (shape.edges()[i].pointCount - 1);
  return g.wideIndices().size() / 3 - quads;
}

TEST(GPUStrokeTest, UTurnGetsARoundedCapOnlyWithARoundedJoin) {
  // (0, 0) -> (1000, 0) -> (500, 0): the second segment runs back along the first.
  auto shape = strokedPath({{0, 0}, {1000, 0}, {500, 0}});
  ASSERT_EQ(shape->lineGroups()[1]->joinCount(), 1u);
  EXPECT_GT(extraTriangles(*shape, *lineStyle(200, kGPUJoinRound, kGPUCapNone)), 1u);
  EXPECT_EQ(extraTriangles(*shape, *lineStyle(200, kGPUJoinBevel, kGPUCapNone)), 0u);
  EXPECT_EQ(extraTriangles(*shape, *lineStyle(200, kGPUJoinMiter, kGPUCapNone)), 0u);
  // A right angle gets its bevel triangle with every join style.
  auto corner = strokedPath({{0, 0}, {1000, 0}, {1000, 1000}});
  EXPECT_EQ(extraTriangles(*corner, *lineStyle(200, kGPUJoinBevel, kGPUCapNone)), 1u);
  EXPECT_GT(extraTriangles(*corner, *lineStyle(200, kGPUJoinRound, kGPUCapNone)), 1u);
}

TEST(GPUStrokeTest, MiterTipIsClippedPastTheLimit) {
  // A right angle: the miter ratio is sqrt(2).
  auto shape = strokedPath({{0, 0}, {1000, 0}, {1000, 1000}});
  shape->flatten(4);
  const float identity[6] = {1, 0, 0, 1, 0, 0};
  struct Case {
    float limit;
    size_t vertices;
  };
  for (Case c : {Case{1.5f, 3}, Case{1.4142f, 4}, Case{1.0f, 4}}) {
    auto s = lineStyle(100, kGPUJoinMiter, kGPUCapNone);
    s->miterLimit = c.limit;
    GPUStrokeScratch scratch;
    shape->lineGroups()[1]->buildTransformDependent(*s, identity, identity, scratch, 1.0f);
    EXPECT_EQ(scratch.positions.size(), c.vertices) << c.limit;
    for (uint16_t i : scratch.indices) EXPECT_LT(i, scratch.positions.size());
  }
  // Within the limit the single tip lies on the bisector at half width times the ratio: (1050, -50).
  auto s = lineStyle(100, kGPUJoinMiter, kGPUCapNone);
  s->miterLimit = 2;
  GPUStrokeScratch scratch;
  shape->lineGroups()[1]->buildTransformDependent(*s, identity, identity, scratch, 1.0f);
  ASSERT_EQ(scratch.positions.size(), 3u);
  EXPECT_NEAR(std::fabs(scratch.positions[2].x - 1000), 50, 0.01);
  EXPECT_NEAR(std::fabs(scratch.positions[2].y), 50, 0.01);
}

TEST(GPUStrokeTest, SquareCapsExtendByHalfTheWidthInDeviceSpace) {
  auto shape = strokedPath({{0, 0}, {1000, 0}});
  shape->flatten(4);
  // Scaled four times in x only.
  const float m[6] = {4, 0, 0, 1, 0, 0}, inverse[6] = {0.25f, 0, 0, 1, 0, 0};
  auto s = lineStyle(40, kGPUJoinRound, kGPUCapSquare);
  float scale = strokeWidthScale(0, 1, m[0], m[1], m[2], m[3]);
  float half = std::max(40 * 0.5f * scale, 0.5f);
  GPUStrokeScratch scratch;
  shape->lineGroups()[1]->buildTransformDependent(*s, m, inverse, scratch, scale);
  ASSERT_EQ(scratch.positions.size(), 8u);  // two caps of four vertices
  ASSERT_EQ(scratch.indices.size(), 12u);
  // Each cap's outer vertices lie beyond its end by `half` device units along the line.
  for (int cap = 0; cap < 2; ++cap) {
    GPUFloatPoint end = scratch.positions[size_t(4 * cap)], outer = scratch.positions[size_t(4 * cap + 2)];
    float dx = (outer.x - end.x) * m[0], dy = (outer.y - end.y) * m[3];
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), half, 1e-3);
    EXPECT_EQ(outer.y, 0.0f);
    EXPECT_TRUE(end.x == 0 ? outer.x < 0 : outer.x > 1000);
  }
}

TEST(GPUStrokeTest, BoundsComeFromTheAnchorsOnly) {
  GPUShapeBuilder b;
  b.begin(0, 1);
  b.setLine(1);
  b.moveTo(0, 0);
  b.curveTo(500, 3000, 1000, 0);
  auto shape = b.end();
  SRECT r;
  ASSERT_TRUE(shape->lineGroups()[1]->bounds(&r));
  EXPECT_EQ(r.xmin, 0);
  EXPECT_EQ(r.xmax, 1000);
  EXPECT_EQ(r.ymin, 0);
  EXPECT_EQ(r.ymax, 1500);  // the split point at the curve's lowest point is an anchor; its control is not
  GPULineGroup empty(shape.get(), 2);
  EXPECT_FALSE(empty.bounds(&r));
}

TEST(GPUStrokeTest, StrokedPointsAreFlattenedTwiceWithOppositeSides) {
  auto shape = strokedPath({{0, 0}, {1000, 0}});
  ASSERT_TRUE(shape->flatten(4));
  ASSERT_EQ(shape->positions().size(), 4u);
  ASSERT_EQ(shape->sides().size(), 4u);
  const GPUEdge& e = shape->edges()[0];
  EXPECT_EQ(e.pointCount, 2);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(shape->positions()[i].x, shape->positions()[i + 2].x);
    EXPECT_EQ(shape->sides()[i].y, -shape->sides()[i + 2].y);
    EXPECT_NE(shape->sides()[i].y, 0.0f);
  }
  // Rounded caps of a wide stroke add vertices of the shape, each a valid index.
  GPULineGroup& g = *shape->lineGroups()[1];
  g.buildIndices(*lineStyle(400, kGPUJoinRound, kGPUCapRound), false, false, 4);
  EXPECT_GT(shape->positions().size(), 4u);
  EXPECT_EQ(shape->positions().size(), shape->sides().size());
  for (uint16_t i : g.wideIndices()) EXPECT_LT(i, shape->positions().size());
}

}  // namespace
}  // namespace coreplayer
