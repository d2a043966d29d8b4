// A reference evaluator of fragment programs on the processor: each opcode with the meaning its GLSL
// template gives it, for one pixel. Reads varyings, fragment constants and sampler 0 (an RGBA texture sampled
// at the nearest texel, coordinates clamped); the matrices as rows of dot products; conditionals and kil.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace stage3d_testing {

using Vec4 = std::array<float, 4>;

struct ReferenceInputs {
  Vec4 varyings[10] = {};
  Vec4 constants[200] = {};
  const uint8_t* texture = nullptr;  // RGBA, row 0 first (t = 0)
  int32_t textureSize = 0;
};

struct ReferenceResult {
  bool discarded = false;
  Vec4 colour = {};
  bool ok = true;  // false for an opcode the evaluator does not know
};

ReferenceResult evaluateFragment(const std::vector<uint8_t>& program, const ReferenceInputs& in);

}  // namespace stage3d_testing
