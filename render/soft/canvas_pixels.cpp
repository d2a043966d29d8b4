// Canvas pixel routines. The blit picks one row converter per call from the destination and source formats
// and runs it row by row; large blits hand bands of rows to background workers, each band writing only its
// own destination rows. The expansion and dither tables are the 16-bit writer's own (raster_pixels.h), so
// the rasteriser and the blit agree on every 16-bit pixel.
#include "render/soft/canvas_pixels.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/soft/bitmap_draw.h"
#include "render/soft/raster_context.h"
#include "render/soft/raster_pixels.h"
#include "render/soft/wide_vectors.h"

namespace coreplayer {

namespace {

// 8-bit channel plus dither, shifted down by 3, to the channel's place in a 5-5-5 pixel; index 32 (a
// channel of 249 or more with a high dither value) saturates to 31.
uint32_t to5(uint32_t sum) {
  return std::min<uint32_t>(sum >> 3, 31);
}

uint32_t pack555(uint32_t r, uint32_t g, uint32_t b, uint32_t k) {
  return to5(r + k) << 10 | to5(g + k) << 5 | to5(b + k);
}

// Without branches, so that rows vectorise: for alpha 255 the factor 1 leaves exactly s, and alpha 0 selects
// the destination.
uint32_t blendOverPixel(uint32_t s, uint32_t d) {
  const uint32_t alpha = s >> 24;
  const uint32_t c = 256 - alpha;
  const uint32_t lo = (s & 0x00FF00FF) + ((((d & 0x00FF00FF) * c) >> 8) & 0x00FF00FF);
  const uint32_t hi = (s & 0xFF00FF00) + ((((d >> 8) & 0x00FF00FF) * c) & 0xFF00FF00);
  return alpha == 0 ? d : (lo | hi);
}

int32_t saturate(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

bool degenerate(const SRECT& r) {
  return r.isEmpty() || r.xmin >= r.xmax || r.ymin >= r.ymax;
}

SRECT normalised(const SRECT& r) {
  if (r.isEmpty()) return r;
  return {std::min(r.xmin, r.xmax), std::max(r.xmin, r.xmax), std::min(r.ymin, r.ymax),
          std::max(r.ymin, r.ymax)};
}

// The row pointer of a source at (x, y): its canvas's, or its bitmap record's row.
const uint8_t* sourceRow(const BlitSource& src, int32_t x, int32_t y, ptrdiff_t* stride) {
  if (src.canvas) return getRowPointer(*src.canvas, {x, y}, stride);
  if (!src.record || !src.acquired || src.kind == 0) return nullptr;
  const uint32_t* row = src.record->row32(y);
  if (!row) return nullptr;
  *stride = 0;  // bitmap records are read row by row
  return reinterpret_cast<const uint8_t*>(row + x);
}

struct BandJob {
  const BlitSource* src;
  Canvas* dst;
  SRECT s, d, m;
  Canvas* mask;
  bool replace;
  bool useMask;
};

void runBandJob(void* arg) {
  auto* j = static_cast<BandJob*>(arg);
  blitBand(*j->src, *j->dst, j->s, j->d, j->mask, j->m, j->replace, j->useMask);
}

constexpr int64_t kBandThreshold = 65536;

}  // namespace

#if defined(__x86_64__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
// rowBlendOver's four-pixel step on eight pixels at a time, as long as eight remain; returns how many.
__attribute__((target("avx2"))) int32_t blendOverOctets(uint32_t* d, const uint32_t* s, int32_t count) {
  using Words8 = uint32_t __attribute__((vector_size(32)));
  using Lanes16 = uint16_t __attribute__((vector_size(32)));
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    Words8 sv, dv;
    std::memcpy(&sv, s + i, 32);
    std::memcpy(&dv, d + i, 32);
    const Words8 alpha = sv >> 24;
    const Words8 f = 256 - alpha;
    const Lanes16 c = reinterpret_cast<Lanes16>(f | (f << 16));
    const Words8 lo =
        (sv & 0x00FF00FF) + reinterpret_cast<Words8>((reinterpret_cast<Lanes16>(dv & 0x00FF00FF) * c) >> 8);
    const Words8 hi =
        (sv & 0xFF00FF00) +
        (reinterpret_cast<Words8>(reinterpret_cast<Lanes16>((dv >> 8) & 0x00FF00FF) * c) & 0xFF00FF00);
    const Words8 out = alpha == 0 ? dv : (lo | hi);
    std::memcpy(d + i, &out, 32);
  }
  return i;
}
#pragma GCC diagnostic pop
#endif

// blendOverPixel on four pixels (eight with 256-bit vectors): the products in 16-bit lanes, the sums in
// words as there.
void rowBlendOver(const RowJob& job) {
  auto* d = static_cast<uint32_t*>(job.dst);
  auto* s = static_cast<const uint32_t*>(job.src);
  int32_t i = 0;
#if defined(__x86_64__)
  if (job.count >= 8 && hasWideVectors()) i = blendOverOctets(d, s, job.count);
#endif
  for (; i + 4 <= job.count; i += 4) {
    PixelQuad sv, dv;
    std::memcpy(&sv, s + i, 16);
    std::memcpy(&dv, d + i, 16);
    const PixelQuad alpha = sv >> 24;
    const PixelLanes c = laneFactors(256 - alpha);
    const PixelQuad lo = (sv & 0x00FF00FF) + asQuad((asLanes(dv & 0x00FF00FF) * c) >> 8);
    const PixelQuad hi = (sv & 0xFF00FF00) + (asQuad(asLanes((dv >> 8) & 0x00FF00FF) * c) & 0xFF00FF00);
    const PixelQuad out = alpha == 0 ? dv : (lo | hi);
    std::memcpy(d + i, &out, 16);
  }
  for (; i < job.count; i++) d[i] = blendOverPixel(s[i], d[i]);
}

void rowCopyForceOpaque(const RowJob& job) {
  auto* d = static_cast<uint32_t*>(job.dst);
  auto* s = static_cast<const uint32_t*>(job.src);
  for (int32_t i = 0; i < job.count; i++) d[i] = s[i] | 0xFF000000u;
}

void rowExpand555(const RowJob& job) {
  auto* d = static_cast<uint32_t*>(job.dst);
  auto* s = static_cast<const uint16_t*>(job.src);
  for (int32_t i = 0; i < job.count; i++) d[i] = widen555(s[i]);
}

void rowDitherTo555(const RowJob& job) {
  auto* d = static_cast<uint16_t*>(job.dst);
  auto* s = static_cast<const uint32_t*>(job.src);
  const uint8_t* dither = kDither16[job.y & 3];
  for (int32_t i = 0; i < job.count; i++) {
    const uint32_t p = s[i], k = dither[(job.x + i) & 3];
    d[i] = static_cast<uint16_t>(pack555((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF, k));
  }
}

void rowBlendOverDithered555(const RowJob& job) {
  auto* d = static_cast<uint16_t*>(job.dst);
  auto* s = static_cast<const uint32_t*>(job.src);
  const uint8_t* dither = kDither16[job.y & 3];
  for (int32_t i = 0; i < job.count; i++) {
    const uint32_t p = s[i], alpha = p >> 24, k = dither[(job.x + i) & 3];
    if (alpha == 0) continue;
    if (alpha == 255) {
      d[i] = static_cast<uint16_t>(pack555((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF, k));
      continue;
    }
    const uint32_t c = 256 - alpha, q = d[i];
    auto channel = [&](uint32_t src8, uint32_t dst5) { return to5(k + src8 + ((kExpand5[dst5] * c) >> 8)); };
    d[i] = static_cast<uint16_t>(channel((p >> 16) & 0xFF, (q >> 10) & 31) << 10 |
                                 channel((p >> 8) & 0xFF, (q >> 5) & 31) << 5 | channel(p & 0xFF, q & 31));
  }
}

void rowCopy16(const RowJob& job) {
  std::memmove(job.dst, job.src, size_t(std::max(job.count, 0)) * 2);
}

// Non-overlapping rows: up to the first destination address aligned to a block, then four blocks at a time,
// each loaded on its own (one load of all four through memory stalls on the stores that fill it), then
// single blocks; the short ends are copied only when there are any (a call for no bytes costs more than a
// block). With a distance `ahead`, the line that many bytes past each group of four blocks is fetched while
// the group is stored (a row written next, on another page: the processor's own fetching stops at pages).
template <typename Block, bool Ahead = false>
__attribute__((always_inline)) inline void copyBlocks(uint8_t* d, const uint8_t* s, size_t n,
                                                      ptrdiff_t ahead = 0) {
  constexpr size_t kAlign = sizeof(Block);
  size_t i = std::min(n, (kAlign - (reinterpret_cast<uintptr_t>(d) & (kAlign - 1))) & (kAlign - 1));
  if (i != 0) std::memcpy(d, s, i);
  for (; i + 4 * kAlign <= n; i += 4 * kAlign) {
    if constexpr (Ahead) {
      for (size_t k = 0; k < 4 * kAlign; k += 64) __builtin_prefetch(d + i + ahead + k, 1);
    }
    Block b0, b1, b2, b3;
    std::memcpy(&b0, s + i, kAlign);
    std::memcpy(&b1, s + i + kAlign, kAlign);
    std::memcpy(&b2, s + i + 2 * kAlign, kAlign);
    std::memcpy(&b3, s + i + 3 * kAlign, kAlign);
    auto* to = static_cast<Block*>(__builtin_assume_aligned(d + i, kAlign));
    to[0] = b0;
    to[1] = b1;
    to[2] = b2;
    to[3] = b3;
  }
  for (; i + kAlign <= n; i += kAlign) {
    Block b;
    std::memcpy(&b, s + i, kAlign);
    *static_cast<Block*>(__builtin_assume_aligned(d + i, kAlign)) = b;
  }
  if (i < n) std::memcpy(d + i, s + i, n - i);
}

// gcc would turn the block loops back into a call of memcpy; clang has no such pass to switch off.
#if defined(__clang__)
#define KEEP_BLOCK_LOOPS
#else
#define KEEP_BLOCK_LOOPS __attribute__((optimize("no-tree-loop-distribute-patterns")))
#endif

#if defined(__x86_64__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
__attribute__((target("avx2"))) KEEP_BLOCK_LOOPS void copyWideBlocks(uint8_t* d, const uint8_t* s, size_t n) {
  copyBlocks<uint32_t __attribute__((vector_size(32)))>(d, s, n);
}
__attribute__((target("avx2"))) KEEP_BLOCK_LOOPS void copyWideBlocksAhead(uint8_t* d, const uint8_t* s,
                                                                          size_t n, ptrdiff_t ahead) {
  copyBlocks<uint32_t __attribute__((vector_size(32))), true>(d, s, n, ahead);
}
#pragma GCC diagnostic pop
#endif

namespace {

// Overlapping rows move as memmove does; the others copy by blocks.
KEEP_BLOCK_LOOPS void copyRow32(const RowJob& job, ptrdiff_t ahead) {
  const size_t n = size_t(std::max(job.count, 0)) * 4;
  auto* d = static_cast<uint8_t*>(job.dst);
  auto* s = static_cast<const uint8_t*>(job.src);
  if (d < s + n && s < d + n) {
    std::memmove(d, s, n);
    return;
  }
#if defined(__x86_64__)
  if (hasWideVectors()) {
    if (ahead != 0) {
      copyWideBlocksAhead(d, s, n, ahead);
    } else {
      copyWideBlocks(d, s, n);
    }
    return;
  }
#endif
  if (ahead != 0) {
    copyBlocks<uint32_t __attribute__((vector_size(16))), true>(d, s, n, ahead);
  } else {
    copyBlocks<uint32_t __attribute__((vector_size(16)))>(d, s, n);
  }
}

}  // namespace

void rowCopy32(const RowJob& job) {
  copyRow32(job, 0);
}

void rowCopy32Ahead(const RowJob& job, ptrdiff_t nextRow) {
  copyRow32(job, nextRow);
}

#if defined(__x86_64__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
// The first and the last 8 words by stores that may overlap the others (n is at least 8); the words between
// on 32-byte boundaries, so that no store spans two cache lines (a row's start falls anywhere in a line).
// With a distance `ahead`, the line that many bytes past each pair of stores is fetched while they are made.
template <bool Ahead>
__attribute__((always_inline)) inline void fillWideBlocks(uint32_t* p, size_t n, uint32_t v,
                                                          ptrdiff_t ahead) {
  using Words8 = uint32_t __attribute__((vector_size(32)));
  constexpr size_t kBlock = sizeof(Words8);
  const Words8 w = {v, v, v, v, v, v, v, v};
  auto* const start = reinterpret_cast<uint8_t*>(p);
  uint8_t* const end = start + n * 4;
  std::memcpy(start, &w, kBlock);
  // Whole words past the start (aligned unless the words themselves are not).
  uint8_t* d = start + ((kBlock - (reinterpret_cast<uintptr_t>(start) & (kBlock - 1))) & ~size_t{3});
  if constexpr (Ahead) {
    for (; d + 2 * kBlock <= end; d += 2 * kBlock) {
      __builtin_prefetch(d + ahead, 1);
      std::memcpy(d, &w, kBlock);
      std::memcpy(d + kBlock, &w, kBlock);
    }
  }
  for (; d + kBlock <= end; d += kBlock) std::memcpy(d, &w, kBlock);
  std::memcpy(end - kBlock, &w, kBlock);
}
__attribute__((target("avx2"))) void fillWideWords(uint32_t* p, size_t n, uint32_t v) {
  fillWideBlocks<false>(p, n, v, 0);
}
__attribute__((target("avx2"))) void fillWideWordsAhead(uint32_t* p, size_t n, uint32_t v, ptrdiff_t ahead) {
  fillWideBlocks<true>(p, n, v, ahead);
}
#pragma GCC diagnostic pop
#endif

void fillWords32Ahead(uint32_t* p, size_t n, uint32_t v, ptrdiff_t nextRow) {
#if defined(__x86_64__)
  if (n >= 16 && hasWideVectors()) {
    if (nextRow != 0) {
      fillWideWordsAhead(p, n, v, nextRow);
    } else {
      fillWideWords(p, n, v);
    }
    return;
  }
#endif
  std::fill_n(p, n, v);
}

void fillWords32(uint32_t* p, size_t n, uint32_t v) {
  fillWords32Ahead(p, n, v, 0);
}

RowConverter rowConverterFor(uint32_t dstFormat, uint32_t srcFormat) {
  static constexpr RowConverter kTable[3][3] = {
      {rowCopy16, rowDitherTo555, rowBlendOverDithered555},
      {rowExpand555, rowCopy32, rowBlendOver},
      {rowExpand555, rowCopyForceOpaque, rowBlendOver},
  };
  if (dstFormat > 2 || srcFormat > 2) return nullptr;
  return kTable[dstFormat][srcFormat];
}

uint8_t* getRowPointer(const Canvas& canvas, SPOINT p, ptrdiff_t* stride) {
  uint8_t* base = canvas.getBaseAddress();
  if (!base) return nullptr;
  const int64_t rowBytes = canvas.getRowBytes();
  const int64_t bpp = bytesPerPixel(canvas.format());
  const int64_t height = canvas.height();
  const int64_t row = canvas.isBottomUp() ? height - 1 - p.y : p.y;
  const int64_t offset = bpp * p.x + row * rowBytes;
  if (offset < INT32_MIN || offset > INT32_MAX) return nullptr;
  *stride = canvas.isBottomUp() ? -rowBytes : rowBytes;
  return base + offset;
}

void fillCanvasRect(Canvas* canvas, const SRECT& rect, uint32_t colour) {
  if (!canvas || !canvas->hasStorage()) return;
  const SRECT r = SRECT::intersect(rect, {0, canvas->width(), 0, canvas->height()});
  if (degenerate(r)) return;
  const uint32_t format = canvas->format();
  if (format != kPixelRgb32 && format != kPixelArgb32) return;
  if (!canvas->lock(r)) return;
  ptrdiff_t stride = 0;
  uint8_t* row = getRowPointer(*canvas, {r.xmin, r.ymin}, &stride);
  const int32_t w = r.width();
  for (int32_t y = r.ymin; row && y < r.ymax; y++, row += stride) {
    auto* p = reinterpret_cast<uint32_t*>(row);
    if (colour == 0) {
      std::memset(p, 0, size_t(w) * 4);
    } else {
      fillWords32(p, size_t(w), colour);
    }
  }
  canvas->unlock(false);
}

bool clipCopyRects(int32_t sw, int32_t sh, int32_t dw, int32_t dh, const SRECT& s, SPOINT p, SRECT* outS,
                   SRECT* outD) {
  const SRECT n = normalised(s);
  if (degenerate(n)) return false;
  const SRECT cs = SRECT::intersect(n, {0, sw, 0, sh});
  if (degenerate(cs)) return false;
  // The destination of the clipped source, then its clip against the destination canvas.
  const int64_t dx0 = int64_t{p.x} + (int64_t{cs.xmin} - n.xmin);
  const int64_t dy0 = int64_t{p.y} + (int64_t{cs.ymin} - n.ymin);
  const int64_t dx1 = dx0 + cs.width(), dy1 = dy0 + cs.height();
  const int64_t cx0 = std::max<int64_t>(dx0, 0), cy0 = std::max<int64_t>(dy0, 0);
  const int64_t cx1 = std::min<int64_t>(dx1, dw), cy1 = std::min<int64_t>(dy1, dh);
  if (cx0 >= cx1 || cy0 >= cy1) return false;
  *outD = {saturate(cx0), saturate(cx1), saturate(cy0), saturate(cy1)};
  *outS = {saturate(cs.xmin + (cx0 - dx0)), saturate(cs.xmax - (dx1 - cx1)), saturate(cs.ymin + (cy0 - dy0)),
           saturate(cs.ymax - (dy1 - cy1))};
  return outS->width() == outD->width() && outS->height() == outD->height();
}

bool alignMaskedCopyRects(SRECT* a, SRECT* b, SRECT* c, SRECT* d) {
  if (a->isEmpty() || b->isEmpty() || c->isEmpty() || d->isEmpty()) return false;
  // Minimum edges move up to the larger of the two, maximum edges down to the smaller.
  auto lower = [](int32_t& e1, int32_t& f1, int32_t& e2, int32_t& f2) {
    if (e1 < e2) {
      f1 += e2 - e1;
      e1 = e2;
    } else {
      f2 += e1 - e2;
      e2 = e1;
    }
  };
  auto upper = [](int32_t& e1, int32_t& f1, int32_t& e2, int32_t& f2) {
    if (e1 > e2) {
      f1 -= e1 - e2;
      e1 = e2;
    } else {
      f2 -= e2 - e1;
      e2 = e1;
    }
  };
  lower(a->xmin, b->xmin, c->xmin, d->xmin);
  lower(a->ymin, b->ymin, c->ymin, d->ymin);
  upper(a->xmax, b->xmax, c->xmax, d->xmax);
  upper(a->ymax, b->ymax, c->ymax, d->ymax);
  return !degenerate(*a) && !degenerate(*b) && !degenerate(*c) && !degenerate(*d);
}

bool clipRectsToCanvas(int32_t w, int32_t h, const Canvas& canvas, SRECT* s, SRECT* d) {
  const SRECT n = normalised(*s);
  const SRECT cs = SRECT::intersect(n, {0, w, 0, h});
  if (degenerate(cs)) return false;
  SRECT cd = *d;
  cd.remapEdges(n, cs);
  const SRECT clippedD = SRECT::intersect(normalised(cd), {0, canvas.width(), 0, canvas.height()});
  if (degenerate(clippedD)) return false;
  SRECT back = cs;
  back.remapEdges(cd, clippedD);
  if (degenerate(back) || back.width() != clippedD.width() || back.height() != clippedD.height())
    return false;
  *s = back;
  *d = clippedD;
  return true;
}

void multiplyByMaskAlpha(uint32_t* dst, const uint32_t* mask, int32_t count) {
  for (int32_t i = 0; i < count; i++) {
    const uint32_t m = mask[i];
    if (m >= 0xFF000000u) continue;
    const uint32_t alpha = m >> 24, p = dst[i];
    if (alpha == 0) {
      dst[i] = 0;
      continue;
    }
    dst[i] =
        ((((p >> 8) & 0x00FF00FF) * alpha) & 0xFF00FF00) | ((((p & 0x00FF00FF) * alpha) >> 8) & 0x00FF00FF);
  }
}

void blitBand(const BlitSource& src, Canvas& dst, const SRECT& s, const SRECT& d, Canvas* mask,
              const SRECT& m, bool replace, bool useMask) {
  const uint32_t srcFormat = useMask ? uint32_t{kPixelArgb32} : uint32_t(src.kind);
  const uint32_t dstFormat = dst.format();
  RowConverter convert = rowConverterFor(dstFormat, srcFormat);
  if (replace && srcFormat == kPixelArgb32 && dstFormat == kPixelArgb32) convert = rowCopy32;
  if (!convert || degenerate(d) || !dst.hasStorage()) return;
  const SRECT target{d.xmin + dst.getOriginX(), d.xmax + dst.getOriginX(), d.ymin, d.ymax};
  ptrdiff_t dstStride = 0, srcStride = 0;
  uint8_t* out = getRowPointer(dst, {target.xmin, target.ymin}, &dstStride);
  const uint8_t* in = sourceRow(src, s.xmin, s.ymin, &srcStride);
  if (!out || !in) return;
  const int32_t w = d.width(), rows = d.height();
  RowJob job;
  job.count = w;
  job.x = target.xmin;
  if (!useMask) {
    for (int32_t y = 0; y < rows && in; y++) {
      job.dst = out;
      job.src = in;
      job.y = target.ymin + y;
      convert(job);
      out += dstStride;
      in = srcStride ? in + srcStride : sourceRow(src, s.xmin, s.ymin + y + 1, &srcStride);
    }
    return;
  }
  // Masked: each source row is first brought to premultiplied 32-bit and scaled by the mask row.
  static constexpr RowConverter kReaders[3] = {rowExpand555, rowCopyForceOpaque, rowCopy32};
  if (uint32_t(src.kind) > 2) return;
  ptrdiff_t maskStride = 0;
  const uint8_t* maskRow = getRowPointer(*mask, {m.xmin, m.ymin}, &maskStride);
  if (!maskRow) return;
  std::vector<uint32_t> scratch(size_t(w) + 1);
  for (int32_t y = 0; y < rows && in; y++) {
    kReaders[src.kind]({scratch.data(), in, w, 0, 0});
    multiplyByMaskAlpha(scratch.data(), reinterpret_cast<const uint32_t*>(maskRow), w);
    job.dst = out;
    job.src = scratch.data();
    job.y = target.ymin + y;
    convert(job);
    out += dstStride;
    maskRow += maskStride;
    in = srcStride ? in + srcStride : sourceRow(src, s.xmin, s.ymin + y + 1, &srcStride);
  }
}

void blitCanvas(const BlitSource& src, Canvas& dst, const SRECT& s, SPOINT p, Canvas* mask, const SPOINT* q,
                bool replace, SRECT* outD, RasterWorkers* workers) {
  // The mask's rows are read as 32-bit pixels, so only a 32-bit mask with storage is used.
  const bool useMask = mask && q && mask->hasStorage() && mask->is32Bit();
  if (s.isEmpty()) return;
  SRECT cs, cd, ms, md;
  if (!clipCopyRects(src.width, src.height, dst.width(), dst.height(), s, p, &cs, &cd)) return;
  if (useMask) {
    if (!clipCopyRects(src.width, src.height, mask->width(), mask->height(), s, *q, &ms, &md)) return;
    if (!alignMaskedCopyRects(&cs, &cd, &ms, &md)) return;
  }
  if (outD) *outD = cd;

  if (src.canvas && !src.canvas->lock(cs)) return;
  if (!dst.lock(cd)) {
    if (src.canvas) src.canvas->unlock(true);
    return;
  }
  if (useMask && !mask->lock(md)) {
    dst.unlock(false);
    if (src.canvas) src.canvas->unlock(true);
    return;
  }

  const int32_t height = cd.height();
  int n = 0;
  if (workers && int64_t{cd.width()} * height > kBandThreshold) {
    n = workers->acquireIdle(std::min(RRaster::kMaxWorkers, height - 1));
  }
  if (n <= 0) {
    blitBand(src, dst, cs, cd, useMask ? mask : nullptr, md, replace, useMask);
  } else {
    // Bands of h rows go to the workers; the caller runs the last band with the remaining rows.
    const int32_t h = height / (n + 1);
    std::vector<BandJob> jobs(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
      const int32_t top = i * h;
      BandJob& j = jobs[size_t(i)];
      j = {&src,
           &dst,
           {cs.xmin, cs.xmax, cs.ymin + top, cs.ymin + top + h},
           {cd.xmin, cd.xmax, cd.ymin + top, cd.ymin + top + h},
           useMask ? SRECT{md.xmin, md.xmax, md.ymin + top, md.ymin + top + h} : md,
           useMask ? mask : nullptr,
           replace,
           useMask};
      workers->post(i, runBandJob, &j);
    }
    const int32_t top = n * h;
    blitBand(src, dst, {cs.xmin, cs.xmax, cs.ymin + top, cs.ymax}, {cd.xmin, cd.xmax, cd.ymin + top, cd.ymax},
             useMask ? mask : nullptr, useMask ? SRECT{md.xmin, md.xmax, md.ymin + top, md.ymax} : md,
             replace, useMask);
    for (int i = 0; i < n; i++) workers->wait(i);
  }

  if (useMask) mask->unlock(true);
  dst.unlock(false);
  if (src.canvas) src.canvas->unlock(true);
}

void scrollCanvasPixels(Canvas& canvas, int32_t dx, int32_t dy, int32_t height, int32_t width) {
  if (dx == 0 && dy == 0) return;
  // The area never reaches past the canvas, whatever the caller asks.
  height = std::min(height, canvas.height());
  width = std::min(width, canvas.width());
  const int64_t adx = std::abs(int64_t{dx}), ady = std::abs(int64_t{dy});
  if (height - ady <= 0 || width - adx <= 0) return;
  const int32_t bpp = bytesPerPixel(canvas.format());
  if (bpp == 0 || !canvas.lock()) return;
  const int32_t count = width - int32_t(adx), rows = height - int32_t(ady);
  const int32_t dstX = std::max(dx, 0), srcX = std::max(-dx, 0);
  const size_t bytes = size_t(count) * size_t(bpp);
  ptrdiff_t stride = 0;
  for (int32_t i = 0; i < rows; i++) {
    // Rows are taken in the order that reads each source row before it is overwritten.
    const int32_t dstY = dy < 0 ? i : height - 1 - i;
    const int32_t srcY = dy < 0 ? i - dy : height - dy - 1 - i;
    uint8_t* to = getRowPointer(canvas, {dstX, dstY}, &stride);
    uint8_t* from = getRowPointer(canvas, {srcX, srcY}, &stride);
    if (!to || !from) break;
    std::memmove(to, from, bytes);
  }
  canvas.unlock(false);
}

}  // namespace coreplayer
