// Compatibility flags by content version (see the header).
#include "vm/core/compatibility_flags.h"

namespace korvex {

CompatibilityFlags::CompatibilityFlags(uint32_t version) {
  // Each step adds what that version changed; later versions keep every earlier change.
  if (version > 1) flags16_ |= 0xEEDF;
  if (version > 3) {
    flags16_ |= 0xFFDF;
    flags8_ |= 0x01;
  }
  if (version >= 5) flags8_ |= 0x05;
  if (version > 5) {
    flags16_ = 0xFFFF;
    flags8_ |= 0x07;
  }
  if (version > 8) flags8_ |= 0x0F;
  if (version > 11) flags8_ |= 0x3F;
  if (version >= kStage3DSwitchesVersion)
    stage3D_ = kConstrainedBounds | kDescriptorDepth | kStrictMip | kCompressedUpload;
}

}  // namespace korvex
