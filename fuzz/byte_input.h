// A reader over a fuzz input's bytes, most significant byte first; past the end every read answers 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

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
  // A flag byte 0xFF followed by a float's raw bits (infinities and NaNs included); any other flag byte is
  // the low byte of a signed 16-bit value, the next byte its high byte, and the value is that times `scale`.
  float scaledOrRawFloat(float scale) {
    const uint8_t mode = byte();
    if (mode == 0xFF) {
      const uint32_t bits = u32();
      float f;
      std::memcpy(&f, &bits, 4);
      return f;
    }
    return static_cast<float>(static_cast<int16_t>(byte() << 8 | mode)) * scale;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

}  // namespace tarro::fuzzing
