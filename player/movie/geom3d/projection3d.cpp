// PROJECTION3D: deriving the projection matrices from the parameters, the constructors, and the point
// mappings through a projection.
#include "player/movie/geom3d/projection3d.h"

#include <cmath>

#include "player/movie/geom/fixed_arith.h"

namespace coreplayer {

namespace {

int32_t wrapMul(int64_t a, int64_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(a * b)));
}

// n / d in 32 bits where d = 0 gives 0 and the one overflowing quotient (INT32_MIN / -1) wraps.
int32_t safeDiv(int32_t n, int32_t d) {
  if (d == 0) return 0;
  if (d == -1) return wrapNeg(n);
  return n / d;
}

}  // namespace

void PROJECTION3D::update(int32_t width, int32_t height, float newScale, const MATRIX& placement) {
  if (valid) return;
  int32_t s = static_cast<int32_t>(newScale);
  int32_t hw = wrapMul(s, width) / 40, hh = wrapMul(height, s) / 40;
  // A zero half height would make the aspect ratio and the centre offset infinite.
  if (hw == 0 || hh == 0) return;
  halfWidth = hw;
  halfHeight = hh;
  focalLength = projection.setOrAppendPerspective(MATRIX3D::kSet, static_cast<float>(hw),
                                                  static_cast<float>(hh), fieldOfView);
  scale = newScale;
  placed = projection;
  MATRIX halfSize = MATRIX::scaleFloat(static_cast<float>(hw), static_cast<float>(hh));
  MATRIX s2 = halfSize, p2 = placement, a;
  MATRIX::concat(s2, p2, &a);
  MATRIX3D t;
  t.setFromMatrix(a, 1.0f);
  float e = scaledCenter[0] / static_cast<float>(hw), f = scaledCenter[1] / static_cast<float>(hh);
  t.m[12] += e * t.m[0] + f * t.m[4];
  t.m[13] += e * t.m[1] + f * t.m[5];
  t.m[14] += e * t.m[2] + f * t.m[6];
  MATRIX3D::multiply(&projection, projection, t);
  MATRIX3D viewport;
  viewport.setFromMatrix(halfSize, 1.0f);
  MATRIX3D::multiply(&placed, placed, viewport);
  valid = true;
}

void PROJECTION3D::initFrom(const PROJECTION3D* source, const MATRIX& placement) {
  if (source) {
    fieldOfView = source->fieldOfView;
    focalLength = source->focalLength;
    scale = source->scale;
    halfWidth = source->halfWidth;
    halfHeight = source->halfHeight;
    center[0] = source->center[0];
    center[1] = source->center[1];
    scaledCenter[0] = source->scaledCenter[0];
    scaledCenter[1] = source->scaledCenter[1];
    projection = source->projection;
    placed = source->placed;
    zMin = source->zMin;
    zMax = source->zMax;
    valid = false;
    // The viewport in twips back from the half size; a scale below 1 has no integer viewport (the copied
    // matrices stay).
    int32_t s = static_cast<int32_t>(scale);
    int32_t width = wrapMul(safeDiv(wrapMul(2, halfWidth), s), 20);
    int32_t height = wrapMul(safeDiv(wrapMul(2, halfHeight), s), 20);
    update(width, height, scale, placement);
  } else {
    fieldOfView = kDefaultFieldOfView;
    scale = 4.0f;
    halfWidth = halfHeight = 1000;
    center[0] = center[1] = 250.0f;
    scaledCenter[0] = scaledCenter[1] = 1000.0f;
    valid = false;
    update(kDefaultViewport, kDefaultViewport, 4.0f, placement);
    zMin = zMax = 0.0f;
  }
  valid = false;
}

PROJECTION3D PROJECTION3D::create(const PROJECTION3D* source) {
  return create(source, MATRIX::scaleFloat(1.0f, 1.0f));
}

PROJECTION3D PROJECTION3D::create(const PROJECTION3D* source, const MATRIX& placement) {
  PROJECTION3D p;
  p.center[0] = p.center[1] = 0.0f;
  p.scaledCenter[0] = p.scaledCenter[1] = 0.0f;
  p.initFrom(source, placement);
  return p;
}

