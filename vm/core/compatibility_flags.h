// The behaviour changes that apply to a piece of content, chosen by its content version: a 16-bit and an
// 8-bit set of flags, each bit one change. The code that tests a bit names it; this record only knows which
// versions turn which bits on. The core keeps one for the newest version and each code context its own.
#pragma once

#include <cstdint>

namespace korvex {

class CompatibilityFlags {
 public:
  // The version the core's default record is made for: every bit that any version turns on is set.
  static constexpr uint32_t kNewestVersion = 35;

  explicit CompatibilityFlags(uint32_t version);

  uint16_t flags16() const { return flags16_; }
  uint8_t flags8() const { return flags8_; }

  // Both sets as one 24-bit word, the 8-bit set above the 16-bit one.
  uint32_t bits() const { return uint32_t(flags16_) | uint32_t(flags8_) << 16; }

  // Bit 3 of the 8-bit set: method names are captured for stack traces even without a debugger.
  bool capturesMethodNamesForStackTraces() const { return (flags8_ & 0x08) != 0; }

 private:
  uint16_t flags16_ = 0;
  uint8_t flags8_ = 0;
};

}  // namespace korvex
