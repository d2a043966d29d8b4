// Quadratic curve segments: construction, bounds, flatness, subdivision, refitting and ray crossings. All
// arithmetic is 32-bit with wrapping sums; products of a 16.16 parameter with a coordinate are 64-bit and
// rounded half up, so the same curve gives the same pieces in every caller.
#include "render/soft/geom/curve.h"

#include <algorithm>
#include <cstdlib>

#include "player/movie/geom/fixed_arith.h"
#include "player/movie/geom/path_data.h"

namespace coreplayer {

namespace {

int32_t midpoint(int32_t a, int32_t b) {
  return wrapAdd(a, b) >> 1;
}

// p + (((q - p) * t + 0x8000) >> 16), low 32 bits kept.
int32_t lerp(int32_t p, int32_t q, int32_t t) {
  return wrapAdd(p, fixedMul(t, wrapSub(q, p)));
}

}  // namespace

void CURVE::set(CURVE* out, SPOINT a1, SPOINT c, SPOINT a2) {
  *out = {a1, c, a2, 0};
}

void CURVE::setFromFloats(CURVE* out, const float a1[2], const float c[2], const float a2[2]) {
  *out = {{rintToInt32(a1[0]), rintToInt32(a1[1])},
          {rintToInt32(c[0]), rintToInt32(c[1])},
          {rintToInt32(a2[0]), rintToInt32(a2[1])},
          0};
}

void CURVE::setLine(CURVE* out, SPOINT p, SPOINT q) {
  *out = {p, {midpoint(p.x, q.x), midpoint(p.y, q.y)}, q, 1};
}

void CURVE::setLineFromFloats(CURVE* out, const float p[2], const float q[2]) {
  float mx = (p[0] + q[0]) * 0.5f, my = (p[1] + q[1]) * 0.5f;
  *out = {{rintToInt32(p[0]), rintToInt32(p[1])},
          {rintToInt32(mx), rintToInt32(my)},
          {rintToInt32(q[0]), rintToInt32(q[1])},
          1};
}

SRECT CURVE::hullBounds(const CURVE& c) {
  SRECT r{std::min(c.anchor1.x, c.anchor2.x), std::max(c.anchor1.x, c.anchor2.x),
          std::min(c.anchor1.y, c.anchor2.y), std::max(c.anchor1.y, c.anchor2.y)};
  if (!c.isLine) {
    r.xmin = std::min(r.xmin, c.control.x);
    r.xmax = std::max(r.xmax, c.control.x);
    r.ymin = std::min(r.ymin, c.control.y);
    r.ymax = std::max(r.ymax, c.control.y);
  }
  return r;
}

SRECT CURVE::bounds(const CURVE& c) {
  if (c.isLine) {
    return {std::min(c.anchor1.x, c.anchor2.x), std::max(c.anchor1.x, c.anchor2.x),
            std::min(c.anchor1.y, c.anchor2.y), std::max(c.anchor1.y, c.anchor2.y)};
  }
  // One implementation serves the drawing-API bounds and these.
  return quadraticCurveBounds(c.anchor1, c.control, c.anchor2);
}

int32_t CURVE::flatness(const CURVE& c) {
  if (c.isLine) return 0;
  return octagonalLength(int64_t{c.control.x} - midpoint(c.anchor1.x, c.anchor2.x),
                         int64_t{c.control.y} - midpoint(c.anchor1.y, c.anchor2.y));
}

bool CURVE::isSharp(const CURVE& c) {
  if (c.isLine) return false;
  int32_t dev = flatness(c);
  if (dev < 7) return false;
  int64_t chord = octagonalLength(int64_t{c.anchor1.x} - c.anchor2.x, int64_t{c.anchor1.y} - c.anchor2.y);
  return chord < 2 * int64_t{dev};
}

uint16_t CURVE::crossings(const CURVE& c, SPOINT point, int depth) {
  SRECT b = hullBounds(c);
  if (point.x > b.xmax || point.y < b.ymin || point.y >= b.ymax) return 0;
  if (point.x >= b.xmin && depth <= 11 &&
      SPOINT::length({wrapSub(b.xmax, b.xmin), wrapSub(b.ymax, b.ymin)}) >= 5) {
    CURVE first, second;
    splitHalf(c, &first, &second);
    return static_cast<uint16_t>(crossings(first, point, depth + 1) + crossings(second, point, depth + 1));
  }
  int32_t y1 = c.anchor1.y, y2 = c.anchor2.y;
  if (y1 == y2) return 0;
  return std::min(y1, y2) <= point.y && point.y < std::max(y1, y2) ? 1 : 0;
}

void CURVE::splitHalf(const CURVE& c, CURVE* first, CURVE* second) {
  SPOINT m1{midpoint(c.anchor1.x, c.control.x), midpoint(c.anchor1.y, c.control.y)};
  SPOINT m2{midpoint(c.control.x, c.anchor2.x), midpoint(c.control.y, c.anchor2.y)};
  SPOINT mid{midpoint(m1.x, m2.x), midpoint(m1.y, m2.y)};
  CURVE src = c;  // first or second may alias c
  *first = {src.anchor1, m1, mid, src.isLine};
  *second = {mid, m2, src.anchor2, src.isLine};
}

void CURVE::splitAt(const CURVE& c, int32_t t, CURVE* first, CURVE* second) {
  SPOINT m1{lerp(c.anchor1.x, c.control.x, t), lerp(c.anchor1.y, c.control.y, t)};
  SPOINT m2{lerp(c.control.x, c.anchor2.x, t), lerp(c.control.y, c.anchor2.y, t)};
  SPOINT mid{lerp(m1.x, m2.x, t), lerp(m1.y, m2.y, t)};
  CURVE src = c;
  *first = {src.anchor1, m1, mid, src.isLine};
  *second = {mid, m2, src.anchor2, src.isLine};
}

void CURVE::reversed(const CURVE& c, CURVE* out) {
  *out = {c.anchor2, c.control, c.anchor1, c.isLine};
}

void CURVE::reverse(CURVE* c) {
  std::swap(c->anchor1, c->anchor2);
}

CURVE CURVE::refit(const CURVE& c, SPOINT p, SPOINT q) {
  int32_t a = SPOINT::distance(c.anchor1, c.anchor2);
  int32_t s = 0x10000;
  if (a >= 1) {
    int32_t pq = SPOINT::distance(p, q);
    s = pq == 0 ? 0 : fixedDiv(pq, a);
  }
  SPOINT armA{wrapSub(c.control.x, c.anchor1.x), wrapSub(c.control.y, c.anchor1.y)};
  SPOINT armB{wrapSub(c.control.x, c.anchor2.x), wrapSub(c.control.y, c.anchor2.y)};
  SPOINT ctl;
  if (octagonalLength(armA.x, armA.y) > octagonalLength(armB.x, armB.y)) {
    ctl = {wrapAdd(p.x, fixedMul(s, armA.x)), wrapAdd(p.y, fixedMul(s, armA.y))};
  } else {
    ctl = {wrapAdd(q.x, fixedMul(s, armB.x)), wrapAdd(q.y, fixedMul(s, armB.y))};
  }
  return {p, ctl, q, 0};
}

}  // namespace coreplayer
