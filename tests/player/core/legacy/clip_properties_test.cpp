// Built-in clip property names, quality names and the number conversions behind the clip properties.
#include "player/core/legacy/clip_properties.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "player/core/util/fixed_trig.h"

namespace coreplayer {
namespace {

TEST(ClipPropertyNames, IndexesFollowTheTable) {
  struct Case {
    const char* name;
    int32_t index;
  } cases[] = {{"_x", 0}, {"_rotation", 10}, {"_quality", 19}, {"_ymouse", 21},
               {"x", -1}, {"_X", -1},        {"_foo", -1},     {"", -1}};
  for (const Case& c : cases) EXPECT_EQ(builtinPropertyIndexOf(c.name), c.index) << c.name;
  EXPECT_EQ(builtinPropertyIndexOf(nullptr), -1);
  for (int32_t i = 0; i < kBuiltinPropertyCount; i++)
    EXPECT_EQ(builtinPropertyIndexOf(builtinPropertyName(i)), i);
  EXPECT_EQ(builtinPropertyName(22), nullptr);
  EXPECT_EQ(builtinPropertyName(-1), nullptr);
}

TEST(RenderQualityNames, SettingReadsBackByLevelAndBestOnly) {
  struct Case {
    const char* set;
    int32_t level;
    bool autoQuality, best, linear;
    const char* reads;
    int32_t highQuality;
  } cases[] = {
      {"LOW", 0, false, false, false, "LOW", 0},     {"medium", 1, false, false, false, "MEDIUM", 0},
      {"HIGH", 2, false, false, false, "HIGH", 1},   {"AUTOHIGH", 2, true, false, false, "HIGH", 1},
      {"AutoLow", 0, true, false, false, "LOW", 0},  {"best", 2, false, true, false, "BEST", 2},
      {"8X8", 3, false, true, false, "8X8", 0},      {"16X16LINEAR", 4, false, true, true, "16X16", 0},
      {"8x8linear", 3, false, true, true, "8X8", 0},
  };
  for (const Case& c : cases) {
    RenderQuality q;
    ASSERT_TRUE(qualityFromName(c.set, &q)) << c.set;
    EXPECT_EQ(q.level, c.level) << c.set;
    EXPECT_EQ(q.autoQuality, c.autoQuality) << c.set;
    EXPECT_EQ(q.best, c.best) << c.set;
    EXPECT_EQ(q.linear, c.linear) << c.set;
    EXPECT_STREQ(qualityNameOf(q.level, q.best), c.reads) << c.set;
    EXPECT_EQ(highQualityOf(q.level, q.best), c.highQuality) << c.set;
  }
  RenderQuality untouched{3, true, true, true};
  for (const char* bad : {"", "HIGHER", "16X16 ", "AUTO", "BEST\x01"}) {
    EXPECT_FALSE(qualityFromName(bad, &untouched)) << bad;
  }
  EXPECT_FALSE(qualityFromName(nullptr, &untouched));
  EXPECT_EQ(untouched.level, 3);
  EXPECT_EQ(qualityNameOf(5, false), nullptr);
  EXPECT_EQ(qualityNameOf(-1, true), nullptr);
}

TEST(RenderQualityNames, HighQualityValueChoosesLevelAndBest) {
  struct Case {
    double value;
    int32_t level;
    bool best;
    int32_t readsBack;
  } cases[] = {{2, 2, true, 2}, {1, 2, false, 1}, {1.5, 2, false, 1}, {0, 0, false, 0}, {-3, 2, false, 1}};
  for (const Case& c : cases) {
    RenderQuality q = highQualitySetting(c.value);
    EXPECT_EQ(q.level, c.level) << c.value;
    EXPECT_EQ(q.best, c.best) << c.value;
    EXPECT_EQ(highQualityOf(q.level, q.best), c.readsBack) << c.value;
  }
}

TEST(ClipPropertySetter, PreConversionByIndex) {
  using P = PropertyPreConversion;
  struct Case {
    int32_t index;
    P kind;
  } cases[] = {{kPropX, P::kNumber},       {kPropTarget, P::kNone},    {kPropDropTarget, P::kNone},
               {kPropUrl, P::kNone},       {kPropFocusRect, P::kNone}, {kPropName, P::kName},
               {kPropQuality, P::kString}, {kPropXMouse, P::kNumber},  {40, P::kNumber}};
  for (const Case& c : cases) EXPECT_EQ(propertyPreConversion(c.index), c.kind) << c.index;
}

TEST(ClipPropertyNumbers, PositionsTruncateToTwips) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double pixels;
    int32_t twips;
  } cases[] = {{10.57, 211}, {-10.57, -211}, {0.049, 0}, {nan, 0}, {1e300, INT32_MAX}, {-1e300, INT32_MIN}};
  for (const Case& c : cases) EXPECT_EQ(pixelsToTwips(c.pixels), c.twips) << c.pixels;
}

