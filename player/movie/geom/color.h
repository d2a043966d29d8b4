// Colour records of the display list: the colour transform (8.8 multipliers and additive offsets per
// channel), the packed 32-bit colour and the 16-bit-channel colour in which fill colours are stored.
#pragma once

#include <cstdint>

namespace coreplayer {

// alpha << 24 | red << 16 | green << 8 | blue.
using SRGB = uint32_t;

// Channels in the order blue, green, red, alpha, each 0..255 as read.
struct Color16 {
  uint16_t blue = 0;
  uint16_t green = 0;
  uint16_t red = 0;
  uint16_t alpha = 0;
};

struct ColorTransform {
  static constexpr int32_t kHasMultiply = 1;
  static constexpr int32_t kHasAdd = 2;

  // Bit 0: some multiplier differs from 256; bit 1: some offset is not 0. 0 is the identity, and the
  // concatenations trust this word without looking at the values.
  int32_t flags = 0;
  int16_t alphaMul = 256;
  int16_t alphaAdd = 0;
  int16_t redMul = 256;
  int16_t redAdd = 0;
  int16_t greenMul = 256;
  int16_t greenAdd = 0;
  int16_t blueMul = 256;
  int16_t blueAdd = 0;

  static ColorTransform identity() { return {}; }
  bool isIdentity() const { return flags == 0; }
  // The transform can lower alpha, which makes what it colours transparent.
  bool lowersAlpha() const { return flags != 0 && (alphaMul < 256 || alphaAdd < 0); }
  bool operator==(const ColorTransform&) const = default;

  // Recomputes `flags` from the values.
  void updateFlags();
  // This transform becomes the combination in which `other` acts on a colour first and this one second.
  void concat(const ColorTransform& other);
  // out = `first` (outer, acting second) combined with `second` (inner, acting first); inputs unchanged.
  static void concatInto(ColorTransform* out, const ColorTransform& first, const ColorTransform& second);
  // An ARGB colour through the transform: unchanged when `flags` is 0; otherwise each channel becomes
  // offset + (channel x multiplier) >> 8, 0 when that is negative as a 16-bit value, at most 255.
  static uint32_t apply(const ColorTransform& t, uint32_t argb);
};

}  // namespace coreplayer
