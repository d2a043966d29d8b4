// Channel operations between two bitmaps: copyChannel, merge and paletteMap. Channel arithmetic is done
// on straight values; results are premultiplied by their own alpha for a transparent destination and get
// alpha 0xFF on an opaque one.
#include <cstddef>
#include <cstring>
#include <vector>

#include "render/soft/bitmap_core.h"
#include "render/soft/bitmap_pixels.h"
#include "render/soft/colour_math.h"

namespace coreplayer {

namespace {

bool isTransparent(const Canvas& c) {
  return c.format() == kPixelArgb32;
}

uint32_t straight(uint32_t word, bool transparent) {
  return transparent ? unmultiplyArgb(word) : word;
}

// A straight result into the destination's form.
uint32_t store(uint32_t argb, bool transparent) {
  return transparent ? multiplyArgbByAlpha(argb | 0xFF000000u, argb >> 24) : argb | 0xFF000000u;
}

// The bit offset of a channel code (1 red, 2 green, 4 blue, 8 alpha), -1 for any other code.
int channelShift(uint32_t channel) {
  switch (channel) {
    case 1:
      return 16;
    case 2:
      return 8;
    case 4:
      return 0;
    case 8:
      return 24;
    default:
      return -1;
  }
}

// Clips, checks and locks both canvases, then calls op(source word, destination word pointer) for each
// pixel of the clipped rectangles, walked row by row in step.
template <typename Op>
void forEachPixelPair(Canvas* src, SRECT srcRect, Canvas* dst, SPOINT dstPoint, Op&& op) {
  if (!src || !dst) return;
  if (!clipRectPair(&srcRect, src->width(), src->height(), &dstPoint.x, &dstPoint.y, dst->width(),
                    dst->height())) {
    return;
  }
  if (!src->is32Bit() || !dst->is32Bit() || !src->hasStorage() || !dst->hasStorage()) return;
  CanvasLock srcLock(src, srcRect, true);
  if (!srcLock.ok()) return;
  CanvasLock dstLock(dst,
                     {dstPoint.x, dstPoint.x + srcRect.width(), dstPoint.y, dstPoint.y + srcRect.height()});
  if (!dstLock.ok()) return;
  PixelRows in(*src), out(*dst);
  const int32_t w = srcRect.width(), h = srcRect.height();
  const SRECT dstRect{dstPoint.x, dstPoint.x + w, dstPoint.y, dstPoint.y + h};
  // One bitmap with overlapping rectangles: read the source from a copy, so every result comes from the
  // original pixels rather than from ones this call already wrote.
  std::vector<uint32_t> copy;
  if (src == dst && !SRECT::intersect(srcRect, dstRect).isEmpty()) {
    copy.resize(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; y++) {
      std::memcpy(copy.data() + size_t(y) * w, in.row(srcRect.ymin + y) + srcRect.xmin, size_t(w) * 4);
    }
  }
  for (int32_t y = 0; y < h; y++) {
    const uint32_t* s = copy.empty() ? in.row(srcRect.ymin + y) + srcRect.xmin : copy.data() + size_t(y) * w;
    uint32_t* d = out.row(dstPoint.y + y) + dstPoint.x;
    for (int32_t x = 0; x < w; x++) op(s[x], d + x);
  }
}

}  // namespace

void SBitmapCore::copyChannel(Canvas* src, SRECT srcRect, SPOINT dstPoint, uint32_t srcChannel,
                              uint32_t dstChannel) {
  Canvas* dst = canvas();
  if (!dst || !src) return;
  const bool srcAlpha = isTransparent(*src), dstAlpha = isTransparent(*dst);
  const int from = channelShift(srcChannel), to = channelShift(dstChannel);
  forEachPixelPair(src, srcRect, dst, dstPoint, [&](uint32_t s, uint32_t* d) {
    const uint32_t v = from < 0 ? 0 : (straight(s, srcAlpha) >> from) & 0xFF;
    uint32_t out = straight(*d, dstAlpha);
    if (to >= 0) out = (out & ~(0xFFu << to)) | (v << to);
    *d = store(out, dstAlpha);
  });
}

void SBitmapCore::merge(Canvas* src, SRECT srcRect, SPOINT dstPoint, uint32_t redMul, uint32_t greenMul,
                        uint32_t blueMul, uint32_t alphaMul) {
  Canvas* dst = canvas();
  if (!dst || !src) return;
  const bool srcAlpha = isTransparent(*src), dstAlpha = isTransparent(*dst);
  auto mix = [](uint32_t s, uint32_t d, int shift, uint32_t m) {
    const uint32_t sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
    return ((sc * m + dc * (256u - m)) >> 8) & 0xFF;
  };
  forEachPixelPair(src, srcRect, dst, dstPoint, [&](uint32_t sw, uint32_t* dw) {
    const uint32_t s = straight(sw, srcAlpha), d = straight(*dw, dstAlpha);
    const uint32_t rgb = mix(s, d, 16, redMul) << 16 | mix(s, d, 8, greenMul) << 8 | mix(s, d, 0, blueMul);
    const uint32_t a = dstAlpha ? mix(s, d, 24, alphaMul) : 0xFF;
    *dw = store(a << 24 | rgb, dstAlpha);
  });
}

void SBitmapCore::paletteMap(Canvas* dst, SRECT srcRect, SPOINT dstPoint, const int32_t* red,
                             const int32_t* green, const int32_t* blue, const int32_t* alpha) {
  Canvas* src = canvas();
  if (!dst || !src) return;
  const bool srcAlpha = isTransparent(*src), dstAlpha = isTransparent(*dst);
  auto pick = [](const int32_t* table, uint32_t s, int shift) {
    return table ? static_cast<uint32_t>(table[(s >> shift) & 0xFF]) : s & (0xFFu << shift);
  };
  forEachPixelPair(src, srcRect, dst, dstPoint, [&](uint32_t sw, uint32_t* d) {
    const uint32_t s = straight(sw, srcAlpha);
    // Added as integers: a table entry may carry into the neighbouring channels.
    const uint32_t sum = pick(red, s, 16) + pick(green, s, 8) + pick(blue, s, 0) + pick(alpha, s, 24);
    *d = store(sum, dstAlpha);
  });
}

}  // namespace coreplayer
