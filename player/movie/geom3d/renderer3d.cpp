// Renderer3D: bounds projection with its plane clips, the texture mapping, the outline edges and the GPU
// texture matrix, and the filter growth of the surface layout pass.
#include "player/movie/geom3d/renderer3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "player/movie/geom/fixed_arith.h"

namespace coreplayer {

namespace {

// Working buffers hold twice the outline limit: one pass over n vertices writes at most 2n.
constexpr int kWork = 2 * Renderer3D::kMaxVertices;

struct Vec3 {
  float x, y, z;
};

Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float dot(const Vec3& a, const Vec3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

bool finite4(const float* v) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]) && std::isfinite(v[3]);
}

int32_t alignDown(int32_t v, int32_t k) {
  return static_cast<int32_t>(static_cast<uint32_t>(v) & static_cast<uint32_t>(wrapNeg(k)));
}

int32_t alignUp(int32_t v, int32_t k) {
  return alignDown(wrapAdd(wrapAdd(k, v), -1), k);
}

// The 16.16 texel factor of one surface dimension: 1 when the size cannot be addressed.
float texelFactor(int32_t size) {
  return (size >= 2 && size <= 32767) ? static_cast<float>((size - 1) * 65536) : 1.0f;
}

}  // namespace

void Transform3DCache::set(const VECTOR3D& angles, const VECTOR3D& scale) {
  rotationX = angles.x * kDegreesPerRadian;
  rotationY = angles.y * kDegreesPerRadian;
  rotationZ = angles.z * kDegreesPerRadian;
  scaleX = scale.x;
  scaleY = scale.y;
  scaleZ = scale.z;
  valid = true;
}

void Renderer3D::adoptMatrix(const MATRIX& matrix) {
  local.setFromMatrix(matrix, 1.0f);
  matrixValid = false;
}

int Renderer3D::clipPlane(const float (*in)[4], int n, float (*out)[4], int capacity, int axis, float c,
                          bool keepAbove) {
  int written = 0;
  auto inside = [&](const float* v) { return keepAbove ? v[axis] >= c : v[axis] <= c; };
  auto emit = [&](const float* v) {
    if (written < capacity) std::memcpy(out[written], v, 4 * sizeof(float));
    written++;
  };
  // The point where the edge from the inside end a to the outside end b meets the plane.
  auto crossing = [&](const float* a, const float* b) {
    float t = std::fabs((c - a[axis]) / (b[axis] - a[axis]));
    float p[4];
    for (int i = 0; i < 3; i++) p[i] = i == axis ? c : a[i] + (b[i] - a[i]) * t;
    p[3] = a[3];
    emit(p);
  };
  for (int j = 0; j < n; j++) {
    const float* cur = in[j];
    const float* next = in[(j + 1) % n];
    if (!inside(cur)) {
      if (inside(next)) crossing(next, cur);
      continue;
    }
    emit(cur);
    if (!inside(next)) crossing(cur, next);
  }
  return std::min(written, capacity);
}

int Renderer3D::screenBounds(const float (*poly)[4], int n, PROJECTION3D* p, SRECT* out) {
  float minX = poly[0][0], maxX = poly[0][0], minY = poly[0][1], maxY = poly[0][1];
  for (int i = 0; i < n; i++) {
    minX = std::min(minX, poly[i][0]);
    maxX = std::max(maxX, poly[i][0]);
    minY = std::min(minY, poly[i][1]);
    maxY = std::max(maxY, poly[i][1]);
    p->zMin = std::min(p->zMin, poly[i][2]);
    p->zMax = std::max(p->zMax, poly[i][2]);
  }
  int32_t k = rintToInt32(p->scale);
  *out = {alignDown(rintToInt32(minX), k), alignUp(rintToInt32(maxX), k), alignDown(rintToInt32(minY), k),
          alignUp(rintToInt32(maxY), k)};
  int flags = 0;
  if (minX < -kScreenLimit) flags |= 1;
  if (maxX > kScreenLimit) flags |= 2;
  if (minY < -kScreenLimit) flags |= 4;
  if (maxY > kScreenLimit) flags |= 8;
  return flags;
}

void Renderer3D::setupMapping(const float corners[4][4], const PROJECTION3D& p) {
  Vec3 o{corners[3][0], corners[3][1], corners[3][2]};
  Vec3 u{corners[2][0] - o.x, corners[2][1] - o.y, corners[2][2] - o.z};
  Vec3 v{corners[0][0] - o.x, corners[0][1] - o.y, corners[0][2] - o.z};
  const float* pm = p.projection.m;
  bool gpu = surface && surface->hasGpuRenderer();
  // A screen position (X, Y) looks along D = (h (X + g), k (Y + f), 1).
  float e = gpu ? 1.0f : p.scale;
  float h = e / pm[0], g = -pm[8] / e, f = -pm[9] / e, k = e / pm[5];
  Vec3 n = cross(u, v);
  // s and t of the point O + s U + t V seen along D: (D . (V x O)) / (D . N) and (D . (O x U)) / (D . N).
  Vec3 rows[3] = {cross(v, o), cross(o, u), n};
  float wScale = gpu ? 1.0f : texelFactor(surface ? surface->filterWidth() : 0);
  float hScale = gpu ? 1.0f : texelFactor(surface ? surface->filterHeight() : 0);
  if (dot(u, cross(v, n)) == 0.0f) wScale = hScale = 1.0f;
  const float factors[3] = {wScale, hScale, 1.0f};
  for (int r = 0; r < 3; r++) {
    const Vec3& a = rows[r];
    mapping[r][0] = h * a.x * factors[r];
    mapping[r][1] = k * a.y * factors[r];
    mapping[r][2] = (h * g * a.x + k * f * a.y + a.z) * factors[r];
    mapping[r][3] = 0.0f;
  }
  sMax = static_cast<int32_t>(wScale) - 1;
  tMax = static_cast<int32_t>(hScale) - 1;
  offset[0] = offset[1] = 0.0f;
}

