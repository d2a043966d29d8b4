#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <numbers>
#include <utility>

#include "player/movie/geom3d/matrix3d.h"

namespace coreplayer {
namespace {

constexpr double kPi = std::numbers::pi;

MATRIX3D diag(float a, float b, float c, float d) {
  MATRIX3D m;
  m.m[0] = a;
  m.m[5] = b;
  m.m[10] = c;
  m.m[15] = d;
  return m;
}

MATRIX3D fromEntries(std::initializer_list<float> e) {
  MATRIX3D m;
  int i = 0;
  for (float v : e) m.m[i++] = v;
  return m;
}

void expectNear(const MATRIX3D& a, const MATRIX3D& b, float tol = 1e-5f) {
  for (int i = 0; i < 16; i++) EXPECT_NEAR(a.m[i], b.m[i], tol) << "entry " << i;
}

// A general non-affine matrix with a known inverse-friendly shape.
MATRIX3D sample() {
  return fromEntries({2, 1, 0, 0.5f, 0, 3, 1, 0, 1, 0, 4, 0, 5, -2, 7, 1});
}

TEST(Matrix3DDeterminant, CorrectedAndLegacyForms) {
  struct Case {
    MATRIX3D m;
    float corrected, legacy;
  } cases[] = {
      {MATRIX3D::identity(), 1, -1},
      {diag(2, 3, 4, 1), 24, -24},
      {diag(2, 3, 4, 0), 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.m.determinant(), c.corrected);
    EXPECT_EQ(c.m.legacyDeterminant(), c.legacy);
  }
  // The general (non-affine) expansion agrees with the product rule and with the legacy form negated.
  MATRIX3D a = sample(), b;
  b.setOrAppendAxisRotation(1, MATRIX3D::kSet, 0.3);
  b.setOrAppendScale(MATRIX3D::kAppend, 2, 1, 3);
  MATRIX3D ab;
  MATRIX3D::multiply(&ab, a, b);
  EXPECT_NEAR(ab.determinant(), a.determinant() * b.determinant(), 1e-3f);
  EXPECT_NEAR(a.legacyDeterminant(), -a.determinant(), 1e-4f);
}

TEST(Matrix3DMultiply, FirstIsAppliedFirstAndOutputMayAlias) {
  MATRIX3D t, s;
  t.setOrAppendTranslation(MATRIX3D::kSet, 10, 0, 0);
  s.setOrAppendScale(MATRIX3D::kSet, 2, 2, 2);
  MATRIX3D ts;
  MATRIX3D::multiply(&ts, t, s);  // translate, then scale
  float p[4];
  ts.transformVector(p, 1, 0, 0);
  EXPECT_EQ(p[0], 22.0f);

  MATRIX3D a = sample(), b = ts, expected;
  MATRIX3D::multiply(&expected, a, b);
  MATRIX3D m = a;
  MATRIX3D::multiply(&m, m, b);
  expectNear(m, expected, 0);
  MATRIX3D::multiply(&expected, b, a);
  m = a;
  MATRIX3D::multiply(&m, b, m);
  expectNear(m, expected, 0);

  // Append mode of a builder is multiply (m, m, built).
  MATRIX3D built = t;
  built.setOrAppendScale(MATRIX3D::kAppend, 2, 2, 2);
  expectNear(built, ts, 0);
}

TEST(Matrix3DInvert, RoundTripAndSingularMatrixKeptAsIs) {
  MATRIX3D m = sample(), inv = m;
  ASSERT_TRUE(inv.invert());
  MATRIX3D product;
  MATRIX3D::multiply(&product, m, inv);
  expectNear(product, MATRIX3D::identity(), 1e-5f);

  MATRIX3D id;
  ASSERT_TRUE(id.invert());
  expectNear(id, MATRIX3D::identity(), 0);

  // A zero column at any position fails without touching the matrix.
  for (int col = 0; col < 4; col++) {
    MATRIX3D z = sample();
    for (int r = 0; r < 4; r++) z.m[4 * col + r] = 0;
    MATRIX3D before = z;
    EXPECT_FALSE(z.invert()) << "column " << col;
    expectNear(z, before, 0);
  }
}

// The elimination as the matrix core defines it, one row of eight floats at a time, with whole rows swapped:
// what the inversion must reproduce bit for bit.
bool invertByRows(float m[16]) {
  float r[4][8];
  for (int i = 0; i < 4; i++) {
    for (int c = 0; c < 4; c++) {
      r[i][c] = m[4 * c + i];
      r[i][4 + c] = c == i ? 1.0f : 0.0f;
    }
  }
  auto swapIfLarger = [&r](int lower, int upper, int col) {
    if (std::fabs(r[lower][col]) > std::fabs(r[upper][col])) std::swap(r[lower], r[upper]);
  };
  auto eliminate = [&r](int p, int i, int col) {
    float f = r[i][col] / r[p][col];
    for (int c = col + 1; c < 8; c++) {
      if (c < 4 || r[p][c] != 0.0f) r[i][c] -= f * r[p][c];
    }
  };
  for (int col = 0; col < 4; col++) {
    for (int lower = 3; lower > col; lower--) swapIfLarger(lower, lower - 1, col);
    if (r[col][col] == 0.0f) return false;
    for (int i = col + 1; i < 4; i++) eliminate(col, i, col);
  }
  // Back substitution one column of the right half at a time (each entry sees the same operations as
  // row by row), the inverse's columns read straight out of it.
  for (int c = 0; c < 4; c++) {
    float* column = m + 4 * c;
    for (int i = 3; i >= 0; i--) {
      float v = r[i][4 + c];
      for (int k = i + 1; k < 4; k++) v -= r[i][k] * column[k];
      column[i] = v / r[i][i];
    }
  }
  return true;
}

// Matrices of every kind the inversion meets (general, affine, with zeros that skip terms, signed zeros,
// huge and tiny entries, infinities and NaN, singular ones): the same answer and the same bits as the
// elimination by rows, NaN for NaN.
TEST(Matrix3DInvert, SameBitsAsTheEliminationByRows) {
  const float specials[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 3.0f, 1e-30f, -1e30f, 7.25f, -2.5f};
  const float extremes[] = {INFINITY, -INFINITY, NAN, 1e38f, -1e-38f};
  uint32_t x = 2463534242u;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  int inverted = 0, refused = 0;
  for (int n = 0; n < 20000; n++) {
    MATRIX3D m;
    for (float& e : m.m) {
      const uint32_t pick = next() % 16;
      if (pick < 6)
        e = float(int32_t(next() % 2001) - 1000) / 64.0f;
      else if (pick < 15)
        e = specials[next() % std::size(specials)];
      else
        e = n % 7 == 0 ? extremes[next() % std::size(extremes)] : 0.0f;
    }
    if (n % 5 == 0) m.m[3] = m.m[7] = m.m[11] = 0, m.m[15] = 1;  // affine
    float expected[16];
    std::memcpy(expected, m.m, sizeof expected);
    const bool expectedOk = invertByRows(expected);
    MATRIX3D got = m;
    ASSERT_EQ(got.invert(), expectedOk) << "matrix " << n;
    (expectedOk ? inverted : refused)++;
    for (int i = 0; i < 16; i++) {
      if (std::isnan(expected[i])) {
        EXPECT_TRUE(std::isnan(got.m[i])) << "matrix " << n << " entry " << i;
      } else {
        uint32_t want, have;
        std::memcpy(&want, &expected[i], 4);
        std::memcpy(&have, &got.m[i], 4);
        ASSERT_EQ(have, want) << "matrix " << n << " entry " << i;
      }
    }
  }
  // Both outcomes were met often.
  EXPECT_GT(inverted, 2000);
  EXPECT_GT(refused, 200);
}

TEST(Matrix3DBuilders, RotationsAndUnknownAxis) {
  MATRIX3D m;
  EXPECT_FALSE(m.setOrAppendAxisRotation(3, MATRIX3D::kSet, 1.0));
  EXPECT_FALSE(m.prependAxisRotation(-1, 1.0));
  expectNear(m, MATRIX3D::identity(), 0);

  // 90 degrees about z turns x into y; about x turns y into z; about y turns z into x.
  struct Case {
    int axis;
    float in[3], out[3];
  } cases[] = {{2, {1, 0, 0}, {0, 1, 0}}, {0, {0, 1, 0}, {0, 0, 1}}, {1, {0, 0, 1}, {1, 0, 0}}};
  for (const Case& c : cases) {
    ASSERT_TRUE(m.setOrAppendAxisRotation(c.axis, MATRIX3D::kSet, kPi / 2));
    float p[4];
    m.transformVector(p, c.in[0], c.in[1], c.in[2]);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(p[i], c.out[i], 1e-6f) << "axis " << c.axis;
    // The same rotation about the matching unit axis, and as a quaternion.
    VECTOR3D axis{c.axis == 0 ? 1.0f : 0.0f, c.axis == 1 ? 1.0f : 0.0f, c.axis == 2 ? 1.0f : 0.0f, 0};
    MATRIX3D aa;
    aa.setOrAppendAxisAngle(axis, MATRIX3D::kSet, kPi / 2);
    expectNear(aa, m, 1e-6f);
    float h = static_cast<float>(std::sin(kPi / 4));
    QUATERNION q{axis.x * h, axis.y * h, axis.z * h, static_cast<float>(std::cos(kPi / 4))};
    MATRIX3D qm;
    qm.setOrAppendQuaternion(q, MATRIX3D::kSet);
    expectNear(qm, m, 1e-6f);
  }

  // Prepending applies the rotation before the matrix.
  MATRIX3D t;
  t.setOrAppendTranslation(MATRIX3D::kSet, 5, 0, 0);
  ASSERT_TRUE(t.prependAxisRotation(2, kPi / 2));
  float p[4];
  t.transformVector(p, 1, 0, 0);
  EXPECT_NEAR(p[0], 5.0f, 1e-6f);
  EXPECT_NEAR(p[1], 1.0f, 1e-6f);
}

TEST(Matrix3DBuilders, PerspectiveAndTwoDimensionalSource) {
  MATRIX3D p;
  float focal = p.setOrAppendPerspective(MATRIX3D::kSet, 1000, 500, 55 * kPi / 180);
  float f = static_cast<float>(1 / std::tan(27.5 * kPi / 180));
  EXPECT_NEAR(p.m[0], f, 1e-6f);
  EXPECT_NEAR(p.m[5], 2 * f, 1e-6f);
  EXPECT_EQ(p.m[10], 1.0f);
  EXPECT_EQ(p.m[11], 1.0f);
  EXPECT_EQ(p.m[15], 0.0f);
  EXPECT_NEAR(focal, 1920.98f, 0.01f);

  MATRIX two = MATRIX::scaleFloat(2, 3);
  two.tx = 100;
  two.ty = 200;
  MATRIX3D m;
  m.setFromMatrix(two, 5);
  expectNear(m, fromEntries({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 5, 0, 100, 200, 0, 1}), 0);
  MATRIX fixed = MATRIX::scale(0x8000, 0x30000);  // 16.16: 0.5 and 3
  m.setFromMatrix(fixed);
  EXPECT_EQ(m.m[0], 0.5f);
  EXPECT_EQ(m.m[5], 3.0f);
  EXPECT_EQ(m.m[10], 1.0f);
}

TEST(Matrix3DTransforms, VectorsPointsAndProjection) {
  MATRIX3D m = sample();
  float v[4];
  m.transformVector(v, 1, 2, 3);
  // Column-major: x' = m0 x + m4 y + m8 z + m12 ...; w' from row 3.
  EXPECT_EQ(v[0], 2 + 0 + 3 + 5.0f);
  EXPECT_EQ(v[1], 1 + 6 + 0 - 2.0f);
  EXPECT_EQ(v[2], 0 + 2 + 12 + 7.0f);
  EXPECT_EQ(v[3], 0.5f + 1);

  float out[4];
  m.projectPoint(out, 1, 2, 3);
  EXPECT_FLOAT_EQ(out[0], v[0] / 1.5f);
  EXPECT_FLOAT_EQ(out[1], v[1] / 1.5f);
  EXPECT_EQ(out[2], v[2]);
  // w' = 0: x and y stay undivided.
  MATRIX3D flat = MATRIX3D::identity();
  flat.m[15] = 0;
  flat.projectPoint(out, 3, 4, 0);
  EXPECT_EQ(out[0], 3.0f);
  EXPECT_EQ(out[1], 4.0f);

  // The affine forms ignore row 3; the four-vector form uses it and may work in place.
  float pts[6] = {1, 2, 3, 0, 0, 0}, res[6];
  m.transformPoints(pts, res, 2);
  EXPECT_EQ(res[0], v[0]);
  EXPECT_EQ(res[3], 5.0f);
  double dp[3] = {1, 2, 3};
  m.transformPointsDouble(dp, 1);
  EXPECT_EQ(dp[2], 21.0);
  float four[8] = {1, 2, 3, 1, 1, 2, 3, 0};
  m.transformVectors4(four, four, 2);
  EXPECT_EQ(four[3], 1.5f);
  EXPECT_EQ(four[4], 5.0f);  // w = 0 drops the translation
  struct Strided {
    float p[3];
    int pad;
  } strided[2] = {{{1, 2, 3}, 7}, {{0, 0, 0}, 7}};
  float sres[8];
  m.transformStrided(strided, sizeof(Strided), 2, sres);
  EXPECT_EQ(sres[0], v[0]);
  EXPECT_EQ(sres[4], 5.0f);
}

TEST(Vector3D, NormalizeScalesWAndKeepsZeroLength) {
  VECTOR3D v{3, 0, 4, 10};
  v.normalize();
  EXPECT_FLOAT_EQ(v.x, 0.6f);
  EXPECT_EQ(v.y, 0.0f);
  EXPECT_FLOAT_EQ(v.z, 0.8f);
  EXPECT_FLOAT_EQ(v.w, 2.0f);
  VECTOR3D z{0, 0, 0, 5};
  z.normalize();
  EXPECT_EQ(z.w, 5.0f);
}

TEST(Matrix3DTranspose, SwapsRowsAndColumns) {
  MATRIX3D m = sample(), t = m;
  t.transpose();
  for (int r = 0; r < 4; r++) {
    for (int c = 0; c < 4; c++) EXPECT_EQ(t.m[4 * c + r], m.m[4 * r + c]);
  }
}

}  // namespace
}  // namespace coreplayer
