// The process-wide reciprocal tables of the rasteriser, built once on first use: curve stepping multiplies by
// them instead of dividing once per step. (The un-premultiply table is kUnmultiplyTable of colour_math.h.)
#pragma once

#include <cstdint>

namespace coreplayer {

struct RenderTables {
  // reciprocal[0] = 0, reciprocal[i] = 0x1000000 / i (8.24).
  uint32_t reciprocal[513];
  // reciprocalFloat[0] = 0, reciprocalFloat[i] = 1 / i.
  float reciprocalFloat[513];
};

// The largest forward-differencing step count the reciprocal tables cover.
inline constexpr int32_t kMaxCurveSteps = 512;

const RenderTables& renderTables();

}  // namespace coreplayer
