// Shader programs arrive from outside the player: the loader must refuse anything the interpreter cannot
// run safely, and whatever it accepts must run to the end of its rows without faults or hangs.
#include <cstddef>
#include <cstdint>

#include "render/soft/shader_interpreter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  coreplayer::ShaderProgram program;
  if (coreplayer::loadShaderProgram(data, size, &program) != coreplayer::ShaderLoadStatus::kOk) return 0;
  if (program.instructions.size() > 4096) return 0;  // keep each run short
  alignas(16) uint8_t output[8 * 4 * 16] = {};
  coreplayer::ShaderTextureDescriptor desc[16] = {};
  desc[0] = {8, 2, 2 | 4 << 4 | (128 << 8), output};
  desc[1] = {8, 2, 2 | 4 << 4 | (128 << 8), output};
  coreplayer::ShaderInterpreter shader(std::move(program), desc);
  shader.slot(0).a = 1;
  shader.slot(0).d = 1;
  int lanes = 1 + (size > 1 ? data[1] % 4 : 0);
  shader.run(8, 2, lanes);
  return 0;
}