TEST(ClipPropertyNumbers, AlphaIsAnEightEightMultiplier) {
  struct Case {
    double percent;
    int16_t multiplier;
  } cases[] = {{50, 128}, {100, 256}, {0, 0}, {200, 512}, {-50, -128}, {std::nan(""), 0}, {20000, -14336}};
  for (const Case& c : cases) EXPECT_EQ(alphaMultiplierOf(c.percent), c.multiplier) << c.percent;
  EXPECT_DOUBLE_EQ(alphaPercentOf(128), 50);
}

TEST(ClipPropertyNumbers, RotationReadsWithinHalfATurn) {
  struct Case {
    double stored, reads;
  } cases[] = {{270, -90}, {-190, 170}, {180, 180}, {-180, -180}, {720, 0}, {45, 45}, {-540, -180}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(normalizedRotation(c.stored), c.reads) << c.stored;
  EXPECT_TRUE(std::isnan(normalizedRotation(std::nan(""))));
}

TEST(ClipPropertyNumbers, ScalePercentFromColumnLengthIsCapped) {
  EXPECT_DOUBLE_EQ(scalePercentOfLength(65536), 100);
  EXPECT_DOUBLE_EQ(scalePercentOfLength(98304), 150);
  EXPECT_DOUBLE_EQ(scalePercentOfLength(int64_t{1} << 40), scalePercentOfLength(21474836));
}

TEST(FixedMatrixArithmetic, RescaleIgnoresChangesBelowTolerance) {
  int32_t p = 65536, q = 0;
  EXPECT_FALSE(rescaleColumn(&p, &q, 100.01)) << "65542 - 65536 = 6 < 17";
  EXPECT_EQ(p, 65536);
  ASSERT_TRUE(rescaleColumn(&p, &q, 150));
  EXPECT_EQ(p, 98304);
  EXPECT_EQ(q, 0);
  // A rotated column keeps its angle.
  int32_t a = 46341, b = 46341;  // 45 degrees, length 1
  ASSERT_TRUE(rescaleColumn(&a, &b, 200));
  EXPECT_NEAR(a, 92682, 4);
  EXPECT_NEAR(b, 92682, 4);
  // Script numbers past the 16.16 range saturate instead of overflowing.
  int32_t x = 65536, y = 0;
  EXPECT_TRUE(rescaleColumn(&x, &y, 1e300));
}

TEST(FixedMatrixArithmetic, RotationKeepsScalesAndSkew) {
  // x column at 0 degrees, y column skewed by 10 degrees; x scale 2, y scale 1.
  int32_t a = 131072, b = 0;
  int32_t c = -fixedSinDegrees(10 << 16, 16, 16), d = fixedCosDegrees(10 << 16, 16, 16);
  const int32_t skewBefore = fixedAtan2Degrees(-c, d, 16, 16) - fixedAtan2Degrees(b, a, 16, 16);
  ASSERT_TRUE(rotateMatrix(&a, &b, &c, &d, 90));
  EXPECT_NEAR(a, 0, 2);
  EXPECT_NEAR(b, 131072, 2);
  EXPECT_NEAR(fixedAtan2Degrees(b, a, 16, 16) >> 16, 90, 1);
  const int32_t skewAfter = fixedAtan2Degrees(-c, d, 16, 16) - fixedAtan2Degrees(b, a, 16, 16);
  EXPECT_NEAR(skewAfter, skewBefore, 65536 / 100);
  EXPECT_NEAR(columnLength(c, d), 65536, 4);
  // Rotating to the angle it already has changes nothing.
  int32_t ia = 65536, ib = 0, ic = 0, id = 65536;
  EXPECT_FALSE(rotateMatrix(&ia, &ib, &ic, &id, 0));
  EXPECT_FALSE(rotateMatrix(&ia, &ib, &ic, &id, 360));
}

}  // namespace
}  // namespace coreplayer
