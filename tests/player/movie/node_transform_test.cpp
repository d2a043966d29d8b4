#include <gtest/gtest.h>

#include <cmath>

#include "player/movie/geom/matrix.h"
#include "player/movie/node/float_affine.h"
#include "player/movie/node/scale9.h"
#include "player/movie/node/stroke_bounds.h"
#include "player/movie/node/transform_cache.h"

namespace coreplayer {
namespace {

MATRIX floatMatrix(float a, float b, float c, float d) {
  MATRIX m;
  m.setFloatComponents(a, b, c, d);
  return m;
}

TEST(TransformCacheFromMatrix, ShortcutsMirrorsAndRotation) {
  const struct {
    MATRIX m;
    double xScale, yScale, rotation;
    int32_t rotationFixed;
  } cases[] = {
      {MATRIX::scale(0x20000, 0x10000), 200, 100, 0, 0},  // first shortcut
      {floatMatrix(-1, 0, 0, 1), -100, 100, 0, 0},        // mirrored x still takes the first shortcut
      {floatMatrix(1, 0, 0, -1), 100, -100, 0, 0},        // second shortcut
      {floatMatrix(-1, 0, 0, -1), 100, 100, 180, 180 << 16},
      {floatMatrix(0, 2, -2, 0), 200, 200, 90, 90 << 16},
      {floatMatrix(2, 0, 0, -3), 200, -300, 0, 0},  // negative determinant: y scale negated
  };
  for (const auto& c : cases) {
    MATRIX m = c.m;
    TransformCache cache = deriveTransformCache(&m);
    EXPECT_TRUE(m.isFloat());
    EXPECT_DOUBLE_EQ(cache.xScalePercent, c.xScale);
    EXPECT_DOUBLE_EQ(cache.yScalePercent, c.yScale);
    EXPECT_DOUBLE_EQ(cache.rotation, c.rotation);
    EXPECT_EQ(cache.rotationFixed, c.rotationFixed);
  }
}

TEST(TransformCacheUpdate, FixedAndFloatModes) {
  TransformCache cache;
  MATRIX m = MATRIX::scale(0x20000, 0x30000);
  updateTransformCache(&cache, &m, false);
  EXPECT_DOUBLE_EQ(cache.xScalePercent, 200);
  EXPECT_DOUBLE_EQ(cache.yScalePercent, 300);
  EXPECT_EQ(cache.skewFixed, 0);  // atan2(-c, d): an unskewed y axis
  MATRIX f = floatMatrix(-1, 0, 0, -1);
  updateTransformCache(&cache, &f, false);  // converted to fixed form
  EXPECT_FALSE(f.isFloat());
  EXPECT_DOUBLE_EQ(cache.rotation, 180);
  EXPECT_DOUBLE_EQ(cache.yScalePercent, 100);  // no mirror correction here
}

TEST(TransformCacheRebuild, ScaleRotationAndNaN) {
  TransformCache cache;
  applyTransformProperty(&cache, kTransformXScale, 200);
  applyTransformProperty(&cache, kTransformRotation, 90);
  MATRIX m;
  m.tx = 7;
  rebuildMatrix(cache, &m, false);
  EXPECT_EQ(m.a, 0);
  EXPECT_EQ(m.b, 0x20000);
  EXPECT_EQ(m.c, -0x10000);
  EXPECT_EQ(m.d, 0);
  EXPECT_EQ(m.tx, 7);

  // A skew of 30 degrees (y axis turned from 90 to 120) stays when the rotation changes.
  cache.skewFixed = 30 << 16;
  cache.rotationFixed = 0;
  applyTransformProperty(&cache, kTransformRotation, 0);
  applyTransformProperty(&cache, kTransformXScale, 100);
  rebuildMatrix(cache, &m, false);
  EXPECT_EQ(m.a, 0x10000);
  EXPECT_EQ(m.c, -0x8000);  // -sin 30
  EXPECT_EQ(m.d, 56756);    // cos 30

  TransformCache nan;
  nan.rotation = std::nan("");
  rebuildMatrix(nan, &m, true);  // a NaN rotation counts as 0
  EXPECT_TRUE(m.isFloat());
  EXPECT_EQ(m.fa(), 1.0f);
  EXPECT_EQ(m.fb(), 0.0f);
  EXPECT_EQ(m.fd(), 1.0f);
}

TEST(TransformCacheSize, WidthAndHeightInPercent) {
  TransformCache cache;
  SRECT parent{0, 1000, 0, 600}, unscaled{0, 1000, 0, 300};  // 50 x 15 pixels unscaled
  scaleForSize(&cache, kTransformWidth, 100, parent, unscaled);
  EXPECT_DOUBLE_EQ(cache.xScalePercent, 200);
  EXPECT_DOUBLE_EQ(cache.yScalePercent, 200);  // the height is kept
  scaleForSize(&cache, kTransformHeight, 30, parent, unscaled);
  EXPECT_DOUBLE_EQ(cache.xScalePercent, 100);
  EXPECT_DOUBLE_EQ(cache.yScalePercent, 200);
  scaleForSize(&cache, kTransformWidth, 10, parent, SRECT{5, 5, 0, 0});
  EXPECT_EQ(cache.xScalePercent, 0);
}

TEST(FloatAffineMultiply, MatchesTheMatrixProduct) {
  FloatAffine scale = FloatAffine::fromMatrix(MATRIX::scale(0x20000, 0x8000));
  EXPECT_EQ(scale.a, 2.0f);
  EXPECT_EQ(scale.d, 0.5f);
  FloatAffine rot{0, 1, -1, 0, 10, 0};
  FloatAffine r = FloatAffine::multiply(scale, rot);
  EXPECT_EQ(r.a, 0.0f);
  EXPECT_EQ(r.b, 2.0f);
  EXPECT_EQ(r.c, -0.5f);
  EXPECT_EQ(r.tx, 10.0f);
}

TEST(StrokeBounds, HalfWidthThroughTheMatrix) {
  SRECT fill{0, 1000, 0, 1000}, stroke{-100, 1100, -100, 1100};
  StrokeRaster raster;
  EXPECT_EQ(strokeBounds(fill, stroke, MATRIX::identity(), 0, raster), stroke);
  // 45 degrees: 100 * 142 / 100 = 142, and |M(284, 284)| / sqrt(2) = 284, halved with rounding up.
  MATRIX rotated;
  rotated.a = rotated.b = rotated.d = 46341;
  rotated.c = -46341;
  SRECT turned = rotated.transformRect(fill);
  EXPECT_EQ(strokeBounds(fill, stroke, rotated, 0, raster), SRECT::outset(turned, 142));
  // Non-scaling strokes under a half scale keep the device width when it is larger.
  raster.mainFactor = 20;
  MATRIX half = MATRIX::scale(0x8000, 0x8000);
  SRECT halved = half.transformRect(fill);
  EXPECT_EQ(strokeBounds(fill, stroke, half, 2, raster), SRECT::outset(halved, 100));
  EXPECT_EQ(strokeBounds(fill, stroke, half, 0, raster), SRECT::outset(halved, 50));
  raster.halfPixelGrowth = true;
  raster.ownFactor = 4;
  SRECT grown = strokeBounds(fill, stroke, half, 0, raster);
  EXPECT_EQ(grown.xmax, halved.xmax + 50 + 2);
  EXPECT_EQ(grown.xmin, halved.xmin - 50);
  EXPECT_TRUE(strokeBounds(SRECT{}, stroke, half, 0, raster).isEmpty());
}

Scale9Source source(const MATRIX& m) {
  Scale9Source s;
  s.grid = SRECT{100, 900, 100, 900};
  s.nodeMatrix = m;
  s.contentBounds = SRECT{0, 1000, 0, 1000};
  return s;
}

TEST(Scale9Build, RefusesWhatCannotBeMapped) {
  Scale9Info info;
  info.init(MATRIX::identity(), false);
  Scale9Source flat = source(MATRIX::identity());
  flat.grid = SRECT{100, 100, 100, 900};
  EXPECT_FALSE(info.build(flat, false));
  MATRIX rotated;
  rotated.a = rotated.b = rotated.d = 46341;
  rotated.c = -46341;
  EXPECT_FALSE(info.build(source(rotated), false));
  EXPECT_FALSE(info.build(source(MATRIX::scale(-0x10000, 0x10000)), false));
  Scale9Source touching = source(MATRIX::identity());
  touching.contentBounds = SRECT{100, 1000, 0, 1000};  // no left border
  EXPECT_FALSE(info.build(touching, false));
}

TEST(Scale9Build, BordersKeepTheirSizeUnderScale) {
  Scale9Info info;
  info.init(MATRIX::identity(), false);
  ASSERT_TRUE(info.build(source(MATRIX::scale(0x20000, 0x20000)), false));
  EXPECT_EQ(info.region({100, 500}), 3);  // on grid.xmin: column 0
  EXPECT_EQ(info.region({900, 500}), 5);  // on grid.xmax: column 2
  EXPECT_EQ(info.region({500, 50}), 1);
  EXPECT_EQ(info.mapPoint({100, 100}).x, 100);   // the corner keeps its size
  EXPECT_EQ(info.mapPoint({900, 900}).x, 1900);  // 2000 - 100
  EXPECT_EQ(info.mapPoint({500, 500}).x, 1000);  // the centre stretches
  EXPECT_EQ(info.mapRect(SRECT{0, 1000, 0, 1000}), (SRECT{0, 2000, 0, 2000}));
  float x, y;
  info.mapPointFloat(900, 900, &x, &y);
  EXPECT_FLOAT_EQ(x, 1900);
}

TEST(Scale9Build, OverlappingBordersAreCompressed) {
  Scale9Source s;
  s.grid = SRECT{100, 200, 100, 200};
  s.contentBounds = SRECT{0, 300, 0, 300};                         // L = R = T = B = 100
  s.nodeMatrix = MATRIX::scale(0x10000 / 3 + 1, 0x10000 / 3 + 1);  // content span 100
  Scale9Info info;
  info.init(MATRIX::identity(), false);
  ASSERT_TRUE(info.build(s, false));
  int32_t k = static_cast<int32_t>(std::lround(100.0 * 65536 / 201));
  int32_t inner = (k * 100 + 0x8000) >> 16;
  EXPECT_EQ(info.mapPoint({100, 100}).x, inner);
  EXPECT_EQ(info.mapPoint({200, 200}).x, 100 - inner);
  EXPECT_EQ(inner, 50);  // the inner stops meet near the middle
}

}  // namespace
}  // namespace coreplayer
