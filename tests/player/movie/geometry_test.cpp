#include <gtest/gtest.h>

#include <limits>

#include "player/movie/geom/color.h"
#include "player/movie/geom/fixed_arith.h"
#include "player/movie/geom/matrix.h"
#include "player/movie/geom/srect.h"

namespace coreplayer {
namespace {

MATRIX fixedMatrix(int32_t a, int32_t b, int32_t c, int32_t d, int32_t tx, int32_t ty) {
  MATRIX m;
  m.a = a;
  m.b = b;
  m.c = c;
  m.d = d;
  m.tx = tx;
  m.ty = ty;
  return m;
}

void expectWords(const MATRIX& m, const MATRIX& expected) {
  EXPECT_EQ(m.a, expected.a);
  EXPECT_EQ(m.b, expected.b);
  EXPECT_EQ(m.c, expected.c);
  EXPECT_EQ(m.d, expected.d);
  EXPECT_EQ(m.tx, expected.tx);
  EXPECT_EQ(m.ty, expected.ty);
  EXPECT_EQ(m.form, expected.form);
}

TEST(FixedArith, RoundedProductAndQuotient) {
  EXPECT_EQ(fixedMul(0x8000, 1), 1);  // exactly half a unit rounds up
  EXPECT_EQ(fixedMul(0x8000, -1), 0);
  EXPECT_EQ(fixedDiv(3, 4), 0xC000);
  EXPECT_EQ(fixedDiv(-3, 0x20000), -3);  // a negative odd q: floor(q / 2) - 1
  EXPECT_EQ(fixedDiv(INT32_MIN, -1), 0x7fffffff);
  EXPECT_EQ(rintToInt32(2.5), 2);
  EXPECT_EQ(rintToInt32(3.5), 4);
  EXPECT_EQ(rintToInt32(1e30), -1);  // saturated to the 64-bit range, low 32 bits kept
}

TEST(SPOINTLength, TableEstimate) {
  const struct {
    SPOINT v;
    int32_t length;
  } cases[] = {{{3, 4}, 5}, {{0, -7}, 7}, {{0, 0}, 0}, {{1000, 1000}, 1414}, {{-20, 0}, 20}};
  for (const auto& c : cases) EXPECT_EQ(SPOINT::length(c.v), c.length) << c.v.x << "," << c.v.y;
}

TEST(SRECTPrimitives, EmptyStaysEmpty) {
  SRECT e, r{0, 100, 0, 50};
  EXPECT_EQ(SRECT::unionWith(e, r), r);
  EXPECT_EQ(SRECT::unionWith(r, e), r);
  EXPECT_TRUE(SRECT::intersect(e, r).isEmpty());
  EXPECT_TRUE(SRECT::intersect(r, SRECT{200, 300, 0, 50}).isEmpty());
  EXPECT_EQ(SRECT::intersect(r, SRECT{50, 300, -10, 20}), (SRECT{50, 100, 0, 20}));
  EXPECT_TRUE(SRECT::equalWithin(e, e, 0));
  EXPECT_FALSE(SRECT::equalWithin(e, r, 1000000));
  EXPECT_TRUE(SRECT::equalWithin(r, SRECT{2, 98, -2, 52}, 2));
  EXPECT_TRUE(SRECT::inset(r, 30).isEmpty());  // the y edges cross
  EXPECT_EQ(SRECT::outset(r, 5), (SRECT{-5, 105, -5, 55}));
  EXPECT_TRUE(SRECT::outset(e, 5).isEmpty());
  EXPECT_EQ(SRECT::toDevice(SRECT{-40, 40, 8, 16}, 4), (SRECT{-10, 10, 2, 4}));
  EXPECT_EQ(SRECT::toDevice(r, 1), r);
  EXPECT_EQ(SRECT::toDevice(r, 3), r);
  EXPECT_TRUE(SRECT::toDevice(e, 2).isEmpty());
}

// Supersampled units and device pixels: shifts by log2 of the factor (arithmetic), growth by the factor; a
// factor that is no power of two among 2..16 leaves the shift routines alone.
TEST(DeviceScale, RectanglesPointsAndMatricesFollowTheFactor) {
  EXPECT_EQ(SRECT::toDevice(SRECT{-5, 9, 3, 7}, 4), (SRECT{-2, 2, 0, 1}));
  EXPECT_EQ(SRECT::toDevice(SRECT{-5, 9, 3, 7}, 3), (SRECT{-5, 9, 3, 7}));
  SPOINT p = SPOINT::toDevice({-5, 9}, 4);
  EXPECT_EQ(p.x, -2);
  EXPECT_EQ(p.y, 2);
  p = SPOINT::toDevice({-5, 9}, 3);
  EXPECT_EQ(p.x, -5);
  p = SPOINT::fromDevice({-5, 9}, 3);
  EXPECT_EQ(p.x, -15);
  EXPECT_EQ(p.y, 27);

  MATRIX m = MATRIX::scale(0x20000, 0x30000);
  m.tx = 400;
  MATRIX fixed = MATRIX::reduce(m, 4, false);
  EXPECT_FALSE(fixed.isFloat());
  EXPECT_EQ(fixed.a, 0x8000);
  EXPECT_EQ(fixed.d, 0xC000);
  EXPECT_EQ(fixed.tx, 100);
  MATRIX floats = MATRIX::reduce(m, 4, true);
  EXPECT_TRUE(floats.isFloat());
  EXPECT_FLOAT_EQ(floats.fa(), 0.5f);
  EXPECT_FLOAT_EQ(floats.fd(), 0.75f);
  EXPECT_EQ(MATRIX::reduce(m, 1, true).a, m.a);
  EXPECT_EQ(MATRIX::reduce(m, 0, false).a, 0);
}

// |x| + |y| - min(|x|, |y|) / 2, the vector measure of curve refitting.
TEST(DeviceScale, TheOctagonalLengthEstimatesAVector) {
  const int64_t cases[][3] = {{3, 4, 6}, {-3, 4, 6}, {0, 7, 7}, {5, 5, 8}, {1, 1, 2}, {-10, -5, 13}};
  for (const auto& c : cases) EXPECT_EQ(octagonalLength(c[0], c[1]), c[2]) << c[0] << ", " << c[1];
}

TEST(MorphBounds, InterpolatesEachEdge) {
  SRECT start{0, 100, 0, 100}, end{100, 300, -100, 200};
  EXPECT_EQ(morphBounds(start, end, 0), start);
  SRECT nearEnd = morphBounds(start, end, 65535);
  EXPECT_TRUE(SRECT::equalWithin(nearEnd, end, 1));
  EXPECT_EQ(morphBounds(start, end, 32768), (SRECT{50, 200, -50, 150}));
}

TEST(MatrixInvert, FixedAndFloatForms) {
  MATRIX inv;
  ASSERT_TRUE(fixedMatrix(0x20000, 0, 0, 0x20000, 40, -40).invert(&inv));
  expectWords(inv, fixedMatrix(0x8000, 0, 0, 0x8000, -20, 20));
  ASSERT_TRUE(fixedMatrix(0x1000, 0x800, 0, 0x1000, 0, 0).invert(&inv));
  expectWords(inv, fixedMatrix(0x100000, -0x80000, 0, 0x100000, 0, 0));
  ASSERT_TRUE(fixedMatrix(0x10000, 0x10000, 0, 0x10000, 100, 0).invert(&inv));
  expectWords(inv, fixedMatrix(0x10000, -0x10000, 0, 0x10000, -100, 100));

  MATRIX tiny = MATRIX::scaleFloat(1.0e-40f, 1.0f);  // subnormal
  EXPECT_FALSE(tiny.invert(&inv, false));
  expectWords(inv, MATRIX::identity(false));
  EXPECT_FALSE(fixedMatrix(0x10000, 0x10000, 0x10000, 0x10000, 0, 0).invert(&inv, true));
  EXPECT_TRUE(inv.isFloat());
  EXPECT_TRUE(inv.isIdentity());
}

TEST(MatrixConcat, FormsAndTranslation) {
  MATRIX id = MATRIX::identity(), m = fixedMatrix(0x18000, 0x100, -0x200, 0x8000, 33, -7), out;
  MATRIX::concat(id, m, &out);
  expectWords(out, m);

  MATRIX f = MATRIX::scaleFloat(2.0f, 3.0f), fixed = fixedMatrix(0x10000, 0, 0, 0x10000, 10, 20);
  MATRIX::concat(fixed, f, &out);
  EXPECT_TRUE(fixed.isFloat());  // converted in place
  EXPECT_TRUE(out.isFloat());
  EXPECT_EQ(out.fa(), 2.0f);
  EXPECT_EQ(out.tx, 20);
  EXPECT_EQ(out.ty, 60);

  MATRIX s = MATRIX::scale(0x20000, 0x20000);
  MATRIX t = fixedMatrix(0x10000, 0, 0, 0x10000, 5, 5);
  MATRIX::concat(s, t, &s);  // out aliases an input
  expectWords(s, fixedMatrix(0x20000, 0, 0, 0x20000, 5, 5));
}

TEST(MatrixTransforms, PointsRectanglesAndLengths) {
  MATRIX half = MATRIX::scale(0x8000, 0x8000);
  EXPECT_EQ(half.transformPoint({1, 3}).x, 1);                  // 0.5 rounds up
  MATRIX quarter = fixedMatrix(0, 0x10000, -0x10000, 0, 0, 0);  // 90 degrees
  EXPECT_EQ(quarter.transformRect(SRECT{0, 100, 0, 20}), (SRECT{-20, 0, 0, 100}));
  EXPECT_TRUE(quarter.transformRect(SRECT{}).isEmpty());
  EXPECT_EQ(MATRIX::scale(0x100, 0x100).transformLength(10), 1);  // never 0 for a positive length
  EXPECT_EQ(MATRIX::identity().transformLength(0), 0);
  EXPECT_EQ(MATRIX::identity().transformLength(200), 200);
}

TEST(MatrixRectMapping, DividesByOneForThinSources) {
  MATRIX m = MATRIX::rectMapping(SRECT{10, 11, 0, 0}, SRECT{0, 50, 0, 100});
  EXPECT_EQ(m.a, 50 << 16);
  EXPECT_EQ(m.d, 100 << 16);
  MATRIX g = MATRIX::rectMapping(SRECT{0, 100, 0, 100}, SRECT{0, 200, 0, 50}, true);
  EXPECT_EQ(g.fa(), 2.0f);
  EXPECT_EQ(g.fd(), 0.5f);
  EXPECT_EQ(g.transformPoint({100, 100}).x, 200);
}

TEST(ColorTransformConcat, ChannelsAndFlags) {
  ColorTransform outer, inner;
  outer.redMul = 128;
  outer.redAdd = 10;
  outer.updateFlags();
  inner.redMul = 128;
  inner.redAdd = 20;
  inner.updateFlags();
  ColorTransform out;
  ColorTransform::concatInto(&out, outer, inner);
  EXPECT_EQ(out.redMul, 64);
  EXPECT_EQ(out.redAdd, 20);
  EXPECT_EQ(out.flags, 3);

  ColorTransform self = outer;
  self.concat(ColorTransform::identity());
  EXPECT_EQ(self, outer);
  ColorTransform fromIdentity;
  fromIdentity.concat(inner);
  EXPECT_EQ(fromIdentity, inner);

  ColorTransform cancel;  // multiplier 512 over 128 gives 256 again: only the offset remains
  cancel.greenMul = 512;
  cancel.updateFlags();
  ColorTransform quarterGreen;
  quarterGreen.greenMul = 128;
  quarterGreen.greenAdd = 4;
  quarterGreen.updateFlags();
  ColorTransform::concatInto(&out, cancel, quarterGreen);
  EXPECT_EQ(out.greenMul, 256);
  EXPECT_EQ(out.greenAdd, 8);
  EXPECT_EQ(out.flags, ColorTransform::kHasAdd);
}

TEST(FixedArith, NonFiniteConversionsSaturate) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(rintToInt32(std::numeric_limits<double>::quiet_NaN()), 0);  // NaN takes the lowest value
  EXPECT_EQ(rintToInt32(inf), -1);                                      // INT64_MAX, low 32 bits
  EXPECT_EQ(rintToInt32(-inf), 0);
  EXPECT_EQ(rintToInt64(inf), INT64_MAX);
  EXPECT_EQ(rintToInt64(std::numeric_limits<double>::quiet_NaN()), INT64_MIN);
  EXPECT_EQ(truncateToFixed16(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(truncateToFixed16(inf), INT32_MAX);
  EXPECT_EQ(truncateToFixed16(-inf), INT32_MIN);
  EXPECT_EQ(fixedDiv(int64_t{1} << 31, 1), 0x7fffffff);  // q = 2^48, even
  EXPECT_EQ(fixedDiv(0x7fffffff, 0x7fff), 0x7fffffff);   // q at or above 2^32 saturates
  MATRIX nan = MATRIX::scaleFloat(std::numeric_limits<float>::quiet_NaN(), 1.0f);
  EXPECT_EQ(nan.transformPoint({10, 10}).x, 0);
}

TEST(MatrixComponents, TruncatingAndRoundingSetters) {
  MATRIX m;
  m.setComponents(0, 0, 1.99999999, 0, 0, 1);
  EXPECT_EQ(m.a, 0x1ffff);
  m.setA(1.99999999);
  EXPECT_EQ(m.a, 0x20000);
  m.setComponents(0, 0, 1e12, -1e12, 0, 0);
  EXPECT_EQ(m.a, INT32_MAX);
  EXPECT_EQ(m.b, INT32_MIN);
  MATRIX f = MATRIX::identity(true);
  f.setD(0.25);
  EXPECT_EQ(f.fd(), 0.25f);
  EXPECT_EQ(f.getD(), 0.25);
  EXPECT_EQ(f.form, MATRIX::kFloat);
}

TEST(MatrixConstruction, RotationTranslationAndTriangles) {
  MATRIX r = MATRIX::rotation(90 << 16);
  expectWords(r, fixedMatrix(0, 0x10000, -0x10000, 0, 0, 0));
  MATRIX rf = MATRIX::rotationFloat(180.0f);
  EXPECT_TRUE(rf.isFloat());
  EXPECT_EQ(rf.fa(), -1.0f);
  EXPECT_NEAR(rf.fb(), 0.0f, 1e-6f);
  MATRIX t = MATRIX::translation(5, -6, true);
  EXPECT_TRUE(t.isFloat());
  EXPECT_EQ(t.transformPoint({1, 1}).y, -5);

  const SPOINT unit[3] = {{0, 0}, {100, 0}, {0, 100}};
  const SPOINT moved[3] = {{10, 20}, {210, 20}, {10, 120}};
  MATRIX tri = MATRIX::triangleMapping(unit, moved);
  EXPECT_TRUE(tri.isFloat());
  EXPECT_EQ(tri.fa(), 2.0f);
  EXPECT_EQ(tri.fd(), 1.0f);
  EXPECT_EQ(tri.tx, 10);
  EXPECT_EQ(tri.ty, 20);
  const SPOINT flat[3] = {{0, 0}, {5, 5}, {10, 10}};  // degenerate source maps as the unit triangle
  MATRIX degenerate = MATRIX::triangleMapping(flat, moved);
  EXPECT_EQ(degenerate.fa(), 200.0f);
  EXPECT_EQ(degenerate.tx, 10);
}

TEST(MatrixCompare, ToleranceFamiliesConvertInPlace) {
  MATRIX m1 = fixedMatrix(0x10000, 0, 0, 0x10000, 10, 10), m2 = fixedMatrix(0x10010, 0, 0, 0x10000, 26, 10);
  EXPECT_TRUE(MATRIX::fixedEqualWithin(m1, m2, 16));
  EXPECT_FALSE(MATRIX::fixedEqualWithin(m1, m2, 15));
  MATRIX wrapped = fixedMatrix(0x10000, 0, 0, 0x10000, INT32_MIN, 10);
  EXPECT_FALSE(MATRIX::fixedEqualWithin(wrapped, fixedMatrix(0x10000, 0, 0, 0x10000, 0, 10), 16));

  MATRIX f = MATRIX::translation(10, 10, true), g = fixedMatrix(0x10000, 0, 0, 0x10000, 10, 10);
  EXPECT_TRUE(MATRIX::equalWithin(f, g, 0));
  EXPECT_TRUE(g.isFloat());  // converted to m1's form
  MATRIX h = MATRIX::scaleFloat(1.0f, 1.0f), i = fixedMatrix(0x10000, 0, 0, 0x10000, 0, 0);
  EXPECT_TRUE(MATRIX::equalWithin(i, h, 0));
  EXPECT_FALSE(h.isFloat());

  MATRIX p = MATRIX::scaleFloat(2.0f, 2.0f), q = MATRIX::scale(0x20000, 0x20000);
  EXPECT_TRUE(MATRIX::sameLinearPart(p, q, 0, false));
  EXPECT_FALSE(p.isFloat());
  q.setA(2.5);
  EXPECT_FALSE(MATRIX::sameLinearPart(p, q, 0, true));
  EXPECT_TRUE(p.isFloat() && q.isFloat());
}

TEST(MatrixDecompose, ScaleRotationAndSkew) {
  int32_t scale[2], rotation;
  bool skewed = true;
  MATRIX r = MATRIX::rotation(90 << 16), s = MATRIX::scale(0x20000, 0x30000), m;
  MATRIX::concat(s, r, &m);
  m.decompose(scale, &rotation, &skewed, 10);
  EXPECT_EQ(scale[0], 0x20000);
  EXPECT_EQ(scale[1], 0x30000);
  EXPECT_EQ(rotation, 90 << 16);
  EXPECT_FALSE(skewed);
  MATRIX skew = fixedMatrix(0x10000, 0, 0x8000, 0x10000, 0, 0);
  skew.decompose(scale, &rotation, &skewed, 8);
  EXPECT_TRUE(skewed);
  MATRIX flt = MATRIX::scaleFloat(-1.0f, 1.0f);
  flt.decompose(scale, &rotation, nullptr, 9);
  EXPECT_EQ(scale[0], 0x10000);
  EXPECT_EQ(rotation, 180 << 16);
  EXPECT_TRUE(flt.isFloat());  // not changed by decomposition
}

TEST(SRECTGeometry, CornersHugeAndRemappedEdges) {
  SRECT r{0, 100, 0, 50};
  EXPECT_EQ(r.corner(9).x, 50);
  EXPECT_EQ(r.corner(9).y, 25);
  SRECT wide{INT32_MAX, INT32_MAX, 0, 0};
  EXPECT_EQ(wide.corner(4).x, -1);  // the midpoint sum wraps
  SRECT huge;
  huge.setHuge();
  EXPECT_EQ(huge, (SRECT{-4194304, 4194303, -4194304, 4194303}));

  SRECT derived{0, 200, 0, 100};
  derived.remapEdges(SRECT{0, 100, 0, 100}, SRECT{-10, 110, 5, 100});  // edges move twice as far in x
  EXPECT_EQ(derived, (SRECT{-20, 220, 5, 100}));
  SRECT fromPoint{0, 10, 0, 10};
  fromPoint.remapEdges(SRECT{5, 5, 5, 5}, SRECT{6, 6, 5, 5});  // a zero extent counts as 1
  EXPECT_EQ(fromPoint, (SRECT{10, 20, 0, 10}));
}

}  // namespace
}  // namespace coreplayer
