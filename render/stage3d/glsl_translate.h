// GLSL from 3D program bytecode: one program (vertex or fragment) is rewritten (agal_rewrite.h), then written
// into a shader builder as declarations (exactly what its summary lists) and one statement per token, with
// the attribute and sampler bindings the builder applies after linking. Dialect 2 writes GLSL ES 1.00;
// dialect 3 writes GLSL ES 3.00 for programs of version 2 or more. The names and the text of every line are
// the contract with the constant upload, which looks uniforms up by these names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "render/stage3d/agal_summary.h"

namespace coreplayer {

class GlslShaderBuilder;

// The driver workarounds that the GL vendor and renderer strings select (whole-string comparisons).
struct GlslRendererFlags {
  bool tegra = false;
  bool tegraTwo = false;
  bool adreno = false;
};
GlslRendererFlags glslRendererFlags(const char* vendor, const char* renderer, bool fragment);

// Appends a destination's write mask to `text` and answers its component count: nothing and 4 for the full
// mask 15, otherwise "." and the letters of the set bits in xyzw order, and their number (a lone "." and 0
// for mask 0, which the destination then declares as a vec4).
int32_t appendWriteMask(std::string& text, uint32_t mask);

// False when the rewrite fails; GLSL that the driver rejects shows when the builder compiles. The summary is
// replaced by the rewritten program's when the rewrite changed something.
bool translateAgalToGlsl(GlslShaderBuilder& builder, int32_t shaderIndex, const uint8_t* bytes, size_t length,
                         AgalProgramSummary& summary, const char* vendor, const char* renderer,
                         bool twoPlaneAlpha, int32_t dialect);

}  // namespace coreplayer
