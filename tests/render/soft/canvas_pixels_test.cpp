// Canvas pixel routines: the copy clip, blits between the three formats (with and without a mask, banded
// and not), rectangle fills, the in-place move and the row converters' exact values.
#include "render/soft/canvas_pixels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/soft/bitmap_draw.h"
#include "render/soft/surface_canvas.h"
#include "tests/render/soft/thread_workers.h"

namespace coreplayer {
namespace {

uint32_t pixelOf(Canvas& c, int32_t x, int32_t y) {
  c.lock();
  uint32_t v = c.format() == kPixelRgb555 ? reinterpret_cast<uint16_t*>(c.row(y))[x] : *c.pixel32(x, y);
  c.unlock(true);
  return v;
}

// Every pixel gets a value that names its place.
void fillPattern(Canvas& c, uint32_t alpha = 0xFF000000u) {
  c.lock();
  for (int32_t y = 0; y < c.height(); y++) {
    for (int32_t x = 0; x < c.width(); x++) {
      if (c.format() == kPixelRgb555) {
        reinterpret_cast<uint16_t*>(c.row(y))[x] = uint16_t((x * 7 + y * 13) & 0x7FFF);
      } else {
        *c.pixel32(x, y) = alpha | uint32_t(y) << 8 | uint32_t(x);
      }
    }
  }
  c.unlock(false);
}

bool samePixels(Canvas& a, Canvas& b) {
  a.lock();
  b.lock();
  bool same = true;
  const size_t bytes = size_t(a.width()) * bytesPerPixel(a.format());
  for (int32_t y = 0; y < a.height() && same; y++) same = std::memcmp(a.row(y), b.row(y), bytes) == 0;
  a.unlock(true);
  b.unlock(true);
  return same;
}

TEST(CanvasPixels, CopyToNegativePointTakesTheBottomRightCorner) {
  MemoryCanvas src(10, 10, kPixelArgb32), dst(10, 10, kPixelArgb32);
  fillPattern(src);
  SRECT outD;
  blitCanvas(blitSourceFromCanvas(src), dst, {0, 10, 0, 10}, {-5, -5}, nullptr, nullptr, true, &outD);
  EXPECT_EQ(outD, (SRECT{0, 5, 0, 5}));
  for (int32_t y = 0; y < 10; y++) {
    for (int32_t x = 0; x < 10; x++) {
      const uint32_t want = x < 5 && y < 5 ? pixelOf(src, x + 5, y + 5) : 0;
      ASSERT_EQ(pixelOf(dst, x, y), want) << x << "," << y;
    }
  }
}

TEST(CanvasPixels, ClipCopyRects) {
  struct Case {
    SRECT s;
    SPOINT p;
    bool ok;
    SRECT outS, outD;
  };
  const Case cases[] = {
      {{0, 10, 0, 10}, {-5, -5}, true, {5, 10, 5, 10}, {0, 5, 0, 5}},
      {{10, 0, 10, 0}, {2, 3}, true, {0, 8, 0, 7}, {2, 10, 3, 10}},   // unnormalised source
      {{-4, 6, 0, 10}, {0, 0}, true, {0, 6, 0, 10}, {4, 10, 0, 10}},  // source clipped on the left
      {{20, 30, 0, 10}, {0, 0}, false, {}, {}},                       // source outside
      {{0, 10, 0, 10}, {10, 0}, false, {}, {}},                       // destination outside
      {{0, 10, 0, 10}, {2147483600, 0}, false, {}, {}},               // sums near the limit
  };
  for (const Case& c : cases) {
    SRECT outS, outD;
    ASSERT_EQ(clipCopyRects(10, 10, 10, 10, c.s, c.p, &outS, &outD), c.ok) << c.s.xmin << " " << c.p.x;
    if (!c.ok) continue;
    EXPECT_EQ(outS, c.outS);
    EXPECT_EQ(outD, c.outD);
  }
}

TEST(CanvasPixels, BlitFromOutsideTheSourceDoesNothing) {
  MemoryCanvas src(8, 8, kPixelArgb32), dst(8, 8, kPixelArgb32);
  fillPattern(src);
  SRECT outD{1, 2, 3, 4};
  blitCanvas(blitSourceFromCanvas(src), dst, {8, 16, 0, 8}, {0, 0}, nullptr, nullptr, false, &outD);
  EXPECT_EQ(outD, (SRECT{1, 2, 3, 4}));
  EXPECT_EQ(pixelOf(dst, 0, 0), 0u);
}

// Above 65536 destination pixels the rows are split over workers; every format pair, masked or not, must
// give the very pixels of the single-threaded blit.
TEST(CanvasPixels, BandedBlitEqualsUnbanded) {
  const uint32_t formats[] = {kPixelRgb555, kPixelRgb32, kPixelArgb32};
  MemoryCanvas mask(400, 300, kPixelArgb32);
  fillPattern(mask, 0x80000000u);
  for (uint32_t sf : formats) {
    for (uint32_t df : formats) {
      for (bool masked : {false, true}) {
        MemoryCanvas src(400, 300, sf), one(400, 300, df), banded(400, 300, df);
        fillPattern(src, 0xC0000000u);
        fillPattern(one);
        fillPattern(banded);
        const SPOINT q{3, 0};
        ThreadWorkers workers(3);
        blitCanvas(blitSourceFromCanvas(src), one, {0, 400, 0, 300}, {2, 1}, masked ? &mask : nullptr,
                   masked ? &q : nullptr, false, nullptr);
        blitCanvas(blitSourceFromCanvas(src), banded, {0, 400, 0, 300}, {2, 1}, masked ? &mask : nullptr,
                   masked ? &q : nullptr, false, nullptr, &workers);
        EXPECT_EQ(workers.posts, 3) << sf << df << masked;
        EXPECT_TRUE(samePixels(one, banded)) << sf << " -> " << df << " mask " << masked;
      }
    }
  }
}

TEST(CanvasPixels, MaskScalesSourcePixelsByItsAlpha) {
  MemoryCanvas src(2, 1, kPixelArgb32), dst(2, 1, kPixelArgb32), mask(2, 1, kPixelArgb32);
  src.lock();
  *src.pixel32(0, 0) = 0xFF804020u;
  *src.pixel32(1, 0) = 0xFF804020u;
  src.unlock(false);
  mask.lock();
  *mask.pixel32(0, 0) = 0xFF000000u;  // opaque: kept
  *mask.pixel32(1, 0) = 0x80000000u;  // half
  mask.unlock(false);
  const SPOINT q{0, 0};
  blitCanvas(blitSourceFromCanvas(src), dst, {0, 2, 0, 1}, {0, 0}, &mask, &q, false, nullptr);
  EXPECT_EQ(pixelOf(dst, 0, 0), 0xFF804020u);
  EXPECT_EQ(pixelOf(dst, 1, 0), 0x7F402010u);

  // Mask rows are read as 32-bit pixels: a 16-bit mask, whose rows hold half those bytes, is not used.
  MemoryCanvas narrow(2, 1, kPixelRgb555), plain(2, 1, kPixelArgb32);
  blitCanvas(blitSourceFromCanvas(src), plain, {0, 2, 0, 1}, {0, 0}, &narrow, &q, false, nullptr);
  EXPECT_EQ(pixelOf(plain, 1, 0), 0xFF804020u);
}

TEST(CanvasPixels, FillCanvasRect) {
  MemoryCanvas c16(4, 4, kPixelRgb555), c32(4, 4, kPixelArgb32);
  fillPattern(c16);
  MemoryCanvas before(4, 4, kPixelRgb555);
  fillPattern(before);
  fillCanvasRect(&c16, {0, 4, 0, 4}, 0xFFFF0000u);
  EXPECT_TRUE(samePixels(c16, before));  // 16-bit canvases are not filled

  fillCanvasRect(&c32, {2, 9, -3, 1}, 0x80402010u);  // clipped to the canvas
  EXPECT_EQ(pixelOf(c32, 2, 0), 0x80402010u);
  EXPECT_EQ(pixelOf(c32, 3, 0), 0x80402010u);
  EXPECT_EQ(pixelOf(c32, 1, 0), 0u);
  EXPECT_EQ(pixelOf(c32, 2, 1), 0u);
  fillCanvasRect(&c32, {0, 4, 0, 4}, 0);
  EXPECT_EQ(pixelOf(c32, 3, 0), 0u);
}

// Short fills, the first store, the aligned 32-byte stores (one or two at a time, fetching the next row or
// not) and the last store, at every alignment of the first word: exactly the n words are set.
TEST(CanvasPixels, FillWordsSetsExactlyTheWords) {
  std::vector<size_t> sizes(73);
  for (size_t n = 0; n < sizes.size(); n++) sizes[n] = n;
  sizes.push_back(100);
  for (int ahead = 0; ahead < 3; ahead++) {
    for (size_t n : sizes) {
      for (size_t at = 0; at < 8; at++) {
        std::vector<uint32_t> words(140, 0x01020304u);
        if (ahead == 0) {
          fillWords32(words.data() + at, n, 0xFFC02040u);
        } else {
          // Without a next row, or with one past the words (only fetched: no memory changes there).
          fillWords32Ahead(words.data() + at, n, 0xFFC02040u, ahead == 1 ? 0 : 4096);
        }
        for (size_t i = 0; i < words.size(); i++) {
          bool inside = i >= at && i < at + n;
          ASSERT_EQ(words[i], inside ? 0xFFC02040u : 0x01020304u)
              << n << " words at " << at << ", word " << i << ", ahead " << ahead;
        }
      }
    }
  }
}

TEST(CanvasPixels, RowConverterValues) {
  struct Case {
    const char* name;
    uint32_t dstFormat, srcFormat;
    uint32_t src, dst, want;
    int32_t x, y;
  };
  const Case cases[] = {
      {"channels 12 expand like 11", 2, 0, 12 << 10 | 12 << 5 | 12, 0, 0xFF5F5F5Fu, 0, 0},
      {"channels 11", 2, 0, 11 << 10 | 11 << 5 | 11, 0, 0xFF5F5F5Fu, 0, 0},
      {"white dithers to 0x7FFF", 0, 1, 0xFFFFFFFFu, 0, 0x7FFF, 0, 0},
      {"white, other dither cell", 0, 1, 0xFFFFFFFFu, 0, 0x7FFF, 2, 1},
      {"alpha 0 over 16-bit keeps it", 0, 2, 0x00FFFFFFu, 0x1234, 0x1234, 0, 0},
      {"opaque over 16-bit dithers", 0, 2, 0xFF808080u, 0x1234, 16 << 10 | 16 << 5 | 16, 1, 0},
      {"half over 16-bit black", 0, 2, 0x80404040u, 0, 8 << 10 | 8 << 5 | 8, 0, 3},
      {"alpha 0 over 32-bit keeps it", 2, 2, 0x00000000u, 0x11223344u, 0x11223344u, 0, 0},
      {"half over white", 2, 2, 0x80400000u, 0xFFFFFFFFu, 0xFFBF7F7Fu, 0, 0},
      {"opaque copy forces alpha", 2, 1, 0x00123456u, 0, 0xFF123456u, 0, 0},
  };
  for (const Case& c : cases) {
    RowConverter f = rowConverterFor(c.dstFormat, c.srcFormat);
    ASSERT_NE(f, nullptr) << c.name;
    uint32_t src32 = c.src, dst32 = c.dst;
    uint16_t src16 = uint16_t(c.src), dst16 = uint16_t(c.dst);
    RowJob job{c.dstFormat == 0 ? static_cast<void*>(&dst16) : &dst32,
               c.srcFormat == 0 ? static_cast<const void*>(&src16) : &src32, 1, c.y, c.x};
    f(job);
    EXPECT_EQ(c.dstFormat == 0 ? uint32_t{dst16} : dst32, c.want) << c.name;
  }
  EXPECT_EQ(rowConverterFor(3, 0), nullptr);
}

TEST(CanvasPixels, WholeRowsMatchThePixelByPixelResult) {
  // Rows are converted several pixels at a time (copied in blocks of up to 32 bytes, four at a time, blended
  // eight or four at a time): every length up to 80 and every start alignment gives what the converter gives
  // one pixel at a time, for any words (also channels above their alpha).
  uint32_t seed = 0x9E3779B9;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed;
  };
  // The copy that fetches the next row ahead writes what the plain copy writes (each row here is followed
  // by a second one 96 words further on, which stays as it was).
  const RowConverter copyAhead = [](const RowJob& job) { rowCopy32Ahead(job, 96 * 4); };
  for (RowConverter f : {rowConverterFor(2, 2), rowConverterFor(1, 1), rowConverterFor(2, 1), copyAhead}) {
    for (int32_t offset = 0; offset < 8; offset++) {
      for (int32_t n = 1; n <= 80; n++) {
        std::vector<uint32_t> src(96), row(192), single(192);
        for (size_t i = 0; i < 96; i++) {
          src[i] = next();
          if (i % 5 == 0) src[i] &= 0x00FFFFFFu;
          if (i % 7 == 0) src[i] |= 0xFF000000u;
          row[i] = single[i] = next();
          row[96 + i] = single[96 + i] = next();
        }
        f({row.data() + offset, src.data() + 1, n, 0, 0});
        for (int32_t i = 0; i < n; i++) f({single.data() + offset + i, src.data() + 1 + i, 1, 0, 0});
        ASSERT_EQ(row, single) << "offset " << offset << " length " << n;
      }
    }
  }
  // A copy within one row, either way, is a move.
  for (int32_t shift : {-3, 3, 17}) {
    std::vector<uint32_t> px(80), want;
    for (size_t i = 0; i < px.size(); i++) px[i] = uint32_t(i) * 0x01010101u;
    want = px;
    std::memmove(want.data() + 20 + shift, want.data() + 20, 40 * 4);
    rowCopy32({px.data() + 20 + shift, px.data() + 20, 40, 0, 0});
    EXPECT_EQ(px, want) << "shift " << shift;
  }
}

TEST(CanvasPixels, MultiplyByMaskAlpha) {
  uint32_t px[3] = {0x80FF4020u, 0x80FF4020u, 0x80FF4020u};
  const uint32_t mask[3] = {0xFF000000u, 0x00FFFFFFu, 0x80000000u};
  multiplyByMaskAlpha(px, mask, 3);
  EXPECT_EQ(px[0], 0x80FF4020u);
  EXPECT_EQ(px[1], 0u);
  EXPECT_EQ(px[2], 0x407F2010u);
}

TEST(CanvasPixels, ScrollCanvasPixels) {
  MemoryCanvas c(4, 4, kPixelArgb32), orig(4, 4, kPixelArgb32);
  fillPattern(c);
  fillPattern(orig);
  scrollCanvasPixels(c, 0, 4, 4, 4);  // by the whole height: nothing
  scrollCanvasPixels(c, 0, 0, 4, 4);
  scrollCanvasPixels(c, -9, 0, 4, 4);
  EXPECT_TRUE(samePixels(c, orig));

  scrollCanvasPixels(c, 1, 2, 4, 4);
  EXPECT_EQ(pixelOf(c, 1, 2), pixelOf(orig, 0, 0));
  EXPECT_EQ(pixelOf(c, 3, 3), pixelOf(orig, 2, 1));
  EXPECT_EQ(pixelOf(c, 0, 3), pixelOf(orig, 0, 3));  // uncovered strips keep their pixels
  EXPECT_EQ(pixelOf(c, 2, 0), pixelOf(orig, 2, 0));

  fillPattern(c);
  scrollCanvasPixels(c, -1, -1, 4, 4);
  EXPECT_EQ(pixelOf(c, 0, 0), pixelOf(orig, 1, 1));
  EXPECT_EQ(pixelOf(c, 2, 2), pixelOf(orig, 3, 3));
  scrollCanvasPixels(c, 1, 1, 100, 100);  // an area beyond the canvas is cut to it
  EXPECT_EQ(pixelOf(c, 3, 3), pixelOf(orig, 3, 3));
}

TEST(CanvasPixels, RowPointerOfBottomUpCanvas) {
  MemoryCanvas c(4, 3, kPixelArgb32, /*bottomUp=*/true);
  ptrdiff_t stride = 0;
  EXPECT_EQ(getRowPointer(c, {0, 0}, &stride), nullptr);  // not locked
  c.lock();
  uint8_t* p = getRowPointer(c, {1, 0}, &stride);
  EXPECT_EQ(p, reinterpret_cast<uint8_t*>(c.pixel32(1, 0)));
  EXPECT_EQ(stride, -ptrdiff_t{c.getRowBytes()});
  EXPECT_EQ(getRowPointer(c, {0, -(1 << 30)}, &stride), nullptr);  // offset beyond 32 bits
  c.unlock(true);
}

TEST(CanvasPixels, ClipRectsToCanvas) {
  MemoryCanvas c(10, 10, kPixelArgb32);
  SRECT s{-2, 8, 0, 4}, d{3, 13, 0, 4};
  ASSERT_TRUE(clipRectsToCanvas(8, 8, c, &s, &d));
  EXPECT_EQ(s, (SRECT{0, 5, 0, 4}));
  EXPECT_EQ(d, (SRECT{5, 10, 0, 4}));
  SRECT far{20, 30, 0, 4}, fd{0, 10, 0, 4};
  EXPECT_FALSE(clipRectsToCanvas(8, 8, c, &far, &fd));
}

}  // namespace
}  // namespace coreplayer
