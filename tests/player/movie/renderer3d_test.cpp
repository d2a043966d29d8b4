#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "player/movie/geom3d/renderer3d.h"

namespace coreplayer {

// The renderer's filter scale record is opaque to the 3D code; any definition serves the test.
struct FilterScale {
  int unused = 0;
};

namespace {

class FakeSurface : public Renderer3DSurface {
 public:
  bool hasGpuRenderer() const override { return gpu; }
  int32_t filterWidth() const override { return width; }
  int32_t filterHeight() const override { return height; }
  int32_t pixelScale() const override { return scale; }
  SRECT& surfaceBounds() override { return bounds; }
  SRECT& filteredBounds() override { return filtered; }
  size_t filterCount() const override { return growth.size(); }
  bool growFilterBounds(size_t index, SRECT* rect, int32_t s, const FilterScale&) override {
    asked.push_back(static_cast<int>(index));
    if (growth[index] < 0) return false;
    *rect = SRECT::outset(*rect, growth[index] * s);
    return true;
  }

  bool gpu = false;
  int32_t width = 201, height = 101, scale = 4;
  SRECT bounds, filtered;
  std::vector<int> growth;  // per filter: pixels to grow by, or -1 to fail
  std::vector<int> asked;
};

struct Fixture {
  FakeSurface surface;
  PROJECTION3D projection = PROJECTION3D::create(nullptr);
  Renderer3D r{&surface};

