// Builds SWF bit records for tests: fields are appended most significant bit first and the last byte is
// padded with zero bits.
#pragma once

#include <cstdint>
#include <vector>

namespace coreplayer {

class BitWriter {
 public:
  BitWriter& put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; i--) {
      if (used_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> (used_ % 8));
      used_++;
    }
    return *this;
  }
  BitWriter& putSigned(int32_t value, int bits) { return put(static_cast<uint32_t>(value), bits); }
  BitWriter& byte(uint8_t b) {
    used_ = (used_ + 7) / 8 * 8;
    bytes_.push_back(b);
    used_ += 8;
    return *this;
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  int used_ = 0;
};

}  // namespace coreplayer
