#include "text/engine/fontengine/raster/curve_conversion.h"

#include <algorithm>
#include <cstdlib>

#include "text/engine/fontengine/core/fixed_math.h"

namespace fontengine {

namespace {

constexpr int32_t kUnitOne = 0x10000;
constexpr int kDeepestHalving = 10;
// Control polygons narrower than this (127 units) are flattened in 8.8 relative to their corner.
constexpr int64_t kSmallSpan = 0x7F0000;
constexpr int kSmallHalvings = 5;
constexpr int32_t kFlatTolerance = 150;  // 8.8 units

int32_t clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The polynomial form of one coordinate of a cubic: B(t) = p0 + ((d3·t + d2)·t + d1)·t.
struct CubicAxis {
  int32_t p0, d1, d2, d3;

  CubicAxis(int32_t a, int32_t b, int32_t c, int32_t d)
      : p0(a),
        d1(clamp32(3 * (int64_t{b} - a))),
        d2(clamp32(3 * (int64_t{a} - 2 * int64_t{b} + c))),
        d3(clamp32(int64_t{d} - 3 * int64_t{c} + 3 * int64_t{b} - a)) {}

  int32_t at(int32_t t) const {
    const int32_t inner = clamp32(int64_t{fixMul(d3, t)} + d2);
    return clamp32(int64_t{p0} + fixMul(clamp32(int64_t{fixMul(inner, t)} + d1), t));
  }
  int32_t slope(int32_t t) const {
    const int32_t inner = clamp32(int64_t{fixMul(clamp32(3 * int64_t{d3}), t)} + 2 * int64_t{d2});
    return clamp32(int64_t{fixMul(inner, t)} + d1);
  }
};

int64_t thirdDifference(int32_t a, int32_t b, int32_t c, int32_t d) {
  return std::llabs(int64_t{d} - 3 * int64_t{c} + 3 * int64_t{b} - a);
}

void emitLine(PathConsumer* out, int32_t& px, int32_t& py, int32_t x, int32_t y) {
  PathRecord r{px, py, x, y, 0, 0, 0, 0, kPathLine};
  out->line(out, r);
  px = x;
  py = y;
}

bool monotone(const int32_t v[4]) {
  return (v[0] <= v[1] && v[1] <= v[2] && v[2] <= v[3]) || (v[0] >= v[1] && v[1] >= v[2] && v[2] >= v[3]);
}

bool flatAxis(const int32_t v[4]) {
  if (!monotone(v)) return false;
  const int32_t span = std::abs(v[3] - v[0]);
  return std::abs(span - 3 * std::abs(v[1] - v[0])) <= kFlatTolerance &&
         std::abs(2 * span - 3 * std::abs(v[2] - v[0])) <= kFlatTolerance;
}

// A piece of a small cubic in 8.8 relative to the polygon's corner, with the halvings that made it.
struct SmallPiece {
  int32_t x[4], y[4];
  int halvings;
};

void halveAxis(const int32_t v[4], int32_t left[4], int32_t right[4]) {
  const int32_t a = (v[0] + v[1]) >> 1, b = (v[1] + v[2]) >> 1, c = (v[2] + v[3]) >> 1;
  const int32_t ab = (a + b) >> 1, bc = (b + c) >> 1, m = (ab + bc) >> 1;
  left[0] = v[0], left[1] = a, left[2] = ab, left[3] = m;
  right[0] = m, right[1] = bc, right[2] = c, right[3] = v[3];
}

void flattenSmall(const PathRecord& c, int32_t minX, int32_t minY, PathConsumer* out) {
  SmallPiece stack[kSmallHalvings + 2];
  int top = 0;
  const int32_t xs[4] = {c.x, c.x1, c.x2, c.x3}, ys[4] = {c.y, c.y1, c.y2, c.y3};
  for (int i = 0; i < 4; ++i) {
    stack[0].x[i] = (xs[i] - minX) >> 8;
    stack[0].y[i] = (ys[i] - minY) >> 8;
  }
  stack[0].halvings = 0;
  top = 1;
  int32_t px = c.x, py = c.y;
  while (top > 0) {
    SmallPiece p = stack[--top];
    if (p.halvings >= kSmallHalvings || (flatAxis(p.x) && flatAxis(p.y))) {
      // The piece that ends the curve (nothing left on the stack) ends exactly at its end point.
      if (top == 0) {
        emitLine(out, px, py, c.x3, c.y3);
      } else {
        emitLine(out, px, py, minX + p.x[3] * 256, minY + p.y[3] * 256);
      }
      continue;
    }
    SmallPiece left, right;
    halveAxis(p.x, left.x, right.x);
    halveAxis(p.y, left.y, right.y);
    left.halvings = right.halvings = p.halvings + 1;
    stack[top++] = right;
    stack[top++] = left;
  }
}

int32_t average(int64_t a, int64_t b) {
  return static_cast<int32_t>((a + b) >> 1);
}

}  // namespace

PathRecord raiseQuadratic(const PathRecord& q) {
  const int32_t three = 3 * kUnitOne;
  PathRecord c{q.x, q.y, 0, 0, 0, 0, q.x2, q.y2, kPathCubic};
  c.x1 = clamp32(int64_t{q.x1} + fixDiv(clamp32(int64_t{q.x} - q.x1), three));
  c.y1 = clamp32(int64_t{q.y1} + fixDiv(clamp32(int64_t{q.y} - q.y1), three));
  c.x2 = clamp32(int64_t{q.x1} + fixDiv(clamp32(int64_t{q.x2} - q.x1), three));
  c.y2 = clamp32(int64_t{q.y1} + fixDiv(clamp32(int64_t{q.y2} - q.y1), three));
  return c;
}

int32_t quadraticPieceCount(uint32_t d) {
  static const uint32_t kLimits[] = {1,    80,    270,   640,   1250,  2160,  3430, 5120,
                                     7290, 10000, 13310, 17280, 21970, 27440, 65535};
  for (int32_t k = 0; k < 15; ++k) {
    if (kLimits[k] >= d) return k + 1;
  }
  // Beyond the table the same rule, 10·k³ at least d, goes on.
  int32_t k = 15;
  while (10ull * k * k * k < d) ++k;
  return k;
}

void cubicToQuadratics(const PathRecord& c, PathConsumer* out) {
  const int64_t d = std::max(thirdDifference(c.x, c.x1, c.x2, c.x3), thirdDifference(c.y, c.y1, c.y2, c.y3));
  const uint32_t units = static_cast<uint32_t>(std::min<int64_t>((d + kUnitOne - 1) >> 16, UINT32_MAX));
  const int32_t k = quadraticPieceCount(units);
  const CubicAxis ax(c.x, c.x1, c.x2, c.x3), ay(c.y, c.y1, c.y2, c.y3);
  const int32_t h = fixDiv(kUnitOne, k * kUnitOne);
  // Points are carried as halves so that sums of two stay in range.
  int32_t prevX = c.x, prevY = c.y;
  int32_t halfX = c.x >> 1, halfY = c.y >> 1;
  int32_t slopeX = ax.slope(0), slopeY = ay.slope(0);
  int32_t t = 0;
  for (int32_t i = 1; i <= k; ++i) {
    t += h;
    const bool last = i == k;
    const int32_t nextHalfX = last ? c.x3 >> 1 : ax.at(t) >> 1;
    const int32_t nextHalfY = last ? c.y3 >> 1 : ay.at(t) >> 1;
    const int32_t nextSlopeX = ax.slope(t), nextSlopeY = ay.slope(t);
    PathRecord q{prevX, prevY, 0, 0, 0, 0, 0, 0, kPathQuadratic};
    q.x1 = clamp32(int64_t{halfX} + nextHalfX + fixMul(h, clamp32(int64_t{slopeX} - nextSlopeX)) / 4);
    q.y1 = clamp32(int64_t{halfY} + nextHalfY + fixMul(h, clamp32(int64_t{slopeY} - nextSlopeY)) / 4);
    q.x2 = last ? c.x3 : clamp32(int64_t{nextHalfX} * 2);
    q.y2 = last ? c.y3 : clamp32(int64_t{nextHalfY} * 2);
    out->quadratic(out, q);
    prevX = q.x2, prevY = q.y2;
    halfX = nextHalfX, halfY = nextHalfY;
    slopeX = nextSlopeX, slopeY = nextSlopeY;
  }
}

bool flattenCubic(const PathRecord& c, int depth, PathConsumer* out) {
  if (depth > kDeepestHalving) return false;
  const int32_t xs[4] = {c.x, c.x1, c.x2, c.x3}, ys[4] = {c.y, c.y1, c.y2, c.y3};
  const int32_t minX = *std::min_element(xs, xs + 4), maxX = *std::max_element(xs, xs + 4);
  const int32_t minY = *std::min_element(ys, ys + 4), maxY = *std::max_element(ys, ys + 4);
  if (int64_t{maxX} - minX < kSmallSpan && int64_t{maxY} - minY < kSmallSpan) {
    flattenSmall(c, minX, minY, out);
    return true;
  }
  const int32_t ax = average(c.x, c.x1), bx = average(c.x1, c.x2), cx = average(c.x2, c.x3);
  const int32_t ay = average(c.y, c.y1), by = average(c.y1, c.y2), cy = average(c.y2, c.y3);
  const int32_t abx = average(ax, bx), bcx = average(bx, cx), mx = average(abx, bcx);
  const int32_t aby = average(ay, by), bcy = average(by, cy), my = average(aby, bcy);
  const PathRecord left{c.x, c.y, ax, ay, abx, aby, mx, my, kPathCubic};
  const PathRecord right{mx, my, bcx, bcy, cx, cy, c.x3, c.y3, kPathCubic};
  return flattenCubic(left, depth + 1, out) && flattenCubic(right, depth + 1, out);
}

}  // namespace fontengine
