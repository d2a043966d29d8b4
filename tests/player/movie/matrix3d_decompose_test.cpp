#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "player/movie/geom3d/matrix3d.h"

namespace coreplayer {
namespace {

constexpr double kPi = std::numbers::pi;

void expectNear(const MATRIX3D& a, const MATRIX3D& b, float tol) {
  for (int i = 0; i < 16; i++) EXPECT_NEAR(a.m[i], b.m[i], tol) << "entry " << i;
}

MATRIX3D scaled(float sx, float sy, float sz) {
  MATRIX3D m;
  m.setOrAppendScale(MATRIX3D::kSet, sx, sy, sz);
  return m;
}

TEST(Matrix3DDecompose, ScalesRotationAndTranslation) {
  struct Case {
    MATRIX3D m;
    float sx, sy, sz;
  } cases[] = {
      {scaled(2, 3, 4), 2, 3, 4},
      {scaled(1, 1, -1), 1, 1, -1},      // a mirrored basis puts the sign on z
      {scaled(1.0005f, 1, 1), 1, 1, 1},  // within 0.001 of 1 snaps to exactly 1
  };
  for (const Case& c : cases) {
    VECTOR3D t, s;
    MATRIX3D r;
    ASSERT_TRUE(c.m.decompose(&t, &r, &s));
    EXPECT_EQ(s.x, c.sx);
    EXPECT_EQ(s.y, c.sy);
    EXPECT_EQ(s.z, c.sz);
    expectNear(r, MATRIX3D::identity(), 1e-6f);
  }

  // Rebuilding scale, then rotation, then translation gives the matrix back.
  MATRIX3D m = scaled(2, 3, 4);
  m.setOrAppendAxisRotation(0, MATRIX3D::kAppend, 0.4);
  m.setOrAppendAxisRotation(1, MATRIX3D::kAppend, -0.7);
  m.setOrAppendAxisRotation(2, MATRIX3D::kAppend, 1.1);
  m.setOrAppendTranslation(MATRIX3D::kAppend, 10, 20, 30);
  VECTOR3D t, angles, s;
  ASSERT_TRUE(m.decomposeEuler(&t, &angles, &s));
  EXPECT_EQ(t.x, 10.0f);
  EXPECT_EQ(t.z, 30.0f);
  EXPECT_EQ(t.w, 0.0f);
  EXPECT_NEAR(s.x, 2, 1e-5f);
  EXPECT_NEAR(s.z, 4, 1e-5f);
  EXPECT_NEAR(angles.x, 0.4f, 1e-5f);
  EXPECT_NEAR(angles.y, -0.7f, 1e-5f);
  EXPECT_NEAR(angles.z, 1.1f, 1e-5f);

  MATRIX3D singular = scaled(1, 0, 1);
  MATRIX3D r;
  EXPECT_FALSE(singular.decompose(&t, &r, &s));
  EXPECT_FALSE(singular.decomposeEuler(&t, &angles, &s));
}

TEST(Matrix3DEuler, GimbalLockTakesTheSecondBranch) {
  MATRIX3D m;
  m.setOrAppendAxisRotation(1, MATRIX3D::kSet, kPi / 2);
  m.setOrAppendAxisRotation(2, MATRIX3D::kAppend, 0.3);  // folds into x at the lock
  VECTOR3D a = m.toEulerAngles();
  EXPECT_NEAR(a.y, kPi / 2, 1e-3);
  EXPECT_EQ(a.z, 0.0f);
  EXPECT_NEAR(a.x, std::atan2(m.m[4], m.m[5]), 1e-6);
  // A sine a hair past -1 from rounding still gives a finite angle.
  MATRIX3D edge;
  edge.m[2] = -1.0000001f;
  EXPECT_FALSE(std::isnan(edge.toEulerAngles().y));
}

TEST(Quaternion, FromMatrixAxisAngleAndSlerp) {
  // Each branch of the extraction (positive trace, and the largest diagonal entry on x, y or z) round-trips.
  struct Case {
    int axis;
    double angle;
  } cases[] = {{2, 0.5}, {0, 3.0}, {1, 3.0}, {2, 3.0}};
  for (const Case& c : cases) {
    MATRIX3D m;
    m.setOrAppendAxisRotation(c.axis, MATRIX3D::kSet, c.angle);
    QUATERNION q = m.toQuaternion(true);
    MATRIX3D back;
    back.setOrAppendQuaternion(q, MATRIX3D::kSet);
    expectNear(back, m, 1e-5f);
    VECTOR3D axis;
    double angle = q.toAxisAngle(&axis);
    EXPECT_NEAR(std::fabs(angle), c.angle, 1e-5);
    EXPECT_EQ(axis.w, 1.0f);
  }
  VECTOR3D axis;
  EXPECT_EQ(QUATERNION{}.toAxisAngle(&axis), 0.0);
  EXPECT_EQ(axis.x, 0.0f);

  // Halfway between no rotation and 90 degrees about z is 45 degrees; -q2 takes the same short arc.
  QUATERNION id, quarter{0, 0, static_cast<float>(std::sin(kPi / 4)), static_cast<float>(std::cos(kPi / 4))};
  QUATERNION negated{-quarter.x, -quarter.y, -quarter.z, -quarter.w};
  for (const QUATERNION& q2 : {quarter, negated}) {
    QUATERNION h = QUATERNION::slerp(id, q2, 0.5f);
    EXPECT_NEAR(h.z, std::sin(kPi / 8), 1e-6);
    EXPECT_NEAR(h.w, std::cos(kPi / 8), 1e-6);
  }
  // Equal quaternions blend linearly (and exactly).
  QUATERNION same = QUATERNION::slerp(quarter, quarter, 0.25f);
  EXPECT_EQ(same.z, quarter.z * 0.25f + quarter.z * 0.75f);
}

TEST(Matrix3DInterpolate, DropsScaleAndBlendsTranslation) {
  MATRIX3D a = scaled(2, 2, 2), b;
  a.setOrAppendTranslation(MATRIX3D::kAppend, 0, 10, 0);
  b.setOrAppendAxisRotation(2, MATRIX3D::kSet, kPi / 2);
  b.setOrAppendTranslation(MATRIX3D::kAppend, 100, 30, -20);
  a.interpolate(b, 0.5f);
  MATRIX3D expected;
  expected.setOrAppendAxisRotation(2, MATRIX3D::kSet, kPi / 4);
  expected.m[12] = 50;
  expected.m[13] = 20;
  expected.m[14] = -10;
  expectNear(a, expected, 1e-5f);
}

TEST(Matrix3DScale, GuardedColumnScaling) {
  MATRIX3D m = scaled(2, 2, 2);
  EXPECT_FALSE(m.canScale(0.000001f, 1, 1));
  EXPECT_TRUE(scaled(1, 0, 1).canScale(2, 2, 2));  // growth on all axes needs no decomposition
  EXPECT_FALSE(scaled(1, 0, 1).canScale(0.5f, 2, 2));
  EXPECT_TRUE(m.canScale(0.5f, 1, 1));
  EXPECT_FALSE(m.scaleColumns(true, 0, 1, 1));
  EXPECT_EQ(m.m[0], 2.0f);
  EXPECT_TRUE(m.scaleColumns(true, 0.5f, 3, 1));
  EXPECT_EQ(m.m[0], 1.0f);
  EXPECT_EQ(m.m[5], 6.0f);
}

TEST(Matrix3DShear, DecompositionRebuildsTheMatrix) {
  const float entries[16] = {2, 0.5f, 0.2f, 0, 0.3f, 3, 0.1f, 0, 0.4f, -0.2f, 4, 0, 7, 8, 9, 1};
  MATRIX3D m;
  m.setOrAppend(MATRIX3D::kSet, entries);
  VECTOR3D t, s;
  MATRIX3D shearB, shearA, r;
  ASSERT_TRUE(m.decomposeWithShear(&t, &shearB, &shearA, &r, &s));
  // translation * shearA * shearB * rotation * scale: a point is scaled first.
  MATRIX3D rebuilt = scaled(s.x, s.y, s.z);
  MATRIX3D::multiply(&rebuilt, rebuilt, r);
  MATRIX3D::multiply(&rebuilt, rebuilt, shearB);
  MATRIX3D::multiply(&rebuilt, rebuilt, shearA);
  rebuilt.setOrAppendTranslation(MATRIX3D::kAppend, t.x, t.y, t.z);
  expectNear(rebuilt, m, 1e-4f);
  // A matrix without shear gets the neutral shears.
  MATRIX3D plain = scaled(2, 3, 4);
  ASSERT_TRUE(plain.decomposeWithShear(&t, &shearB, &shearA, &r, &s));
  expectNear(shearA, MATRIX3D::identity(), 0);
  expectNear(shearB, MATRIX3D::identity(), 0);
}

TEST(Matrix3DPointAt, FacesTheTargetOrRefuses) {
  MATRIX3D m = scaled(2, 2, 2);
  m.setOrAppendTranslation(MATRIX3D::kAppend, 0, 0, 100);
  MATRIX3D before = m;
  VECTOR3D up{0, 1, 0, 0};
  EXPECT_FALSE(m.pointAt({0, 0, 100, 0}, up, 0));   // target at the position
  EXPECT_FALSE(m.pointAt({0, 50, 100, 0}, up, 0));  // up parallel to the direction
  expectNear(m, before, 0);

  ASSERT_TRUE(m.pointAt({100, 0, 100, 0}, up, 0));
  // The z axis points from the target towards the position; position and scale stay.
  VECTOR3D zAxis{m.m[8], m.m[9], m.m[10], 0};
  EXPECT_NEAR(zAxis.x, -2, 1e-5f);
  EXPECT_NEAR(zAxis.y, 0, 1e-5f);
  EXPECT_NEAR(zAxis.z, 0, 1e-5f);
  EXPECT_EQ(m.m[14], 100.0f);
  EXPECT_FLOAT_EQ(m.determinant(), 8.0f);
  // Style 5 keeps only the y rotation: the same turn here, since it is one about y.
  MATRIX3D styled = before;
  ASSERT_TRUE(styled.pointAt({100, 0, 100, 0}, up, 5));
  expectNear(styled, m, 1e-5f);
}

}  // namespace
}  // namespace coreplayer
