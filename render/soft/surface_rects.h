// Rectangle helpers of the cached-surface passes: a size as a rectangle from the origin (ordered for
// negative sizes), moves and scales that keep an empty rectangle empty, and the pixels covering a
// rectangle of render units.
#pragma once

#include <algorithm>
#include <cstdint>

#include "player/movie/geom/srect.h"

namespace coreplayer {

// (min(x, x + w), max(x, x + w), min(y, y + h), max(y, y + h)).
inline SRECT orderedRect(int32_t w, int32_t h, int32_t x = 0, int32_t y = 0) {
  return {std::min(x, x + w), std::max(x, x + w), std::min(y, y + h), std::max(y, y + h)};
}

inline SRECT movedRect(const SRECT& r, int32_t dx, int32_t dy) {
  if (r.isEmpty()) return r;
  return {r.xmin + dx, r.xmax + dx, r.ymin + dy, r.ymax + dy};
}

inline SRECT scaledRect(const SRECT& r, int32_t p) {
  if (r.isEmpty()) return r;
  return {r.xmin * p, r.xmax * p, r.ymin * p, r.ymax * p};
}

// Render units at pixel scale p to the pixels that cover them.
inline SRECT coveringPixels(const SRECT& r, int32_t p) {
  if (r.isEmpty() || p <= 1) return r;
  auto down = [p](int32_t v) { return int32_t((int64_t{v} - (v < 0 ? p - 1 : 0)) / p); };
  auto up = [p](int32_t v) { return int32_t((int64_t{v} + (v > 0 ? p - 1 : 0)) / p); };
  return {down(r.xmin), up(r.xmax), down(r.ymin), up(r.ymax)};
}

}  // namespace coreplayer
