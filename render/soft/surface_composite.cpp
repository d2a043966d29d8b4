// The surface composite, software path (see surface_composite.h).
#include "render/soft/surface_composite.h"

#include <algorithm>

#include "render/soft/filter_blur.h"
#include "render/soft/filter_surface.h"
#include "render/soft/raster_context.h"
#include "render/soft/surface_rects.h"
#include "render/soft/surface_update.h"

namespace coreplayer {

bool canCopyDirectly(const SurfaceDisplayList& L, const RRaster& R, const SurfaceRenderState& T,
                     bool clipChain, bool hasCacheMatrix) {
  if (!clipChain && L.surface() && R.canvas && R.canvas->getGPUDrawing()) return true;
  const bool opaque = L.settings.kinds & CacheSettings::kOpaqueBackground;
  if (clipChain || (R.pixelFormat == kPixelRgb555 && !opaque) || T.clipLayers != 0) return false;
  // Any change of scale, rotation or skew since the layout needs the bitmap-filled quad.
  MATRIX now = T.matrix, laidOut = L.surfaceMatrix;
  if (!MATRIX::sameLinearPart(now, laidOut, 0, now.isFloat())) return false;
  if (T.colorTransform.flags != 0) return false;
  const int32_t s = R.antialias;
  if (!hasCacheMatrix && (int64_t{s} * L.filterWidth != L.deviceBounds.width() ||
                          int64_t{s} * L.filterHeight != L.deviceBounds.height()))
    return false;
  if (opaque || !R.canvas) return true;
  return !R.canvas->isTextureBacked();
}

bool copySurfaceToParent(SurfaceDisplayList& L, RRaster& R, const SRECT& target) {
  const int32_t s = std::max(R.antialias, 1);
  Canvas* source = L.hasFilters() ? L.filterSurface() : L.surface();
  Canvas* dst = R.canvas;
  if (!source || !dst || !source->hasStorage() || !dst->hasStorage()) return true;
  const SRECT placed = orderedRect(L.filterWidth, L.filterHeight, L.filterOriginX / s, L.filterOriginY / s);
  const SRECT d = SRECT::intersect(placed, target);
  if (d.isEmpty()) return true;
  if (L.memoryRecords) L.memoryRecords->touch(static_cast<SurfaceMemoryRecord*>(source->attachment()));
  const SRECT from = movedRect(d, -placed.xmin, -placed.ymin);
  if (!dst->lock(d)) return true;
  if (source->lock(from)) {
    blendRectClipped(*source, from, *dst, d.xmin, d.ymin);
    source->unlock(false);
  }
  dst->unlock(false);
  return true;
}

bool updateAndComposite(SurfaceNode& N, RRaster& R, const SurfaceRenderState& T, const SurfaceWindow& W,
                        bool clipChain) {
  SurfaceDisplayList* list = N.cachedList();
  if (!list || list->gpuUpdateFailed) return false;
  SurfaceDisplayList& L = *list;
  updateSurface(N, R, T, W);
  if (!N.visible()) return true;
  if (N.isMaskNode()) return true;
  if (!L.trackingEnabled) {
    // Drawn without a surface this frame: the list keeps no canvas while it does not track.
    L.destroySurface();
    return false;
  }
  if (SRECT::intersect(R.clip, L.visibleBounds).isEmpty() || L.surfaceWidth < 1 || L.surfaceHeight < 1)
    return true;
  L.rendering = true;
  bool drawn = false;
  if (canCopyDirectly(L, R, T, clipChain, false)) {
    R.flush();
    const int32_t s = std::max(R.antialias, 1);
    drawn = copySurfaceToParent(L, R, {R.clip.xmin / s, R.clip.xmax / s, R.clip.ymin / s, R.clip.ymax / s});
  }
  // The bitmap-filled quad needs the rasteriser's bitmap fills; until then the node draws itself normally.
  L.rendering = false;
  return drawn;
}

void propagateDirtyRects(SurfaceDisplayList& L, RenderTarget& P) {
  if (L.dirty.isEmpty()) return;
  L.dirty.makeDisjoint();
  const FilterScale scale = filterScaleOf(L);
  for (int32_t i = 0; i < L.dirty.count; i++) {
    SRECT r = L.dirty.rects[i];
    SRECT content = movedRect(L.surfaceBounds, -L.surfaceBounds.xmin, -L.surfaceBounds.ymin);
    for (BitmapFilterCore* f = L.filters.head; f; f = f->next) {
      if (!f->growBounds(content, r, &r, P.pixelScale(), scale)) return;
      if (!f->growBounds(content, content, &content, P.pixelScale(), scale)) return;
    }
    SRECT t = SRECT::intersect(L.compositeMatrix.transformRect(r), L.visibleBounds);
    if (!t.isEmpty()) P.invalidateRect(t, !L.trackingEnabled);
  }
}

void offsetCachedRects(SurfaceNode& node, const RenderTarget* list, int32_t dx, int32_t dy) {
  if (node.targetList() != list) return;
  if (hasActiveAppliedCache(node)) {
    SurfaceDisplayList& L = *node.cachedList();
    L.surfaceOriginX += dx;
    L.surfaceOriginY += dy;
    L.filterOriginX += dx;
    L.filterOriginY += dy;
    L.layoutRect = movedRect(L.layoutRect, dx, dy);
    L.deviceBounds = movedRect(L.deviceBounds, dx, dy);
    L.visibleBounds = movedRect(L.visibleBounds, dx, dy);
  }
  for (SurfaceNode* c = node.firstChild(); c; c = c->nextSibling()) offsetCachedRects(*c, list, dx, dy);
}

}  // namespace coreplayer
