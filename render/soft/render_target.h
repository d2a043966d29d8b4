// The render target of a window's main display list (cached surfaces derive their own from it): the canvas
// it paints into, the stage rectangle in render units, the dirty region that collects invalid areas between
// frames, and the rasteriser context, whose anti-aliasing factor is the pixel scale of render units.
#pragma once

#include <cstdint>

#include "player/movie/geom/srect.h"
#include "render/soft/dirty_region.h"
#include "render/soft/raster_context.h"

namespace coreplayer {

class Canvas;

class RenderTarget {
 public:
  RenderTarget();
  virtual ~RenderTarget();
  RenderTarget(const RenderTarget&) = delete;
  RenderTarget& operator=(const RenderTarget&) = delete;

  int32_t pixelScale() const { return raster.antialias; }

  // Adds a rectangle (render units) to the dirty region; with expand it is first widened by 2 device
  // pixels on every side. Ignored unless tracking is on and invalidation is not suppressed.
  void invalidateRect(const SRECT& rect, bool expand);
  // Attaches a canvas (or none): tracking starts and the whole stage becomes invalid.
  void setCanvas(Canvas* c);
  // {0, width, 0, height} x pixel scale of the canvas; 2000 x 2000 pixels without an allocated canvas.
  void updateStageRect();
  // Empties the dirty region and invalidates the whole stage rectangle with expansion.
  void invalidateWholeStage();

  Canvas* canvas = nullptr;
  // A borrowed canvas is not deleted with the list.
  bool canvasBorrowed = true;
  bool trackingEnabled = false;
  uint32_t pixelFormat = 3;
  SRECT stageRect;
  SRECT dirtyBounds;
  DirtyRegion dirty;
  bool redraw = false;
  bool invalidationSuppressed = false;
  RRaster raster;
};

}  // namespace coreplayer
