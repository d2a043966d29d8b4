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

  // The 3D context's switches, a set of their own beside the 24-bit word (which has no room left for them).
  // Every one is on from content version kStage3DSwitchesVersion.
  enum Stage3DSwitch : uint8_t {
    // A baselineConstrained layer is clipped to the stage, and one outside it is refused.
    kConstrainedBounds = 0x01,
    // configureBackBuffer's depth-and-stencil flag must equal the one the application descriptor names.
    kDescriptorDepth = 0x02,
    // A texture upload refuses the mip level one past the last of the chain.
    kStrictMip = 0x04,
    // Bitmaps and raw pixels may be uploaded into block-compressed textures, which compress them.
    kCompressedUpload = 0x08,
  };
  static constexpr uint32_t kStage3DSwitchesVersion = 30;
  uint8_t stage3DSwitches() const { return stage3D_; }
  bool has(Stage3DSwitch s) const { return (stage3D_ & s) != 0; }
  // Tests of the 3D context set each switch explicitly.
  void setStage3DSwitch(Stage3DSwitch s, bool on) { stage3D_ = uint8_t(on ? stage3D_ | s : stage3D_ & ~s); }

 private:
  uint16_t flags16_ = 0;
  uint8_t flags8_ = 0;
  uint8_t stage3D_ = 0;
};

}  // namespace korvex
