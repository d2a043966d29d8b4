// How bitmap pixels are read for drawing: the one 5-to-8-bit widening of 16-bit pixels (every reader of
// 16-bit pixels uses it, the renderer's included), and the arithmetic of the smooth sampler of BitmapBits
// (bilinear weights and the box average's reciprocal) that bitmap_sampling.cpp applies. The per-format
// fetches themselves are the record's (bitmap_bits.cpp); the half-size levels are bitmap_mips.cpp's.
#pragma once

#include <cstdint>

namespace coreplayer {

// A 5-bit channel widened to 8 bits.
extern const uint8_t kExpand5[32];

// The 0xAARRGGBB of a 16-bit pixel (blue in bits 0-4, green 5-9, red 10-14, bit 15 ignored), opaque.
inline uint32_t widen555(uint32_t v) {
  return 0xFF000000u | uint32_t{kExpand5[(v >> 10) & 31]} << 16 | uint32_t{kExpand5[(v >> 5) & 31]} << 8 |
         kExpand5[v & 31];
}

}  // namespace coreplayer
