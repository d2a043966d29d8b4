// The placement of a bitmap shown by a Bitmap node, as both renderers place it.
#pragma once

#include <cstdint>

#include "player/movie/geom/matrix.h"

namespace coreplayer {

// At `a` sub-pixels a pixel, the placement is unscaled when one twip is a / 20 sub-pixels on both axes of an
// upright matrix. With pixel snapping "always" (1), or "auto" (2) when unscaled, the translation is snapped
// to whole pixels (only when there are sub-pixels). Answers whether the placement is unscaled.
bool snapBitmapMatrix(MATRIX* m, int32_t pixelSnapping, int32_t a);

}  // namespace coreplayer
