// Rasteriser edges: bucketing, activation order, edge classes, stepping of lines and curves, and the
// point-in-shape test.
#include "render/soft/edge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

#include "render/soft/raster_context.h"

namespace coreplayer {
namespace {

REdge lineEdge(RColor* fill, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t kind = REdge::kEvenOdd,
               int8_t dir = 1) {
  REdge e;
  CURVE::setLine(&e.curve, {x1, y1}, {x2, y2});
  e.isLine = 1;
  e.fillA = fill;
  e.kind = kind;
  e.dir = dir;
  return e;
}

REdge curveEdge(RColor* fill, SPOINT a, SPOINT c, SPOINT b) {
  REdge e;
  CURVE::set(&e.curve, a, c, b);
  e.isLine = 0;
  e.fillA = fill;
  e.kind = REdge::kEvenOdd;
  return e;
}

void link(std::vector<REdge>& edges) {
  for (size_t i = 0; i + 1 < edges.size(); i++) edges[i].next = &edges[i + 1];
}

class CountingPlayer : public RasterPlayer {
 public:
  explicit CountingPlayer(int32_t v) : version(v) {}
  void flagContentError() override { errors++; }
  int32_t contentVersion() const override { return version; }
  int32_t version;
  int errors = 0;
};

class EdgeTest : public ::testing::Test {
 protected:
  void SetUp() override { start(4, {0, 400, 0, 400}, 12); }
  void start(int32_t aa, SRECT clip, int32_t version) {
    player.version = version;
    raster.setPlayer(&player);
    raster.antialias = aa;
    raster.setClip(clip);
    raster.beginPaint();
    fill.color[3] = 255;
    fill.raster = &raster;
    clipFill.type = RColor::kClip;
    clipFill.raster = &raster;
  }
  std::vector<int32_t> activeXs() const {
    std::vector<int32_t> xs;
    for (RActiveEdge* e = raster.activeEdges; e; e = e->next) xs.push_back(e->x);
    return xs;
  }

