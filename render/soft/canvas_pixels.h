// Pixel routines over locked canvases: the address of a pixel, rectangle fills, the clipping of a copy
// between two canvases, the blit with pixel-format conversion and an optional alpha mask (split into bands
// over background workers for large areas), the in-place move of a canvas's pixels, and the row converters
// between the three pixel formats, including ordered dithering to 16-bit. Sizes, formats and pointers are
// read through the canvas's guarded fields, so a tampered value ends the process instead of being used.
#pragma once

#include <cstddef>
#include <cstdint>

#include "player/movie/canvas/canvas.h"
#include "player/movie/geom/srect.h"

namespace coreplayer {

class RasterWorkers;
struct BlitSource;

// One row of a conversion: count pixels from src to dst; y and x (the destination row and the column of the
// first pixel) place the ordered dither.
struct RowJob {
  void* dst = nullptr;
  const void* src = nullptr;
  int32_t count = 0;
  int32_t y = 0;
  int32_t x = 0;
};
using RowConverter = void (*)(const RowJob& job);

// The converters, public for the bitmap natives and the filters that convert single rows.
void rowBlendOver(const RowJob& job);             // premultiplied 32-bit over 32-bit
void rowCopyForceOpaque(const RowJob& job);       // 32-bit, alpha forced to 0xFF
void rowExpand555(const RowJob& job);             // 16-bit to opaque 32-bit
void rowDitherTo555(const RowJob& job);           // 32-bit to 16-bit, ordered dither
void rowBlendOverDithered555(const RowJob& job);  // premultiplied 32-bit over 16-bit, dithered
void rowCopy16(const RowJob& job);
void rowCopy32(const RowJob& job);
// rowCopy32 for one of several rows written one after the other, `nextRow` bytes apart: the lines of the
// next row (the same columns) are fetched while this one is copied. Fetching changes no memory; callers pass
// 0 when the next row lies outside their target.
void rowCopy32Ahead(const RowJob& job, ptrdiff_t nextRow);
// n 32-bit words set to v (32 bytes a store where the processor has wide vectors).
void fillWords32(uint32_t* p, size_t n, uint32_t v);
// fillWords32 for one of several rows written one after the other, `nextRow` bytes apart: the lines of the
// next row (the same columns) are fetched while this one is filled; 0 when the next row lies outside the
// target.
void fillWords32Ahead(uint32_t* p, size_t n, uint32_t v, ptrdiff_t nextRow);
// The converter from a source format to a destination format (codes 0 555, 1 opaque, 2 premultiplied);
// null for any other code.
RowConverter rowConverterFor(uint32_t dstFormat, uint32_t srcFormat);

// Address of pixel (x, y) of a locked canvas and the signed byte step to the image row below; null when the
// canvas is not locked or the offset does not fit 32 bits.
uint8_t* getRowPointer(const Canvas& canvas, SPOINT p, ptrdiff_t* stride);

// Stores colour (as is: premultiplied for format 2) into the rectangle (pixels) clipped to the canvas. A
// 16-bit canvas is left unchanged.
void fillCanvasRect(Canvas* canvas, const SRECT& rect, uint32_t colour);

// The source rectangle s (normalised and clipped to sw x sh) and its destination at p clipped to dw x dh;
// both outputs are moved by the same amounts. True when the two have the same size.
bool clipCopyRects(int32_t sw, int32_t sh, int32_t dw, int32_t dh, const SRECT& s, SPOINT p, SRECT* outS,
                   SRECT* outD);
// a and c are two clippings of one source rectangle (against the destination b and the mask d): both shrink
// to their common part, b and d follow their edges. True when all four are non-empty.
bool alignMaskedCopyRects(SRECT* a, SRECT* b, SRECT* c, SRECT* d);
// Clips s to w x h and its image d to the canvas, keeping the two the same size. False when nothing is left.
bool clipRectsToCanvas(int32_t w, int32_t h, const Canvas& canvas, SRECT* s, SRECT* d);

// For each pixel: kept under an opaque mask pixel, scaled by the mask's alpha otherwise.
void multiplyByMaskAlpha(uint32_t* dst, const uint32_t* mask, int32_t count);

// Copies the source rectangle s of src to point p of dst, converting the pixel format; with a mask (and its
// point q) each source pixel is first scaled by the mask's alpha. replace copies premultiplied pixels as
// they are instead of blending them over the destination. Destination areas above 65536 pixels are split
// into bands over the idle workers (none: the caller does everything). outD receives the clipped
// destination rectangle.
void blitCanvas(const BlitSource& src, Canvas& dst, const SRECT& s, SPOINT p, Canvas* mask, const SPOINT* q,
                bool replace, SRECT* outD, RasterWorkers* workers = nullptr);
// One band of a blit: rectangles already clipped and of equal size, canvases locked.
void blitBand(const BlitSource& src, Canvas& dst, const SRECT& s, const SRECT& d, Canvas* mask,
              const SRECT& m, bool replace, bool useMask);

// Moves the pixels of the top-left width x height area of the canvas by (dx, dy); the strips the move
// uncovers keep their pixels.
void scrollCanvasPixels(Canvas& canvas, int32_t dx, int32_t dy, int32_t height, int32_t width);

}  // namespace coreplayer
