// The native shader token stream of the limit check: a growable buffer of 32-bit tokens in the Direct3D 9
// shader model format, the walk that counts the resources the stream uses (instruction slots, arithmetic and
// texture instructions, constant, temporary and input registers, dependent texture reads) and the
// comparison of those counts with a profile's limits, which raises the first one exceeded.
#pragma once

#include <cstdint>
#include <memory>

#include "render/stage3d/agal_error_report.h"

namespace coreplayer {

struct ShaderResourceCounts {
  uint32_t instructionSlots;
  uint32_t fragmentInstructionLimit;
  uint32_t vertexInstructionLimit;
  uint32_t arithmeticSlots;
  uint32_t arithmeticLimit;
  uint32_t textureSlots;
  uint32_t textureLimit;
  uint32_t constants;
  uint32_t fragmentConstantLimit;
  uint32_t vertexConstantLimit;
  uint32_t temporaries;
  uint32_t temporaryLimit;
  uint32_t inputs;
  uint32_t inputLimit;
  uint32_t dependentReads;
  uint32_t dependentReadLimit;
  uint32_t secondTextureCount;
  uint32_t secondTextureLimit;

  // True when every count is within its limit; otherwise records the first exceeded (in the report, raised
  // unless deferred) and answers false.
  bool check(AgalErrorReport& report, bool vertex) const;
};

class ShaderTokenBuffer {
 public:
  static constexpr uint32_t kInitialCapacity = 16;

  ShaderTokenBuffer();
  // Room for n more tokens: the capacity grows to (capacity + n + 32) rounded down to a multiple of 32.
  void reserve(uint32_t n);
  void append(uint32_t token) {
    reserve(1);
    tokens_[count_++] = token;
  }
  // Clears the used counts and fills them from the stream.
  void countResources(ShaderResourceCounts& counts) const;

  uint32_t count() const { return count_; }
  uint32_t capacity() const { return capacity_; }
  uint32_t& operator[](uint32_t i) { return tokens_[i]; }
  uint32_t operator[](uint32_t i) const { return tokens_[i]; }

 private:
  std::unique_ptr<uint32_t[]> tokens_;
  uint32_t count_ = 0;
  uint32_t capacity_ = 0;
};

}  // namespace coreplayer
