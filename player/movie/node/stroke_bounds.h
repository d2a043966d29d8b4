// Stroke expansion: turns a node's fill bounds, transformed by a matrix, into the bounds its strokes cover.
// The node decides the stroke mode (non-scaling under a scale-9 parent, else the character's stroke bits) and
// supplies the raster factors; the arithmetic is here.
#pragma once

#include <cstdint>

#include "player/movie/geom/matrix.h"
#include "player/movie/geom/srect.h"

namespace coreplayer {

// 2 (non-scaling strokes) under a scale-9 grid, else the character's bits AND 3 (bit 0 scaling strokes,
// bit 1 non-scaling strokes; 255 without a drawing list).
inline int strokeMode(bool hasScale9, int strokeBits) {
  return hasScale9 ? 2 : strokeBits & 3;
}

struct StrokeRaster {
  int32_t mainFactor = 0;  // raster factor of the display list's main raster context (0 without a timeline)
  int32_t ownFactor = 1;   // raster factor of the node's own raster context
  bool halfPixelGrowth = false;  // content version 9 and later: xmax and ymax grow by half a device pixel
};

// `fill` and `stroke` are the local bounds without and with strokes; the result is `fill` through `m`,
// outset by the transformed stroke half-width (x 142/100 when m rotates or skews).
SRECT strokeBounds(const SRECT& fill, const SRECT& stroke, const MATRIX& m, int mode,
                   const StrokeRaster& raster);

}  // namespace coreplayer
