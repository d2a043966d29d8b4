#include "player/movie/node/hit_test.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace coreplayer {

void NearestPoint::offer(SPOINT candidate) {
  const int64_t dx = std::llabs(int64_t{candidate.x} - point.x);
  const int64_t dy = std::llabs(int64_t{candidate.y} - point.y);
  if (dx >= bestDistance || dy >= bestDistance) return;
  const int32_t d = SPOINT::length({static_cast<int32_t>(dx), static_cast<int32_t>(dy)});
  if (d < bestDistance) {
    bestDistance = d;
    best = candidate;
  }
}

void HitProximityQuery::init(SPOINT query, int32_t tolX, int32_t tolY, const SRECT& canvas) {
  point = query;
  toleranceX = tolX;
  toleranceY = tolY;
  area = canvas;
  maxTolerance = std::max(tolX, tolY);
  bestDistance = maxTolerance;
  firstTarget = bestNode = nullptr;
}

void HitProximityQuery::offer(SObject* node, const NearestPoint& nearest) {
  if (bestDistance <= 0 || nearest.bestDistance >= bestDistance) return;
  const SPOINT& p = nearest.best;
  if (p.x < area.xmin || p.x > area.xmax || p.y < area.ymin || p.y > area.ymax) return;
  bestNode = node;
  bestPoint = p;
  bestDistance = nearest.bestDistance;
}

bool isNearRectangle(const SRECT& r, int32_t xScale, int32_t yScale, int32_t tolerance, SPOINT p) {
  if (r.xmin == SRECT::kEmpty) return false;
  auto widen = [tolerance](int32_t scale, int64_t extent) {
    const int64_t t = (int64_t{scale} * tolerance + 0x8000) >> 16;
    return std::max<int64_t>(0, t - extent / 2);
  };
  const int64_t wx = widen(xScale, int64_t{r.xmax} - r.xmin);
  const int64_t wy = widen(yScale, int64_t{r.ymax} - r.ymin);
  return p.x >= r.xmin - wx && p.x <= r.xmax + wx && p.y >= r.ymin - wy && p.y <= r.ymax + wy;
}

SPOINT clampToRectangle(const SRECT& r, SPOINT p) {
  return {std::clamp(p.x, r.xmin, r.xmax), std::clamp(p.y, r.ymin, r.ymax)};
}

void axisScales(const MATRIX& m, int32_t* xScale, int32_t* yScale) {
  MATRIX f = m;
  if (f.isFloat()) f.toFixedForm();
  auto length = [](int32_t u, int32_t v) {
    const double l = std::hypot(static_cast<double>(u), static_cast<double>(v));
    return static_cast<int32_t>(std::min<double>(l, INT32_MAX));
  };
  *xScale = length(f.a, f.b);
  *yScale = length(f.c, f.d);
}

namespace {

// The end points lie on either side of the ray's line (half-open: the lower end counts, the upper does not).
bool straddles(SPOINT a, SPOINT b, int32_t y) {
  return (a.y <= y) != (b.y <= y);
}

// The straight segment a-b, which straddles the ray's line, meets it to the right of p.
bool chordCrossesRight(SPOINT a, SPOINT b, SPOINT p) {
  if (a.y > b.y) std::swap(a, b);
  const int64_t dy = int64_t{b.y} - a.y;
  // (x at p.y - p.x) * dy, in 64 bits.
  const int64_t lhs = (int64_t{a.x} - p.x) * dy + (int64_t{b.x} - a.x) * (int64_t{p.y} - a.y);
  return lhs > 0;
}

bool curveCrossesRight(SPOINT a, SPOINT c, SPOINT b, SPOINT p, int depth) {
  const int32_t xmin = std::min({a.x, c.x, b.x}), xmax = std::max({a.x, c.x, b.x});
  const int32_t ymin = std::min({a.y, c.y, b.y}), ymax = std::max({a.y, c.y, b.y});
  // Outside the box's rows the ends lie on the same side; left of the point nothing crosses to the right.
  if (p.y < ymin || p.y > ymax || xmax <= p.x) return false;
  if (xmin > p.x) return straddles(a, b, p.y);
  const int64_t w = int64_t{xmax} - xmin, h = int64_t{ymax} - ymin;
  if (depth >= 11 || w * w + h * h <= 16) return straddles(a, b, p.y) && chordCrossesRight(a, b, p);
  auto mid = [](SPOINT u, SPOINT v) {
    return SPOINT{static_cast<int32_t>((int64_t{u.x} + v.x) >> 1),
                  static_cast<int32_t>((int64_t{u.y} + v.y) >> 1)};
  };
  const SPOINT ac = mid(a, c), cb = mid(c, b), m = mid(ac, cb);
  return curveCrossesRight(a, ac, m, p, depth + 1) != curveCrossesRight(m, cb, b, p, depth + 1);
}

}  // namespace

