// The key of one display-list program: its family (for fills the fill kind), the flag word of features,
// blend mode, gradient type and stroke type, and the renderer that owns it. No program of the renderer or its
// filters carries further words, so the key has none.
#pragma once

#include <cstdint>

namespace coreplayer {

// Families.
inline constexpr uint32_t kFamilySolid = 0x10000;
inline constexpr uint32_t kFamilyBitmap = 0x20000;
inline constexpr uint32_t kFamilyGradient = 0x30000;
inline constexpr uint32_t kFamilyTextureCopy = 0x1000000;
inline constexpr uint32_t kFamilyTextureCopyOffset = 0x1000001;
inline constexpr uint32_t kFamilyGlyph = 0x2000000;
inline constexpr uint32_t fillFamily(uint32_t fillKind) {
  return (fillKind << 16) + 0x10000;
}
// Bitmap and gradient fills sample a texture.
inline constexpr bool familyNeedsTexCoords(uint32_t family) {
  return (family >> 17) == 1;
}

// Feature flags (bits 0-15 of the flag word).
inline constexpr uint32_t kKeyColorTransform = 0x0001;
inline constexpr uint32_t kKeyScale9 = 0x0002;
inline constexpr uint32_t kKeyProjective = 0x0004;
inline constexpr uint32_t kKeyRepeat = 0x0008;
inline constexpr uint32_t kKeySwapRedBlue = 0x0010;
inline constexpr uint32_t kKeyScale9Mapping = 0x0020;
inline constexpr uint32_t kKeyYuvOpaque = 0x0040;
inline constexpr uint32_t kKeyYuvAlpha = 0x0080;
inline constexpr uint32_t kKeyYuvFullRange = 0x0100;
inline constexpr uint32_t kKeyPerVertexUvt = 0x1000;
inline constexpr uint32_t kKeyAlphaOnlyTransform = 0x2001;  // always with kKeyColorTransform
// The blend mode's fixed-function form where the destination form exists (a target that cannot be copied).
inline constexpr uint32_t kKeyFixedBlend = 0x4000;
// Fragments outside the scissor box (`u_clipBox`, framebuffer pixels) are discarded: the clip of a
// multisampled target whose GL lets samples before the box's low edges through the scissor test.
inline constexpr uint32_t kKeyClipDiscard = 0x8000;

inline constexpr uint32_t keyBlendMode(uint32_t flags) {
  return (flags >> 16) & 0xFF;
}
inline constexpr uint32_t keyGradientType(uint32_t flags) {
  return (flags >> 24) & 0xF;
}
inline constexpr uint32_t keyStrokeType(uint32_t flags) {
  return flags >> 28;
}
inline constexpr uint32_t keyFlags(uint32_t features, uint32_t blend, uint32_t gradient, uint32_t stroke) {
  return (features & 0xFFFF) | (blend & 0xFF) << 16 | (gradient & 0xF) << 24 | stroke << 28;
}

struct ProgramKey {
  uint32_t family = 0;
  uint32_t flags = 0;
  const void* owner = nullptr;
  bool operator==(const ProgramKey&) const = default;
};

uint32_t programKeyHash(const ProgramKey& key);

}  // namespace coreplayer