PROJECTION3D PROJECTION3D::createForRect(const MATRIX& placement, float scale, const SRECT& rect,
                                         double fieldOfViewDegrees) {
  PROJECTION3D p;
  p.fieldOfView = fieldOfViewDegrees * kRadiansPerDegree;
  p.scale = scale;
  int32_t width = wrapSub(rect.xmax, rect.xmin), height = wrapSub(rect.ymax, rect.ymin);
  p.center[0] = static_cast<float>(width) / 40.0f;
  p.center[1] = static_cast<float>(height) / 40.0f;
  p.scaledCenter[0] = p.center[0] * scale;
  p.scaledCenter[1] = p.center[1] * scale;
  p.valid = false;
  p.update(width, height, scale, placement);
  p.valid = false;
  p.zMin = p.zMax = 0.0f;
  return p;
}

SPOINT PROJECTION3D::projectToPixel(const MATRIX3D& m, SPOINT point, const PROJECTION3D* p) {
  float in[3] = {static_cast<float>(point.x), static_cast<float>(point.y), 0.0f};
  int32_t out[3];
  projectToPixel3D(m, in, out, p);
  return {out[0], out[1]};
}

void PROJECTION3D::projectToPixel3D(const MATRIX3D& m, const float point[3], int32_t out[3],
                                    const PROJECTION3D* p) {
  MATRIX3D full;
  MATRIX3D::multiply(&full, m, p ? p->projection : MATRIX3D::identity());
  float v[4];
  full.transformVector(v, point[0], point[1], point[2]);
  if (v[3] != 0.0f) {
    v[0] /= v[3];
    v[1] /= v[3];
  }
  for (int i = 0; i < 3; i++) out[i] = rintToInt32(v[i]);
}

VECTOR3D PROJECTION3D::globalToPlane(const PROJECTION3D* p, const MATRIX3D& m, float globalX, float globalY) {
  VECTOR3D local;
  mapToPlane(p, m, globalX, globalY, &local);
  return local;
}

bool PROJECTION3D::mapToPlane(const PROJECTION3D* p, const MATRIX3D& m, float globalX, float globalY,
                              VECTOR3D* local) {
  VECTOR3D ray{0, 0, 1, 0};
  if (p) {
    ray = {globalX * p->scale - p->scaledCenter[0], globalY * p->scale - p->scaledCenter[1], p->focalLength,
           0};
  }
  // The object's plane through its origin, spanned by its x and y axes at one pixel (20 twips).
  float origin[4], ax[4], ay[4];
  m.transformVector(origin, 0, 0, 0);
  m.transformVector(ax, 20, 0, 0);
  m.transformVector(ay, 0, 20, 0);
  VECTOR3D a{ax[0] - origin[0], ax[1] - origin[1], ax[2] - origin[2], 0};
  VECTOR3D b{ay[0] - origin[0], ay[1] - origin[1], ay[2] - origin[2], 0};
  VECTOR3D n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0};
  n.normalize();
  ray.normalize();
  const float facing = n.x * ray.x + n.y * ray.y + n.z * ray.z;
  float t = (m.m[12] * n.x + m.m[13] * n.y + m.m[14] * n.z) / facing;
  VECTOR3D hit{ray.x * t, ray.y * t, ray.z * t, 0};
  MATRIX3D inverse = m;
  const bool invertible = inverse.invert();
  float out[4];
  inverse.transformVector(out, hit);
  *local = {out[0] / 20.0f, out[1] / 20.0f, out[2] / 20.0f, 0};
  // The point must lie in front of the viewer: beyond the near plane the drawing clips at (a plane through
  // the eye, seen edge-on, is met only at the eye), or ahead along +z without a projection.
  const float nearest = p ? p->focalLength / 20.0f : 0.0f;
  return invertible && facing != 0 && std::isfinite(t) && t > 0 && hit.z >= nearest;
}

bool hitPoint3D(const Projected3DHitTarget& target, SPOINT point, MATRIX* matrix, SPOINT* out) {
  int32_t k = target.subPixelScale;
  MATRIX placement = target.surfacePlacement;
  MATRIX toTwips = MATRIX::scaleFloat(static_cast<float>(k) * 0.05f, static_cast<float>(k) * 0.05f);
  MATRIX::concat(placement, toTwips, matrix);
  const SRECT& b = target.lastBounds;
  if (!b.isEmpty() && (point.x < b.xmin || point.x > b.xmax || point.y < b.ymin || point.y > b.ymax)) {
    return false;
  }
  SPOINT q{safeDiv(point.x, k), safeDiv(point.y, k)};
  if (target.globalToLocal) q = target.globalToLocal(q);
  *out = {wrapMul(k, wrapAdd(q.x, target.surfacePlacement.tx) / 20),
          wrapMul(k, wrapAdd(q.y, target.surfacePlacement.ty) / 20)};
  return true;
}

}  // namespace coreplayer
