// A reader over a fuzz input's bytes, most significant byte first; past the end every read answers 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarro::fuzzing {

class ByteInput {
 public:
  ByteInput(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  bool empty() const { return p_ == end_; }
  uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
  uint32_t u32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v = v << 8 | byte();
    return v;
  }
  uint64_t u64() { return uint64_t(u32()) << 32 | u32(); }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

}  // namespace tarro::fuzzing
