// Pixel operations of bitmaps that read or test pixels on a canvas: the seed fill and the colour bounds.
// The per-core operations (single pixels, threshold, compare) are members of SBitmapCore. Everything works
// on the raw stored words of 32-bit canvases; the callers premultiply colours for transparent canvases.
#pragma once

#include <cstddef>
#include <cstdint>

#include "player/movie/geom/srect.h"
#include "render/soft/surface_canvas.h"

namespace coreplayer {

// The 32-bit rows of a canvas: the top row and the signed step between rows, in pixels.
struct PixelRows {
  uint32_t* top = nullptr;
  ptrdiff_t stride = 0;

  explicit PixelRows(Canvas& c) : top(reinterpret_cast<uint32_t*>(c.row(0))), stride(c.rowStep() / 4) {}
  uint32_t* row(int32_t y) const { return top + ptrdiff_t{y} * stride; }
};

// Locks a canvas over a rectangle for a scope; ok() tells whether the lock was had. readOnly unlocks with
// discard, for callers that only read pixels.
class CanvasLock {
 public:
  CanvasLock(Canvas* c, const SRECT& area, bool readOnly = false)
      : canvas_(c && c->lock(area) ? c : nullptr), readOnly_(readOnly) {}
  ~CanvasLock() {
    if (canvas_) canvas_->unlock(readOnly_);
  }
  CanvasLock(const CanvasLock&) = delete;
  CanvasLock& operator=(const CanvasLock&) = delete;
  bool ok() const { return canvas_ != nullptr; }

 private:
  Canvas* canvas_;
  bool readOnly_;
};

// Fills the 4-connected region of pixels equal to the word at (x, y) inside bounds with fill (alpha forced
// to 0xFF on an opaque canvas). changed receives the inclusive rectangle of written pixels (xmax and ymax
// are the last written column and row). False when nothing was written. A region needing more than 16000
// pending segments stays partly filled.
bool floodFillCanvas(Canvas& canvas, const SRECT& bounds, int32_t x, int32_t y, uint32_t fill,
                     SRECT* changed);

// The bounding rectangle (relative to rect's origin) of the pixels p of rect with ((p & mask) == color) ==
// findColor, empty as (0, 0, 0, 0). False only when the canvas has no storage or cannot be locked.
bool colorBoundsCanvas(Canvas& canvas, const SRECT& rect, uint32_t mask, uint32_t color, SRECT* result,
                       bool findColor);

}  // namespace coreplayer
