// Reading a BitmapBits for drawing: the clamped pixel fetch and the smooth sampler (bilinear when the bitmap
// is enlarged, the weighted box average of the footprint when it is reduced).
#include "media/codecs/bitmap_sampling.h"

#include <algorithm>
#include <cstdlib>

#include "media/codecs/bitmap_bits.h"

namespace coreplayer {

// Entries 12 and 28 repeat their predecessors: the table is the one the system's 16-bit readers have
// always used, and drawn pixels must match theirs.
const uint8_t kExpand5[32] = {0,   15,  23,  31,  39,  47,  55,  63,  71,  79,  87,  95,  95,  111, 119, 127,
                              135, 143, 151, 159, 167, 175, 183, 191, 199, 207, 215, 223, 223, 239, 247, 255};

namespace {

bool sampledFormat(uint32_t f) {
  return f == bm8Bit || f == bm16Bit || f == bm32Bit;
}

uint32_t channel(uint32_t p, int i) {
  return (p >> (8 * i)) & 0xFF;
}

}  // namespace

uint32_t BitmapBits::getPixel(int32_t x, int32_t y) {
  const int32_t w = width_.get(), h = height_.get();
  if (w <= 0 || h <= 0) return fetch_(*this, 0, 0);
  if (!pixels_.get() && format_.get() != bmExternal) buildBits();
  if (!pixels_.get() && format_.get() != bmExternal) return 0;
  return fetch_(*this, std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1));
}

uint32_t BitmapBits::sampleSmooth(int32_t x, int32_t y, const BitmapSampler& s) {
  if (!pixels_.get() && !borrowed_) buildBits();
  const int32_t w = width_.get(), h = height_.get();
  if (w <= 0 || h <= 0) return 0xFF000000u;
  if (!pixels_.get()) return 0;
  const uint32_t f = static_cast<uint32_t>(format_.get());
  auto read = [&](int32_t px, int32_t py) { return sampledFormat(f) ? fetch_(*this, px, py) : 0u; };
  const int64_t extentX = std::max(std::abs(int64_t{s.rightDx}), std::abs(int64_t{s.downDx}));
  const int64_t extentY = std::max(std::abs(int64_t{s.rightDy}), std::abs(int64_t{s.downDy}));
  const int32_t cx = x >> 16, cy = y >> 16;
  if ((extentX <= 0x10000 && extentY <= 0x10000) || (!s.skipTransparent && borderTransparent_)) {
    const int32_t x0 = std::clamp(cx, 0, w - 1), y0 = std::clamp(cy, 0, h - 1);
    const int32_t x1 = cx >= 0 && cx < w - 1 ? x0 + 1 : x0;
    const int32_t y1 = cy >= 0 && cy < h - 1 ? y0 + 1 : y0;
    const uint32_t fx = (static_cast<uint32_t>(x) >> 8) & 0xFF, fy = (static_cast<uint32_t>(y) >> 8) & 0xFF;
    const uint32_t a = ((256 - fy) * (256 - fx)) >> 8, b = ((256 - fy) * fx) >> 8, c = ((256 - fx) * fy) >> 8;
    const uint32_t d = 256 - a - b - c;
    const uint32_t tl = read(x0, y0), tr = read(x1, y0), bl = read(x0, y1), br = read(x1, y1);
    uint32_t out = 0;
    for (int i = 0; i < 4; i++)
      out |= ((a * channel(tl, i) + b * channel(tr, i) + c * channel(bl, i) + d * channel(br, i)) >> 8)
             << (8 * i);
    return out;
  }
  // The box from (x, y) to (x + X, y + Y): partial first and last columns and rows by their fractions.
  const int64_t ex = int64_t{x} + extentX, ey = int64_t{y} + extentY;
  const int32_t lastX = static_cast<int32_t>(ex >> 16), lastY = static_cast<int32_t>(ey >> 16);
  const uint32_t fx = (static_cast<uint32_t>(x) >> 8) & 0xFF, fy = (static_cast<uint32_t>(y) >> 8) & 0xFF;
  const uint32_t lx = static_cast<uint32_t>(ex >> 8) & 0xFF, ly = static_cast<uint32_t>(ey >> 8) & 0xFF;
  uint64_t sum[4] = {}, weights = 0;
  for (int32_t row = std::max(cy, 0); row <= lastY && row < h; row++) {
    for (int32_t col = std::max(cx, 0); col <= lastX && col < w; col++) {
      uint64_t wt = col == cx ? 255 - fx : col == lastX ? lx : 256;
      if (row == cy) wt = (wt * (255 - fy)) >> 8;
      if (row == lastY) wt = (wt * ly) >> 8;
      const uint32_t p = read(col, row);
      if (s.skipTransparent && channel(p, 3) == 0) continue;
      weights += wt;
      for (int i = 0; i < 4; i++) sum[i] += wt * channel(p, i);
    }
  }
  if (sum[3] == 0) {
    if (weights != 0 && !s.skipTransparent) return 0;
    return read(std::clamp(cx, 0, w - 1), std::clamp(cy, 0, h - 1));
  }
  uint32_t out = 0;
  for (int i = 0; i < 4; i++) {
    const uint64_t v = weights < 0x10000 ? (sum[i] * (0x1000000 / weights)) >> 24 : sum[i] / weights;
    out |= static_cast<uint32_t>(std::min<uint64_t>(v, 255)) << (8 * i);
  }
  return out;
}

}  // namespace coreplayer
