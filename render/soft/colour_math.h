// Conversions between straight and premultiplied 32-bit ARGB words. Every path between script-facing
// colours and bitmap pixels goes through these two, so their rounding is exact and shared: a pixel written
// and read back through them must give the same word everywhere.
#pragma once

#include <array>
#include <cstdint>

namespace coreplayer {

// Entry 0 is 0, entry i is 65280 / i (65280 = 255 * 256): the 8.8 reciprocal that unmultiplyArgb scales by.
inline constexpr std::array<uint32_t, 256> kUnmultiplyTable = [] {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 1; i < 256; i++) t[i] = 65280 / i;
  return t;
}();

// Scales all four channels (alpha included) by the low 8 bits of alpha, each rounded to nearest:
// floor(c * alpha / 255 + 1/2). Alpha 0 gives 0 and alpha 255 the word unchanged.
inline uint32_t multiplyArgbByAlpha(uint32_t argb, uint32_t alpha) {
  alpha &= 0xFF;
  if (alpha == 0) return 0;
  if (alpha == 255) return argb;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    uint32_t t = ((argb >> shift) & 0xFF) * alpha;
    out |= ((t + ((t + 127) >> 8) + 128) >> 8) << shift;
  }
  return out;
}

// Divides the colour channels of a premultiplied word by its alpha through the reciprocal table; alpha
// is kept. Nothing is clamped or masked: a colour channel above alpha (never produced by the renderer)
// carries into the next channel, as callers only pass premultiplied words.
inline uint32_t unmultiplyArgb(uint32_t argb) {
  uint32_t a = argb >> 24;
  if (a == 255 || argb == 0) return argb;
  uint32_t k = kUnmultiplyTable[a];
  uint32_t b = (k * (argb & 0xFF) + 127) >> 8;
  uint32_t g = (k * ((argb >> 8) & 0xFF) + 127) >> 8;
  uint32_t r = (k * ((argb >> 16) & 0xFF) + 127) >> 8;
  return (argb & 0xFF000000u) | (r << 16) | (g << 8) | b;
}

}  // namespace coreplayer
