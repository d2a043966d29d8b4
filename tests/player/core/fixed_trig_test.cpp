#include "player/core/util/fixed_trig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace coreplayer {
namespace {

constexpr int32_t kDeg = 65536;  // one degree in 16.16

struct AngleCase {
  int32_t angle;
  int32_t expected;
};

TEST(FixedSinDegrees, ExactAnglesWith16BitsInAndOut) {
  const AngleCase cases[] = {
      {90 * kDeg, 65536},  {30 * kDeg, 32768},  {-90 * kDeg, -65536}, {0, 0},
      {360 * kDeg, 0},     {-360 * kDeg, 0},    {180 * kDeg, 0},      {270 * kDeg, -65536},
      {450 * kDeg, 65536}, {-270 * kDeg, 65536}};
  for (const AngleCase& c : cases) EXPECT_EQ(fixedSinDegrees(c.angle, 16, 16), c.expected) << c.angle;
}

TEST(FixedCosDegrees, ExactAnglesWith16BitsInAndOut) {
  const AngleCase cases[] = {{0, 65536},           {180 * kDeg, -65536}, {90 * kDeg, 0},
                             {60 * kDeg, 32768},   {-360 * kDeg, 65536}, {360 * kDeg, 65536},
                             {240 * kDeg, -32768}, {300 * kDeg, 32768}};
  for (const AngleCase& c : cases) EXPECT_EQ(fixedCosDegrees(c.angle, 16, 16), c.expected) << c.angle;
}

TEST(FixedSinDegrees, FollowsTheTrueSineWithinOneUnit) {
  for (int32_t angle = -720 * kDeg; angle <= 720 * kDeg; angle += 7919) {
    double radians = angle / 65536.0 * M_PI / 180.0;
    EXPECT_NEAR(fixedSinDegrees(angle, 16, 16), std::sin(radians) * 65536.0, 1.0) << angle;
    EXPECT_NEAR(fixedCosDegrees(angle, 16, 16), std::cos(radians) * 65536.0, 1.0) << angle;
  }
}

TEST(FixedSinDegrees, ExtremeAnglesStayInRange) {
  for (int32_t angle : {INT32_MIN, INT32_MAX, INT32_MIN + 1}) {
    EXPECT_LE(std::abs(fixedSinDegrees(angle, 16, 16)), 65536);
    EXPECT_LE(std::abs(fixedCosDegrees(angle, 16, 16)), 65536);
  }
}

TEST(SineQuarterDegreeTable, IsFloorOfTheScaledSine) {
  EXPECT_EQ(sineQuarterDegreeTable[360], 0x80000000u);
  EXPECT_EQ(sineQuarterDegreeTable[120], 0x40000000u);  // sin 30 degrees is exactly one half
  EXPECT_EQ(sineQuarterDegreeTable[0], 0u);
  for (int i = 1; i < 512; i++) {
    if (i == 120 || i == 360) continue;
    long double v = std::sin(static_cast<long double>(i) / 4 * M_PIl / 180) * 2147483648.0L;
    EXPECT_EQ(sineQuarterDegreeTable[i], static_cast<uint32_t>(std::floor(v))) << i;
  }
  for (int k = 1; k <= 151; k++) EXPECT_EQ(sineQuarterDegreeTable[360 + k], sineQuarterDegreeTable[360 - k]);
}

struct Atan2Case {
  int32_t y, x;
  int32_t expected;
};

TEST(FixedAtan2Degrees, QuadrantsAndAxes) {
  const Atan2Case cases[] = {
      {0, 0, 90 * kDeg}, {0, -1, 180 * kDeg}, {1, 1, 45 * kDeg},   {-1, -1, -135 * kDeg}, {-1, 0, -90 * kDeg},
      {1, 0, 90 * kDeg}, {0, 1, 0},           {1, -1, 135 * kDeg}, {-1, 1, -45 * kDeg}};
  for (const Atan2Case& c : cases)
    EXPECT_EQ(fixedAtan2Degrees(c.y, c.x, 16, 16), c.expected) << c.y << "," << c.x;
}

TEST(FixedAtan2Degrees, SteepAndExtremeVectors) {
  // Beyond 45 degrees the inverse ratio is used; the ratio's 16 fraction bits bound the error near the axes
  // to about 0.002 degrees (131 units).
  EXPECT_NEAR(fixedAtan2Degrees(2 * 65536, 65536, 16, 16), std::atan2(2.0, 1.0) * 180 / M_PI * 65536, 4);
  EXPECT_NEAR(fixedAtan2Degrees(INT32_MIN, 1, 16, 16), -90 * kDeg, 131);
  EXPECT_NEAR(fixedAtan2Degrees(INT32_MAX, INT32_MIN, 16, 16), 135 * kDeg, 131);
  for (int32_t y = -300000; y <= 300000; y += 12347) {
    for (int32_t x : {-70000, -3, 5, 65536, 400000}) {
      EXPECT_NEAR(fixedAtan2Degrees(y, x, 16, 16), std::atan2(double(y), double(x)) * 180 / M_PI * 65536, 131)
          << y << "," << x;
    }
  }
}

TEST(FixedAtanUnit, KnownRatios) {
  EXPECT_EQ(fixedAtanUnit(65536, 16, 16), 45 * kDeg);
  EXPECT_EQ(fixedAtanUnit(32768, 16, 16), 1740967);
  EXPECT_EQ(fixedAtanUnit(0, 16, 16), 0);
}

}  // namespace
}  // namespace coreplayer
