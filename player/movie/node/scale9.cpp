// Scale-9 region matrices. Source stops are the content edges and the grid lines; destination stops are the
// scaled content edges with the borders kept at their unscaled size, or compressed in proportion when they
// do not fit between the scaled edges.
#include "player/movie/node/scale9.h"

#include <algorithm>
#include <cmath>

#include "player/movie/geom/fixed_arith.h"

namespace coreplayer {

namespace {

// The inner stops when the borders fit, else the borders compressed by k = round(span * 65536 / (L + R + 1)).
void destinationStops(int32_t lo, int32_t hi, int32_t left, int32_t right, int32_t stops[4]) {
  stops[0] = lo;
  stops[1] = wrapAdd(lo, left);
  stops[2] = wrapSub(hi, right);
  stops[3] = hi;
  if (stops[1] < stops[2]) return;
  int64_t span = int64_t{hi} - lo;
  int64_t k = 0;
  if (span != 0) {
    int64_t denominator = int64_t{left} + right + 1;
    // A zero denominator (damaged margins) gives an infinity, which converts saturated like any other value.
    double q = std::round(static_cast<double>(span * 65536) / static_cast<double>(denominator));
    k = std::clamp<int64_t>(rintToInt64(q), -int64_t{INT32_MAX}, INT32_MAX);
  }
  stops[1] = static_cast<int32_t>(lo + ((k * left + 0x8000) >> 16));
  stops[2] = static_cast<int32_t>(hi - ((k * right + 0x8000) >> 16));
}

// Multiplies a component of an upright scale by a surface scale in the matrix's own form.
void scaleComponent(MATRIX* m, int32_t* word, double factor) {
  if (factor == 1) return;
  if (m->isFloat())
    *word = std::bit_cast<int32_t>(static_cast<float>(std::bit_cast<float>(*word) * factor));
  else
    *word = rintToInt32(*word * factor);
}

void floatThrough(const MATRIX& m, float x, float y, float* outX, float* outY) {
  MATRIX f = m;
  if (!f.isFloat()) f.toFloatForm();
  f.transformPointFloat(x, y, outX, outY);
}

}  // namespace

void Scale9Info::init(const MATRIX& m, bool floatMatrices) {
  grid = SRECT::empty();
  for (MATRIX& r : regions) r = MATRIX::identity(floatMatrices);
  outer = m;
  inner = MATRIX::identity(floatMatrices);
  inverseSurfaceScaleX = inverseSurfaceScaleY = 1;
}

bool Scale9Info::build(const Scale9Source& source, bool floatMatrices) {
  grid = source.grid;
  if (grid.isEmpty() || grid.xmin >= grid.xmax || grid.ymin >= grid.ymax) return false;
  MATRIX n = source.nodeMatrix;
  if (!n.isUprightScale()) return false;
  if (source.surfaceScaleX != 1 || source.surfaceScaleY != 1) {
    scaleComponent(&n, &n.a, source.surfaceScaleX);
    scaleComponent(&n, &n.d, source.surfaceScaleY);
    inverseSurfaceScaleX = 1 / source.surfaceScaleX;
    inverseSurfaceScaleY = 1 / source.surfaceScaleY;
  }
  const SRECT& b = source.contentBounds;
  if (b.isEmpty()) return false;
  MATRIX s = n;
  s.tx = s.ty = 0;
  if (source.surfaceMatrix) {
    MATRIX surface = *source.surfaceMatrix;
    MATRIX::concat(surface, s, &s);
  }
  int64_t left = int64_t{grid.xmin} - b.xmin, right = int64_t{b.xmax} - grid.xmax;
  int64_t top = int64_t{grid.ymin} - b.ymin, bottom = int64_t{b.ymax} - grid.ymax;
  if (left <= 0 || right <= 0 || top <= 0 || bottom <= 0) return false;
  if (std::max({left, right, top, bottom}) > INT32_MAX) return false;
  SPOINT p0 = s.transformPoint({b.xmin, b.ymin}), p3 = s.transformPoint({b.xmax, b.ymax});
  int32_t dx[4], dy[4];
  destinationStops(p0.x, p3.x, static_cast<int32_t>(left), static_cast<int32_t>(right), dx);
  destinationStops(p0.y, p3.y, static_cast<int32_t>(top), static_cast<int32_t>(bottom), dy);
  const int32_t sx[4] = {b.xmin, grid.xmin, grid.xmax, b.xmax};
  const int32_t sy[4] = {b.ymin, grid.ymin, grid.ymax, b.ymax};
  for (int row = 0; row < 3; row++) {
    for (int col = 0; col < 3; col++) {
      SRECT from{sx[col], sx[col + 1], sy[row], sy[row + 1]};
      SRECT to{dx[col], dx[col + 1], dy[row], dy[row + 1]};
      regions[row * 3 + col] = MATRIX::rectMapping(from, to, floatMatrices);
    }
  }
  return true;
}

int Scale9Info::region(SPOINT p) const {
  int col = p.x <= grid.xmin ? 0 : p.x >= grid.xmax ? 2 : 1;
  int row = p.y <= grid.ymin ? 0 : p.y >= grid.ymax ? 2 : 1;
  return row * 3 + col;
}

SPOINT Scale9Info::mapPoint(SPOINT p) const {
  SPOINT q = inner.transformPoint(p);
  q = regions[region(q)].transformPoint(q);
  return outer.transformPoint(q);
}

void Scale9Info::mapPointFloat(float x, float y, float* outX, float* outY) const {
  float qx, qy;
  floatThrough(inner, x, y, &qx, &qy);
  int r = region({rintToInt32(qx), rintToInt32(qy)});
  floatThrough(regions[r], qx, qy, &qx, &qy);
  floatThrough(outer, qx, qy, outX, outY);
}

SRECT Scale9Info::mapRect(const SRECT& r) const {
  if (r.isEmpty()) return r;
  SRECT out;
  const SPOINT corners[4] = {{r.xmin, r.ymin}, {r.xmin, r.ymax}, {r.xmax, r.ymin}, {r.xmax, r.ymax}};
  for (SPOINT c : corners) {
    SPOINT p = mapPoint(c);
    out = SRECT::unionWith(out, SRECT{p.x, p.x, p.y, p.y});
  }
  return out;
}

void Scale9Info::mapThreePoints(const SRECT& r, SPOINT* p0, SPOINT* p1, SPOINT* p2) const {
  *p0 = mapPoint({r.xmin, r.ymin});
  *p1 = mapPoint({r.xmax, r.ymin});
  *p2 = mapPoint({r.xmin, r.ymax});
}

int32_t Scale9Info::scaledWidth(int32_t length) const {
  return scaledLength(outer, scaledLength(inner, length));
}

}  // namespace coreplayer
