// What the window, the display list and the rasteriser need of a pixel surface. The canvas itself (formats,
// pixel memory, integrity-checked sizes) implements it.
#pragma once

#include <cstdint>

#include "player/movie/geom/srect.h"

namespace coreplayer {

class RasterCanvas {
 public:
  virtual ~RasterCanvas() = default;
  // Through the integrity-checked copies of the stored sizes: a mismatch ends the process.
  virtual int32_t width() const = 0;
  virtual int32_t height() const = 0;
  // 0 16-bit RGB 555, 1 32-bit without alpha, 2 32-bit with alpha.
  virtual uint32_t pixelFormat() const = 0;
  virtual bool isAllocated() const = 0;
  // Canvases drawn by a GPU take no edges.
  virtual bool hasGpuDrawing() const { return false; }
  // Locks the pixels of a rectangle (pixels) for drawing; false when they cannot be had.
  virtual bool lock(const SRECT& rect) = 0;
  virtual void unlock() = 0;
};

}  // namespace coreplayer
