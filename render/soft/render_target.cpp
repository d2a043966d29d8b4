// Invalidation of the main display list: rectangles are clipped to the stage and folded into the dirty
// region, which never holds more than three of them between calls.
#include "render/soft/render_target.h"

#include "player/movie/geom/fixed_arith.h"
#include "render/soft/surface_canvas.h"

namespace coreplayer {

namespace {

bool touches(const SRECT& r, const SRECT& s) {
  return r.xmin <= s.xmax && s.xmin <= r.xmax && r.ymin <= s.ymax && s.ymin <= r.ymax;
}

}  // namespace

RenderTarget::RenderTarget() {
  updateStageRect();
}

RenderTarget::~RenderTarget() {
  if (!canvasBorrowed) delete canvas;
}

void RenderTarget::updateStageRect() {
  int32_t scale = pixelScale();
  if (canvas && canvas->hasStorage()) {
    stageRect = {0, canvas->width() * scale, 0, canvas->height() * scale};
  } else {
    stageRect = {0, 2000 * scale, 0, 2000 * scale};
  }
}

void RenderTarget::invalidateRect(const SRECT& rect, bool expand) {
  if (!trackingEnabled || invalidationSuppressed) return;
  SRECT r = rect;
  if (expand) {
    if (r.isEmpty()) return;
    int32_t d = 2 * pixelScale();
    r = {wrapSub(r.xmin, d), wrapAdd(r.xmax, d), wrapSub(r.ymin, d), wrapAdd(r.ymax, d)};
    if (r.xmin > r.xmax || r.ymin > r.ymax) return;
  }
  if (r.isEmpty() || !touches(r, stageRect)) return;
  // Sharing only an edge with the stage still counts: the zero-width result is dropped when the region is
  // turned into device pixels.
  // Sharing only an edge with the stage still counts: the zero-width result is dropped when the region is
  // turned into device pixels.
  SRECT clipped = SRECT::intersect(stageRect, r);
  dirtyBounds = SRECT::unionWith(dirtyBounds, clipped);
  dirty.append(clipped);
  dirty.mergeCheapestPair(dirty.count == 4);
}

void RenderTarget::setCanvas(Canvas* c) {
  if (!canvasBorrowed && canvas != c) delete canvas;
  canvas = c;
  pixelFormat = c ? static_cast<uint32_t>(c->format()) : 3;
  canvasBorrowed = true;
  trackingEnabled = true;
  updateStageRect();
  invalidateWholeStage();
}

void RenderTarget::invalidateWholeStage() {
  dirty.clear();
  invalidateRect(stageRect, true);
}

}  // namespace coreplayer
