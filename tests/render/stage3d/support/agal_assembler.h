// A small assembler of 3D program text for tests: one instruction a line ("m44 op, va0, vc0",
// "tex ft1, v0, fs0 <filter=1,wrap=1>", "mov vt0, vc[vt1.x+4]"), the header from the shader type and version.
// Register names: va attribute, vc/fc constant, vt/ft temporary, op/oc output (oc1 …), v varying, fs sampler,
// od depth output, iid instance id; and the internal types inl (inline constant), intt (intermediate), scr
// (scratch). A mask or swizzle follows a dot; a short swizzle repeats its last letter. Sampler fields:
// dim, filter, mip, wrap, special, mode, bias (eighths), type. "opN" is opcode N. A line that does not parse
// is named on the error stream and the result is empty. Benchmarks use it too, so it needs no test framework.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/stage3d/agal_summary.h"

namespace stage3d_testing {

using Bytes = std::vector<uint8_t>;

// One token of 24 bytes; empty when the line does not parse.
Bytes assembleToken(const std::string& line, bool fragment);
// Header (magic, version, program id, shader type) and the tokens of the lines.
Bytes assemble(bool fragment, uint32_t version, const std::vector<std::string>& lines);
// The same lines as one text, lines separated by '\n' or ';'.
Bytes assembleText(bool fragment, uint32_t version, const std::string& text);

// The summary of an assembled program.
inline coreplayer::AgalProgramSummary summaryOf(const Bytes& b) {
  coreplayer::AgalProgramSummary s{};
  coreplayer::summarizeAgalProgram(b.data(), b.size(), s);
  return s;
}

}  // namespace stage3d_testing
