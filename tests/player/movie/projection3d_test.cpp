#include <gtest/gtest.h>

#include <cmath>

#include "player/movie/geom3d/projection3d.h"

namespace coreplayer {
namespace {

MATRIX3D translated(float x, float y, float z) {
  MATRIX3D m;
  m.setOrAppendTranslation(MATRIX3D::kSet, x, y, z);
  return m;
}

TEST(Projection3D, DefaultRecord) {
  PROJECTION3D p = PROJECTION3D::create(nullptr);
  EXPECT_DOUBLE_EQ(p.fieldOfView, 55 * PROJECTION3D::kRadiansPerDegree);
  EXPECT_EQ(p.halfWidth, 1000);
  EXPECT_EQ(p.halfHeight, 1000);
  EXPECT_NEAR(p.focalLength, 1920.98f, 0.01f);
  EXPECT_EQ(p.center[0], 250.0f);
  EXPECT_EQ(p.scaledCenter[1], 1000.0f);
  EXPECT_EQ(p.scale, 4.0f);
  EXPECT_FALSE(p.valid);
  EXPECT_EQ(p.zMin, 0.0f);

  // A copy recomputes for the source's viewport and comes out the same.
  PROJECTION3D copy = PROJECTION3D::create(&p);
  EXPECT_EQ(copy.halfWidth, 1000);
  EXPECT_EQ(copy.focalLength, p.focalLength);
  for (int i = 0; i < 16; i++) EXPECT_EQ(copy.projection.m[i], p.projection.m[i]);
}

TEST(Projection3D, PointsProjectAroundTheCentre) {
  PROJECTION3D p = PROJECTION3D::create(nullptr);
  float focal = p.focalLength;
  // At the focal distance one surface unit is one unit; at twice the distance half.
  EXPECT_EQ(PROJECTION3D::projectToPixel(translated(0, 0, focal), {100, 50}, &p).x, 1100);
  EXPECT_EQ(PROJECTION3D::projectToPixel(translated(0, 0, focal), {100, 50}, &p).y, 1050);
  EXPECT_EQ(PROJECTION3D::projectToPixel(translated(0, 0, 2 * focal), {100, -50}, &p).x, 1050);
  EXPECT_EQ(PROJECTION3D::projectToPixel(translated(0, 0, 2 * focal), {100, -50}, &p).y, 975);
  int32_t out[3];
  const float point[3] = {-200, 0, focal};
  PROJECTION3D::projectToPixel3D(MATRIX3D::identity(), point, out, &p);
  EXPECT_EQ(out[0], 800);
  EXPECT_EQ(out[2], static_cast<int32_t>(std::nearbyint(focal)));
  // Without a projection the point goes through m alone; w = 0 rounds the undivided coordinates.
  MATRIX3D flat = translated(0.5f, 2.5f, 0);
  flat.m[15] = 0;
  SPOINT q = PROJECTION3D::projectToPixel(flat, {1, 1}, nullptr);
  EXPECT_EQ(q.x, 2);  // 1.5 to even
  EXPECT_EQ(q.y, 4);  // 3.5 to even
}

TEST(Projection3D, UpdateRunsOnlyWhenInvalid) {
  PROJECTION3D p = PROJECTION3D::create(nullptr);
  MATRIX id = MATRIX::scaleFloat(1, 1);
  p.update(20000, 10000, 4.0f, id);
  EXPECT_TRUE(p.valid);
  EXPECT_EQ(p.halfWidth, 2000);
  EXPECT_EQ(p.halfHeight, 1000);
  EXPECT_NEAR(p.focalLength, 2 * 1920.98f, 0.02f);
  EXPECT_EQ(p.projection.m[5], p.projection.m[0]);  // the aspect ratio undoes the unequal half sizes
  p.update(40000, 40000, 4.0f, id);
  EXPECT_EQ(p.halfWidth, 2000);
  // A zero-height viewport is skipped rather than giving infinite entries.
  p.valid = false;
  p.update(20000, 0, 4.0f, id);
  EXPECT_FALSE(p.valid);
  EXPECT_EQ(p.halfHeight, 1000);
  for (float v : p.projection.m) EXPECT_TRUE(std::isfinite(v));
  // A source whose scale truncates to 0 keeps its copied matrices instead of dividing by zero.
  PROJECTION3D tiny = p;
  tiny.scale = 0.5f;
  PROJECTION3D copy = PROJECTION3D::create(&tiny);
  EXPECT_EQ(copy.halfWidth, 2000);
}

TEST(Projection3D, SurfaceProjectionIsCentredOnTheRect) {
  SRECT rect{0, 4000, 0, 2000};  // 200 x 100 pixels
  PROJECTION3D p = PROJECTION3D::createForRect(MATRIX::scaleFloat(1, 1), 2.0f, rect, 55);
  EXPECT_EQ(p.center[0], 100.0f);
  EXPECT_EQ(p.center[1], 50.0f);
  EXPECT_EQ(p.scaledCenter[0], 200.0f);
  EXPECT_EQ(p.halfWidth, 200);
  EXPECT_EQ(p.halfHeight, 100);
  EXPECT_FALSE(p.valid);
  EXPECT_EQ(PROJECTION3D::projectToPixel(translated(0, 0, p.focalLength), {0, 0}, &p).x, 200);
}

TEST(Projection3D, GlobalPointOntoTheObjectPlane) {
  PROJECTION3D p = PROJECTION3D::create(nullptr);
  MATRIX3D m = translated(0, 0, p.focalLength);
  VECTOR3D local = PROJECTION3D::globalToPlane(&p, m, 260, 250);
  EXPECT_NEAR(local.x, 2.0f, 1e-3f);  // (260 * 4 - 1000) / 20
  EXPECT_NEAR(local.y, 0.0f, 1e-3f);
  EXPECT_NEAR(local.z, 0.0f, 1e-3f);
  // Without a projection the eye ray runs along +z from the origin.
  local = PROJECTION3D::globalToPlane(nullptr, translated(40, 0, 100), 123, 456);
  EXPECT_NEAR(local.x, -2.0f, 1e-5f);
  EXPECT_NEAR(local.y, 0.0f, 1e-5f);
}

// The hit test's form of the mapping: a plane facing the viewer, turned, seen edge-on, behind the viewer
// or collapsed.
TEST(Projection3D, MapToPlaneMissesPlanesTheRayDoesNotMeet) {
  PROJECTION3D p = PROJECTION3D::create(nullptr);
  auto turned = [&](double angle, float z) {
    MATRIX3D m;
    m.setOrAppendAxisRotation(1, MATRIX3D::kSet, angle);
    m.setOrAppendTranslation(MATRIX3D::kAppend, 0, 0, z);
    return m;
  };
  MATRIX3D flattened = translated(0, 0, p.focalLength);
  flattened.m[0] = 0;  // the x axis collapsed: no plane
  const double quarter = std::acos(-1.0) / 2;
  struct Case {
    const char* name;
    MATRIX3D m;
    float globalX;
    bool hit;
    float localX;
  } cases[] = {
      {"facing", translated(0, 0, p.focalLength), 260, true, 2.0f},
      // Turned 60 degrees: the plane's x axis is foreshortened by about half near the centre.
      {"turned", turned(quarter * 2 / 3, p.focalLength), 251, true, 0.4f},
      {"edge-on", turned(quarter, p.focalLength), 251, false, 0},
      {"behind the viewer", translated(0, 0, -p.focalLength), 260, false, 0},
      {"collapsed", flattened, 260, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VECTOR3D local;
    ASSERT_EQ(PROJECTION3D::mapToPlane(&p, c.m, c.globalX, 250, &local), c.hit);
    if (c.hit) {
      EXPECT_NEAR(local.x, c.localX, 0.05f);
    }
  }
}

TEST(Projection3D, HitPointOfACachedSurface) {
  Projected3DHitTarget target;
  target.subPixelScale = 4;
  target.surfacePlacement = MATRIX::translation(40, 30, true);
  MATRIX matrix;
  SPOINT out;
  target.lastBounds = {0, 100, 0, 100};
  EXPECT_FALSE(hitPoint3D(target, {200, 50}, &matrix, &out));
  ASSERT_TRUE(hitPoint3D(target, {80, 40}, &matrix, &out));
  EXPECT_EQ(out.x, 12);  // 4 * ((80 / 4 + 40) / 20)
  EXPECT_EQ(out.y, 8);
  EXPECT_FLOAT_EQ(matrix.fa(), 0.2f);
  target.lastBounds = SRECT::empty();
  target.globalToLocal = [](SPOINT q) { return SPOINT{q.x + 20, q.y}; };
  ASSERT_TRUE(hitPoint3D(target, {200, 50}, &matrix, &out));
  EXPECT_EQ(out.x, 4 * ((50 + 20 + 40) / 20));
  target.subPixelScale = 0;  // no division by zero
  EXPECT_TRUE(hitPoint3D(target, {200, 50}, &matrix, &out));
}

}  // namespace
}  // namespace coreplayer