  // The object at the focal distance: one unit of the rectangle is one surface unit on screen, offset by the
  // centre (1000, 1000).
  void atFocalDistance() {
    r.concatenated.setOrAppendTranslation(MATRIX3D::kSet, 0, 0, projection.focalLength);
  }
};

TEST(Renderer3DProjectBounds, PixelAlignedBoundsAndOutline) {
  Fixture f;
  f.atFocalDistance();
  SRECT out;
  ASSERT_TRUE(f.r.projectBounds(&f.projection, {1, 1001, 3, 1003}, &out, true));
  EXPECT_EQ(out, (SRECT{1000, 2004, 1000, 2004}));  // min rounded down, max up, to multiples of 4
  EXPECT_EQ(f.r.vertexCount, 4);
  PolygonEdge edges[Renderer3D::kMaxVertices];
  ASSERT_EQ(f.r.polygonEdges(edges), 2u);  // the two horizontal edges make no records
  for (size_t i = 0; i < 2; i++) {
    EXPECT_LT(edges[i].top.y, edges[i].bottom.y);
    EXPECT_EQ(edges[i].top.y, 1003);
    EXPECT_EQ(edges[i].bottom.y, 2003);
  }

  // No projection, or a rectangle without area: empty and false.
  EXPECT_FALSE(f.r.projectBounds(nullptr, {0, 10, 0, 10}, &out, false));
  EXPECT_TRUE(out.isEmpty());
  EXPECT_FALSE(f.r.projectBounds(&f.projection, {0, 0, 0, 10}, &out, false));
}

TEST(Renderer3DProjectBounds, NearPlane) {
  Fixture f;
  SRECT out;
  // Wholly behind the near plane (z = 0): nothing left, {0, 0, 0, 0} and true.
  ASSERT_TRUE(f.r.projectBounds(&f.projection, {0, 1000, 0, 1000}, &out, true));
  EXPECT_EQ(out, (SRECT{0, 0, 0, 0}));
  EXPECT_EQ(f.r.vertexCount, 0);
  // Tilted so that only the corner at (0, 0) lies in front of the camera's near distance: it is cut off and
  // the quadrilateral gains a vertex.
  f.r.concatenated.m[2] = 0.1f;
  f.r.concatenated.m[6] = 0.1f;
  f.r.concatenated.m[14] = 50;
  ASSERT_TRUE(f.r.projectBounds(&f.projection, {0, 1000, 0, 1000}, &out, true));
  EXPECT_EQ(f.r.vertexCount, 5);
  for (int i = 0; i < 5; i++) EXPECT_GE(f.r.polygon[i][2], f.projection.focalLength / 20 - 1e-3f);
}

TEST(Renderer3DProjectBounds, ScreenRangeClipsAndVertexLimit) {
  Fixture f;
  // A diamond reaching past the screen range on every side: each of the four limits cuts a tip.
  f.r.concatenated.setOrAppendAxisRotation(2, MATRIX3D::kSet, std::numbers::pi / 4);
  f.r.concatenated.setOrAppendTranslation(MATRIX3D::kAppend, 0, 0, f.projection.focalLength);
  SRECT out;
  ASSERT_TRUE(f.r.projectBounds(&f.projection, {-14142, 14142, -14142, 14142}, &out, true));
  EXPECT_EQ(f.r.vertexCount, 8);
  EXPECT_EQ(out, (SRECT{-16384, 16384, -16384, 16384}));
  // Tilted as well, the near plane takes part; whatever the tilt, at most 9 vertices remain.
  for (double tilt = 0.1; tilt < 3.1; tilt += 0.2) {
    f.r.concatenated.setOrAppendAxisRotation(2, MATRIX3D::kSet, std::numbers::pi / 4);
    f.r.concatenated.setOrAppendAxisRotation(0, MATRIX3D::kAppend, tilt);
    f.r.concatenated.setOrAppendTranslation(MATRIX3D::kAppend, 0, 0, 3000);
    f.r.projectBounds(&f.projection, {-30000, 30000, -30000, 30000}, &out, true);
    EXPECT_LE(f.r.vertexCount, Renderer3D::kMaxVertices) << tilt;
    for (int i = 0; i < f.r.vertexCount; i++) {
      EXPECT_LE(std::fabs(f.r.polygon[i][0]), Renderer3D::kScreenLimit + 1e-2f);
      EXPECT_LE(std::fabs(f.r.polygon[i][1]), Renderer3D::kScreenLimit + 1e-2f);
    }
  }
}

TEST(Renderer3DProjectBounds, NonFiniteTransformProjectsNothing) {
  Fixture f;
  f.atFocalDistance();
  f.r.concatenated.m[0] = std::numeric_limits<float>::infinity();
  SRECT out;
  EXPECT_FALSE(f.r.projectBounds(&f.projection, {0, 100, 0, 100}, &out, true));
  EXPECT_TRUE(out.isEmpty());
  EXPECT_EQ(f.r.vertexCount, 0);
  f.r.concatenated.m[0] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(f.r.projectBounds(&f.projection, {0, 100, 0, 100}, &out, true));
}

TEST(Renderer3DClipPlane, WritesAreBounded) {
  // A zigzag crossing the line x = 0 at every edge would emit 2n points; the output holds 3.
  const float zigzag[6][4] = {{1, 0, 0, 1},  {-1, 1, 0, 1}, {1, 2, 0, 1},
                              {-1, 3, 0, 1}, {1, 4, 0, 1},  {-1, 5, 0, 1}};
  float out[3][4];
  EXPECT_EQ(Renderer3D::clipPlane(zigzag, 6, out, 3, 0, 0.0f, true), 3);
  EXPECT_EQ(out[0][0], 1.0f);
  EXPECT_EQ(out[1][0], 0.0f);  // the exit point lies on the plane
  EXPECT_FLOAT_EQ(out[1][1], 0.5f);
}

// s and t at a screen position (pixels) by the stored rows.
void texelAt(const Renderer3D& r, float x, float y, float* s, float* t) {
  float w = r.mapping[2][0] * x + r.mapping[2][1] * y + r.mapping[2][2];
  *s = (r.mapping[0][0] * x + r.mapping[0][1] * y + r.mapping[0][2]) / w;
  *t = (r.mapping[1][0] * x + r.mapping[1][1] * y + r.mapping[1][2]) / w;
}

TEST(Renderer3DMapping, ScreenCornersMapToTexelCorners) {
  Fixture f;
  // Tilted about y so that the mapping is truly perspective.
  f.r.concatenated.setOrAppendAxisRotation(1, MATRIX3D::kSet, 0.5);
  f.r.concatenated.setOrAppendTranslation(MATRIX3D::kAppend, 0, 0, 2 * f.projection.focalLength);
  SRECT rect{0, 4000, 0, 2000}, out;
  ASSERT_TRUE(f.r.projectBounds(&f.projection, rect, &out, true));
  float wMax = 200 * 65536.0f, hMax = 100 * 65536.0f;
  EXPECT_EQ(f.r.sMax, 200 * 65536 - 1);
  EXPECT_EQ(f.r.tMax, 100 * 65536 - 1);
  struct Case {
    int corner;
    float s, t;
  } cases[] = {{3, 0, 0}, {2, wMax, 0}, {0, 0, hMax}, {1, wMax, hMax}};
  for (const Case& c : cases) {
    SPOINT p = rect.corner(c.corner);
    float screen[4];
    MATRIX3D full;
    MATRIX3D::multiply(&full, f.r.concatenated, f.projection.projection);
    full.projectPoint(screen, static_cast<float>(p.x), static_cast<float>(p.y), 0);
    float s, t;
    texelAt(f.r, screen[0] / f.projection.scale, screen[1] / f.projection.scale, &s, &t);
    EXPECT_NEAR(s, c.s, wMax * 1e-4f) << c.corner;
    EXPECT_NEAR(t, c.t, hMax * 1e-4f) << c.corner;
  }

  // A surface one pixel wide has no texel step: factor 1.
  f.surface.width = 1;
  ASSERT_TRUE(f.r.projectBounds(&f.projection, rect, &out, true));
  EXPECT_EQ(f.r.sMax, 0);
  EXPECT_EQ(f.r.tMax, 100 * 65536 - 1);
}

TEST(Renderer3DMapping, GpuTextureMatrix) {
  Renderer3D r(nullptr);
  const float rows[3][4] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}};
  std::memcpy(r.mapping, rows, sizeof rows);
  MATRIX3D m;
  r.gpuTextureMatrix(false, 4, &m);
  EXPECT_EQ(m.m[0], 1.0f);
  EXPECT_EQ(m.m[5], 5.0f);
  EXPECT_EQ(m.m[14], 9.0f);
  EXPECT_EQ(m.m[15], 1.0f);
  EXPECT_EQ(m.m[10], 0.0f);
  r.offset[0] = 0.5f;  // times scale 4: the constants move by 2 x-coefficients
  r.gpuTextureMatrix(true, 4, &m);
  EXPECT_EQ(m.m[1], 3.0f);  // t row from the bottom: w - t
  EXPECT_EQ(m.m[13], (9 - 6) + 2 * 3.0f);
  EXPECT_EQ(m.m[12], 3 + 2 * 1.0f);
}

