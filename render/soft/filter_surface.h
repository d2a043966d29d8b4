// The software filter step of a cached surface: the filter chain turns the surface into the filter surface
// (the whole chain through intermediate canvases, or a lone filter over only the dirty rectangles), then the
// node's colour transform is applied to the result. The colour-transform pass over a canvas region, split
// into bands over the filter workers, is shared with other pixel paths.
#pragma once

#include <cstdint>
#include <vector>

#include "player/movie/geom/color.h"
#include "player/movie/geom/srect.h"
#include "render/soft/filter_core.h"

class Telemetry;

namespace coreplayer {

class SurfaceDisplayList;

// The scale the list's filters work at: the window's stage scale, or (1, 1) in 3D mode or without a window.
FilterScale filterScaleOf(const SurfaceDisplayList& list);

// The window's canvas factory lent to the filters of a list that have none of their own, for one filter
// step: they give it back when the scope ends, so that no filter keeps the factory of a pass (a display
// context) that is gone by the next one. A filter's own factory stays.
class LentFilterFactory {
 public:
  LentFilterFactory(FilterList& filters, CanvasFactory* view);
  ~LentFilterFactory();
  LentFilterFactory(const LentFilterFactory&) = delete;
  LentFilterFactory& operator=(const LentFilterFactory&) = delete;

 private:
  std::vector<BitmapFilterCore*> lent_;
};

// The filter step of a surface update (software path), with pixelScale that of the parent raster (dirty
// rectangles are in render units). Skipped when nothing was redrawn and no refilter was asked for;
// scrolled is true when a pending scroll moved the surface's pixels in this update. Each filter run is a
// ".rend.surface.filter" span of telemetry (when given) with the filter's class name. Filters without a
// canvas factory of their own (those of placement records and of display objects' filter lists) make their
// temporary canvases with view, the window's.
void updateFilterSurface(SurfaceDisplayList& list, int32_t pixelScale, bool scrolled,
                         ::Telemetry* telemetry = nullptr, CanvasFactory* view = nullptr);
// Every filter in order over the whole surface into the filter surface; the result of the last apply.
bool runFilterChain(SurfaceDisplayList& list, const FilterScale& scale, ::Telemetry* telemetry = nullptr);
// The same chain from `source` (the surface's pixels) into `filtered`, without the colour transform.
bool runFilterChainOver(SurfaceDisplayList& list, Canvas* source, Canvas* filtered, const FilterScale& scale,
                        ::Telemetry* telemetry = nullptr);
// The list's only filter over each dirty rectangle grown by its reach.
void runSingleFilterOnDirtyRects(SurfaceDisplayList& list, int32_t pixelScale, const FilterScale& scale,
                                 ::Telemetry* telemetry = nullptr);

// Applies a colour transform to a rectangle (pixels) of a canvas, in bands over pool's idle workers (null:
// all on the caller). Nothing for an identity transform or when the canvas does not lock.
void applyColorTransformToCanvas(Canvas* canvas, const SRECT& rect, const ColorTransform& t,
                                 FilterWorkerPool* pool);
// One band of it, the canvas already locked.
void colorTransformBand(Canvas& canvas, const SRECT& band, const ColorTransform& t);

}  // namespace coreplayer
