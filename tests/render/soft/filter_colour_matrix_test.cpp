// The colour matrix filter: the mode chosen for a matrix and the pixels each mode produces.
#include "render/soft/filter_colour_matrix.h"

#include <gtest/gtest.h>

#include <cmath>

#include "render/soft/colour_math.h"
#include "tests/render/soft/filter_test_util.h"

namespace coreplayer {
namespace {

using namespace filtertest;

std::vector<double> identityWith(std::initializer_list<std::pair<int, double>> changes) {
  std::vector<double> m = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
  for (auto [i, v] : changes) m[size_t(i)] = v;
  return m;
}

// One source pixel through the filter into a destination of the given format.
uint32_t run(ColorMatrixFilterCore& f, uint32_t pixel, int32_t format = kPixelArgb32) {
  MemoryCanvas src(4, 4, kPixelArgb32), dst(4, 4, format);
  fill(src, [&](int32_t, int32_t) { return pixel; });
  EXPECT_TRUE(f.apply(&src, {0, 4, 0, 4}, &dst, {0, 4, 0, 4}, {0, 4, 0, 4}, {}));
  return *dst.pixel32(3, 3);
}

TEST(ColorMatrixFilter, ModeChoice) {
  struct Case {
    std::vector<double> m;
    bool alphaOnly, fixed;
  } cases[] = {
      {identityWith({{18, 0.5}}), true, false},
      {identityWith({{18, 1.5}}), false, true},
      {identityWith({{1, 16}}), false, false},  // 16 * 2048 = 32768 > 32000
      {identityWith({{4, NAN}}), false, false},
  };
  for (const Case& c : cases) {
    ColorMatrixFilterCore f;
    f.setFromScript(c.m);
    EXPECT_EQ(f.alphaOnly, c.alphaOnly);
    EXPECT_EQ(f.fixedReady, c.fixed);
  }
  ColorMatrixFilterCore fresh;
  EXPECT_FALSE(fresh.alphaOnly || fresh.fixedReady);  // double precision until prepareMatrix
}

TEST(ColorMatrixFilter, PixelsByMode) {
  ColorMatrixFilterCore half;
  half.setFromScript(identityWith({{18, 0.5}}));
  EXPECT_EQ(run(half, 0xFFFFFFFFu), 0x7F7F7F7Fu);

  ColorMatrixFilterCore over;
  over.setFromScript(identityWith({{18, 1.5}}));
  EXPECT_EQ(run(over, 0x80402010u), multiplyArgbByAlpha(unmultiplyArgb(0x80402010u) | 0xFF000000u, 192));

  // A transparent source pixel takes the offsets' colour.
  ColorMatrixFilterCore offsets;
  offsets.setFromScript(identityWith({{4, 10}, {9, 20}, {14, 30}, {19, 128}}));
  EXPECT_EQ(run(offsets, 0), multiplyArgbByAlpha(0xFF0A141Eu, 128));
  EXPECT_EQ(run(offsets, 0, kPixelRgb32), 0xFF0A141Eu);

  // Double precision rounds ties to even: 100.5 -> 100, 101.5 -> 102.
  ColorMatrixFilterCore ties;
  ties.setFromScript(identityWith({{4, 0.5}, {6, 16}}));
  ASSERT_FALSE(ties.fixedReady);
  EXPECT_EQ((run(ties, 0xFF640000u) >> 16) & 0xFF, 100u);
  EXPECT_EQ((run(ties, 0xFF650000u) >> 16) & 0xFF, 102u);
  // Non-finite weights count as 0.
  ColorMatrixFilterCore bad;
  bad.setFromScript(identityWith({{1, INFINITY}, {4, NAN}}));
  EXPECT_EQ(run(bad, 0xFF102030u), 0xFF102030u);
  // An alpha weight far past any integer scale saturates the alpha instead of overflowing.
  ColorMatrixFilterCore huge;
  huge.setFromScript(identityWith({{18, 1e25}}));
  EXPECT_EQ(run(huge, 0x80402010u) >> 24, 0xFFu);
}

TEST(ColorMatrixFilter, RecordCloneAndRefusals) {
  Record r;
  for (int i = 0; i < 20; i++) r.f32(i == 18 ? 0.25f : (i % 6 == 0 ? 1.0f : 0.0f));
  SwfBitParser p = r.parser();
  auto f = ColorMatrixFilterCore::fromRecord(p);
  EXPECT_TRUE(f->alphaOnly);
  EXPECT_TRUE(f->equals(*f->clone()));
  EXPECT_FALSE(f->equals(ColorMatrixFilterCore()));
  MemoryCanvas c16(4, 4, kPixelRgb555), c(4, 4, kPixelArgb32);
  EXPECT_FALSE(f->applyBand(&c16, {0, 4, 0, 4}, &c, {0, 4, 0, 4}, {}, {}, nullptr, nullptr));
  SRECT out;
  EXPECT_TRUE(f->growBounds({}, {1, 2, 3, 4}, &out, 9, {}));
  EXPECT_EQ(out, (SRECT{1, 2, 3, 4}));
}

}  // namespace
}  // namespace coreplayer
