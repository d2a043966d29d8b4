// The geometry of the node hit tests: nonzero winding over a ring, the proximity search of a touch.
#include <gtest/gtest.h>

#include <vector>

#include "player/movie/node/hit_test.h"

namespace coreplayer {
namespace {

ShapeColor fill;  // only compared

// A square contour from (x0, y0) to (x1, y1), clockwise or not, with the fill on its first side or its
// second.
void square(std::vector<NodeEdge>& out, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool clockwise,
            bool secondSide = false) {
  SPOINT c[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  for (int i = 0; i < 4; i++) {
    NodeEdge e;
    e.start = c[i];
    e.end = c[(i + 1) % 4];
    if (!clockwise) std::swap(e.start, e.end);
    (secondSide ? e.fill1 : e.fill0) = &fill;
    out.push_back(e);
  }
}

int32_t winding(const std::vector<NodeEdge>& edges, SPOINT p) {
  int32_t counter = 0;
  countWinding(edges, p, &counter);
  return counter;
}

TEST(HitGeometry, ARingIsNotHitInItsHole) {
  std::vector<NodeEdge> ring;
  square(ring, 0, 0, 100, 100, true);
  square(ring, 30, 30, 70, 70, false);
  EXPECT_NE(winding(ring, {10, 50}), 0);  // on the ring
  EXPECT_EQ(winding(ring, {50, 50}), 0);  // in the hole
  EXPECT_EQ(winding(ring, {150, 50}), 0);
  // Two contours of the same direction fill the middle as well.
  std::vector<NodeEdge> twice;
  square(twice, 0, 0, 100, 100, true);
  square(twice, 30, 30, 70, 70, true);
  EXPECT_NE(winding(twice, {50, 50}), 0);
  // A contour of the same direction with its fill on the other side counts backwards: a ring again.
  std::vector<NodeEdge> sided;
  square(sided, 0, 0, 100, 100, true);
  square(sided, 30, 30, 70, 70, true, true);
  EXPECT_NE(winding(sided, {10, 50}), 0);
  EXPECT_EQ(winding(sided, {50, 50}), 0);
}

TEST(HitGeometry, ATouchBesideAButtonPicksItWithinTheTolerance) {
  SObject* button = reinterpret_cast<SObject*>(&button);  // only compared
  const int32_t rasterScale = 1;
  // A small button: the tolerance box reaches 40 - 5 = 35 units past its sides.
  const SRECT bounds{100, 110, 100, 110};
  const SPOINT touch{140, 105};  // 30 units right of the button
  HitProximityQuery query;
  query.init(touch, 40 * rasterScale, 40 * rasterScale, SRECT{0, 1000, 0, 1000});
  ASSERT_TRUE(isNearRectangle(bounds, 0x10000, 0x10000, query.maxTolerance, touch));
  NearestPoint nearest;
  nearest.init(touch, query.maxTolerance);
  nearest.offer(clampToRectangle(bounds, touch));
  ASSERT_TRUE(nearest.found());
  query.offer(button, nearest);
  EXPECT_EQ(query.bestNode, button);
  EXPECT_EQ(query.bestDistance, 30);
  // Beyond the tolerance, or outside the canvas area, nothing is taken.
  EXPECT_FALSE(isNearRectangle(bounds, 0x10000, 0x10000, 40, {150, 105}));
  HitProximityQuery outside;
  outside.init(touch, 40, 40, SRECT{0, 105, 0, 1000});
  outside.offer(button, nearest);
  EXPECT_EQ(outside.bestNode, nullptr);
}

struct ListNode {
  int32_t depth = 0;
  int32_t clip = 0;
  ListNode* next = nullptr;
  ListNode* nextSibling() const { return next; }
  int32_t clipDepth() const { return clip; }
};

TEST(HitGeometry, TheSecondScanExaminesABracketRightAfterAnotherBracketsRange) {
  // Depths 1 (bracket up to 2), 2, 3 (bracket up to 4), 4, 5 (bracket up to 6).
  ListNode n[5] = {{1, 2}, {2, 0}, {3, 4}, {4, 0}, {5, 6}};
  for (int i = 0; i < 4; i++) n[i].next = &n[i + 1];
  std::vector<int32_t> seen;
  EXPECT_EQ(scanClipBrackets(&n[0],
                             [&](ListNode* b) {
                               seen.push_back(b->depth);
                               return false;
                             }),
            nullptr);
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 3, 5}));
  EXPECT_EQ(scanClipBrackets(&n[0], [](ListNode* b) { return b->depth == 3; }), &n[2]);
}

TEST(HitGeometry, ANodeThatBracketsNothingLeavesTheBracketsOfItsRangeToTheSecondScan) {
  // Depths 1 (clip depth 3), 2 (bracket up to 3), 3, 4 (bracket up to 5), 5.
  ListNode n[5] = {{1, 3}, {2, 3}, {3, 0}, {4, 5}, {5, 0}};
  for (int i = 0; i < 4; i++) n[i].next = &n[i + 1];
  const struct {
    const char* name;
    bool firstClips;
    std::vector<int32_t> seen;
  } cases[] = {{"the first one brackets", true, {1, 4}}, {"the first one brackets nothing", false, {2, 4}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int32_t> seen;
    scanClipBrackets(
        &n[0],
        [&](ListNode* b) {
          seen.push_back(b->depth);
          return false;
        },
        [&](ListNode* b) { return b != &n[0] || c.firstClips; });
    EXPECT_EQ(seen, c.seen);
  }
}

}  // namespace
}  // namespace coreplayer