bool edgeCrossesRayRight(const NodeEdge& e, SPOINT p) {
  if (e.straight) return straddles(e.start, e.end, p.y) && chordCrossesRight(e.start, e.end, p);
  return curveCrossesRight(e.start, e.control, e.end, p, 0);
}

int32_t edgeDirection(const NodeEdge& e) {
  return e.end.y > e.start.y ? 1 : e.end.y < e.start.y ? -1 : 0;
}

int32_t windingDirection(const NodeEdge& e) {
  // One sense of travel round every fill, as the rasteriser counts it: an edge whose fill lies on its
  // second side (a clip edge's direction says which) counts backwards.
  const bool secondSide = e.kind == NodeEdge::kClipEdge ? e.dir < 0 : !e.fill0;
  return secondSide ? -edgeDirection(e) : edgeDirection(e);
}

void countWinding(const std::vector<NodeEdge>& edges, SPOINT p, int32_t* counter) {
  for (const NodeEdge& e : edges) {
    const bool oneSide = e.kind == NodeEdge::kClipEdge || ((e.fill0 != nullptr) != (e.fill1 != nullptr));
    if (oneSide && edgeCrossesRayRight(e, p)) *counter += windingDirection(e);
  }
}

bool pointInFills(const std::vector<NodeEdge>& edges, SPOINT p) {
  // A node has a handful of fills: a short list of counters is enough.
  std::vector<std::pair<const ShapeColor*, int32_t>> counters;
  auto counterOf = [&counters](const ShapeColor* c) -> int32_t& {
    for (auto& entry : counters)
      if (entry.first == c) return entry.second;
    return counters.emplace_back(c, 0).second;
  };
  for (const NodeEdge& e : edges) {
    if (!e.fill0 && !e.fill1) continue;
    if (!edgeCrossesRayRight(e, p)) continue;
    if (e.kind == NodeEdge::kClipEdge) {
      if (e.fill0) counterOf(e.fill0) += windingDirection(e);
      continue;
    }
    if (e.kind == NodeEdge::kOneFill) {
      counterOf(e.fill0 ? e.fill0 : e.fill1) ^= 1;
      continue;
    }
    // The same fill on both sides toggles twice: the edge lies inside it.
    if (e.fill0) counterOf(e.fill0) ^= 1;
    if (e.fill1) counterOf(e.fill1) ^= 1;
  }
  for (const auto& entry : counters)
    if (entry.second != 0) return true;
  return false;
}

bool nearestEdgeEndPoint(const std::vector<NodeEdge>& edges, SPOINT p, SPOINT* out) {
  uint64_t best = UINT64_MAX;
  auto consider = [&](SPOINT q) {
    const int64_t dx = int64_t{q.x} - p.x, dy = int64_t{q.y} - p.y;
    const uint64_t d = static_cast<uint64_t>(dx * dx) + static_cast<uint64_t>(dy * dy);
    if (d != 0 && d < best) {
      best = d;
      *out = q;
    }
  };
  for (const NodeEdge& e : edges) {
    consider(e.start);
    consider(e.end);
  }
  return best != UINT64_MAX;
}

}  // namespace coreplayer
