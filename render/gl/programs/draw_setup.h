// What a draw hands to the renderer's set-ups (`DrawTransform`: its matrix, colour transform and blend
// nesting), the resolution of a blend nesting into one mode, the fixed-function blend table, and the small
// 4x4 affine helpers the texture matrices are computed with. The set-ups themselves are `GLRenderer`'s.
#pragma once

#include <cstdint>

#include "platform/host/gfx/gl_api.h"
#include "player/movie/geom/color.h"
#include "player/movie/geom/matrix.h"

namespace coreplayer {

inline constexpr int32_t kMaxBlendNesting = 23;

// Entries 1 to count (index 0 unused), outermost first.
struct BlendNesting {
  uint8_t count = 0;
  uint16_t ids[kMaxBlendNesting + 1] = {};
  uint8_t modes[kMaxBlendNesting + 1] = {};
};

struct DrawTransform {
  MATRIX matrix;
  ColorTransform colorTransform;  // flags 0: none
  BlendNesting nesting;
};

// The mode a draw blends with: the requested one, unless the innermost run of entries of one group asks
// for a stronger one ("normal" and "layer" are the weak ones).
int32_t effectiveBlendMode(const BlendNesting* nesting, int32_t requested);

inline constexpr int32_t kBlendModeCount = 15;
struct BlendRow {
  host::gfx::GLenum srcRgb, dstRgb, srcAlpha, dstAlpha, equation;
  int32_t id;  // modes of one GL state share an id
};
// The row of modes 1 to 14.
const BlendRow& blendRow(int32_t mode);
// Modes 3-10, 13 and 14 cannot be expressed by fixed-function blending alone.
bool blendModeWantsLayer(int32_t mode);

// Column-major 4x4 affine matrices: (a, b, 0, 0), (c, d, 0, 0), (0, 0, 1, 0), (tx, ty, 0, 1).
void affineTo4x4(const float m[6], float out[16]);
// out = model x m (m applies first).
void multiplyAffine4x4(const float m[16], const float model[6], float out[16]);
// In place; a singular matrix becomes the identity.
void invertAffine4x4(float m[16]);

// A colour transform that only scales alpha: colour multipliers 256, every offset 0, the alpha multiplier
// at most 256 (a negative one, read as unsigned, is not).
bool scalesOnlyAlpha(const ColorTransform& t);

}  // namespace coreplayer
