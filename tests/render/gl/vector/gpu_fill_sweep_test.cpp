// The fill sweep and the triangulation of its trapezoid chains: event order, columns, fill rules, crossings,
// degenerate edges, the chains' triangles, and the 16-bit limits of links and indices.
#include <gtest/gtest.h>

#include <initializer_list>
#include <set>

#include "render/gl/vector/gpu_fill_group.h"
#include "render/gl/vector/gpu_shape.h"
#include "tessellation_fixture.h"

namespace coreplayer {
namespace {

using tess_test::Contour;
using tess_test::fillShape;
using tess_test::triangleArea;

Contour square(int32_t x, int32_t y, int32_t size, bool clockwise = true) {
  if (clockwise) return {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}};
  return {{x, y}, {x, y + size}, {x + size, y + size}, {x + size, y}};
}

// Records the edges into the shape's group of fill 1 and answers the group (not yet swept).
GPUFillGroup* recordFill(GPUShape& shape, bool evenOdd, std::initializer_list<GPUEdge> edges) {
  GPUFillGroup* g = shape.fillGroupFor(1, evenOdd);
  for (const GPUEdge& e : edges) shape.addEdge(e, false, nullptr, g);
  return g;
}

const GPUFillGroup& onlyGroup(const GPUShape& shape) {
  return *shape.fillGroups().front();
}

TEST(GPUFillSweepTest, EventOrder) {
  std::vector<GPUEdge> edges = {GPUEdge::line(0, 0, 100, 0), GPUEdge::curve(0, 0, 50, 10, 100, 0),
                                GPUEdge::curve(0, 0, 50, -10, 100, 0)};
  edges[1].cy = 10, edges[1].y1 = 0;
  struct Case {
    SweepEvent a, b;
    int expected;
  };
  const Case cases[] = {
      {{1.0f, 5, 1, 0, kSweepStart, 0}, {2.0f, 0, 1, 0, kSweepStart, 0}, -1},     // x
      {{1.0f, 5, 1, 0, kSweepStart, 0}, {1.0f, 4, 1, 0, kSweepStart, 0}, 1},      // y
      {{1.0f, 5, 1, 0, kSweepEnd, 0}, {1.0f, 5, 1, 0, kSweepStart, 0}, -1},       // an end before a start
      {{1.0f, 5, 1, 0, kSweepCrossing, 0}, {1.0f, 5, 1, 0, kSweepStart, 0}, -1},  // a crossing before a start
      {{1.0f, 5, 10, -5, kSweepStart, 0}, {1.0f, 5, 10, 5, kSweepStart, 0}, -1},  // slope: rising first
      {{1.0f, 5, -10, 5, kSweepStart, 0},
       {1.0f, 5, 10, 0, kSweepStart, 0},
       -1},                                                                      // (-10, 5) reads as (10, -5)
      {{1.0f, 5, 0, 0, kSweepStart, 0}, {1.0f, 5, 0, 3, kSweepStart, 0}, -1},    // (0, 0) as (0, 1), then dy
      {{1.0f, 5, 10, 0, kSweepStart, 2}, {1.0f, 5, 10, 0, kSweepStart, 0}, 1},   // curvature k = 20 against 0
      {{1.0f, 5, 10, 0, kSweepStart, 1}, {1.0f, 5, 10, 0, kSweepStart, 0}, -1},  // k = -20 against 0
      {{1.0f, 5, 10, 0, kSweepStart, 0}, {1.0f, 5, 20, 0, kSweepStart, 0}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compareSweepEvents(c.a, c.b, edges), c.expected) << c.a.dx << "," << c.a.dy;
    EXPECT_EQ(compareSweepEvents(c.b, c.a, edges), -c.expected);
  }
}

TEST(GPUFillSweepTest, EvenOddPairsActiveEdgesAndColumnsRunBetweenIntegers) {
  // Three horizontal edges: one trapezoid between the first two.
  GPUShape shape;
  GPUFillGroup* g = recordFill(
      shape, true,
      {GPUEdge::line(0, 0, 100, 0), GPUEdge::line(0, 50, 100, 50), GPUEdge::line(0, 100, 100, 100)});
  ASSERT_TRUE(g->sweep());
  ASSERT_EQ(g->trapezoids().size(), 1u);
  EXPECT_EQ(g->trapezoids()[0].yA0, 0);
  EXPECT_EQ(g->trapezoids()[0].yB0, 50);
  EXPECT_TRUE(g->edgeList().empty());
  // A crossing at x = 50.5 (fractional) counts at the next whole unit: the columns are [0, 51] and [51, 101].
  auto cross = fillShape({Contour{{0, 0}, {101, 100}, {101, 0}, {0, 100}}}, true);
  ASSERT_EQ(onlyGroup(*cross).trapezoids().size(), 2u);
  for (const GPUTrapezoid& t : onlyGroup(*cross).trapezoids()) {
    EXPECT_TRUE((t.xLeft == 0 && t.xRight == 51) || (t.xLeft == 51 && t.xRight == 101)) << t.xLeft;
  }
  EXPECT_EQ(onlyGroup(*cross).crossingCount(), 1u);
}

TEST(GPUFillSweepTest, NestedSquaresUnderTheTwoRules) {
  struct Case {
    bool innerClockwise, evenOdd;
    double area;
  };
  const Case cases[] = {
      {true, false, 1000.0 * 1000},               // same direction, non-zero: the inner square is filled
      {false, false, 1000.0 * 1000 - 400 * 400},  // opposite: a hole
      {true, true, 1000.0 * 1000 - 400 * 400},    // even-odd: a hole either way
      {false, true, 1000.0 * 1000 - 400 * 400},
  };
  for (const Case& c : cases) {
    auto shape = fillShape({square(0, 0, 1000), square(300, 300, 400, c.innerClockwise)}, c.evenOdd);
    const GPUFillGroup& g = onlyGroup(*shape);
    EXPECT_DOUBLE_EQ(triangleArea(shape->positions(), g.triangles()), c.area)
        << c.innerClockwise << c.evenOdd;
  }
}

TEST(GPUFillSweepTest, CrossingPairIsQueuedOnceAndRepeatedEventsAreHandledOnce) {
  // Two long edges cross at x = 500; a short edge between them parts them and brings them together again, so
  // the pair is tested twice before its crossing and queues the same crossing twice.
  GPUShape shape;
  GPUFillGroup* g = recordFill(
      shape, true,
      {GPUEdge::line(0, 0, 1000, 1000), GPUEdge::line(0, 1000, 1000, 0), GPUEdge::line(100, 500, 200, 500)});
  ASSERT_TRUE(g->sweep());
  EXPECT_EQ(g->crossingCount(), 1u);
  // Past the crossing edge 1 has the smaller y: it is side A of every trapezoid there, edge 0 side B.
  bool after = false;
  for (const GPUTrapezoid& t : g->trapezoids()) {
    if (t.xLeft < 500) continue;
    after = true;
    EXPECT_EQ(t.edgeA, 1u);
    EXPECT_EQ(t.edgeB, 0u);
  }
  EXPECT_TRUE(after);
}

TEST(GPUFillSweepTest, VerticalAndZeroLengthEdgesBoundNoTrapezoid) {
  GPUShape shape;
  GPUFillGroup* g = recordFill(
      shape, false,
      {GPUEdge::line(10, 0, 10, 100), GPUEdge::line(20, 100, 20, 0), GPUEdge::line(30, 30, 30, 30)});
  EXPECT_TRUE(g->sweep());
  EXPECT_TRUE(g->trapezoids().empty());
  // No edges at all: the sweep fails and the group has nothing.
  GPUFillGroup* empty = shape.fillGroupFor(2, false);
  EXPECT_FALSE(empty->sweep());
  // A square: its vertical sides bound nothing, its horizontal ones the one trapezoid.
  auto sq = fillShape({square(0, 0, 100)}, false);
  ASSERT_EQ(onlyGroup(*sq).trapezoids().size(), 1u);
  const std::vector<GPUEdge>& edges = sq->edges();
  for (uint32_t e : {onlyGroup(*sq).trapezoids()[0].edgeA, onlyGroup(*sq).trapezoids()[0].edgeB})
    EXPECT_EQ(edges[e].y0, edges[e].y1);
}

TEST(GPUFillSweepTest, EventQueueGrowsPastEightEventsPerEdge) {
  // A bundle of lines that cross one another far to the right, and steep lines through the bundle before
  // that: every steep line parts and rejoins each neighbour pair of the bundle, which queues that pair's
  // crossing once more. The queue starts with room for 8 events per edge and must grow.
  GPUShape shape;
  GPUFillGroup* g = shape.fillGroupFor(1, true);
  const int bundle = 40, steep = 40;
  for (int i = 0; i < bundle; ++i)
    shape.addEdge(GPUEdge::line(0, 100 * i, 10000, 8000 - 103 * i), false, nullptr, g);
  for (int k = 0; k < steep; ++k)
    shape.addEdge(GPUEdge::line(100 + 50 * k, -100, 120 + 50 * k, 9000), false, nullptr, g);
  ASSERT_TRUE(g->sweep());
  EXPECT_GT(g->peakEventCount(), 8u * (bundle + steep));
  EXPECT_FALSE(g->trapezoids().empty());
}

TEST(GPUTriangulationTest, RectangleGivesTwoTrianglesOverItsCorners) {
  auto shape = fillShape({square(0, 0, 100)}, false);
  const GPUFillGroup& g = onlyGroup(*shape);
  ASSERT_EQ(g.triangles().size(), 6u);
  std::set<uint16_t> used(g.triangles().begin(), g.triangles().end());
  EXPECT_EQ(used, (std::set<uint16_t>{0, 1, 2, 3}));
  EXPECT_DOUBLE_EQ(triangleArea(shape->positions(), g.triangles()), 100.0 * 100);
}

// The area of a simple polygon given by the shape's flattened outline, for shapes whose contour is one
// x-monotone loop of prepared edges.
double outlineArea(const std::vector<tess_test::Contour>& contours) {
  double area = 0;
  for (const auto& c : contours)
    for (size_t i = 0; i < c.size(); ++i) {
      const auto& p = c[i];
      const auto& q = c[(i + 1) % c.size()];
      area += double(p.x) * q.y - double(q.x) * p.y;
    }
  return std::fabs(area) / 2;
}

TEST(GPUTriangulationTest, CurvedSideAcrossSeveralTrapezoidsIsAddedOnceInXOrder) {
  // The top is a polyline with corners at x = 300 and 600 (three columns); the bottom one curve under all.
  Contour c{{0, 0}, {300, 40}, {600, -40}, {1000, 0}, {1000, 400}, {500, 1400, true}, {0, 400}};
  auto shape = fillShape({c}, false, 1);
  const GPUFillGroup& g = onlyGroup(*shape);
  // Columns at the top's corners and at the curve's lowest point (x = 500, where it is split).
  EXPECT_EQ(g.trapezoids().size(), 4u);
  // The triangles cover the flattened outline exactly once: a point added twice or out of order would
  // overlap or fold triangles and change the covered area.
  const auto& p = shape->positions();
  double area = 0, twice = 0;
  GPUFloatPoint first{}, last{};
  bool started = false;
  std::set<uint16_t> used(g.triangles().begin(), g.triangles().end());
  for (const GPUEdge& e : shape->edges()) {
    bool reversed = (e.flags & kGPUEdgeReversed) != 0;
    for (uint32_t i = 0; i < e.pointCount; ++i) {
      GPUFloatPoint q = p[reversed ? e.firstPoint + e.pointCount - 1 - i : e.firstPoint + i];
      if (started) twice += double(last.x) * q.y - double(q.x) * last.y;
      if (!started) first = q;
      started = true, last = q;
    }
    if (!e.straight())
      for (uint32_t k = e.firstPoint + 1; k + 1 < e.firstPoint + e.pointCount; ++k)
        EXPECT_TRUE(used.count(uint16_t(k))) << k;
  }
  twice += double(last.x) * first.y - double(first.x) * last.y;
  area = std::fabs(twice) / 2;
  EXPECT_NEAR(triangleArea(p, g.triangles()), area, area * 1e-4);
}

TEST(GPUTriangulationTest, VerticalLeftSideMakesNoCrossingTriangles) {
  // A quadrilateral with a vertical left side and a slanted right one, then a triangle whose left point is
  // one point: the triangles' areas sum to the shapes' areas only when none overlap.
  Contour trapezoid{{0, 0}, {800, 200}, {800, 600}, {0, 1000}};
  auto shape = fillShape({trapezoid}, false);
  EXPECT_DOUBLE_EQ(triangleArea(shape->positions(), onlyGroup(*shape).triangles()), outlineArea({trapezoid}));
  Contour wedge{{0, 500}, {800, 0}, {1000, 300}, {800, 1000}};
  shape = fillShape({wedge}, false);
  EXPECT_DOUBLE_EQ(triangleArea(shape->positions(), onlyGroup(*shape).triangles()), outlineArea({wedge}));
  for (uint16_t i : onlyGroup(*shape).triangles()) EXPECT_LT(i, shape->positions().size());
}

TEST(GPUTriangulationTest, GroupsPastTheSixteenBitLimitsAreRefused) {
  // 300 wide arcs each flatten into 256 points: past 65534 vertices the flatten refuses the shape rather
  // than let an index wrap, and the shape stays refused.
  GPUShape shape;
  GPUFillGroup* g = shape.fillGroupFor(1, false);
  for (int32_t i = 0; i < 300; ++i)
    shape.addEdge(GPUEdge::curve(0, 1000 * i, 5000000, 1000 * i + 5000000, 10000000, 1000 * i), true, nullptr,
                  g);
  shape.finish();
  EXPECT_FALSE(shape.flatten(1));
  EXPECT_FALSE(shape.isValid());
  EXPECT_LE(shape.positions().size(), kGPUMaxVertices);
  EXPECT_FALSE(shape.flatten(1));
  // Trapezoid links are 16-bit: 200 bars cut into 201 columns by far-off vertical edges need 40200
  // trapezoids, more than 32768, and the sweep refuses the group.
  GPUShape many;
  GPUFillGroup* m = many.fillGroupFor(1, true);
  for (int32_t i = 0; i < 200; ++i) {
    many.addEdge(GPUEdge::line(0, 40 * i, 4000, 40 * i), false, nullptr, m);
    many.addEdge(GPUEdge::line(0, 40 * i + 20, 4000, 40 * i + 20), false, nullptr, m);
    many.addEdge(GPUEdge::line(10 + 19 * i, 900000, 10 + 19 * i, 900001), false, nullptr, m);
  }
  EXPECT_FALSE(m->sweep());
  EXPECT_TRUE(m->trapezoids().empty());
}

TEST(GPUTriangulationTest, MonotoneTriangulationSkipsAVertexAdjacentToNeitherStackEnd) {
  // Chains that are not a polygon's boundaries: the walk must end, and every index it writes is a vertex.
  auto shape = fillShape({square(0, 0, 100)}, false);
  GPUFillGroup* g = shape->fillGroups().front().get();
  size_t before = g->triangles().size();
  g->triangulateMonotone({0, 2, 1, 3}, {1, 0, 3, 2});
  for (size_t i = before; i < g->triangles().size(); ++i) EXPECT_LT(g->triangles()[i], 4);
  // A long concave run: more vertices than the method's 128-entry stack, pushed before any is popped.
  std::vector<GPUEdge> zig;
  Contour saw;
  for (int32_t i = 0; i <= 300; ++i) saw.push_back({i * 10, (i % 2) ? 0 : 5});
  saw.push_back({3000, 1000});
  saw.push_back({0, 1000});
  auto sawShape = fillShape({saw}, false);
  EXPECT_NEAR(triangleArea(sawShape->positions(), onlyGroup(*sawShape).triangles()), outlineArea({saw}), 1.0);
}

}  // namespace
}  // namespace coreplayer
