// Stroked paths to outline edges. Every outline runs backwards on the left side of the centre line and
// forwards on its right, joins and caps connect the two, so the closed outlines fill under the non-zero
// winding rule. Point arithmetic wraps in 32 bits like the rest of the geometry code; miter intersections
// are computed in single precision.
#include "render/soft/stroke_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "player/core/util/fixed_trig.h"
#include "player/movie/geom/fixed_arith.h"
#include "render/soft/window.h"

namespace coreplayer {

namespace {

constexpr int kMaxSharpSplitDepth = 4;
// Halving a curve halves its flatness; the limit only guards against coordinates near the 32-bit range.
constexpr int kMaxThinSplitDepth = 24;
constexpr int64_t kFullTurn = int64_t{360} << 16;

SPOINT plus(SPOINT a, SPOINT b) {
  return {wrapAdd(a.x, b.x), wrapAdd(a.y, b.y)};
}
SPOINT minus(SPOINT a, SPOINT b) {
  return {wrapSub(a.x, b.x), wrapSub(a.y, b.y)};
}
bool same(SPOINT a, SPOINT b) {
  return a.x == b.x && a.y == b.y;
}

int32_t sign(int64_t v) {
  return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

CURVE lineCurve(SPOINT a, SPOINT b) {
  CURVE c;
  CURVE::setLine(&c, a, b);
  return c;
}

// Whether x dominates the vector's direction.
bool xMajor(SPOINT from, SPOINT to) {
  return std::llabs(int64_t{from.x} - to.x) >= std::llabs(int64_t{to.y} - from.y);
}

// The parameters (along a and along b) where the lines a0 + u da and b0 + v db meet; false when parallel.
bool intersect(SPOINT a0, SPOINT a1, SPOINT b0, float bdx, float bdy, float* u, float* v) {
  float adx = static_cast<float>(int64_t{a1.x} - a0.x), ady = static_cast<float>(int64_t{a1.y} - a0.y);
  float cross = adx * bdy - ady * bdx;
  if (cross == 0 || !std::isfinite(cross)) return false;
  float ex = static_cast<float>(int64_t{b0.x} - a0.x), ey = static_cast<float>(int64_t{b0.y} - a0.y);
  *u = (ex * bdy - ey * bdx) / cross;
  *v = (ex * ady - ey * adx) / cross;
  return std::isfinite(*u) && std::isfinite(*v);
}

// start + t (end - start), each offset rounded to an integer.
SPOINT along(SPOINT start, SPOINT end, float t) {
  float dx = static_cast<float>(int64_t{end.x} - start.x), dy = static_cast<float>(int64_t{end.y} - start.y);
  return {wrapAdd(start.x, rintToInt32(t * dx)), wrapAdd(start.y, rintToInt32(t * dy))};
}

}  // namespace

void StrokeBuilder::init(int32_t version, Window* window, Window* mainWindow, REdgePool* pool, REdge** list,
                         uint16_t styleFlags, uint16_t miterLimit) {
  EdgeBuilder::init(version, window, mainWindow, pool, list);
  window_ = window;
  pixelScale_ = window ? window->pixelScale() : 1;
  kind = REdge::kWinding;
  styleFlags_ = styleFlags;
  miterLimit_ = miterLimit;
  thick_ = false;
  width_ = 0;
  lineWidth = 0;
  lineColor_ = nullptr;
  started_ = false;
  firstLeft_ = firstPoint_ = firstRight_ = SPOINT{};
  prevLeft_ = prevPoint_ = prevRight_ = SPOINT{};
  lastPoint_ = {kNoPoint, kNoPoint};
  current_ = previous_ = first_ = Sides{};
}

bool StrokeBuilder::centreLineMode() const {
  if (!window_) return false;
  if (window_->keepStrokes) return true;
  return window_->keepGeometry && styleFlags_ == 0 && lineColor_ && lineColor_->type == RColor::kSolid;
}

void StrokeBuilder::setStyle(int32_t width, RColor* lineColor) {
  lineColor_ = lineColor;
  fillA = lineColor;
  const int32_t p = pixelScale_;
  if (centreLineMode()) {
    width_ = std::max(width, p);
    lineWidth = width_;
    return;
  }
  started_ = false;
  width_ = std::max(width, p);
  if (hinted() && p > 1) {
    int32_t rounded = width_ & ~(p - 1);
    if (rounded != 0) width_ = rounded;
  }
  thick_ = width_ > 3;
  lastPoint_ = {kNoPoint, kNoPoint};
}

bool StrokeBuilder::oddPixels() const {
  switch (pixelScale_) {
    case 2:
      return ((width_ / 2) & 1) != 0;
    case 4:
      return ((width_ / 4) & 1) != 0;
    case 8:
      return ((width_ / 7) & 1) != 0;
    case 16:
      return ((width_ / 15) & 1) != 0;
    default:
      return false;
  }
}

int32_t StrokeBuilder::snapCoordinate(int32_t v, bool centre) const {
  const int32_t p = pixelScale_;
  if (p < 2) return v;
  if (centre) return (v & ~(p - 1)) | (p / 2);
  return wrapAdd(v, p / 2) & ~(p - 1);
}

void StrokeBuilder::emitLine(SPOINT a, SPOINT b) {
  emit(lineCurve(a, b));
}

void StrokeBuilder::addSegment(const CURVE& segment) {
  if (centreLineMode()) {
    addCurve(segment);
    return;
  }
  if (same(segment.anchor1, segment.control) && same(segment.control, segment.anchor2)) {
    lastPoint_ = segment.anchor2;
    return;
  }
  const int32_t p = pixelScale_;
  if (!thick_ && (!hinted() || p == 1)) {
    if (segment.isLine) {
      thinLine(segment.anchor1, segment.anchor2, nullptr);
    } else {
      thinCurve(segment, 0);
    }
    lastPoint_ = segment.anchor2;
    return;
  }
  CURVE s = segment;
  if (hinted() && (p == 2 || p == 4 || p == 8 || p == 16)) {
    const bool centre = oddPixels();
    for (SPOINT* pt : {&s.anchor1, &s.control, &s.anchor2}) {
      pt->x = snapCoordinate(pt->x, centre);
      pt->y = snapCoordinate(pt->y, centre);
    }
    // A straight segment keeps its control point at the anchors' midpoint.
    if (s.isLine) CURVE::setLine(&s, s.anchor1, s.anchor2);
  } else if (!hinted() && s.isLine && (p == 2 || p == 4)) {
    const int64_t longer = 3 * p;
    int centre = -1;  // -1: this width is not snapped
    if (width_ == p || width_ == 3 * p) {
      centre = 1;
    } else if (width_ == 2 * p) {
      centre = 0;
    }
    if (centre >= 0) {
      if (s.anchor1.x == s.anchor2.x && std::llabs(int64_t{s.anchor1.y} - s.anchor2.y) > longer) {
        s.anchor1.x = s.anchor2.x = s.control.x = snapCoordinate(s.anchor1.x, centre == 1);
      } else if (s.anchor1.y == s.anchor2.y && std::llabs(int64_t{s.anchor1.x} - s.anchor2.x) > longer) {
        s.anchor1.y = s.anchor2.y = s.control.y = snapCoordinate(s.anchor1.y, centre == 1);
      }
    }
  }
  thickStroke(s, 0);
  lastPoint_ = segment.anchor2;
}

void StrokeBuilder::thickStroke(const CURVE& s, int depth) {
  if (CURVE::isSharp(s) && depth <= kMaxSharpSplitDepth) {
    CURVE a, b;
    CURVE::splitHalf(s, &a, &b);
    thickStroke(a, depth + 1);
    thickStroke(b, depth + 1);
    return;
  }
  const int32_t h = width_ / 2;
  const SPOINT p1 = s.anchor1, c = s.control, p2 = s.anchor2;
  SPOINT n1 = same(c, p1) ? SPOINT{wrapSub(p2.y, p1.y), wrapSub(p1.x, p2.x)}
                          : SPOINT{wrapSub(c.y, p1.y), wrapSub(p1.x, c.x)};
  SPOINT n2 = n1;
  if (!s.isLine) {
    n2 = same(c, p2) ? SPOINT{wrapSub(p2.y, p1.y), wrapSub(p1.x, p2.x)}
                     : SPOINT{wrapSub(p2.y, c.y), wrapSub(c.x, p2.x)};
  }
  SPOINT::setLength(&n1, h);
  SPOINT::setLength(&n2, h);
  const SPOINT leftStart = plus(p1, n1), leftEnd = plus(p2, n2);
  const SPOINT rightStart = minus(p1, n1), rightEnd = minus(p2, n2);
  Sides sides;
  if (s.isLine) {
    sides.left = lineCurve(leftStart, leftEnd);
    sides.right = lineCurve(rightStart, rightEnd);
  } else {
    sides.left = CURVE::refit(s, leftStart, leftEnd);
    sides.right = CURVE::refit(s, rightStart, rightEnd);
  }
  CURVE reversedLeft;
  CURVE::reversed(sides.left, &reversedLeft);
  emit(reversedLeft);
  emit(sides.right);
  joinOrStart(leftStart, p1, rightStart, leftEnd, p2, rightEnd, &sides, false);
}

void StrokeBuilder::thinLine(SPOINT a, SPOINT b, const CURVE* curve) {
  // The left side moves by (lx, ly) and the right side by (rx, ry), whole sub-pixels across the major
  // direction of a to b.
  int32_t lx = 0, ly = 0, rx = 0, ry = 0;
  const bool alongX = xMajor(a, b);
  const int32_t l = alongX ? sign(int64_t{a.x} - b.x) : sign(int64_t{b.y} - a.y);
  int32_t leftMove = 0, rightMove = 0;
  switch (width_) {
    case 3:
      leftMove = l;
      rightMove = -2 * l;
      break;
    case 2:
      leftMove = l;
      rightMove = -l;
      break;
    default: {
      const int64_t d = alongX ? int64_t{a.x} - b.x : int64_t{b.y} - a.y;
      if (d <= 0) {
        rightMove = 1;
      } else {
        leftMove = 1;
      }
      break;
    }
  }
  if (alongX) {
    ly = leftMove;
    ry = rightMove;
  } else {
    lx = leftMove;
    rx = rightMove;
  }
  const SPOINT lo{lx, ly}, ro{rx, ry};
  CURVE left, right;
  if (curve) {
    left = {plus(curve->anchor2, lo), plus(curve->control, lo), plus(curve->anchor1, lo), 0};
    right = {plus(curve->anchor1, ro), plus(curve->control, ro), plus(curve->anchor2, ro), 0};
  } else {
    left = lineCurve(plus(b, lo), plus(a, lo));
    right = lineCurve(plus(a, ro), plus(b, ro));
  }
  emit(left);
  emit(right);
  joinOrStart(plus(a, lo), a, plus(a, ro), plus(b, lo), b, plus(b, ro), nullptr, true);
}

void StrokeBuilder::thinCurve(const CURVE& s, int depth) {
  if (CURVE::flatness(s) > 2 && depth < kMaxThinSplitDepth) {
    const SPOINT a = s.anchor1, c = s.control, b = s.anchor2;
    bool split = xMajor(a, c) != xMajor(c, b);
    if (!split && !same(c, a)) {
      auto turnsBack = [](int32_t v1, int32_t vc, int32_t v2) {
        return sign(int64_t{vc} - v1) * sign(int64_t{v2} - vc) < 0;
      };
      split = turnsBack(a.y, c.y, b.y) || turnsBack(a.x, c.x, b.x);
    }
    if (split) {
      CURVE first, second;
      CURVE::splitHalf(s, &first, &second);
      thinCurve(first, depth + 1);
      thinCurve(second, depth + 1);
      return;
    }
  }
  thinLine(s.anchor1, s.anchor2, &s);
}

void StrokeBuilder::joinOrStart(SPOINT leftStart, SPOINT start, SPOINT rightStart, SPOINT leftEnd, SPOINT end,
                                SPOINT rightEnd, const Sides* sides, bool thin) {
  const bool miters = (styleFlags_ & kJoinMask) == kJoinMiter && sides;
  if (started_) {
    const bool straight = thin || !sides;
    // The joint is the previous end; bevels and miters need this segment to start there.
    join(leftStart, start, rightStart, sides, miters ? &previous_ : nullptr, straight);
  } else {
    firstLeft_ = leftStart;
    firstPoint_ = start;
    firstRight_ = rightStart;
    started_ = true;
    if (miters) first_ = *sides;
  }
  prevLeft_ = leftEnd;
  prevPoint_ = end;
  prevRight_ = rightEnd;
  if (miters) previous_ = *sides;
}

void StrokeBuilder::join(SPOINT leftStart, SPOINT start, SPOINT rightStart, const Sides* current,
                         const Sides* previous, bool straight) {
  const uint16_t joinKind = styleFlags_ & kJoinMask;
  const bool atJoint = same(start, prevPoint_);
  if (straight || (joinKind == kJoinBevel && atJoint)) {
    emitLine(leftStart, prevLeft_);
    emitLine(prevRight_, rightStart);
  } else if (joinKind == kJoinMiter && atJoint && current && previous) {
    miter(previous->left, current->left, prevPoint_, true);
    miter(previous->right, current->right, prevPoint_, false);
  } else {
    arc(leftStart, prevLeft_, prevPoint_);
    arc(prevRight_, rightStart, prevPoint_);
  }
}

void StrokeBuilder::arc(SPOINT a, SPOINT b, SPOINT centre) {
  if (SPOINT::fastDistance(a, b) <= 4) {
    emitLine(a, b);
    return;
  }
  int64_t alpha = SPOINT::angleFrom(a, centre);
  const int64_t beta = SPOINT::angleFrom(b, centre);
  while (alpha < beta) alpha += kFullTurn;
  const int64_t sweep = alpha - beta;
  if (sweep < 0x10001 || sweep > 0xB40000) {
    emitLine(a, b);
    return;
  }
  const int64_t k = std::max<int64_t>(1, (sweep + 0x2C0000) / 0x2D0000);
  const int64_t theta = sweep / k;
  const int32_t h = width_ / 2;
  const int32_t cosine = fixedCosDegrees(static_cast<int32_t>(theta / 2), 16, 16);
  const int32_t radius = std::abs(width_) < 2 || cosine == 0 ? 0 : fixedDiv(h, cosine);
  auto controlAt = [&](int64_t i) {
    SPOINT out;
    const int64_t angle = (alpha - theta / 2 - i * theta) % kFullTurn;
    SPOINT::fromPolar(&out, radius, static_cast<int32_t>(angle), centre);
    return out;
  };
  SPOINT from = a;
  SPOINT control = controlAt(0);
  for (int64_t i = 0; i < k; i++) {
    SPOINT to = b;
    SPOINT nextControl{};
    if (i + 1 < k) {
      nextControl = controlAt(i + 1);
      to = {static_cast<int32_t>((int64_t{control.x} + nextControl.x) >> 1),
            static_cast<int32_t>((int64_t{control.y} + nextControl.y) >> 1)};
    }
    CURVE piece;
    CURVE::set(&piece, from, control, to);
    emit(piece);
    from = to;
    control = nextControl;
  }
}

void StrokeBuilder::miter(const CURVE& prev, const CURVE& cur, SPOINT joint, bool left) {
  const SPOINT e = prev.anchor2, f = cur.anchor1;
  auto straight = [&] { left ? emitLine(f, e) : emitLine(e, f); };
  // The tangent lines at the end of prev and at the start of cur.
  SPOINT p0 = prev.anchor1, q1 = cur.anchor2;
  if (!prev.isLine) {
    CURVE a, b;
    CURVE::splitAt(prev, 61440, &a, &b);
    p0 = b.anchor1;
  }
  if (!cur.isLine) {
    CURVE a, b;
    CURVE::splitAt(cur, 4096, &a, &b);
    q1 = a.anchor2;
  }
  const float qdx = static_cast<float>(int64_t{q1.x} - f.x), qdy = static_cast<float>(int64_t{q1.y} - f.y);
  float u = 0, v = 0;
  if (!intersect(p0, e, f, qdx, qdy, &u, &v) || !(u > 1) || !(v < 0)) {
    straight();
    return;
  }
  const SPOINT m = along(p0, e, u);
  const int64_t d = SPOINT::distance(joint, m);
  const int64_t limit = int64_t{miterLimit_} * width_ / 256;
  if (2 * d <= limit) {
    if (left) {
      emitLine(f, m);
      emitLine(m, e);
    } else {
      emitLine(e, m);
      emitLine(m, f);
    }
    return;
  }
  // Cut perpendicular to joint-m at half the limit from the joint.
  const float jx = static_cast<float>(int64_t{m.x} - joint.x),
              jy = static_cast<float>(int64_t{m.y} - joint.y);
  const float jl = std::sqrt(jx * jx + jy * jy);
  if (!(jl > 0)) {
    straight();
    return;
  }
  const float reach = static_cast<float>(limit) / 2 / jl;
  const SPOINT cutPoint{wrapAdd(joint.x, rintToInt32(jx * reach)), wrapAdd(joint.y, rintToInt32(jy * reach))};
  float gu = 0, gv = 0, hu = 0, hv = 0;
  if (!intersect(p0, e, cutPoint, -jy, jx, &gu, &gv) || !intersect(f, q1, cutPoint, -jy, jx, &hu, &hv)) {
    straight();
    return;
  }
  const SPOINT g = along(p0, e, gu), hPoint = along(f, q1, hu);
  if (left) {
    emitLine(f, hPoint);
    emitLine(hPoint, g);
    emitLine(g, e);
  } else {
    emitLine(e, g);
    emitLine(g, hPoint);
    emitLine(hPoint, f);
  }
}

void StrokeBuilder::squareCap(SPOINT a, SPOINT b) {
  const int32_t e = static_cast<int32_t>((int64_t{b.y} - a.y) / 2);
  const int32_t c = static_cast<int32_t>((int64_t{b.x} - a.x) / 2);
  const SPOINT a2{wrapSub(a.x, e), wrapAdd(a.y, c)}, b2{wrapSub(b.x, e), wrapAdd(b.y, c)};
  emitLine(a, a2);
  emitLine(a2, b2);
  emitLine(b2, b);
}

// kind: 0 round, 1 none, 2 square (the two cap bits shifted down).
void StrokeBuilder::cap(uint16_t kind, SPOINT from, SPOINT to, SPOINT centre) {
  if (kind == 1) {
    emitLine(from, to);
  } else if (kind == 2) {
    squareCap(from, to);
  } else {
    arc(from, to, centre);
  }
}

void StrokeBuilder::finish() {
  if (centreLineMode()) return;
  const bool thin = !thick_ && (!hinted() || pixelScale_ == 1);
  if (started_) {
    const bool closed = same(prevPoint_, firstPoint_) && !(styleFlags_ & kNoClose);
    if (closed) {
      const bool miters = (styleFlags_ & kJoinMask) == kJoinMiter;
      join(firstLeft_, firstPoint_, firstRight_, miters ? &first_ : nullptr, miters ? &previous_ : nullptr,
           thin);
    } else if (thin) {
      emitLine(prevRight_, prevLeft_);
      emitLine(firstLeft_, firstRight_);
    } else {
      cap((styleFlags_ & kEndCapMask) >> 8, prevRight_, prevLeft_, prevPoint_);
      cap((styleFlags_ & kStartCapMask) >> 6, firstLeft_, firstRight_, firstPoint_);
    }
    return;
  }
  if (lastPoint_.x != kNoPoint || lastPoint_.y != kNoPoint) dot();
}

void StrokeBuilder::dot() {
  const int32_t w = width_, f = w / 2;
  int32_t x = lastPoint_.x;
  const int32_t y = lastPoint_.y;
  int32_t t = wrapSub(y, f);
  int32_t b = wrapAdd(t, w);
  const uint16_t startCap = (styleFlags_ & kStartCapMask) >> 6;
  const uint16_t endCap = (styleFlags_ & kEndCapMask) >> 8;
  if (thick_ || (hinted() && pixelScale_ != 1)) {
    if (hinted()) {
      const bool centre = oddPixels();
      x = snapCoordinate(x, centre);
      t = snapCoordinate(t, centre);
      b = snapCoordinate(b, centre);
    }
    const SPOINT centrePoint{x, y};
    if (startCap == 0) {
      arc({x, t}, {x, b}, centrePoint);
    } else if (startCap == 2) {
      emitLine({wrapSub(x, f), t}, {wrapSub(x, f), b});
    }
    if (endCap == 0) {
      arc({x, b}, {x, t}, centrePoint);
    } else if (endCap == 2) {
      const int32_t x0 = startCap == 2 ? wrapSub(x, f) : x;
      const int32_t xr = wrapAdd(x0, w - f);
      emitLine({xr, b}, {xr, t});
    }
    return;
  }
  if (endCap == 1) return;
  const int32_t left = wrapSub(x, f);
  emitLine({left, t}, {left, b});
  const int32_t right = wrapAdd(left, w - f);
  emitLine({right, b}, {right, t});
}

}  // namespace coreplayer
