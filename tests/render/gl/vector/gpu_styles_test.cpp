// The GPU style objects: stops kept, the hash, morph values, miter limits, the gradient matrix rules and
// the matrix inversion.
#include "render/gl/vector/gpu_styles.h"

#include <gtest/gtest.h>

namespace coreplayer {
namespace {

TEST(GPUStyles, SolidTransparencyFollowsAlpha) {
  GPUSolidFill f;
  EXPECT_EQ(f.color, 0xFF000000u);
  f.setColor(0x80FF0000);
  EXPECT_TRUE(f.hasTransparency);
  f.setColor(0xFFFF0000);
  EXPECT_FALSE(f.hasTransparency);
}

TEST(GPUStyles, GradientKeepsSixteenStopsAndHashesWithoutRatios) {
  uint32_t colors[20];
  uint8_t ratios[20], other[20];
  for (int i = 0; i < 20; i++) {
    colors[i] = 0xFF000000u | uint32_t(i * 0x010203);
    ratios[i] = uint8_t(i * 12);
    other[i] = uint8_t(i * 3);
  }
  GPUGradientFill g;
  g.setStops(20, colors, ratios);
  EXPECT_EQ(g.gradient.count, 16);
  EXPECT_EQ(g.gradient.colors[15], colors[15]);
  EXPECT_FALSE(g.hasTransparency);
  GPUGradientFill h;
  h.setStops(20, colors, other);
  EXPECT_EQ(g.gradient.hash, h.gradient.hash);
  // The colours and the interpolation do enter it.
  h.setInterpolation(1);
  EXPECT_NE(g.gradient.hash, h.gradient.hash);
  colors[3] ^= 0x10;
  h.setInterpolation(0);
  h.setStops(20, colors, other);
  EXPECT_NE(g.gradient.hash, h.gradient.hash);
  colors[2] = 0x7F000000;
  h.setStops(3, colors, other);
  EXPECT_TRUE(h.hasTransparency);
}

TEST(GPUStyles, FocalRatioIsClamped) {
  GPUGradientFill g;
  g.setFocalRatio(2.0f);
  EXPECT_EQ(g.gradient.focalRatio, 0.9765625f);
  g.setFocalRatio(-1.0f);
  EXPECT_EQ(g.gradient.focalRatio, -0.9765625f);
}

TEST(GPUStyles, MorphSolidAtHalfIsMidway) {
  GPUMorphSolidFill f;
  f.startColor = 0x00000000;
  f.endColor = 0xFFFFFFFF;
  f.setRatio(0.5f);
  EXPECT_EQ(f.color, 0x80808080u);
  EXPECT_TRUE(f.hasTransparency);
  f.setRatio(1.0f);
  EXPECT_EQ(f.color, 0xFFFFFFFFu);
  EXPECT_FALSE(f.hasTransparency);
}

TEST(GPUStyles, MorphGradientRecomputesOnlyForANewRatio) {
  GPUMorphGradientFill g;
  g.count = 2;
  g.startColors[0] = 0xFF000000;
  g.endColors[0] = 0xFFFFFFFF;
  g.startColors[1] = 0x00FF0000;
  g.endColors[1] = 0xFFFF0000;
  g.startRatios[1] = 0;
  g.endRatios[1] = 200;
  g.setRatio(0.5f);
  EXPECT_EQ(g.recomputations, 1);
  EXPECT_EQ(g.gradient.count, 2);
  EXPECT_EQ(g.gradient.colors[0], 0xFF808080u);
  EXPECT_EQ(g.gradient.ratios[1], 100);
  EXPECT_TRUE(g.hasTransparency);
  uint32_t hash = g.gradient.hash;
  g.setRatio(0.5f);
  EXPECT_EQ(g.recomputations, 1);
  g.setRatio(1.0f);
  EXPECT_EQ(g.recomputations, 2);
  EXPECT_FALSE(g.hasTransparency);
  EXPECT_NE(g.gradient.hash, hash);
}

TEST(GPUStyles, LineStyleWidthMiterAndMorph) {
  GPULineStyle l;
  EXPECT_EQ(l.miterLimit, 4.0f);
  l.setMiterLimit(100);
  EXPECT_EQ(l.miterLimit, 1.0f);
  l.setMiterLimit(3 * 256 + 128);
  EXPECT_EQ(l.miterLimit, 3.5f);
  l.setWidth(40);
  EXPECT_EQ(l.width, 40.0f);

  GPUMorphLineStyle m;
  m.startWidth = 20;
  m.endWidth = 60;
  auto fill = std::make_unique<GPUMorphSolidFill>();
  fill->startColor = 0xFF000000;
  fill->endColor = 0xFF0000FF;
  GPUMorphSolidFill* f = fill.get();
  m.setFill(std::move(fill));
  m.setRatio(0.25f);
  EXPECT_EQ(m.width, 30.0f);
  EXPECT_EQ(f->color, 0xFF000040u);
}

TEST(GPUStyles, GradientMatrixRules) {
  MATRIX m;
  m.a = 0x20000;  // 2.0
  m.b = 0x4000;   // 0.25
  m.c = -0x8000;  // -0.5
  m.d = 0x10000;  // 1.0
  m.tx = 1000;
  m.ty = -200;
  GPUGradientFill radial;
  radial.setType(1);
  radial.setMatrix(m);
  EXPECT_FLOAT_EQ(radial.matrix[0], 0x20000 * 0.25f);
  EXPECT_FLOAT_EQ(radial.matrix[1], 0x4000 * 0.25f);
  EXPECT_FLOAT_EQ(radial.matrix[2], -0x8000 * 0.25f);
  EXPECT_FLOAT_EQ(radial.matrix[3], 0x10000 * 0.25f);
  EXPECT_EQ(radial.matrix[4], 1000.0f);
  EXPECT_EQ(radial.matrix[5], -200.0f);

  GPUGradientFill linear;
  linear.setMatrix(m);
  EXPECT_EQ(linear.matrix[4], 1000.0f - ((0x20000 - 0x8000) >> 2));
  EXPECT_EQ(linear.matrix[5], -200.0f - ((0x4000 + 0x10000) >> 2));
  EXPECT_FLOAT_EQ(linear.matrix[0], 0x20000 * 0.5f);
  EXPECT_FLOAT_EQ(linear.matrix[2], -0x8000 * 0.5f);
  // u = 0 and u = 1 land on the gradient square's edges (-16384 and 16384 twips) through m.
  float x0 = linear.matrix[4], x1 = linear.matrix[0] + linear.matrix[4];
  EXPECT_FLOAT_EQ(x0, 2.0f * -16384 - 0.5f * -16384 + 1000);
  EXPECT_FLOAT_EQ(x1, 2.0f * 16384 - 0.5f * -16384 + 1000);
}

TEST(GPUStyles, FloatAndFixedRecords) {
  MATRIX f = MATRIX::identity(true);
  f.setFloatComponents(1.5f, -0.25f, 0, 2);
  f.tx = 7;
  MATRIX x = toFixedRecord(f);
  EXPECT_FALSE(x.isFloat());
  EXPECT_EQ(x.a, 0x18000);
  EXPECT_EQ(x.b, -0x4000);
  EXPECT_EQ(x.d, 0x20000);
  EXPECT_EQ(x.tx, 7);
  float r[6];
  toFloatRecord(x, r);
  EXPECT_EQ(r[0], 1.5f);
  EXPECT_EQ(r[1], -0.25f);
  EXPECT_EQ(r[4], 7.0f);

  GPUBitmapFill b;
  b.set4x4Matrix(b.matrix4x4);
  EXPECT_TRUE(b.projective);
  b.setExtraMatrix(b.matrix4x4);
  EXPECT_TRUE(b.projective);
  EXPECT_TRUE(b.cachedMatrixValid);
  b.setMatrix(x);
  EXPECT_FALSE(b.projective);
  EXPECT_FALSE(b.cachedMatrixValid);
  EXPECT_EQ(b.matrix[0], 1.5f);
}

TEST(GPUStyles, InvertFloatMatrix) {
  struct Case {
    float in[6];
    float out[6];
  } cases[] = {
      {{2, 0, 0, 4, 10, 20}, {0.5f, 0, 0, 0.25f, -5, -5}},  // diagonal
      {{0, 0, 0, 4, 10, 20}, {1, 0, 0, 1, 0, 0}},           // singular diagonal
      {{1, 2, 2, 4, 3, 3}, {1, 0, 0, 1, 0, 0}},             // singular
      {{0, 1, -1, 0, 5, 0}, {0, -1, 1, 0, 0, 5}},           // a quarter turn
  };
  for (const Case& c : cases) {
    float m[6];
    std::copy(c.in, c.in + 6, m);
    invertFloatMatrix(m);
    for (int i = 0; i < 6; i++) EXPECT_FLOAT_EQ(m[i], c.out[i]) << "entry " << i << " of " << c.in[0];
  }
}

}  // namespace
}  // namespace coreplayer
