// Stroke half-width expansion of transformed fill bounds.
#include "player/movie/node/stroke_bounds.h"

#include <algorithm>

#include "player/movie/geom/fixed_arith.h"

namespace coreplayer {

namespace {

int32_t clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

SRECT strokeBounds(const SRECT& fill, const SRECT& stroke, const MATRIX& m, int mode,
                   const StrokeRaster& raster) {
  SRECT out = m.transformRect(fill);
  if (out.isEmpty()) return out;
  int64_t half = 0;
  if (!stroke.isEmpty()) {
    half = std::max({int64_t{fill.xmin} - stroke.xmin, int64_t{stroke.xmax} - fill.xmax,
                     int64_t{fill.ymin} - stroke.ymin, int64_t{stroke.ymax} - fill.ymax});
  }
  // A rotated or skewed stroke reaches further along the axes; 142/100 covers the diagonal.
  if (m.isNonRectilinear()) half = half * 142 / 100;
  int32_t width = clamp32(2 * half);
  int32_t device = clamp32(half * raster.mainFactor / 20);
  auto scaledHalf = [&] { return (scaledLength(m, width) + 1) / 2; };
  SPOINT diagonal = m.deltaTransformPoint({width, width});
  int32_t deltaHalf = clamp32((int64_t{std::max(diagonal.x, diagonal.y)} + 1) / 2);
  int32_t r;
  switch (mode) {
    case 2:
      r = std::max(deltaHalf, device);
      break;
    case 3:
      r = std::max(deltaHalf, std::max(scaledHalf(), device));
      break;
    default:
      r = scaledHalf();
      break;
  }
  out = SRECT::outset(out, r);
  if (raster.halfPixelGrowth && !out.isEmpty()) {
    int32_t grow = (raster.ownFactor + 1) / 2;
    out.xmax = wrapAdd(out.xmax, grow);
    out.ymax = wrapAdd(out.ymax, grow);
  }
  return out;
}

}  // namespace coreplayer
