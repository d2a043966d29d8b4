// Edge geometry of the GPU tessellator. Integer divisions truncate toward zero unless marked as floors; every
// product of two coordinates is formed in 64 bits, and the cross products of the 24.8 walker in 128, so that
// no shape inside the coordinate limit can overflow.
#include "render/gl/vector/gpu_edge.h"

#include <algorithm>
#include <functional>

namespace coreplayer {

namespace {

using Wide = __int128;

// The bisection of a monotone curve stops on an exact hit of x, which the truncating midpoints reach within
// about 32 halvings of any range inside the coordinate limit; the bound only keeps a malformed curve from
// looping.
constexpr int kEdgeBisectionLimit = 64;
// Splitting at extrema stops after this many nested splits and takes the piece as straight; a prepared curve
// needs at most three (one in x, then one in y for each half).
constexpr int kEdgePrepareDepthLimit = 16;

struct EdgeBisection {
  int64_t y;
  int64_t chordX, chordY;
};

// Bisects the curve (S, C, E) on integer x until a midpoint lands on x; the caller has ruled out x at or
// outside the anchors.
EdgeBisection bisectCurveAt(const GPUEdge& e, int64_t x) {
  int64_t sx = e.x0, sy = e.y0, cx = e.cx, cy = e.cy, ex = e.x1, ey = e.y1;
  int64_t my = sy;
  for (int i = 0; i < kEdgeBisectionLimit; ++i) {
    int64_t scx = sx + cx, scy = sy + cy, cex = cx + ex, cey = cy + ey;
    int64_t mx = (scx + cex) / 4;
    my = (scy + cey) / 4;
    if (mx == x) return {my, ex - sx, ey - sy};
    if (x < mx) {
      cx = scx / 2, cy = scy / 2, ex = mx, ey = my;
    } else {
      sx = mx, sy = my, cx = cex / 2, cy = cey / 2;
    }
  }
  return {my, ex - sx, ey - sy};
}

int32_t clampToInt32(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

bool withinClosed(int64_t v, int64_t a, int64_t b) {
  return v >= std::min(a, b) && v <= std::max(a, b);
}

}  // namespace

GPUEdge GPUEdge::line(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
  GPUEdge e;
  e.x0 = ax, e.y0 = ay, e.x1 = bx, e.y1 = by, e.cx = ax, e.cy = ay;
  e.flags = kGPUEdgeStraight;
  return e;
}

GPUEdge GPUEdge::curve(int32_t ax, int32_t ay, int32_t ctlx, int32_t ctly, int32_t bx, int32_t by) {
  GPUEdge e;
  e.x0 = ax, e.y0 = ay, e.x1 = bx, e.y1 = by, e.cx = ctlx, e.cy = ctly;
  return e;
}

void GPUEdge::orient() {
  if (x1 < x0 || (x0 == x1 && y1 < y0)) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    flags ^= kGPUEdgeReversed | kGPUEdgeNegative;
  }
}

bool GPUEdge::containsPoint(int32_t px, int32_t py) const {
  if ((px == x0 && py == y0) || (px == x1 && py == y1)) return false;
  if (!withinClosed(px, x0, x1) || !withinClosed(py, y0, y1)) return false;
  return Wide(int64_t(y1) - y0) * (int64_t(px) - x0) == Wide(int64_t(x1) - x0) * (int64_t(py) - y0);
}

bool GPUEdge::isStraight() const {
  if (cx == int32_t((int64_t(x0) + x1) / 2) && cy == int32_t((int64_t(y0) + y1) / 2)) return true;
  if (containsPoint(cx, cy)) return true;
  return (cx == x0 && cy == y0) || (cx == x1 && cy == y1);
}

int32_t GPUEdge::yAt(int32_t x) const {
  if (x <= x0) return y0;
  if (x >= x1) return y1;
  if (straight()) return int32_t(y0 + (int64_t(y1) - y0) * (int64_t(x) - x0) / (int64_t(x1) - x0));
  return clampToInt32(bisectCurveAt(*this, x).y);
}

float GPUEdge::yAtFloat(int32_t x) const {
  if (x <= x0) return float(y0);
  if (x >= x1) return float(y1);
  if (straight())
    return float(y0) + float(int64_t(x) - x0) * float(int64_t(y1) - y0) / float(int64_t(x1) - x0);
  int64_t sx = x0, cxi = cx, ex = x1;
  float sy = float(y0), cyf = float(cy), ey = float(y1);
  float my = sy;
  for (int i = 0; i < kEdgeBisectionLimit; ++i) {
    int64_t scx = sx + cxi, cex = cxi + ex;
    float scy = sy + cyf, cey = cyf + ey;
    int64_t mx = (scx + cex) / 4;
    my = (scy + cey) * 0.25f;
    if (mx == x) break;
    if (x < mx) {
      cxi = scx / 2, cyf = scy * 0.5f, ex = mx, ey = my;
    } else {
      sx = mx, sy = my, cxi = cex / 2, cyf = cey * 0.5f;
    }
  }
  return my;
}

int32_t GPUEdge::sampleAt(int32_t x, GPUIntVector* direction) const {
  if (straight()) {
    *direction = {x1 - x0, y1 - y0};
    return yAt(x);
  }
  if (x <= x0) {
    *direction = {cx - x0, cy - y0};
    return y0;
  }
  if (x >= x1) {
    *direction = {x1 - cx, y1 - cy};
    return y1;
  }
  EdgeBisection hit = bisectCurveAt(*this, x);
  *direction = {clampToInt32(hit.chordX), clampToInt32(hit.chordY)};
  return clampToInt32(hit.y);
}

GPUIntVector GPUEdge::startDirection() const {
  int64_t dx = (30 * int64_t(cx) + x1 - 31 * int64_t(x0)) >> 8;
  int64_t dy = (30 * int64_t(cy) + y1 - 31 * int64_t(y0)) >> 8;
  return {clampToInt32(dx), clampToInt32(dy)};
}

GPUFloatPoint GPUEdge::pointAt(float t) const {
  float u = 1 - t;
  return {u * u * float(x0) + 2 * t * u * float(cx) + t * t * float(x1),
          u * u * float(y0) + 2 * t * u * float(cy) + t * t * float(y1)};
}

void GPUEdge::splitAt(int32_t t, bool wide, GPUEdge* second) {
  // One axis of the de Casteljau step in 16.16: A and B are the first-level points, P the split point.
  auto axis = [t](int64_t s, int64_t c, int64_t e, bool narrow, int64_t* a, int64_t* b, int64_t* p) {
    int64_t cs = narrow ? int64_t(int32_t(uint32_t(c) - uint32_t(s))) : c - s;
    int64_t ec = narrow ? int64_t(int32_t(uint32_t(e) - uint32_t(c))) : e - c;
    *a = s * 65536 + t * cs;
    *b = c * 65536 + t * ec;
    *p = int64_t(((Wide(*a) * 65536) + Wide(t) * (*b - *a)) >> 32);
  };
  int64_t ax, bx, px, ay, by, py;
  axis(x0, cx, x1, !wide, &ax, &bx, &px);
  axis(y0, cy, y1, false, &ay, &by, &py);
  *second = *this;
  second->x0 = int32_t(px), second->y0 = int32_t(py);
  second->cx = int32_t(bx >> 16), second->cy = int32_t(by >> 16);
  cx = int32_t(ax >> 16), cy = int32_t(ay >> 16);
  x1 = int32_t(px), y1 = int32_t(py);
  // The half that holds the path-order start keeps the start cap, the other the end cap.
  GPUEdge* startHalf = (flags & kGPUEdgeReversed) ? second : this;
  GPUEdge* endHalf = startHalf == this ? second : this;
  startHalf->flags &= uint16_t(~kGPUEdgeEndCap);
  endHalf->flags &= uint16_t(~kGPUEdgeStartCap);
  for (GPUEdge* half : {this, second}) {
    half->flags &= uint16_t(~kGPUEdgeStraight);
    if (half->isStraight()) half->flags |= kGPUEdgeStraight;
  }
}

bool GPUEdge::splitAtXExtremum(GPUEdge* second, bool wide) {
  int64_t d = 2 * int64_t(cx) - x0 - x1;
  if (d == 0) {
    flags |= kGPUEdgeStraight;
    cx = x0;
    return false;
  }
  int64_t t = (int64_t(cx) - x0) * 65536 / d;
  if (t >= 1 && t <= 65535) {
    splitAt(int32_t(t), wide, second);
    second->cx = second->x0;
    cx = x1;
    if (cy == y1) flags |= kGPUEdgeStraight;
    if (second->cy == second->y0) second->flags |= kGPUEdgeStraight;
    return true;
  }
  flags |= kGPUEdgeStraight;
  cx = t == 0 ? x0 : x1;
  return false;
}

bool GPUEdge::splitAtYExtremum(GPUEdge* second, bool wide) {
  int64_t d = 2 * int64_t(cy) - y0 - y1;
  if (d == 0) {
    cy = y0;
    return false;
  }
  int64_t t = (int64_t(cy) - y0) * 65536 / d;
  if (t >= 1 && t <= 65535) {
    splitAt(int32_t(t), wide, second);
    return true;
  }
  cy = t == 0 ? y0 : y1;
  return false;
}

namespace {

// Writes flattened points (and, when `normals` is set, side vectors) into two parallel float arrays.
class EdgeFlattenWriter {
 public:
  EdgeFlattenWriter(float* out, float* normals, float tolerance2)
      : out_(out), normals_(normals), tolerance2_(tolerance2) {}

