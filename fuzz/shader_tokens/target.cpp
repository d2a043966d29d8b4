// Fuzzes the resource walk of native shader token streams: the input's bytes, four at a time, are the tokens
// of a stream, counted and checked against limits taken from the input's first byte, as vertex and as
// fragment program. The walk must stay inside the stream whatever the operand counts of its instructions
// claim; the counts it reports are bounded by the stream's length.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "render/stage3d/agal_error_report.h"
#include "render/stage3d/shader_token_buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace coreplayer;
  if (size < 4) return 0;
  const uint8_t limitSeed = data[0];
  ShaderTokenBuffer buffer;
  const size_t tokens = std::min<size_t>(size / 4, 1 << 16);
  for (size_t i = 0; i < tokens; i++) {
    uint32_t t;
    std::memcpy(&t, data + 4 * i, 4);
    buffer.append(t);
  }
  ShaderResourceCounts counts{};
  buffer.countResources(counts);
  // No register can be counted that no token names.
  if (counts.temporaries > buffer.count() || counts.inputs > buffer.count() ||
      counts.constants > buffer.count())
    __builtin_trap();
  // Limits that one input may set anywhere from 0 up, so that every comparison is reached.
  const uint32_t limit = limitSeed;
  counts.fragmentInstructionLimit = counts.vertexInstructionLimit = limit * 4;
  counts.arithmeticLimit = limit * 2;
  counts.textureLimit = limit / 2;
  counts.fragmentConstantLimit = counts.vertexConstantLimit = limit;
  counts.temporaryLimit = limit / 8;
  counts.inputLimit = limit / 16;
  counts.dependentReadLimit = limit % 5;
  counts.secondTextureLimit = limit % 3;
  // Without a script context a failed check records nothing and raises nothing.
  for (bool vertex : {false, true}) {
    AgalErrorReport report;
    report.defer = true;
    counts.check(report, vertex);
    if (report.failed()) __builtin_trap();
  }
  return 0;
}
