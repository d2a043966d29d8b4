// The one conversion of a script Number into the whole units the display list stores (twips, or whole
// pixels of a rectangle), for every display native: the rounding each property asks for, NaN giving 0, and
// values beyond the range saturating at its bounds instead of reaching an undefined cast.
#pragma once

#include <cmath>
#include <cstdint>

#include "player/movie/geom/srect.h"

namespace coreplayer {

enum class Rounding {
  kTowardZero,   // truncation
  kNearestEven,  // rint in the default mode: to nearest, ties to even
};

// The largest magnitude a rectangle edge keeps.
constexpr double kRectangleEdgeLimit = 1073741823.0;

// `value` rounded as asked and saturated to [-limit, limit] (limit at most 2^31 - 1; the lower bound of the
// full range is INT32_MIN); NaN gives 0.
inline int32_t toWholeUnits(double value, Rounding rounding, double limit = 2147483647.0) {
  if (std::isnan(value)) return 0;
  const double low = limit >= 2147483647.0 ? -2147483648.0 : -limit;
  if (value <= low) return static_cast<int32_t>(low);
  if (value >= limit) return static_cast<int32_t>(limit);
  const double whole = rounding == Rounding::kTowardZero ? std::trunc(value) : std::nearbyint(value);
  return static_cast<int32_t>(whole);
}

// Pixels to twips: truncated toward zero, or rounded to nearest even.
inline int32_t pixelsToTwipsBy(double pixels, Rounding rounding) {
  return toWholeUnits(pixels * 20, rounding);
}

// A script rectangle's edges (x, x + width, y, y + height) clamped to the edge limit and rounded to nearest
// even, NaN edges giving 0.
inline SRECT rectangleToIntRect(double x, double y, double width, double height) {
  SRECT r;
  r.xmin = toWholeUnits(x, Rounding::kNearestEven, kRectangleEdgeLimit);
  r.xmax = toWholeUnits(x + width, Rounding::kNearestEven, kRectangleEdgeLimit);
  r.ymin = toWholeUnits(y, Rounding::kNearestEven, kRectangleEdgeLimit);
  r.ymax = toWholeUnits(y + height, Rounding::kNearestEven, kRectangleEdgeLimit);
  return r;
}

}  // namespace coreplayer
