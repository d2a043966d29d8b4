// Dirty regions: greedy merging by wasted area, the band split, and invalidation of the main display list.
#include "render/soft/dirty_region.h"

#include <gtest/gtest.h>

#include "render/soft/render_target.h"
#include "render/soft/surface_canvas.h"
#include "srect_print.h"

namespace coreplayer {
namespace {

DirtyRegion regionOf(std::initializer_list<SRECT> rects) {
  DirtyRegion d;
  for (const SRECT& r : rects) d.append(r);
  return d;
}

TEST(DirtyRegionMerge, CheapestPairFirstIndexOnTies) {
  struct Case {
    const char* name;
    DirtyRegion region;
    bool force;
    bool merged;
    SRECT first;
    int count;
  } cases[] = {
      // Pairs (0,1) and (0,2) waste the same 4900: the smaller second index wins.
      {"tie",
       regionOf({{0, 10, 0, 10}, {500, 510, 0, 10}, {0, 10, 500, 510}, {990, 1000, 990, 1000}}),
       true,
       true,
       {0, 510, 0, 10},
       3},
      // Far apart: merging wastes area, so nothing happens without force.
      {"unforced far", regionOf({{0, 10, 0, 10}, {500, 510, 0, 10}}), false, false, {0, 10, 0, 10}, 2},
      // Containment saves area: merged without force.
      {"contained", regionOf({{0, 100, 0, 100}, {10, 20, 10, 20}}), false, true, {0, 100, 0, 100}, 1},
      {"single", regionOf({{0, 1, 0, 1}}), true, false, {0, 1, 0, 1}, 1},
  };
  for (Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(k.region.mergeCheapestPair(k.force), k.merged);
    EXPECT_EQ(k.region.count, k.count);
    EXPECT_EQ(k.region.rects[0], k.first);
    EXPECT_EQ(k.region.areas[0], DirtyRegion::area(k.first));
  }
}

TEST(DirtyRegionMerge, ForcedMergeBeyondThirtyTwoBitAreas) {
  // Every pair wastes more than 2^31 units; a forced merge must still take one, or a fifth rectangle
  // would be written past the four slots.
  DirtyRegion d = regionOf({{0, 10, 0, 10},
                            {50000, 50010, 50000, 50010},
                            {100000, 100010, 100000, 100010},
                            {150000, 150010, 150000, 150010}});
  ASSERT_TRUE(d.mergeCheapestPair(true));
  EXPECT_EQ(d.count, 3);
  EXPECT_EQ(d.rects[0], (SRECT{0, 50010, 0, 50010}));
  EXPECT_EQ(d.areas[0], int64_t{50010} * 50010);
}

TEST(DirtyRegionDisjoint, OverlapIsCutIntoBands) {
  DirtyRegion d = regionOf({{0, 100, 0, 100}, {50, 150, 50, 150}});
  d.makeDisjoint();
  ASSERT_EQ(d.count, 2);
  EXPECT_EQ(d.rects[0], (SRECT{0, 100, 0, 50}));
  EXPECT_EQ(d.rects[1], (SRECT{0, 150, 50, 150}));
  // A pair that saves area is merged first instead.
  DirtyRegion e = regionOf({{0, 100, 0, 100}, {0, 100, 90, 150}});
  e.makeDisjoint();
  ASSERT_EQ(e.count, 1);
  EXPECT_EQ(e.rects[0], (SRECT{0, 100, 0, 150}));
}

class DisplayListTest : public ::testing::Test {
 protected:
  void attach(int32_t scale) {
    list.raster.antialias = scale;
    list.setCanvas(&canvas);
  }
  MemoryCanvas canvas{100, 50, kPixelArgb32};
  RenderTarget list;
};

TEST_F(DisplayListTest, SetCanvasInvalidatesTheWholeStage) {
  list.invalidateRect({0, 10, 0, 10}, false);
  EXPECT_EQ(list.dirty.count, 0);  // not tracking before a canvas is attached
  attach(2);
  EXPECT_EQ(list.stageRect, (SRECT{0, 200, 0, 100}));
  ASSERT_EQ(list.dirty.count, 1);
  EXPECT_EQ(list.dirty.rects[0], list.stageRect);
  list.invalidationSuppressed = true;
  list.dirty.clear();
  list.invalidateRect({0, 10, 0, 10}, false);
  EXPECT_EQ(list.dirty.count, 0);
}

TEST_F(DisplayListTest, InvalidationClipsExpandsAndMerges) {
  attach(4);
  list.dirty.clear();
  struct Case {
    SRECT in;
    bool expand;
    int count;
    SRECT want;
  } cases[] = {
      {{40, 44, 40, 44}, true, 1, {32, 52, 32, 52}},     // 2 pixels at scale 4 = 8 units per side
      {{400, 420, 0, 10}, false, 1, {400, 400, 0, 10}},  // shares only the stage's right edge
      {{401, 420, 0, 10}, false, 0, {}},                 // outside
      {{-50, 10, -50, 10}, false, 1, {0, 10, 0, 10}},    // clipped
      {SRECT::empty(), true, 0, {}},
      {{10, 11, 10, 11}, true, 1, {2, 19, 2, 19}},
  };
  for (const Case& k : cases) {
    list.dirty.clear();
    list.invalidateRect(k.in, k.expand);
    ASSERT_EQ(list.dirty.count, k.count);
    if (k.count) {
      EXPECT_EQ(list.dirty.rects[0], k.want);
    }
  }
  // Three far rectangles stay three; a fourth forces the cheapest merge.
  list.dirty.clear();
  list.invalidateRect({0, 4, 0, 4}, false);
  list.invalidateRect({100, 104, 0, 4}, false);
  list.invalidateRect({0, 4, 190, 194}, false);
  EXPECT_EQ(list.dirty.count, 3);
  list.invalidateRect({396, 400, 196, 200}, false);
  EXPECT_EQ(list.dirty.count, 3);
  EXPECT_EQ(list.dirty.rects[0], (SRECT{0, 104, 0, 4}));
  EXPECT_EQ(list.dirtyBounds, (SRECT{0, 400, 0, 200}));
}

}  // namespace
}  // namespace coreplayer
