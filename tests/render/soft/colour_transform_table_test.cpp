#include <gtest/gtest.h>

#include "render/soft/colour_transform_table.h"

namespace coreplayer {
namespace {

ColorTransform transform(int16_t am, int16_t aa, int16_t rm, int16_t ra, int16_t gm = 256, int16_t ga = 0,
                         int16_t bm = 256, int16_t ba = 0) {
  ColorTransform t;
  t.alphaMul = am;
  t.alphaAdd = aa;
  t.redMul = rm;
  t.redAdd = ra;
  t.greenMul = gm;
  t.greenAdd = ga;
  t.blueMul = bm;
  t.blueAdd = ba;
  t.updateFlags();
  return t;
}

// b, g, r, a
RPixel px(uint32_t b, uint32_t g, uint32_t r, uint32_t a) {
  return {g << 16 | b, a << 16 | r};
}

TEST(ColourTransformTable, ChannelTables) {
  uint8_t t[256];
  buildChannelTable(512, 0, t);
  EXPECT_EQ(t[128], 255);
  EXPECT_EQ(t[127], 254);
  EXPECT_EQ(t[0], 0);
  buildChannelTable(256, -255, t);
  for (int i = 0; i < 256; i++) ASSERT_EQ(t[i], 0) << i;
  buildChannelTable(-256, 255, t);
  EXPECT_EQ(t[0], 255);
  EXPECT_EQ(t[255], 0);
  buildChannelTable(128, 10, t);
  EXPECT_EQ(t[255], 137);
}

TEST(ColourTransformTable, WhenTablesAreBuilt) {
  EXPECT_EQ(buildColorTable(10, ColorTransform{}, true), nullptr);
  // A pure 100 % alpha multiplier needs no table from version 7 on.
  ColorTransform unitAlpha = transform(256, 0, 256, 0);
  unitAlpha.flags = ColorTransform::kHasMultiply;
  EXPECT_EQ(buildColorTable(7, unitAlpha, false), nullptr);
  ColorTransform half = transform(128, 0, 256, 0);
  auto fade7 = buildColorTable(7, half, false);
  ASSERT_NE(fade7, nullptr);
  EXPECT_EQ(fade7->mode, ColorTransformTable::kAlphaScale);
  auto fade6 = buildColorTable(6, half, false);
  ASSERT_NE(fade6, nullptr);
  EXPECT_EQ(fade6->mode, ColorTransformTable::kPremultiplied);
  EXPECT_EQ(fade6->alpha[255], 127);
  EXPECT_EQ(buildColorTable(8, transform(256, 0, 512, 0), false)->mode, ColorTransformTable::kDirect);
  EXPECT_EQ(buildColorTable(8, transform(256, -10, 512, 0), false)->mode,
            ColorTransformTable::kPremultiplied);
  EXPECT_EQ(buildColorTable(8, transform(256, 0, 512, 0), true)->mode, ColorTransformTable::kPremultiplied);
  EXPECT_EQ(buildLevelTable(transform(256, 0, 512, 0))->mode, ColorTransformTable::kPremultiplied);
  EXPECT_EQ(buildLevelTable(half)->mode, ColorTransformTable::kAlphaScale);
}

TEST(ColourTransformTable, ApplyModes) {
  // Identity tables on the premultiplied path lose a little to the reciprocal.
  ColorTransform identity = transform(256, 0, 256, 0);
  identity.flags = ColorTransform::kHasMultiply;
  auto premult = buildColorTable(6, identity, true);
  ASSERT_NE(premult, nullptr);
  RPixel p[3] = {px(64, 64, 64, 128), px(10, 20, 30, 255), px(0, 0, 0, 0)};
  applyColorTable(*premult, p, 3);
  EXPECT_EQ(p[0], px(63, 63, 63, 128));
  EXPECT_EQ(p[1], px(10, 20, 30, 255));
  EXPECT_EQ(p[2], px(0, 0, 0, 0));

  // A transparent pixel stays transparent even when alpha is added.
  auto addAlpha = buildColorTable(8, transform(256, 255, 256, 0), false);
  RPixel clear = px(0, 0, 0, 0);
  applyColorTable(*addAlpha, &clear, 1);
  EXPECT_EQ(clear, px(0, 0, 0, 0));

  auto red = buildColorTable(8, transform(256, 0, 512, 0), false);
  RPixel r = px(5, 6, 128, 255);
  applyColorTable(*red, &r, 1);
  EXPECT_EQ(r, px(5, 6, 255, 255));

  auto fade = buildColorTable(8, transform(128, 0, 256, 0), false);
  RPixel f[2] = {px(200, 100, 50, 255), px(255, 255, 255, 255)};
  applyColorTable(*fade, f, 2);
  EXPECT_EQ(f[0], px(100, 50, 25, 127));
  EXPECT_EQ(f[1], px(127, 127, 127, 127));

  // A negative alpha multiplier clears the pixel instead of wrapping its lanes.
  auto negative = buildColorTable(8, transform(-100, 0, 256, 0), false);
  ASSERT_EQ(negative->mode, ColorTransformTable::kAlphaScale);
  RPixel n = px(255, 255, 255, 255);
  applyColorTable(*negative, &n, 1);
  EXPECT_EQ(n, px(0, 0, 0, 0));
}

}  // namespace
}  // namespace coreplayer