TEST(Renderer3DFilters, GrowthAlignsAndStopsAtTheFirstFailure) {
  const FilterScale kScale;
  FakeSurface s;
  Renderer3D r(&s);
  SRECT rect{0, 100, 0, 100};
  s.bounds = SRECT::empty();
  EXPECT_TRUE(r.growByFilters(&rect, kScale, 1.0));
  EXPECT_EQ(s.bounds, (SRECT{0, 0, 0, 0}));
  EXPECT_EQ(s.filtered, (SRECT{0, 0, 0, 0}));

  s.bounds = {5, 10, -3, 2};
  EXPECT_TRUE(r.growByFilters(&rect, kScale, 1.0));
  EXPECT_EQ(s.bounds, (SRECT{4, 12, -4, 4}));
  EXPECT_EQ(s.filtered, s.bounds);

  s.growth = {2, 1};
  EXPECT_TRUE(r.growByFilters(&rect, kScale, 2.0));
  EXPECT_EQ(s.filtered, (SRECT{4 - 12, 12 + 12, -4 - 12, 4 + 12}));  // (2 + 1) pixels at scale 4
  EXPECT_EQ(rect, (SRECT{-6, 106, -6, 106}));                        // (2 + 1) at the stage scale 2

  s.growth = {-1, 1};
  s.asked.clear();
  EXPECT_FALSE(r.growByFilters(&rect, kScale, 1.0));
  EXPECT_EQ(s.asked, (std::vector<int>{0}));
}

TEST(Transform3DCache, StoresDegreesAndScales) {
  Transform3DCache c;
  c.valid = false;
  c.set({static_cast<float>(std::numbers::pi / 2), 0, -1, 0}, {2, 3, 4, 0});
  EXPECT_NEAR(c.rotationX, 90.0, 1e-5);
  EXPECT_NEAR(c.rotationZ, -57.29577951308232, 1e-9);
  EXPECT_EQ(c.scaleZ, 4.0);
  EXPECT_TRUE(c.valid);
}

}  // namespace
}  // namespace coreplayer
