// Hit tests of placed bitmaps against points, rectangles and other bitmaps, with alpha thresholds.
#include <gtest/gtest.h>

#include "bitmap_test_util.h"
#include "render/soft/bitmap_core.h"

namespace coreplayer {
namespace {

using namespace testing_bitmaps;

TEST(BitmapHit, PointsIncludeTheRightAndBottomEdges) {
  Host host;
  auto o = makeCore(host, 10, 10, false, 0xFF000000);
  EXPECT_TRUE(o->hitTestPoint(0, {0, 0}, {10, 10}));
  EXPECT_FALSE(o->hitTestPoint(0, {0, 0}, {11, 10}));
  EXPECT_FALSE(o->hitTestPoint(0, {0, 0}, {-1, 5}));
  EXPECT_TRUE(o->hitTestPoint(0, {5, 5}, {15, 5}));
  // Transparent: straight alpha above the threshold; a pixel at the threshold hits only with colour.
  auto t = makeCore(host, 10, 10, true, 0);
  stored(*t, 0, 0) = 0x80000000;
  stored(*t, 1, 0) = 0x80800000;
  EXPECT_FALSE(t->hitTestPoint(128, {0, 0}, {0, 0}));
  EXPECT_TRUE(t->hitTestPoint(127, {0, 0}, {0, 0}));
  EXPECT_TRUE(t->hitTestPoint(128, {0, 0}, {1, 0}));
  EXPECT_FALSE(t->hitTestPoint(0, {0, 0}, {10, 10}));  // the edge lies outside the pixels
}

TEST(BitmapHit, RectanglesTestStoredAlpha) {
  Host host;
  auto t = makeCore(host, 10, 10, true, 0);
  stored(*t, 0, 0) = 0x80000000;
  EXPECT_TRUE(t->hitTestRect(128, {0, 0}, {0, 1, 0, 1}));
  EXPECT_FALSE(t->hitTestRect(129, {0, 0}, {0, 1, 0, 1}));
  EXPECT_FALSE(t->hitTestRect(1, {0, 0}, {1, 5, 0, 5}));
  EXPECT_TRUE(t->hitTestRect(1, {20, 30}, {10, 21, 0, 31}));
  auto o = makeCore(host, 10, 10, false, 0);
  EXPECT_TRUE(o->hitTestRect(255, {0, 0}, {9, 20, 9, 20}));
  EXPECT_FALSE(o->hitTestRect(0, {0, 0}, {10, 20, 0, 20}));  // touching: zero-width overlap
}

TEST(BitmapHit, BitmapsAgainstBitmaps) {
  Host host;
  auto o1 = makeCore(host, 10, 10, false, 0xFF000000), o2 = makeCore(host, 10, 10, false, 0xFF000000);
  EXPECT_TRUE(o1->hitTestBitmap(0, {0, 0}, *o2, 0, {10, 0}));  // opaque rectangles that touch
  EXPECT_FALSE(o1->hitTestBitmap(0, {0, 0}, *o2, 0, {11, 0}));
  auto t1 = makeCore(host, 10, 10, true, 0xFF000000), t2 = makeCore(host, 10, 10, true, 0xFF000000);
  EXPECT_FALSE(t1->hitTestBitmap(255, {0, 0}, *t2, 255, {10, 0}));
  EXPECT_TRUE(t1->hitTestBitmap(255, {0, 0}, *t2, 255, {9, 9}));
  // Both must reach their threshold at the same place.
  auto half = makeCore(host, 10, 10, true, 0);
  stored(*half, 9, 9) = 0x40000000;
  EXPECT_TRUE(half->hitTestBitmap(0x40, {0, 0}, *t1, 255, {9, 9}));
  EXPECT_FALSE(half->hitTestBitmap(0x41, {0, 0}, *t1, 255, {9, 9}));
  // Mixed: the transparent one is tested against the opaque one's rectangle.
  EXPECT_TRUE(o1->hitTestBitmap(0, {0, 0}, *half, 0x40, {0, 0}));
  EXPECT_FALSE(o1->hitTestBitmap(0, {0, 0}, *half, 0x41, {0, 0}));
  EXPECT_TRUE(half->hitTestBitmap(0x40, {0, 0}, *o1, 0, {9, 9}));
}

TEST(BitmapHit, PlacementsBeyondTheIntegerRangeNeverHit) {
  Host host;
  auto o = makeCore(host, 10, 10, false, 0xFF000000);
  auto t = makeCore(host, 10, 10, true, 0xFF000000);
  const SPOINT far{2147483640, 0};
  for (SBitmapCore* c : {o.get(), t.get()}) {
    EXPECT_FALSE(c->hitTestPoint(0, far, {2147483645, 5}));
    EXPECT_FALSE(c->hitTestRect(0, far, {2147483641, 2147483647, 0, 5}));
    EXPECT_FALSE(c->hitTestBitmap(0, far, *o, 0, {2147483641, 0}));
    EXPECT_FALSE(o->hitTestBitmap(0, {2147483641, 0}, *c, 0, far));
  }
}

}  // namespace
}  // namespace coreplayer
