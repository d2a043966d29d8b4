// The shader interpreter's inputs and output: texture sampling (nearest and bilinear over 8-bit, 16-bit and
// float textures), sequential stream reads, and the output instruction that turns four registers into one
// pixel of the output buffer (premultiplied clamping for 8- and 16-bit outputs). The interpreter owns the
// registers, slots and control flow; this file owns the pixel formats.
#pragma once

#include "render/soft/shader_interpreter.h"

namespace coreplayer {

// 8- and 16-bit components become floats through this factor (16-bit values too: 65535 reads as 257.0).
inline constexpr float kShaderByteScale = 0.003921569f;

// Stateless: one instance serves every interpreter. Sample instructions read registers B (x) and A (y);
// a register outside the program ends the row. Output writes that would leave descriptor 0's rows are
// dropped, so a program with more than one output per group cannot write past the buffer.
class ShaderSampler : public ShaderPixelIo {
 public:
  bool sample(ShaderInterpreter& shader, const ShaderInstruction& in) override;
  void output(ShaderInterpreter& shader, const ShaderInstruction& in) override;

  static ShaderSampler* instance();
};

}  // namespace coreplayer