  CountingPlayer player{12};
  RRaster raster;
  RColor fill, clipFill;
};

TEST_F(EdgeTest, ClassesOfVerticalEdges) {
  struct Case {
    const char* name;
    REdge edge;
    uint8_t want;
  } cases[] = {
      {"on the grid", lineEdge(&fill, 8, 0, 8, 40), 1},
      {"clip record", lineEdge(&clipFill, 8, 0, 8, 40), 0},
      {"one sub-pixel off", lineEdge(&fill, 9, 0, 9, 40), 2},
      {"slanted", lineEdge(&fill, 8, 0, 12, 40), 2},
      {"top off the grid", lineEdge(&fill, 8, 2, 8, 40), 2},
      {"top above the clip", lineEdge(&fill, 8, -6, 8, 40), 1},
      {"bottom off the grid", lineEdge(&fill, 8, 0, 8, 41), 2},
      {"bottom below the clip", lineEdge(&fill, 8, 0, 8, 401), 1},
      {"curve flag", curveEdge(&fill, {8, 0}, {8, 20}, {8, 40}), 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(raster.edgeClassOf(&k.edge), k.want);
  }
  // Activation counts classes; retiring uncounts them.
  std::vector<REdge> edges{lineEdge(&fill, 8, 0, 8, 40), lineEdge(&fill, 9, 0, 9, 4)};
  link(edges);
  ASSERT_TRUE(raster.addEdges(&edges[0], nullptr, 0));
  raster.addStartingEdges(0);
  EXPECT_EQ(raster.classCount[1], 1);
  EXPECT_EQ(raster.classCount[2], 1);
  raster.stepActiveEdges(4);
  EXPECT_EQ(raster.classCount[2], 0);
  EXPECT_EQ(activeXs(), std::vector<int32_t>{8});
}

TEST_F(EdgeTest, BucketingByFirstSubScanline) {
  start(4, {0, 400, 100, 200}, 12);
  std::vector<REdge> edges{
      lineEdge(&fill, 0, 50, 0, 150),   // reaches in from above: first bucket
      lineEdge(&fill, 0, 120, 0, 130),  // inside
      lineEdge(&fill, 0, 10, 0, 100),   // ends where the clip starts: ignored
      lineEdge(&fill, 0, 201, 0, 300),  // below
      lineEdge(&fill, 5, 140, 9, 140),  // horizontal: bucketed, never activated
  };
  link(edges);
  raster.bucketEdges(&edges[0], false);
  EXPECT_TRUE(raster.hasEdges);
  EXPECT_FALSE(raster.paintSuppressed);
  EXPECT_EQ(raster.buckets[0], &edges[0]);
  EXPECT_FALSE(raster.holdsEdge(&edges[0]));  // y1 lies outside the clip
  EXPECT_TRUE(raster.holdsEdge(&edges[1]));
  EXPECT_FALSE(raster.holdsEdge(&edges[2]));
  EXPECT_FALSE(raster.holdsEdge(&edges[3]));
  EXPECT_TRUE(raster.holdsEdge(&edges[4]));
  EXPECT_EQ(raster.edgeYMin, 50);
  EXPECT_EQ(raster.edgeYMax, 150);
  raster.addStartingEdges(140);
  EXPECT_EQ(raster.activeEdges, nullptr);
}

TEST_F(EdgeTest, AnEdgeWithoutFillEndsBucketing) {
  std::vector<REdge> edges{lineEdge(&fill, 0, 0, 0, 10), lineEdge(nullptr, 0, 0, 0, 10),
                           lineEdge(&fill, 4, 0, 4, 10)};
  link(edges);
  raster.bucketEdges(&edges[0], false);
  EXPECT_EQ(player.errors, 1);
  EXPECT_FALSE(raster.hasEdges);
  EXPECT_TRUE(raster.holdsEdge(&edges[0]));
  EXPECT_FALSE(raster.holdsEdge(&edges[2]));
}

TEST_F(EdgeTest, TransparentFillsAddNothing) {
  RColor clear1, clear2;
  clear1.next = &clear2;
  std::vector<REdge> edges{lineEdge(&clear1, 0, 0, 0, 10)};
  EXPECT_FALSE(raster.addEdges(&edges[0], &clear1, 0));
  EXPECT_EQ(raster.layerCounter, 0);
  EXPECT_FALSE(raster.holdsEdge(&edges[0]));
  // One visible record among them: added, and the layer number goes into the order's high half.
  clear2.color[3] = 1;
  clear2.order = 0x30007;
  EXPECT_TRUE(raster.addEdges(&edges[0], &clear1, 1));
  EXPECT_EQ(clear2.order, 0x7u);
  EXPECT_EQ(clear2.clipLink, 1u);
  EXPECT_TRUE(raster.addEdges(&edges[0], &clear1, 0));
  EXPECT_EQ(clear2.order, 0x10007u);
  EXPECT_EQ(raster.layerCounter, 0x20000);
}

TEST_F(EdgeTest, EqualXKeepsInsertionOrder) {
  std::vector<REdge> edges;
  for (int i = 0; i < 4; i++) edges.push_back(lineEdge(&fill, 20, 0, 20, 40));
  link(edges);
  raster.bucketEdges(&edges[0], false);
  raster.addStartingEdges(0);
  std::vector<RActiveEdge*> order;
  for (RActiveEdge* e = raster.activeEdges; e; e = e->next) order.push_back(e);
  ASSERT_EQ(order.size(), 4u);
  // Move the last two left of the first two, keeping their pairs equal.
  order[2]->x = 5;
  order[3]->x = 5;
  order[0]->x = 30;
  raster.needSort = true;
  raster.sortActiveEdges();
  std::vector<RActiveEdge*> sorted;
  for (RActiveEdge* e = raster.activeEdges; e; e = e->next) sorted.push_back(e);
  EXPECT_EQ(sorted, (std::vector<RActiveEdge*>{order[2], order[3], order[1], order[0]}));
  EXPECT_FALSE(raster.needSort);
}

TEST_F(EdgeTest, InsertionIsSortedByX) {
  std::vector<REdge> edges{lineEdge(&fill, 30, 0, 30, 8), lineEdge(&fill, 10, 0, 10, 8),
                           lineEdge(&fill, 20, 0, 20, 8), lineEdge(&fill, 0, 0, 40, 8)};
  link(edges);
  raster.bucketEdges(&edges[0], false);
  raster.addStartingEdges(0);
  EXPECT_EQ(activeXs(), (std::vector<int32_t>{0, 10, 20, 30}));
  // The slanted edge passes the others as it steps down; sorting puts it back in place.
  for (int t = 1; t <= 6; t++) {
    raster.stepActiveEdges(t);
    raster.sortActiveEdges();
  }
  EXPECT_EQ(activeXs(), (std::vector<int32_t>{10, 20, 30, 30}));
}

TEST_F(EdgeTest, FloatLinesRecomputeFromTheirTop) {
  // A slope of 1/65537 truncates to 0 in 16.16: the fixed variant treats the edge as vertical, the float
  // variant (content above version 12) reaches x = 1 near the bottom.
  REdge e = lineEdge(&fill, 0, 0, 1, 65537);
  RActiveEdge a;
  a.setup(&raster, &e, 65536, false);
  EXPECT_EQ(a.stepKind, RActiveEdge::kVertical);
  EXPECT_EQ(a.x, 0);
  start(4, {0, 400, 0, 400}, 13);
  RActiveEdge f;
  f.setup(&raster, &e, 0, false);
  EXPECT_EQ(f.stepKind, RActiveEdge::kFloatLine);
  EXPECT_FALSE(f.step(65536 / 4));
  EXPECT_TRUE(f.step(65536));
  EXPECT_EQ(f.x, 1);
}

TEST_F(EdgeTest, CurvesFollowTheirParabola) {
  // x(y) of {(0,0),(64,0),(64,64)} is 128t - 64t^2 with y = 64t^2.
  REdge e = curveEdge(&fill, {0, 0}, {64, 0}, {64, 64});
  auto exact = [](double y) {
    double t = std::sqrt(y / 64.0);
    return 128 * t - 64 * t * t;
  };
  for (int version : {12, 13}) {
    for (bool chord : {false, true}) {
      SCOPED_TRACE(testing::Message() << "version " << version << " chord " << chord);
      start(4, {0, 400, 0, 400}, version);
      RActiveEdge a;
      a.setup(&raster, &e, 0, chord);
      EXPECT_EQ(a.x, 0);
      for (int t = 1; t < 64; t++) {
        a.step(t);
        EXPECT_NEAR(a.x, exact(t), 1.5) << "at y " << t;
      }
      // Set up part-way down, as for a curve entering the clip from above.
      RActiveEdge b;
      b.setup(&raster, &e, 16, chord);
      EXPECT_NEAR(b.x, 48, 1.5);
    }
  }
}

TEST_F(EdgeTest, CurvesBeyondTheStepTablesAreClamped) {
  // 1000 sub-scanlines tall: 2000 steps would read past the 512-entry tables.
  REdge e = curveEdge(&fill, {0, 0}, {1000, 0}, {1000, 1000});
  for (int version : {12, 13}) {
    start(4, {0, 400, 0, 400}, version);
    RActiveEdge a;
    a.setup(&raster, &e, 0, false);
    EXPECT_EQ(a.stepsLeft, 512);
    a.step(500);
    EXPECT_NEAR(a.x, 2000 * std::sqrt(0.5) - 500, 6);
    a.step(999);
    EXPECT_NEAR(a.x, 1000, 3);
  }
  // Wide and short: the 8.24 steps of the fixed variant need more than 32 bits.
  REdge wide = curveEdge(&fill, {0, 0}, {300000, 1}, {300000, 2});
  start(4, {0, 400, 0, 400}, 12);
  RActiveEdge w;
  w.setup(&raster, &wide, 1, false);
  EXPECT_GT(w.x, 100000);
  EXPECT_LE(w.x, 300000);
}

TEST_F(EdgeTest, ExhaustedPoolDropsTheRestOfTheSubScanline) {
  RActiveEdgeAllocator pool(1);
  raster.activeEdgeAllocator = &pool;
  std::deque<REdge> edges;
  REdge* head = nullptr;
  for (size_t i = 0; i < RActiveEdgeAllocator::kBlockEdges + 5; i++) {
    edges.push_back(lineEdge(&fill, 4, 0, 4, 8));
    edges.back().next = head;
    head = &edges.back();
  }
  raster.bucketEdges(head, false);
  raster.addStartingEdges(0);
  EXPECT_EQ(raster.classCount[1], static_cast<int32_t>(RActiveEdgeAllocator::kBlockEdges));
  // Retired edges are reused.
  raster.stepActiveEdges(8);
  EXPECT_EQ(raster.activeEdges, nullptr);
  EXPECT_NE(pool.allocate(), nullptr);
}

TEST(EdgeHitTest, FillRules) {
  RColor a, b;
  a.next = &b;
  // Two overlapping squares, 0..10 and 5..15, left edges down and right edges up.
  auto square = [](RColor* f, int32_t lo, int32_t hi, uint8_t kind, std::vector<REdge>* out) {
    out->push_back(lineEdge(f, lo, lo, lo, hi, kind, 1));
    out->push_back(lineEdge(f, hi, lo, hi, hi, kind, -1));
  };
  std::vector<REdge> winding, evenOdd;
  square(&a, 0, 10, REdge::kWinding, &winding);
  square(&a, 5, 15, REdge::kWinding, &winding);
  square(&a, 0, 10, REdge::kEvenOdd, &evenOdd);
  square(&a, 5, 15, REdge::kEvenOdd, &evenOdd);
  link(winding);
  link(evenOdd);
  struct Case {
    SPOINT p;
    bool inWinding, inEvenOdd;
  } cases[] = {
      {{2, 2}, true, true},    {{7, 7}, true, false},  // the overlap
      {{12, 12}, true, true},  {{20, 7}, false, false},
      {{2, 10}, false, false},  // on y2 of the first square's edges: they do not count
      {{7, 10}, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.p.x << "," << k.p.y);
    EXPECT_EQ(REdge::hitTest(&winding[0], &a, k.p), k.inWinding);
    EXPECT_EQ(REdge::hitTest(&evenOdd[0], &a, k.p), k.inEvenOdd);
  }
  EXPECT_EQ(a.fillState, 0);
  EXPECT_FALSE(REdge::hitTest(nullptr, &a, {2, 2}));
  EXPECT_FALSE(REdge::hitTest(&winding[0], nullptr, {2, 2}));
  // Two-sided edges toggle the records on both sides: a on [0, 10), b on [10, 20).
  std::vector<REdge> twoSided{lineEdge(&a, 0, 0, 0, 10, REdge::kTwoSided),
                              lineEdge(&a, 10, 0, 10, 10, REdge::kTwoSided),
                              lineEdge(&b, 20, 0, 20, 10, REdge::kTwoSided)};
  twoSided[1].fillB = &b;
  link(twoSided);
  for (int32_t x : {5, 15}) EXPECT_TRUE(REdge::hitTest(&twoSided[0], &a, {x, 5}));
  for (int32_t x : {-5, 25}) EXPECT_FALSE(REdge::hitTest(&twoSided[0], &a, {x, 5}));
}

}  // namespace
}  // namespace coreplayer
