// Single pixels, the seed fill, colour bounds, threshold and compare on stored words.
#include "render/soft/bitmap_pixels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bitmap_test_util.h"
#include "srect_print.h"

namespace coreplayer {
namespace {

using namespace testing_bitmaps;

// Paints a core from rows of characters: '#' = a, '.' = b (stored words).
void paint(SBitmapCore& core, const std::vector<std::string>& rows, uint32_t a, uint32_t b) {
  for (size_t y = 0; y < rows.size(); y++) {
    for (size_t x = 0; x < rows[y].size(); x++)
      stored(core, int32_t(x), int32_t(y)) = rows[y][x] == '#' ? a : b;
  }
}

std::vector<std::string> picture(SBitmapCore& core, uint32_t a) {
  std::vector<std::string> out;
  for (int32_t y = 0; y < core.getHeight(); y++) {
    std::string r;
    for (int32_t x = 0; x < core.getWidth(); x++) r += stored(core, x, y) == a ? '#' : '.';
    out.push_back(r);
  }
  return out;
}

TEST(BitmapPixels, SinglePixelsConvertBetweenStraightAndStored) {
  Host host;
  auto t = makeCore(host, 4, 4, true, 0);
  stored(*t, 0, 0) = 0x80800000;
  EXPECT_EQ(t->getPixel32(0, 0), 0x80FF0000u);
  t->setPixel32(1, 0, 0x80FF0000);
  EXPECT_EQ(stored(*t, 1, 0), 0x80800000u);
  t->setPixel(0, 0, 0x0000FF);  // keeps the alpha
  EXPECT_EQ(stored(*t, 0, 0), 0x80000080u);
  t->setPixel32(4, 0, 0xFFFFFFFF);
  t->setPixel32(-1, 0, 0xFFFFFFFF);
  EXPECT_EQ(t->getPixel32(4, 0), 0u);
  auto o = makeCore(host, 2, 2, false, 0xFF000000);
  o->setPixel32(0, 0, 0x00123456);
  EXPECT_EQ(stored(*o, 0, 0), 0xFF123456u);
  EXPECT_EQ(o->getPixel32(0, 0), 0xFF123456u);
}

TEST(BitmapPixels, FloodFillIsFourConnected) {
  const uint32_t kA = 0xFF000000, kB = 0xFFFFFFFF, kFill = 0xFF123456;
  struct Case {
    const char* name;
    std::vector<std::string> before;
    int32_t x, y;
    std::vector<std::string> after;  // '#' = filled
    SRECT changed;                   // inclusive
  };
  const Case cases[] = {
      {"diagonal neighbour stays",
       {"#...", ".#..", "....", "...."},
       1,
       1,
       {"....", ".#..", "....", "...."},
       {1, 1, 1, 1}},
      // The pixel straight above the seed, reachable only upwards from the seed column.
      {"above the seed",
       {"....", ".#..", ".##.", "...."},
       1,
       2,
       {"....", ".#..", ".##.", "...."},
       {1, 2, 1, 2}},
      {"ring with hole",
       {"#####", "#...#", "#.#.#", "#...#", "#####"},
       0,
       0,
       {"#####", "#...#", "#...#", "#...#", "#####"},
       {0, 4, 0, 4}},
      {"u shape from the right arm", {"#..#", "#..#", "####"}, 3, 0, {"#..#", "#..#", "####"}, {0, 3, 0, 2}},
  };
  Host host;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto core = makeCore(host, int32_t(c.before[0].size()), int32_t(c.before.size()), false, 0);
    paint(*core, c.before, kA, kB);
    SRECT changed;
    EXPECT_TRUE(floodFillCanvas(*core->canvas(), {0, core->getWidth(), 0, core->getHeight()}, c.x, c.y, kFill,
                                &changed));
    EXPECT_EQ(picture(*core, kFill), c.after);
    EXPECT_EQ(changed, c.changed);
  }
}

TEST(BitmapPixels, FloodFillRefusals) {
  Host host;
  auto o = makeCore(host, 3, 3, false, 0xFF123456);
  SRECT all{0, 3, 0, 3}, changed;
  // Opaque: the fill's alpha is forced to 0xFF, so 0x00123456 equals the seed and nothing happens.
  EXPECT_FALSE(floodFillCanvas(*o->canvas(), all, 1, 1, 0x00123456, &changed));
  EXPECT_FALSE(floodFillCanvas(*o->canvas(), all, 3, 1, 0xFF000000, &changed));
  auto o2 = makeCore(host, 3, 3, false, 0xFF000000);
  EXPECT_TRUE(floodFillCanvas(*o2->canvas(), all, 1, 1, 0x00123456, &changed));
  EXPECT_EQ(stored(*o2, 2, 2), 0xFF123456u);
}

TEST(BitmapPixels, FloodFillOfAHugeRegionStopsAtTheSegmentLimit) {
  // A comb of 20001 teeth two rows deep: the first tooth row leaves one pending segment per tooth, more
  // than the fill keeps, so the fill ends after that row and the last row stays as it was.
  Host host;
  const int32_t w = 40001, h = 3;
  auto core = makeCore(host, w, h, false, 0xFF000000);
  for (int32_t y = 1; y < h; y++) {
    for (int32_t x = 1; x < w; x += 2) stored(*core, x, y) = 0xFFFFFFFF;
  }
  SRECT changed;
  EXPECT_TRUE(floodFillCanvas(*core->canvas(), {0, w, 0, h}, 0, 0, 0xFF00FF00, &changed));
  auto filledInRow = [&](int32_t y) {
    int32_t n = 0;
    for (int32_t x = 0; x < w; x++) n += stored(*core, x, y) == 0xFF00FF00;
    return n;
  };
  EXPECT_EQ(filledInRow(0), w);
  EXPECT_EQ(filledInRow(1), w / 2);  // every tooth but the first, whose segment was still pending
  EXPECT_EQ(filledInRow(2), 0);
  EXPECT_EQ(changed, (SRECT{0, w - 1, 0, 1}));
}

TEST(BitmapPixels, ColorBounds) {
  Host host;
  auto core = makeCore(host, 6, 5, true, 0);
  SRECT all{0, 6, 0, 5}, r;
  EXPECT_TRUE(colorBoundsCanvas(*core->canvas(), all, 0xFFFFFFFF, 0xFF0000FF, &r, true));
  EXPECT_EQ(r, (SRECT{0, 0, 0, 0}));
  stored(*core, 0, 0) = 0xFF0000FF;
  EXPECT_TRUE(colorBoundsCanvas(*core->canvas(), all, 0xFFFFFFFF, 0xFF0000FF, &r, true));
  EXPECT_EQ(r, (SRECT{0, 1, 0, 1}));
  // The extreme columns lie on rows between the first and last hit.
  stored(*core, 0, 0) = 0;
  stored(*core, 2, 1) = stored(*core, 0, 2) = stored(*core, 5, 3) = stored(*core, 3, 4) = 0xFF0000FF;
  EXPECT_TRUE(colorBoundsCanvas(*core->canvas(), all, 0xFFFFFFFF, 0xFF0000FF, &r, true));
  EXPECT_EQ(r, (SRECT{0, 6, 1, 5}));
  // Not-equal search: everything but the transparent pixels.
  EXPECT_TRUE(colorBoundsCanvas(*core->canvas(), all, 0xFF000000, 0, &r, false));
  EXPECT_EQ(r, (SRECT{0, 6, 1, 5}));
  // On an opaque bitmap the mask and colour get alpha: nothing differs from alpha 0xFF.
  auto o = makeCore(host, 3, 3, false, 0xFF808080);
  EXPECT_TRUE(colorBoundsCanvas(*o->canvas(), {0, 3, 0, 3}, 0xFF000000, 0xFF000000, &r, false));
  EXPECT_EQ(r, (SRECT{0, 0, 0, 0}));
}

TEST(BitmapPixels, ThresholdTestsMaskedStoredWords) {
  Host host;
  auto src = makeCore(host, 3, 1, true, 0);
  stored(*src, 0, 0) = 0x80400000;  // straight red 0x80, stored 0x40
  stored(*src, 1, 0) = 0xFF800000;
  stored(*src, 2, 0) = 0xFF400000;
  auto dst = makeCore(host, 3, 1, true, 0);
  // "==" on the red byte of the stored words.
  EXPECT_EQ(src->threshold(dst->canvas(), {0, 3, 0, 1}, {0, 0}, 0x00400000, 0xFF00FF00, 0x00FF0000, 2, false),
            2);
  EXPECT_EQ(stored(*dst, 0, 0), 0xFF00FF00u);
  EXPECT_EQ(stored(*dst, 1, 0), 0u);
  EXPECT_EQ(stored(*dst, 2, 0), 0xFF00FF00u);
  // Copy-source writes the failing pixels; a clipped destination point shifts the rectangle.
  EXPECT_EQ(src->threshold(dst->canvas(), {0, 3, 0, 1}, {1, 0}, 0x00800000, 0xFF0000FF, 0x00FF0000, 0, true),
            1);
  EXPECT_EQ(stored(*dst, 1, 0), 0xFF0000FFu);
  EXPECT_EQ(stored(*dst, 2, 0), 0xFF800000u);
  EXPECT_EQ(src->threshold(dst->canvas(), {0, 3, 0, 1}, {0, 0}, 0, 1, 0, 6, true), 0);
  EXPECT_EQ(src->threshold(dst->canvas(), {0, 3, 0, 1}, {3, 0}, 0, 1, 0, 2, true), 0);
}

TEST(BitmapPixels, CompareGivesChannelOrAlphaDifferences) {
  Host host;
  auto a = makeCore(host, 2, 2, false, 0xFF102030);
  auto b = makeCore(host, 2, 2, false, 0xFF102030);
  EXPECT_EQ(a->compare(b.get()), nullptr);
  stored(*b, 1, 1) = 0xFF202030;
  std::unique_ptr<SBitmapCore> d(a->compare(b.get()));
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->transparent());
  EXPECT_EQ(d->getPixel32(1, 1), 0xFFF00000u);
  EXPECT_EQ(d->getPixel32(0, 0), 0u);
  // Transparent, alpha only: the alpha difference with white.
  auto ta = makeCore(host, 1, 1, true, 0x80FFFFFF);
  auto tb = makeCore(host, 1, 1, true, 0x40FFFFFF);
  std::unique_ptr<SBitmapCore> e(ta->compare(tb.get()));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->getPixel32(0, 0), 0x40FFFFFFu);
  auto other = makeCore(host, 3, 2, false, 0);
  EXPECT_EQ(a->compare(other.get()), nullptr);
  EXPECT_EQ(a->compare(nullptr), nullptr);
}

}  // namespace
}  // namespace coreplayer