  void point(float x, float y, float tx, float ty) {
    out_[count_] = x, out_[count_ + 1] = y;
    if (normals_) normals_[count_] = -ty, normals_[count_ + 1] = tx;
    count_ += 2;
  }

  bool flatEnough(float sx, float sy, float mx, float my, float ex, float ey) const {
    float dx = (sx + ex) * 0.5f - mx, dy = (sy + ey) * 0.5f - my;
    return dx * dx + dy * dy <= tolerance2_;
  }

  // One piece below the top level: its leaves write their curve midpoints, its inner nodes their split
  // points.
  void piece(float sx, float sy, float cx, float cy, float ex, float ey, int depth) {
    for (;;) {
      float lx = (sx + cx) * 0.5f, ly = (sy + cy) * 0.5f, rx = (cx + ex) * 0.5f, ry = (cy + ey) * 0.5f;
      float mx = (lx + rx) * 0.5f, my = (ly + ry) * 0.5f;
      if (depth <= 0 || flatEnough(sx, sy, mx, my, ex, ey)) {
        point(mx, my, rx - lx, ry - ly);
        return;
      }
      piece(sx, sy, lx, ly, mx, my, depth - 1);
      point(mx, my, rx - lx, ry - ly);
      sx = mx, sy = my, cx = rx, cy = ry, depth -= 1;
    }
  }

