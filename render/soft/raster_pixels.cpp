// Pixel formats: 0 = 16-bit 0RRRRRGGGGGBBBBB, 1 = 32-bit 0xAARRGGBB without meaningful alpha, 2 = the same
// premultiplied. Every writer and reader stops at the end of the locked pixel memory.
#include "render/soft/raster_pixels.h"

#include <algorithm>
#include <cstring>

#include "render/soft/canvas_pixels.h"
#include "render/soft/raster_color.h"
#include "render/soft/raster_context.h"

namespace coreplayer {

const uint8_t kDither16[4][4] = {{7, 0, 5, 1}, {2, 6, 4, 3}, {4, 3, 7, 2}, {0, 6, 1, 5}};

RPixel expand555(uint16_t v) {
  uint32_t r = kExpand5[(v >> 10) & 31], g = kExpand5[(v >> 5) & 31], b = kExpand5[v & 31];
  return {g << 16 | b, 255u << 16 | r};
}

uint16_t pack555(RPixel p) {
  return static_cast<uint16_t>(((p.green() >> 3) & 31) << 5 | ((p.red() >> 3) << 10) | (p.blue() >> 3));
}

uint16_t pack555Dithered(RPixel p, uint32_t d) {
  auto q = [d](uint32_t c) { return std::min<uint32_t>((c + d) >> 3, 31); };
  return static_cast<uint16_t>(q(p.red()) << 10 | q(p.green()) << 5 | q(p.blue()));
}

void expandPixels(RPixel* out, const uint32_t* packed, int n) {
  for (int i = 0; i < n; i++) out[i] = expandPixel(packed[i]);
}

void packPixels(uint32_t* packed, const RPixel* expanded, int n) {
  for (int i = 0; i < n; i++) packed[i] = packPixel(expanded[i]);
}

namespace {

// The pixels of [x0, x1) that lie inside the locked memory: first address and count.
template <typename T>
int32_t rowSpan(RRaster* r, int32_t x0, int32_t x1, T** first) {
  if (!r->rowPixels || x1 <= x0) return 0;
  T* p = reinterpret_cast<T*>(r->rowPixels) + (int64_t{x0} + r->xOffset);
  T* end = reinterpret_cast<T*>(r->pixelsEnd);
  T* begin = reinterpret_cast<T*>(r->pixels);
  if (p < begin || p >= end) return 0;
  *first = p;
  return static_cast<int32_t>(std::min<int64_t>(x1 - x0, end - p));
}

void writeRow16(RRaster* r, int32_t x0, int32_t x1, const RPixel* pixels, bool) {
  uint16_t* p;
  int32_t n = rowSpan(r, x0, x1, &p);
  if (r->dither16) {
    const uint8_t* d = kDither16[r->pixelRow & 3];
    for (int32_t i = 0; i < n; i++) p[i] = pack555Dithered(pixels[i], d[(x0 + i) & 3]);
  } else {
    for (int32_t i = 0; i < n; i++) p[i] = pack555(pixels[i]);
  }
}

void writeRow32(RRaster* r, int32_t x0, int32_t x1, const RPixel* pixels, bool forceOpaque) {
  uint32_t* p;
  int32_t n = rowSpan(r, x0, x1, &p);
  uint32_t opaque = forceOpaque ? 0xFF000000u : 0;
  for (int32_t i = 0; i < n; i++) p[i] = packPixel(pixels[i]) | opaque;
}

void readRow16(RRaster* r, int32_t x0, int32_t x1, RPixel* pixels) {
  uint16_t* p;
  int32_t n = rowSpan(r, x0, x1, &p);
  for (int32_t i = 0; i < n; i++) pixels[i] = expand555(p[i]);
  std::fill(pixels + n, pixels + std::max(n, x1 - x0), RPixel{});
}

void readRow32(RRaster* r, int32_t x0, int32_t x1, RPixel* pixels) {
  uint32_t* p;
  int32_t n = rowSpan(r, x0, x1, &p);
  bool flatten = r->flattenAlpha && r->pixelFormat == 1;
  for (int32_t i = 0; i < n; i++) {
    pixels[i] = expandPixel(p[i]);
    if (flatten) pixels[i].ar |= 0xFF0000;
  }
  std::fill(pixels + n, pixels + std::max(n, x1 - x0), RPixel{});
}

void fillSolid16(RColor* c, int32_t x0, int32_t x1, bool) {
  RRaster* r = c->raster;
  uint16_t* p;
  int32_t n = rowSpan(r, x0, x1, &p);
  const uint16_t* pattern = c->ditherPattern + (r->pixelRow & 3) * 4;
  for (int32_t i = 0; i < n; i++) p[i] = pattern[(x0 + i + r->xOffset) & 3];
}

void fillSolid32(RColor* c, int32_t x0, int32_t x1, bool forceOpaque) {
  RRaster* r = c->raster;
  uint32_t* p = nullptr;
  int32_t n = rowSpan(r, x0, x1, &p);
  if (n <= 0 || n < x1 - x0) return;  // the run's last pixel would lie past the pixel memory
  fillWords32(p, size_t(n), c->packed | (forceOpaque ? 0xFF000000u : 0));
}

}  // namespace

ptrdiff_t nextRowDistance(const RRaster* r, const void* p, size_t bytes) {
  const ptrdiff_t next = r->bottomUp ? -ptrdiff_t{r->rowBytes} : ptrdiff_t{r->rowBytes};
  const uintptr_t at = reinterpret_cast<uintptr_t>(p) + static_cast<uintptr_t>(next);
  const bool inside =
      at >= reinterpret_cast<uintptr_t>(r->pixels) && at + bytes <= reinterpret_cast<uintptr_t>(r->pixelsEnd);
  return inside ? next : 0;
}

void readRowClear(RRaster*, int32_t x0, int32_t x1, RPixel* pixels) {
  std::fill(pixels, pixels + std::max(0, x1 - x0), RPixel{});
}

void readRowWhite(RRaster*, int32_t x0, int32_t x1, RPixel* pixels) {
  std::fill(pixels, pixels + std::max(0, x1 - x0), RPixel{0x00FF00FF, 0x00FF00FF});
}

WriteRowFn writeRowFor(int32_t pixelFormat) {
  switch (pixelFormat) {
    case 0:
      return writeRow16;
    case 1:
    case 2:
      return writeRow32;
  }
  return nullptr;
}

ReadRowFn readRowFor(int32_t pixelFormat) {
  switch (pixelFormat) {
    case 0:
      return readRow16;
    case 1:
    case 2:
      return readRow32;
  }
  return readRowClear;
}

FillSolidFn fillSolidFor(int32_t pixelFormat) {
  switch (pixelFormat) {
    case 0:
      return fillSolid16;
    case 1:
    case 2:
      return fillSolid32;
  }
  return nullptr;
}

}  // namespace coreplayer