bool Renderer3D::projectBounds(PROJECTION3D* p, const SRECT& rect, SRECT* out, bool keep) {
  if (!p || rect.width() == 0 || rect.height() == 0) {
    out->setEmpty();
    return false;
  }
  float points[4][3], corners[4][4];
  for (int i = 0; i < 4; i++) {
    SPOINT c = rect.corner(i);
    points[i][0] = static_cast<float>(c.x);
    points[i][1] = static_cast<float>(c.y);
    points[i][2] = 0.0f;
  }
  concatenated.transformStrided(points, sizeof points[0], 4, &corners[0][0]);
  for (const float* c : corners) {
    if (!finite4(c)) {
      if (keep) vertexCount = 0;
      out->setEmpty();
      return false;
    }
  }
  if (keep) setupMapping(corners, *p);

  float a[kWork][4], b[kWork][4];
  int n = clipPlane(corners, 4, a, kWork, 2, p->focalLength / 20.0f, true);
  n = std::min(n, static_cast<int>(kMaxVertices));
  bool finite = true;
  for (int i = 0; i < n; i++) {
    float projected[4];
    p->projection.projectPoint(projected, a[i][0], a[i][1], a[i][2]);
    std::memcpy(a[i], projected, sizeof projected);
    finite = finite && finite4(projected);
  }
  if (!finite) {
    if (keep) vertexCount = 0;
    out->setEmpty();
    return false;
  }
  float(*cur)[4] = a;
  float(*other)[4] = b;
  if (n > 0) {
    SRECT bounds;
    int flags = screenBounds(cur, n, p, &bounds);
    struct Limit {
      int flag, axis;
      float c;
      bool keepAbove;
    } limits[4] = {{1, 0, -kScreenLimit, true},
                   {2, 0, kScreenLimit, false},
                   {4, 1, -kScreenLimit, true},
                   {8, 1, kScreenLimit, false}};
    for (const Limit& l : limits) {
      if (!(flags & l.flag) || n == 0) continue;
      n = std::min(clipPlane(cur, n, other, kMaxVertices, l.axis, l.c, l.keepAbove), int{kMaxVertices});
      std::swap(cur, other);
    }
  }
  if (keep) {
    std::memcpy(polygon, cur, size_t(n) * sizeof polygon[0]);
    vertexCount = static_cast<uint8_t>(n);
  }
  if (n == 0) {
    *out = {0, 0, 0, 0};
    return true;
  }
  screenBounds(cur, n, p, out);
  if (out->width() == 0 || out->height() == 0) {
    out->setEmpty();
    return false;
  }
  return true;
}

size_t Renderer3D::polygonEdges(PolygonEdge out[kMaxVertices]) const {
  size_t count = 0;
  int n = std::min<int>(vertexCount, kMaxVertices);
  for (int j = 0; j < n; j++) {
    const float* a = polygon[j];
    const float* b = polygon[(j + 1) % n];
    SPOINT p{rintToInt32(a[0]), rintToInt32(a[1])}, q{rintToInt32(b[0]), rintToInt32(b[1])};
    if (p.y == q.y) continue;
    if (p.y > q.y) std::swap(p, q);
    out[count++] = {p, q};
  }
  return count;
}

void Renderer3D::gpuTextureMatrix(bool bottomUpTextures, float subPixelScale, MATRIX3D* out) const {
  float rows[3][3];
  for (int r = 0; r < 3; r++) {
    for (int i = 0; i < 3; i++) rows[r][i] = mapping[r][i];
  }
  if (bottomUpTextures) {
    for (int i = 0; i < 3; i++) rows[1][i] = mapping[2][i] - mapping[1][i];
  }
  float ox = offset[0] * subPixelScale, oy = offset[1] * subPixelScale;
  out->setDiagonal(0.0f);
  for (int r = 0; r < 3; r++) {
    out->m[r] = rows[r][0];
    out->m[4 + r] = rows[r][1];
    out->m[12 + r] = rows[r][2] + ox * rows[r][0] + oy * rows[r][1];
  }
  out->m[15] = 1.0f;
}

bool Renderer3D::growByFilters(SRECT* rect, const FilterScale& filterScale, double stageScale) {
  if (!surface) return false;
  int32_t b = surface->pixelScale();
  SRECT& bounds = surface->surfaceBounds();
  if (bounds.isEmpty()) {
    bounds = {0, 0, 0, 0};
  } else {
    bounds = {alignDown(bounds.xmin, b), alignUp(bounds.xmax, b), alignDown(bounds.ymin, b),
              alignUp(bounds.ymax, b)};
  }
  SRECT& filtered = surface->filteredBounds();
  filtered = bounds;
  size_t filters = surface->filterCount();
  if (filters == 0 || bounds.width() == 0 || bounds.height() == 0) return true;
  int32_t stage = rintToInt32(stageScale);
  for (size_t i = 0; i < filters; i++) {
    if (!surface->growFilterBounds(i, &filtered, b, filterScale)) return false;
    if (!surface->growFilterBounds(i, rect, stage, filterScale)) return false;
  }
  return true;
}

}  // namespace coreplayer
