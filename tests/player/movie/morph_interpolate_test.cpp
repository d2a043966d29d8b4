#include "player/movie/geom/morph_interpolate.h"

#include <gtest/gtest.h>

#include <vector>

#include "player/movie/timeline/movie_host.h"

namespace coreplayer {
namespace {

TEST(MorphInterpolate, RectangleValuesRoundAsSignedDifferences) {
  SRECT out;
  interpolateRect(SRECT{0, 100, 0, 200}, SRECT{100, 300, 50, 400}, 32768, &out);
  EXPECT_EQ(out, (SRECT{50, 200, 25, 300}));
  struct Case {
    int32_t start, end, ratio, expected;
  };
  const Case cases[] = {
      {100, 0, 32768, 50},
      {0, 100, 0, 0},
      {0, 100, 65536, 100},
      {0, 3, 1 << 15, 2},    // 1.5 rounds up
      {0, -3, 1 << 15, -1},  // -1.5 rounds towards +infinity
      // The difference wraps in 32 bits: INT32_MAX to INT32_MIN is a step of +1.
      {INT32_MAX, INT32_MIN, 65536, INT32_MIN},
      {INT32_MAX, INT32_MIN, 16384, INT32_MAX},
  };
  for (const Case& c : cases)
    EXPECT_EQ(interpolateValue(c.start, c.end, c.ratio), c.expected)
        << c.start << " " << c.end << " " << c.ratio;
}

TEST(MorphInterpolate, MatrixFormFollowsVersion8Content) {
  MATRIX start = MATRIX::scale(0x10000, 0x20000);
  start.tx = 100;
  MATRIX end = MATRIX::scale(0x30000, 0x10000);
  end.tx = 0;
  end.ty = 41;

  MATRIX fixed;
  interpolateMatrix(&start, &end, 0, &fixed, nullptr);
  EXPECT_FALSE(fixed.isFloat());
  EXPECT_EQ(fixed.a, 0x10000);
  EXPECT_EQ(fixed.d, 0x20000);
  EXPECT_EQ(fixed.tx, 100);

  MovieHost host;
  interpolateMatrix(&start, &end, 32768, &fixed, &host);
  EXPECT_FALSE(start.isFloat());
  EXPECT_FALSE(end.isFloat());
  EXPECT_EQ(fixed.a, 0x20000);
  EXPECT_EQ(fixed.d, 0x18000);
  EXPECT_EQ(fixed.tx, 50);
  EXPECT_EQ(fixed.ty, 21);

  // A float-form input is put back in fixed form without version-8 content.
  MATRIX floatStart = start;
  floatStart.toFloatForm();
  interpolateMatrix(&floatStart, &end, 65536, &fixed, &host);
  EXPECT_FALSE(floatStart.isFloat());
  EXPECT_EQ(floatStart.a, 0x10000);
  EXPECT_EQ(fixed.a, 0x30000);

  host.markVersion8Content();
  MATRIX blended;
  interpolateMatrix(&start, &end, 16384, &blended, &host);
  EXPECT_TRUE(start.isFloat());
  EXPECT_TRUE(end.isFloat());
  EXPECT_TRUE(blended.isFloat());
  EXPECT_FLOAT_EQ(blended.fa(), 1.5f);
  EXPECT_FLOAT_EQ(blended.fd(), 1.75f);
  EXPECT_EQ(blended.tx, 75);
  EXPECT_EQ(blended.ty, 10);  // 41 / 4 = 10.25
}

TEST(MorphInterpolate, ColourChannelsAndBytes) {
  const uint16_t from[4] = {0, 100, 65535, 255};
  const uint16_t to[4] = {255, 0, 0, 0};
  uint16_t out[4];
  interpolateColorChannels(from, to, 65535, out);
  EXPECT_EQ(out[3], 0);  // 255 + ((-255 * 65535 + 32768) >> 16)
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[1], 0);
  interpolateColorChannels(from, to, 32768, out);
  EXPECT_EQ(out[0], 128);
  EXPECT_EQ(out[1], 50);
  EXPECT_EQ(out[3], 128);

  const uint8_t a[4] = {10, 20, 30, 255};
  const uint8_t b[4] = {250, 0, 130, 0};
  uint8_t mixed[4];
  interpolateRGBA(a, b, -5, mixed);
  EXPECT_EQ(std::vector<uint8_t>(mixed, mixed + 4), std::vector<uint8_t>(a, a + 4));
  interpolateRGBA(a, b, 70000, mixed);
  EXPECT_EQ(std::vector<uint8_t>(mixed, mixed + 4), std::vector<uint8_t>(b, b + 4));
  interpolateRGBA(a, b, 32768, mixed);
  const uint8_t half[4] = {130, 10, 80, 128};
  EXPECT_EQ(std::vector<uint8_t>(mixed, mixed + 4), std::vector<uint8_t>(half, half + 4));
}

}  // namespace
}  // namespace coreplayer
