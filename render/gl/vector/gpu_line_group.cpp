// Stroke tessellation over a shape's flattened, doubled stroke vertices. Side vectors stay unnormalised: the
// stroke program normalises each one and moves the vertex by half the device width, so a rounded cap or join
// is a fan of bisected side vectors at one point and stays round at any transform. Every vertex added here
// is an index of the shape's 16-bit arrays; past the limit an append stops and the stroke draws what it has.
#include "render/gl/vector/gpu_line_group.h"

#include <algorithm>
#include <cmath>

#include "render/gl/vector/gpu_shape.h"
#include "render/gl/vector/gpu_styles.h"

namespace coreplayer {

namespace {

// Far more bisections than any width and tolerance in range need; it only bounds a tolerance of 0.
constexpr int kStrokeMaxFanDepth = 16;

GPUFloatPoint linearMap(const float m[6], GPUFloatPoint v) {
  return {m[0] * v.x + m[2] * v.y, m[1] * v.x + m[3] * v.y};
}

// The transpose of the linear part, applied to a normal.
GPUFloatPoint transposedMap(const float m[6], GPUFloatPoint v) {
  return {m[0] * v.x + m[1] * v.y, m[2] * v.x + m[3] * v.y};
}

GPUFloatPoint scaledTo(GPUFloatPoint v, float length) {
  float l = std::sqrt(v.x * v.x + v.y * v.y);
  if (l == 0) return v;
  return {v.x * length / l, v.y * length / l};
}

// How often `r` can be quartered while its square stays above the tolerance.
int quarteringsAbove(float r, float tolerance2) {
  int d = 0;
  while (d < kStrokeMaxFanDepth && r * r > tolerance2) r *= 0.25f, ++d;
  return d;
}

}  // namespace

float strokeWidthScale(int32_t scaleMode, int32_t quality, float a, float b, float c, float d) {
  bool noH = (scaleMode & kGPUNoHorizontalScale) != 0, noV = (scaleMode & kGPUNoVerticalScale) != 0;
  if (noH && noV) return float(quality) * 0.05f;
  if (noH) return b + d;
  if (noV) return a + c;
  return std::sqrt((b + d) * (b + d) + (a + c) * (a + c)) * 0.70710677f;
}

bool strokeIsThin(const GPULineStyle& style, int32_t quality, const float m[6]) {
  float device = style.width * strokeWidthScale(style.scaleMode, quality, m[0], m[1], m[2], m[3]);
  return 2.0f * float(quality) >= device;
}

void GPULineGroup::addEdge(GPUEdge& edge, uint16_t index) {
  edge.flags |= kGPUEdgeStroked;
  edgeList_.push_back(index);
}

void GPULineGroup::addJoin(GPUIntPoint previous, GPUIntPoint joint, GPUIntPoint next) {
  if (joins_.capacity() == 0) joins_.reserve(72);
  joins_.insert(joins_.end(), {previous.x, previous.y, joint.x, joint.y, next.x, next.y});
}

void GPULineGroup::clearLastStartCap() {
  std::vector<GPUEdge>& edges = owner_->edges();
  for (size_t i = edgeList_.size(); i-- > 0;) {
    GPUEdge& e = edges[edgeList_[i]];
    if (e.flags & kGPUEdgeStartCap) {
      e.flags &= uint16_t(~kGPUEdgeStartCap);
      return;
    }
  }
}

int64_t GPULineGroup::addVertex(GPUFloatPoint p, GPUFloatPoint side) {
  return owner_->addStrokeVertex(p, side);
}

void GPULineGroup::addWide(int64_t a, int64_t b, int64_t c) {
  if (a < 0 || b < 0 || c < 0) return;
  wide_.insert(wide_.end(), {uint16_t(a), uint16_t(b), uint16_t(c)});
}

void GPULineGroup::fan(GPUFloatPoint p, uint32_t i, uint32_t j, GPUFloatPoint u, GPUFloatPoint v, int depth) {
  if (depth <= 0) return;
  GPUFloatPoint mid{(u.x + v.x) / 2, (u.y + v.y) / 2};
  int64_t k = addVertex(p, mid);
  if (k < 0) return;
  addWide(i, j, k);
  fan(p, i, uint32_t(k), u, mid, depth - 1);
  fan(p, j, uint32_t(k), v, mid, depth - 1);
}

void GPULineGroup::roundCap(GPUFloatPoint p, GPUFloatPoint v, float radius, float tolerance2) {
  if (v.x == 0 && v.y == 0) return;
  GPUFloatPoint back{-v.y, v.x};
  int64_t m = addVertex(p, v), m1 = addVertex(p, {-v.x, -v.y}), m2 = addVertex(p, back);
  if (m < 0 || m1 < 0 || m2 < 0) return;
  addWide(m, m1, m2);
  if (!(tolerance2 < radius * radius)) return;
  int depth = 1;
  for (float r = radius / 4; depth < kStrokeMaxFanDepth && r * r > tolerance2; r /= 4) ++depth;
  fan(p, uint32_t(m), uint32_t(m2), v, back, depth);
  fan(p, uint32_t(m1), uint32_t(m2), {-v.x, -v.y}, back, depth);
}

std::vector<GPULineGroup::CapEnd> GPULineGroup::cappedEnds(const GPULineStyle& style, int32_t cap) const {
  std::vector<CapEnd> ends;
  const std::vector<GPUEdge>& edges = owner_->edges();
  for (uint16_t index : edgeList_) {
    const GPUEdge& e = edges[index];
    bool reversed = (e.flags & kGPUEdgeReversed) != 0;
    GPUIntPoint start = reversed ? GPUIntPoint{e.x1, e.y1} : GPUIntPoint{e.x0, e.y0};
    GPUIntPoint end = reversed ? GPUIntPoint{e.x0, e.y0} : GPUIntPoint{e.x1, e.y1};
    // The neighbour that gives a cap its direction: the other end of a straight piece, a curve's control.
    GPUIntPoint afterStart = e.straight() ? end : GPUIntPoint{e.cx, e.cy};
    GPUIntPoint beforeEnd = e.straight() ? start : GPUIntPoint{e.cx, e.cy};
    if ((e.flags & kGPUEdgeStartCap) && style.startCap == cap)
      ends.push_back({{float(start.x), float(start.y)},
                      {-float(int64_t(afterStart.y) - start.y), float(int64_t(afterStart.x) - start.x)}});
    if ((e.flags & kGPUEdgeEndCap) && style.endCap == cap)
      ends.push_back({{float(end.x), float(end.y)},
                      {-float(int64_t(beforeEnd.y) - end.y), float(int64_t(beforeEnd.x) - end.x)}});
  }
  return ends;
}

namespace {

struct JoinNormals {
  GPUFloatPoint in, out;
  float turn;  // the cross product of the two normals
};

JoinNormals joinNormals(const int32_t* j) {
  float ax = float(j[0]), ay = float(j[1]), jx = float(j[2]), jy = float(j[3]), cx = float(j[4]),
        cy = float(j[5]);
  JoinNormals n{{ay - jy, jx - ax}, {jy - cy, cx - jx}, 0};
  n.turn = n.in.x * n.out.y - n.in.y * n.out.x;
  if (n.turn > 0) n = {{-n.out.x, -n.out.y}, {-n.in.x, -n.in.y}, n.turn};
  return n;
}

}  // namespace

void GPULineGroup::join(const int32_t* j, const GPULineStyle& style, float radius, float tolerance2) {
  JoinNormals n = joinNormals(j);
  GPUFloatPoint joint{float(j[2]), float(j[3])};
  if (std::fabs(n.turn) < 0.0001f && n.in.x * n.out.x + n.in.y * n.out.y < 0) {
    // The path turns back on itself: a rounded join is a rounded cap at the joint.
    if (style.join == kGPUJoinRound)
      roundCap(joint, {float(int64_t(j[3]) - j[5]), float(int64_t(j[4]) - j[2])}, radius, tolerance2);
    return;
  }
  int64_t centre = addVertex(joint, {0, 0}), second = addVertex(joint, n.in), third = addVertex(joint, n.out);
  if (centre < 0 || second < 0 || third < 0) return;
  addWide(centre, second, third);
  if (style.join != kGPUJoinRound || tolerance2 > radius * radius) return;
  GPUFloatPoint in = scaledTo(n.in, 1), out = scaledTo(n.out, 1);
  float c = in.x * out.x + in.y * out.y;
  if (c < -0.01f) {
    int depth = quarteringsAbove(radius, tolerance2);
    GPUFloatPoint m{(in.y - out.y) / 2, (out.x - in.x) / 2};
    int64_t mid = addVertex(joint, m);
    if (mid < 0) return;
    addWide(second, third, mid);
    fan(joint, uint32_t(second), uint32_t(mid), in, m, depth);
    fan(joint, uint32_t(third), uint32_t(mid), out, m, depth);
  } else {
    fan(joint, uint32_t(second), uint32_t(third), in, out, quarteringsAbove((1 - c) * radius, tolerance2));
  }
}

void GPULineGroup::buildIndices(const GPULineStyle& style, bool reflattened, bool thin, float tolerance2) {
  if (reflattened) {
    thin_.clear();
    wide_.clear();
  }
  std::vector<uint16_t>& list = thin ? thin_ : wide_;
  if (edgeList_.empty() || !list.empty()) return;
  const std::vector<GPUEdge>& edges = owner_->edges();
  for (uint16_t index : edgeList_) {
    const GPUEdge& e = edges[index];
    uint32_t n = e.pointCount, p = e.firstPoint;
    if (n < 2 || size_t(p) + 2 * n > owner_->positions().size()) continue;
    for (uint32_t k = 0; k + 1 < n; ++k) {
      uint32_t h = p + k;
      if (thin)
        list.insert(list.end(), {uint16_t(h), uint16_t(h + 1)});
      else
        list.insert(list.end(), {uint16_t(h), uint16_t(h + 1), uint16_t(h + n), uint16_t(h + 1),
                                 uint16_t(h + n + 1), uint16_t(h + n)});
    }
  }
  if (thin) return;
  float radius = style.width / 2;
  if (style.startCap == kGPUCapRound || style.endCap == kGPUCapRound)
    for (const CapEnd& end : cappedEnds(style, kGPUCapRound))
      roundCap(end.point, end.side, radius, tolerance2);
  for (size_t i = 0; i + 6 <= joins_.size(); i += 6) join(&joins_[i], style, radius, tolerance2);
}

void GPULineGroup::buildTransformDependent(const GPULineStyle& style, const float m[6],
                                           const float inverse[6], GPUStrokeScratch& out, float scale) const {
  float s = std::max(style.width * 0.5f * scale, 0.5f);
  auto vertex = [&out](GPUFloatPoint p, GPUFloatPoint side) -> int64_t {
    if (out.positions.size() >= kGPUMaxVertices) return -1;
    out.positions.push_back(p);
    out.sides.push_back(side);
    return int64_t(out.positions.size() - 1);
  };
  auto triangle = [&out](int64_t a, int64_t b, int64_t c) {
    if (a >= 0 && b >= 0 && c >= 0)
      out.indices.insert(out.indices.end(), {uint16_t(a), uint16_t(b), uint16_t(c)});
  };
  if (style.startCap == kGPUCapSquare || style.endCap == kGPUCapSquare) {
    for (const CapEnd& end : cappedEnds(style, kGPUCapSquare)) {
      GPUFloatPoint v = end.side;
      GPUFloatPoint f = scaledTo(linearMap(m, {-v.y, v.x}), s);
      GPUFloatPoint o = linearMap(inverse, f);
      GPUFloatPoint q{end.point.x + o.x, end.point.y + o.y};
      int64_t i0 = vertex(end.point, v), i1 = vertex(end.point, {-v.x, -v.y});
      int64_t i2 = vertex(q, v), i3 = vertex(q, {-v.x, -v.y});
      triangle(i0, i1, i2);
      triangle(i1, i2, i3);
    }
  }
  if (style.join != kGPUJoinMiter) return;
  float limit = style.miterLimit;
  for (size_t i = 0; i + 6 <= joins_.size(); i += 6) {
    const int32_t* j = &joins_[i];
    JoinNormals n = joinNormals(j);
    if (std::fabs(n.turn) < 0.0001f) continue;
    GPUFloatPoint joint{float(j[2]), float(j[3])};
    int64_t a = vertex(joint, n.in), b = vertex(joint, n.out);
    GPUFloatPoint wIn = scaledTo(transposedMap(inverse, n.in), s),
                  wOut = scaledTo(transposedMap(inverse, n.out), s);
    GPUFloatPoint u = scaledTo({wIn.x + wOut.x, wIn.y + wOut.y}, 1);
    float inner = std::fabs(wOut.x * u.x + wOut.y * u.y);
    if (inner == 0) continue;
    float ratio = s / inner;
    if (ratio <= limit) {
      GPUFloatPoint o = linearMap(inverse, {u.x * ratio * s, u.y * ratio * s});
      triangle(a, b, vertex({joint.x + o.x, joint.y + o.y}, {0, 0}));
      continue;
    }
    GPUFloatPoint e{s * limit * u.x, s * limit * u.y};
    float cross = std::fabs(wOut.x * u.y - wOut.y * u.x);
    if (cross == 0) continue;
    float k = (inner / cross) * (ratio - limit) * s;
    GPUFloatPoint perp{-u.y * k, u.x * k};
    GPUFloatPoint o1 = linearMap(inverse, {e.x + perp.x, e.y + perp.y});
    GPUFloatPoint o2 = linearMap(inverse, {e.x - perp.x, e.y - perp.y});
    GPUFloatPoint oe = linearMap(inverse, e);
    int64_t t1 = vertex({joint.x + o1.x, joint.y + o1.y}, {0, 0});
    int64_t t2 = vertex({joint.x + o2.x, joint.y + o2.y}, {0, 0});
    triangle(a, b, t1);
    triangle(o2.y * oe.x - o2.x * oe.y >= 0 ? a : b, t1, t2);
  }
}

bool GPULineGroup::bounds(SRECT* out) const {
  if (edgeList_.empty()) return false;
  const std::vector<GPUEdge>& edges = owner_->edges();
  SRECT r;
  r.xmin = r.ymin = INT32_MAX;
  r.xmax = r.ymax = INT32_MIN;
  for (uint16_t index : edgeList_) {
    const GPUEdge& e = edges[index];
    r.xmin = std::min({r.xmin, e.x0, e.x1});
    r.xmax = std::max({r.xmax, e.x0, e.x1});
    r.ymin = std::min({r.ymin, e.y0, e.y1});
    r.ymax = std::max({r.ymax, e.y0, e.y1});
  }
  *out = r;
  return true;
}

void GPULineGroup::compact() {
  edgeList_.shrink_to_fit();
  thin_.shrink_to_fit();
  wide_.shrink_to_fit();
  joins_.shrink_to_fit();
}

size_t GPULineGroup::memorySize() const {
  return 112 + 4 * joins_.capacity() + 2 * (edgeList_.capacity() + thin_.capacity() + wide_.capacity());
}

}  // namespace coreplayer