  int count() const { return count_; }

 private:
  float* out_;
  float* normals_;
  float tolerance2_;
  int count_ = 0;
};

int flattenEdgeInto(const GPUEdge& e, float* out, float* normals, int depth, float tolerance2) {
  EdgeFlattenWriter w(out, normals, tolerance2);
  float x0 = float(e.x0), y0 = float(e.y0), x1 = float(e.x1), y1 = float(e.y1);
  if (e.straight()) {
    w.point(x0, y0, x1 - x0, y1 - y0);
    w.point(x1, y1, x1 - x0, y1 - y0);
    return w.count();
  }
  depth = std::min(depth, kGPUFlattenDepth);
  float cx = float(e.cx), cy = float(e.cy);
  w.point(x0, y0, cx - x0, cy - y0);
  float mx = (x0 + 2 * cx + x1) * 0.25f, my = (y0 + 2 * cy + y1) * 0.25f;
  if (!w.flatEnough(x0, y0, mx, my, x1, y1)) {
    // The split point at t = 1/2 itself is not written: the two halves' points meet across it.
    w.piece(x0, y0, (x0 + cx) * 0.5f, (y0 + cy) * 0.5f, mx, my, depth - 1);
    w.piece(mx, my, (cx + x1) * 0.5f, (cy + y1) * 0.5f, x1, y1, depth - 1);
  }
  w.point(x1, y1, x1 - cx, y1 - cy);
  return w.count();
}

}  // namespace

int GPUEdge::flatten(float* out, int depth, float tolerance2) const {
  return flattenEdgeInto(*this, out, nullptr, depth, tolerance2);
}

int GPUEdge::flattenWithNormals(float* out, float* normalsOut, int depth, float tolerance2) const {
  return flattenEdgeInto(*this, out, normalsOut, depth, tolerance2);
}

CurveStepper::CurveStepper(const GPUEdge& e) {
  int64_t sx = int64_t(e.x0) * 256, sy = int64_t(e.y0) * 256;
  int64_t cx = int64_t(e.cx) * 256, cy = int64_t(e.cy) * 256;
  endX_ = int64_t(e.x1) * 256, endY_ = int64_t(e.y1) * 256;
  int64_t qx = sx - 2 * cx + endX_, qy = sy - 2 * cy + endY_;
  firstX_ = 2 * (cx - sx), firstY_ = 2 * (cy - sy);
  termX_ = qx >> 6, termY_ = qy >> 6;
  secondX_ = qx >> 2, secondY_ = qy >> 2;
  nextX_ = sx, nextY_ = sy;
  step();
}

void CurveStepper::step() {
  if (exhausted()) return;
  ++counter_;
  curX_ = nextX_, curY_ = nextY_;
  if (counter_ == 7) {
    nextX_ = endX_, nextY_ = endY_;
  } else {
    nextX_ = curX_ + (firstX_ >> 3) + termX_;
    nextY_ = curY_ + (firstY_ >> 3) + termY_;
  }
  firstX_ += secondX_, firstY_ += secondY_;
}

namespace {

struct FixedSegment {
  int64_t x0, y0, x1, y1;
};

FixedSegment fixedSegmentOf(const GPUEdge& e) {
  return {int64_t(e.x0) * 256, int64_t(e.y0) * 256, int64_t(e.x1) * 256, int64_t(e.y1) * 256};
}

FixedSegment walkerSegment(const CurveStepper& w) {
  return {w.currentX(), w.currentY(), w.nextX(), w.nextY()};
}

Wide crossOf(int64_t ax, int64_t ay, int64_t bx, int64_t by) {
  return Wide(ax) * by - Wide(ay) * bx;
}

// Crossing of two 24.8 segments: each one's ends on opposite sides of the other (negative against >= 0), not
// parallel. `s16` is the 16.16 parameter along `a`.
bool fixedSegmentsCross(const FixedSegment& a, const FixedSegment& b, int32_t* s16) {
  int64_t dax = a.x1 - a.x0, day = a.y1 - a.y0, dbx = b.x1 - b.x0, dby = b.y1 - b.y0;
  Wide sb0 = crossOf(dax, day, b.x0 - a.x0, b.y0 - a.y0);
  Wide sb1 = crossOf(dax, day, b.x1 - a.x0, b.y1 - a.y0);
  if ((sb0 < 0) == (sb1 < 0)) return false;
  Wide sa0 = crossOf(dbx, dby, a.x0 - b.x0, a.y0 - b.y0);
  Wide sa1 = crossOf(dbx, dby, a.x1 - b.x0, a.y1 - b.y0);
  if ((sa0 < 0) == (sa1 < 0)) return false;
  Wide denom = crossOf(dax, day, dbx, dby);
  if (denom == 0) return false;
  double s = double(crossOf(b.x0 - a.x0, b.y0 - a.y0, dbx, dby)) / double(denom);
  *s16 = int32_t(std::clamp(s, 0.0, 1.0) * 65536 + 0.5);
  return true;
}

float curveParameter(int32_t u, int32_t segment) {
  return float(int64_t(u) + int64_t(segment) * 65536) / float(1 << 19);
}

int intersectStraightEdges(const GPUEdge& a, const GPUEdge& b, GPUFloatPoint out[4]) {
  if ((a.x0 == b.x0 && a.y0 == b.y0) || (a.x1 == b.x1 && a.y1 == b.y1)) return 0;
  double ax = a.x0, ay = a.y0, dax = double(a.x1) - a.x0, day = double(a.y1) - a.y0;
  double bx = b.x0, by = b.y0, dbx = double(b.x1) - b.x0, dby = double(b.y1) - b.y0;
  auto opposite = [](double p, double q) { return (p < 0 && q > 0) || (p > 0 && q < 0); };
  double sb0 = dax * (by - ay) - day * (bx - ax);
  double sb1 = dax * (by + dby - ay) - day * (bx + dbx - ax);
  double sa0 = dbx * (ay - by) - dby * (ax - bx);
  double sa1 = dbx * (ay + day - by) - dby * (ax + dax - bx);
  if (!opposite(sb0, sb1) || !opposite(sa0, sa1)) return 0;
  double denom = dax * dby - day * dbx;
  if (denom == 0) return 0;
  double s = ((bx - ax) * dby - (by - ay) * dbx) / denom;
  out[0] = {float(ax + s * dax), float(ay + s * day)};
  return 1;
}

int intersectLineAndCurve(const GPUEdge& line, const GPUEdge& curve, int64_t lo, int64_t hi,
                          GPUFloatPoint out[4]) {
  FixedSegment l = fixedSegmentOf(line);
  CurveStepper w(curve);
  while (!w.exhausted() && w.nextX() < lo) w.step();
  int n = 0;
  while (!w.exhausted() && n < 4) {
    int32_t u;
    if (fixedSegmentsCross(walkerSegment(w), l, &u)) out[n++] = curve.pointAt(curveParameter(u, w.counter()));
    if (w.nextX() > hi) break;
    w.step();
  }
  return n;
}

int intersectCurves(const GPUEdge& a, const GPUEdge& b, int64_t lo, int64_t hi, GPUFloatPoint out[4]) {
  if (a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1 && a.cx == b.cx && a.cy == b.cy) return 0;
  CurveStepper wa(a), wb(b);
  while (!wa.exhausted() && wa.nextX() < lo) wa.step();
  while (!wb.exhausted() && wb.nextX() < lo) wb.step();
  int n = 0;
  while (!wa.exhausted() && !wb.exhausted() && !(wa.nextX() > hi && wb.nextX() > hi) && n < 4) {
    int32_t u;
    if (fixedSegmentsCross(walkerSegment(wa), walkerSegment(wb), &u))
      out[n++] = a.pointAt(curveParameter(u, wa.counter()));
    if (wa.nextX() < wb.nextX())
      wa.step();
    else
      wb.step();
  }
  return n;
}

}  // namespace

int intersectEdges(const GPUEdge& first, const GPUEdge& second, GPUFloatPoint out[4]) {
  // A fixed order of the pair (the lower address first) makes the answer independent of the argument order.
  bool swapped = std::less<const GPUEdge*>()(&second, &first);
  const GPUEdge& a = swapped ? second : first;
  const GPUEdge& b = swapped ? first : second;
  if (std::max(a.y0, a.y1) < std::min(b.y0, b.y1) || std::max(b.y0, b.y1) < std::min(a.y0, a.y1)) return 0;
  int64_t lo = std::max(a.x0, b.x0), hi = std::min(a.x1, b.x1);
  if (lo > hi) return 0;
  if (a.straight() && b.straight()) return intersectStraightEdges(a, b, out);
  if (a.straight()) return intersectLineAndCurve(a, b, lo * 256, hi * 256, out);
  if (b.straight()) return intersectLineAndCurve(b, a, lo * 256, hi * 256, out);
  return intersectCurves(a, b, lo * 256, hi * 256, out);
}

namespace {

bool edgeWithinLimit(const GPUEdge& e) {
  for (int32_t v : {e.x0, e.y0, e.x1, e.y1, e.cx, e.cy})
    if (v <= -kGPUEdgeCoordinateLimit || v >= kGPUEdgeCoordinateLimit) return false;
  return true;
}

void preparePiece(GPUEdge e, bool wide, GPUEdgeSink& sink, int depth) {
  for (;;) {
    e.orient();
    if (!e.straight() && e.isStraight()) e.flags |= kGPUEdgeStraight;
    if (e.straight()) break;
    bool xOutside = e.cx < e.x0 || e.cx > e.x1;
    bool yOutside = !withinClosed(e.cy, e.y0, e.y1);
    if (!xOutside && !yOutside) break;
    if (depth >= kEdgePrepareDepthLimit) {
      e.flags |= kGPUEdgeStraight;
      break;
    }
    GPUEdge second;
    bool split = xOutside ? e.splitAtXExtremum(&second, wide) : e.splitAtYExtremum(&second, wide);
    if (!split) continue;
    if (e.flags & kGPUEdgeReversed) {
      preparePiece(second, wide, sink, depth + 1);
      preparePiece(e, wide, sink, depth + 1);
    } else {
      preparePiece(e, wide, sink, depth + 1);
      preparePiece(second, wide, sink, depth + 1);
    }
    return;
  }
  if (e.x0 == e.x1 && e.y0 == e.y1) return;
  sink.acceptEdge(e);
}

}  // namespace

bool prepareEdge(const GPUEdge& edge, bool wide, GPUEdgeSink& sink) {
  GPUEdge e = edge;
  if (e.straight()) e.cx = e.x0, e.cy = e.y0;
  if (!edgeWithinLimit(e)) return false;
  preparePiece(e, wide, sink, 0);
  return true;
}

}  // namespace coreplayer
