#include "player/movie/node/hit_test.h"

#include <algorithm>
#include <cstdlib>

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

void countWinding(const HitEdge* edges, int32_t count, SPOINT p, int32_t* counter) {
  for (int32_t i = 0; i < count; i++) {
    const HitEdge& e = edges[i];
    SPOINT top = e.a, bottom = e.b;
    if (top.y > bottom.y) std::swap(top, bottom);
    if (!(top.y <= p.y && p.y < bottom.y)) continue;
    // The edge's x at the ray's height, compared in 64 bits.
    const int64_t num = (int64_t{bottom.x} - top.x) * (int64_t{p.y} - top.y);
    const int64_t dy = int64_t{bottom.y} - top.y;
    const int64_t lhs = (int64_t{top.x} - p.x) * dy + num;  // (x_edge - p.x) * dy
    if (lhs > 0 && e.fillFirstSideOnly) *counter += e.dir;
  }
}

}  // namespace coreplayer
