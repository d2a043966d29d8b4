// The edge builder: orientation, splitting by monotonicity and size, 16-bit coordinates of old content,
// bounds modes and read-back.
#include "render/soft/edge_builder.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/soft/window.h"
#include "srect_print.h"

namespace coreplayer {
namespace {

CURVE curve(SPOINT a, SPOINT c, SPOINT b) {
  CURVE k;
  CURVE::set(&k, a, c, b);
  return k;
}

CURVE line(SPOINT a, SPOINT b) {
  CURVE k;
  CURVE::setLine(&k, a, b);
  return k;
}

class EdgeBuilderTest : public ::testing::Test {
 protected:
  std::vector<REdge*> build(int32_t version, std::initializer_list<CURVE> curves) {
    pool.clear();
    list = nullptr;
    builder.init(version, nullptr, nullptr, &pool, &list);
    builder.fillA = &fill;
    builder.kind = REdge::kEvenOdd;
    for (const CURVE& c : curves) builder.addCurve(c);
    std::vector<REdge*> out;
    for (REdge* e = list; e; e = e->next) out.push_back(e);
    return out;
  }
  REdgePool pool;
  REdge* list = nullptr;
  EdgeBuilder builder;
  RColor fill;
};

// A cleared pool keeps its blocks for the next use: every edge it gives out must be fresh and its own (past
// a block's end too), those given before must keep what was written into them, and the limit must hold for
// every use.
TEST(EdgePool, ClearedPoolGivesFreshEdgesUpToItsLimit) {
  constexpr int kLimit = 600;
  REdgePool pool(kLimit);
  RColor fill;
  for (int use = 0; use < 3; use++) {
    SCOPED_TRACE(use);
    pool.clear();
    std::vector<REdge*> given;
    for (int i = 0; i < kLimit; i++) {
      REdge* e = pool.allocate();
      ASSERT_NE(e, nullptr) << i;
      EXPECT_TRUE(e->next == nullptr && e->nextInBucket == nullptr && e->fillA == nullptr &&
                  e->fillB == nullptr)
          << i;
      EXPECT_TRUE(e->curve.anchor1.x == 0 && e->curve.anchor1.y == 0 && e->curve.control.x == 0 &&
                  e->curve.control.y == 0 && e->curve.anchor2.x == 0 && e->curve.anchor2.y == 0 &&
                  e->curve.isLine == 0)
          << i;
      EXPECT_TRUE(e->isLine == 1 && e->kind == REdge::kTwoSided && e->dir == 1 && e->layer == 0) << i;
      // Marked as this use's i-th edge, which the next use must not see.
      e->next = e;
      e->fillA = &fill;
      e->curve.anchor1 = {i, use};
      e->isLine = 0;
      e->kind = REdge::kWinding;
      e->dir = -1;
      e->layer = 7;
      given.push_back(e);
    }
    EXPECT_EQ(pool.size(), size_t{kLimit});
    EXPECT_EQ(pool.allocate(), nullptr);
    for (int i = 0; i < kLimit; i++) {
      EXPECT_TRUE(given[i]->next == given[i] && given[i]->curve.anchor1.x == i) << i;
    }
  }
}

TEST_F(EdgeBuilderTest, OrientsDownwardsAndDropsHorizontalEdges) {
  auto edges = build(12, {line({5, 20}, {0, 0}), line({0, 7}, {30, 7})});
  ASSERT_EQ(edges.size(), 1u);
  EXPECT_EQ(edges[0]->curve.anchor1.y, 0);
  EXPECT_EQ(edges[0]->dir, -1);
  EXPECT_EQ(edges[0]->isLine, 1);
  EXPECT_EQ(edges[0]->fillA, &fill);
  EXPECT_EQ(edges[0]->kind, REdge::kEvenOdd);
}

TEST_F(EdgeBuilderTest, SplitsForTheStepTablesAndTheVersion) {
  struct Case {
    const char* name;
    int32_t version;
    CURVE c;
    size_t edges;
  } cases[] = {
      {"300 tall", 12, curve({0, 0}, {10, 150}, {0, 300}), 2},
      {"wide and flat before 8", 7, curve({0, 0}, {500, 5}, {1000, 10}), 1},
      {"wide and flat from 8", 8, curve({0, 0}, {500, 5}, {1000, 10}), 4},
      {"control 2 above the top", 12, curve({0, 10}, {5, 8}, {10, 50}), 1},
      {"control 3 above the top", 12, curve({0, 10}, {5, 7}, {10, 12}), 2},
      {"arch", 12, curve({0, 0}, {10, 20}, {20, 0}), 2},
      {"long line before 13", 12, line({0, -20000}, {0, 20000}), 2},
      {"long line from 13", 13, line({0, -20000}, {0, 20000}), 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto edges = build(k.version, {k.c});
    ASSERT_EQ(edges.size(), k.edges);
    for (REdge* e : edges) {
      EXPECT_LE(e->curve.anchor1.y, e->curve.anchor2.y);
      if (!e->curve.isLine) {
        EXPECT_LE(e->curve.anchor2.y - e->curve.anchor1.y, 256);
        EXPECT_GE(e->curve.control.y, e->curve.anchor1.y);
        EXPECT_LE(e->curve.control.y, e->curve.anchor2.y);
      }
    }
  }
  EXPECT_EQ(build(12, {curve({0, 10}, {5, 8}, {10, 50})})[0]->curve.control.y, 10);  // moved onto the end
  // The arch's halves meet at its apex and point in opposite directions.
  auto arch = build(12, {curve({0, 0}, {10, 20}, {20, 0})});
  EXPECT_EQ(arch[0]->curve.anchor2.y, 10);
  EXPECT_NE(arch[0]->dir, arch[1]->dir);
}

TEST_F(EdgeBuilderTest, OldContentKeepsSixteenBitCoordinates) {
  auto v12 = build(12, {line({40000, 0}, {40000, 100})});
  ASSERT_EQ(v12.size(), 1u);
  EXPECT_EQ(v12[0]->curve.anchor1.x, 32639);
  EXPECT_EQ(v12[0]->curve.anchor2.x, 32639);
  EXPECT_EQ(v12[0]->curve.anchor2.y, 100);
  auto v13 = build(13, {line({40000, 0}, {40000, 100})});
  ASSERT_EQ(v13.size(), 1u);
  EXPECT_EQ(v13[0]->curve.anchor1.x, 40000);
  EXPECT_EQ(build(12, {line({0, 33000}, {10, 33100})}).size(), 0u);  // wholly below the range
  auto left = build(12, {line({-40000, -40000}, {-40000, 100})});
  ASSERT_FALSE(left.empty());
  EXPECT_EQ(left.back()->curve.anchor1.x, -32640);
  EXPECT_GE(left.back()->curve.anchor1.y, -32640);
  // Straddling the range: split until every piece fits or lies beyond it.
  for (REdge* e : build(12, {line({-20000, 0}, {50000, 200})})) {
    EXPECT_LE(e->curve.anchor2.x, 32639);
    EXPECT_GE(e->curve.anchor1.x, -32768);
  }
}

TEST_F(EdgeBuilderTest, BoundsModesMakeNoEdges) {
  fill.type = RColor::kGradient;
  pool.clear();
  list = nullptr;
  builder.init(12, nullptr, nullptr, &pool, &list);
  builder.fillA = &fill;
  builder.mode = EdgeBuilder::kBoundsOnly | EdgeBuilder::kBoundsFirstOfMapped;
  builder.addCurve(curve({0, 0}, {10, 20}, {20, 0}));
  EXPECT_EQ(list, nullptr);
  ASSERT_TRUE(fill.bounds);
  EXPECT_EQ(fill.bounds[0], (SRECT{0, 20, 0, 10}));
  EXPECT_TRUE(fill.bounds[1].isEmpty());
}

class QuietHost : public WindowHost {
 public:
  int32_t contentVersion() const override { return 12; }
};

TEST_F(EdgeBuilderTest, ReadBackKeepsTheCurveAsGiven) {
  QuietHost host;
  Window window(&host);
  window.keepGeometry = 1;
  pool.clear();
  list = nullptr;
  builder.init(12, &window, nullptr, &pool, &list);
  builder.fillA = &fill;
  builder.addCurve(curve({0, 300}, {10, 150}, {0, 0}));  // upward and tall: not split, not turned
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->next, nullptr);
  EXPECT_EQ(list->curve.anchor1.y, 300);
  EXPECT_EQ(list->dir, 1);
  // Nodes without a window follow the main window's byte for them.
  Window main(&host);
  main.keepGeometryNoWindow = 1;
  list = nullptr;
  builder.init(12, nullptr, &main, &pool, &list);
  builder.fillA = &fill;
  builder.addCurve(curve({0, 300}, {10, 150}, {0, 0}));
  EXPECT_EQ(list->curve.anchor1.y, 300);
}

}  // namespace
}  // namespace coreplayer
