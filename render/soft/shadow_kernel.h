// The blurred alpha buffer of the drop-shadow family's kernel (shadow_kernel.cpp) and its two samplers: one
// bilinear sample at a time, and a whole row of them for the filters that write the shade colour alone.
#pragma once

#include <cstdint>
#include <memory>

namespace coreplayer {

// The blurred alpha over the source rectangle whose top-left is (x0, y0), stride bytes a row.
struct ShadowAlphaBuffer {
  std::unique_ptr<uint8_t[]> bytes;
  int32_t stride = 0, rows = 0;
  int32_t x0 = 0, y0 = 0;

  // The bilinear sample of the 2x2 block whose top-left is (x, y); -1 when the block is not all inside.
  int32_t block(int32_t x, int32_t y, int32_t wtl, int32_t wtr, int32_t wbl, int32_t wbr) const {
    int64_t cx = int64_t{x} - x0, cy = int64_t{y} - y0;
    if (cx < 0 || cy < 0 || cx + 1 >= stride || cy + 1 >= rows) return -1;
    const uint8_t* p = bytes.get() + cy * stride + cx;
    uint32_t a = p[0], b = p[1], c = p[stride], d = p[stride + 1];
    if (a == b && a == c && a == d) return int32_t(a);
    return int32_t((wtl * a + wtr * b + wbl * c + wbr * d) >> 8);
  }

  // max(block(x + i, y, ...), 0) into out[i] for i in [0, n), for weights of 0..256 totalling 256 (every
  // sample then fits a byte, and equal corners give their value as the weighted sum does).
  void sampleRow(int32_t x, int32_t y, int32_t wtl, int32_t wtr, int32_t wbl, int32_t wbr, uint8_t* out,
                 int32_t n) const;
};

}  // namespace coreplayer
