#include <gtest/gtest.h>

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

}  // namespace
}  // namespace coreplayer
