// The working pixel of the rasteriser and the target row access. An expanded pixel holds blue, green, red and
// alpha as four 16-bit lanes (0..255, colour premultiplied), read as two words 0x00GG00BB and 0x00AA00RR:
// two channels per word leave 8 spare bits each, so a word can be scaled by an 8-bit factor or summed over
// 256 samples without the channels touching. The per-format routines write runs of expanded pixels into the
// target row, fill runs with a solid colour and read target pixels back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/codecs/bitmap_sampling.h"

namespace coreplayer {

class RColor;
class RRaster;

struct RPixel {
  uint32_t gb = 0;  // 0x00GG00BB
  uint32_t ar = 0;  // 0x00AA00RR

  uint32_t blue() const { return gb & 0xFFFF; }
  uint32_t green() const { return gb >> 16; }
  uint32_t red() const { return ar & 0xFFFF; }
  uint32_t alpha() const { return ar >> 16; }
  bool operator==(const RPixel&) const = default;
};

inline constexpr uint32_t kLaneMask = 0x00FF00FF;

// N working pixels left unset, for buffers whose pixels are each written before they are read: an array of
// RPixel is cleared each time it is made, which for a 256-pixel buffer costs more than a short run.
template <int N>
struct RPixelScratch {
  union {
    RPixel pixels[N];
  };
  RPixelScratch() {}
  operator RPixel*() { return pixels; }
};

// 0xAARRGGBB <-> expanded.
inline RPixel expandPixel(uint32_t c) {
  return {((c >> 8) & 0xFF) << 16 | (c & 0xFF), ((c >> 16) & 0xFF) | ((c >> 8) & 0xFF0000)};
}
inline uint32_t packPixel(RPixel p) {
  return ((p.ar & 0xFF) << 16) | ((p.ar >> 16) << 24) | ((p.gb >> 8) & 0xFF00) | (p.gb & 0xFF);
}
// src over dst: src + dst x (256 - src alpha) / 256 per lane.
inline RPixel blendOver(RPixel src, RPixel dst) {
  uint32_t k = 256 - src.alpha();
  return {src.gb + (((dst.gb * k) >> 8) & kLaneMask), src.ar + (((dst.ar * k) >> 8) & kLaneMask)};
}

// Four packed pixels, and the same 128 bits as eight 16-bit lanes: each lane of 0x00GG00BB or 0x00AA00RR
// times a factor of at most 256 stays inside its lane, so lane arithmetic gives what the two-word forms give.
using PixelQuad = uint32_t __attribute__((vector_size(16)));
using PixelLanes = uint16_t __attribute__((vector_size(16)));

inline PixelLanes asLanes(PixelQuad v) {
  return reinterpret_cast<PixelLanes>(v);
}
inline PixelQuad asQuad(PixelLanes v) {
  return reinterpret_cast<PixelQuad>(v);
}
// A factor per pixel in both 16-bit halves of its word.
inline PixelLanes laneFactors(PixelQuad f) {
  return asLanes(f | (f << 16));
}

// The 5-bit to 8-bit expansion of every reader of 16-bit pixels is kExpand5 (media/codecs/bitmap_sampling.h).
// The ordered dither of the 16-bit writer: [row & 3][column & 3], values 0..7.
extern const uint8_t kDither16[4][4];

RPixel expand555(uint16_t v);
uint16_t pack555(RPixel p);
uint16_t pack555Dithered(RPixel p, uint32_t d);

void expandPixels(RPixel* out, const uint32_t* packed, int n);
void packPixels(uint32_t* packed, const RPixel* expanded, int n);

// Row routines of a context, chosen by its target's pixel format.
using WriteRowFn = void (*)(RRaster* r, int32_t x0, int32_t x1, const RPixel* pixels, bool forceOpaque);
using ReadRowFn = void (*)(RRaster* r, int32_t x0, int32_t x1, RPixel* pixels);
using FillSolidFn = void (*)(RColor* c, int32_t x0, int32_t x1, bool forceOpaque);

WriteRowFn writeRowFor(int32_t pixelFormat);
ReadRowFn readRowFor(int32_t pixelFormat);
FillSolidFn fillSolidFor(int32_t pixelFormat);
// Background readers of a pass that does not read the target: transparent rows and opaque white rows.
// The distance in bytes from `bytes` of the current row at p to the same columns of the row painted after it
// (rows go down the target one by one), or 0 when those lie outside the pixel memory: for the row writers
// that fetch the next row while they store.
ptrdiff_t nextRowDistance(const RRaster* r, const void* p, size_t bytes);

void readRowClear(RRaster* r, int32_t x0, int32_t x1, RPixel* pixels);
void readRowWhite(RRaster* r, int32_t x0, int32_t x1, RPixel* pixels);

}  // namespace coreplayer
