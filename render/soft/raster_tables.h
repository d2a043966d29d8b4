// The process-wide lookup tables of the rasteriser, built once on first use: the un-premultiply factors and
// the reciprocals that curve stepping uses instead of a division per step.
#pragma once

#include <cstdint>

namespace coreplayer {

struct RenderTables {
  // unpremultiply[0] = 0, unpremultiply[i] = 0xFF00 / i.
  uint32_t unpremultiply[256];
  // reciprocal[0] = 0, reciprocal[i] = 0x1000000 / i (8.24).
  uint32_t reciprocal[513];
  // reciprocalFloat[0] = 0, reciprocalFloat[i] = 1 / i.
  float reciprocalFloat[513];
};

// The largest forward-differencing step count the reciprocal tables cover.
inline constexpr int32_t kMaxCurveSteps = 512;

const RenderTables& renderTables();

}  // namespace coreplayer
