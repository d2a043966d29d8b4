// Sizing, creation and release of cached surfaces and their memory records (see surface_display_list.h).
// Areas are compared in 64 bits: 3 x width x height of a large surface does not fit 32.
#include "render/soft/surface_display_list.h"

#include <algorithm>

#include "render/soft/bitmap_fill.h"
#include "render/soft/bitmap_size.h"
#include "render/soft/edge.h"
#include "render/soft/raster_color.h"
#include "render/soft/render_3d.h"

namespace coreplayer {

namespace {

int64_t area(int32_t w, int32_t h) {
  return int64_t{w} * int64_t{h};
}

bool isTextKind(int32_t kind) {
  return kind == 4 || kind == 9 || kind == 14;
}

}  // namespace

// ---- cache items

CanvasCacheItem::CanvasCacheItem(BitmapCache* cache, uint32_t category, SurfaceDisplayList* record,
                                 Canvas* canvas, int32_t characterType)
    : BitmapCacheItem(cache, category),
      record_(record),
      canvas_(canvas),
      characterType_(characterType),
      storedSize_(canvas ? uint32_t(std::min<uint64_t>(canvasBytes(*canvas), UINT32_MAX)) : 0) {
  touch();
}

uint32_t CanvasCacheItem::size() const {
  const uint64_t bytes = canvas_ ? std::min<uint64_t>(canvasBytes(*canvas_), UINT32_MAX) : 0;
  return bytes ? uint32_t(bytes) : storedSize_;
}

bool CanvasCacheItem::canPurge() {
  if (record_->rendering || isTextKind(characterType_)) return false;
  if (canvas_ == record_->filterSurface())
    return !(record_->surfaceFlags & SurfaceDisplayList::kFilterLocked);
  return !(record_->surfaceFlags &
           (SurfaceDisplayList::kSurfaceLocked | SurfaceDisplayList::kProjectedParent));
}

void CanvasCacheItem::purge() {
  SurfaceDisplayList* record = record_;
  Canvas* c = canvas_;
  record->purged = true;
  if (c != record->filterSurface() && c != record->surface()) return;
  if (record->windowRedrawNeeded) *record->windowRedrawNeeded = true;
  // The canvas owns this item: after the destroy below, `this` is gone.
  if (c == record->filterSurface()) {
    record->destroyFilterSurface();
  } else {
    record->destroySurface();
  }
}

void touchCanvasItem(Canvas* canvas) {
  if (auto* item = canvas ? dynamic_cast<CanvasCacheItem*>(canvas->attachment()) : nullptr) item->touch();
}

// ---- the display list

SurfaceDisplayList::SurfaceDisplayList(const CacheSettings* initial, int32_t renderMode, int32_t pixelScale) {
  canvasBorrowed = false;
  raster.antialias = pixelScale;
  if (initial) settings = appliedSettings = *initial;
  if (renderMode == 2) surfaceFlags = kForceAlpha;
}

SurfaceDisplayList::~SurfaceDisplayList() {
  releaseComposite();
  destroyFilterSurface();
  destroySurface();
  filters.clear();
}

void SurfaceDisplayList::releaseComposite() {
  if (compositeFill) compositeFill->freeCache();
  compositeFill.reset();
  compositeBitmap.reset();
  projectedDraw.reset();
}

void SurfaceDisplayList::destroySurface() {
  if (!canvas) return;
  releaseComposite();
  if (surfaceFlags & kSurfaceLocked) canvas->unlock(false);
  surfaceFlags &= ~kSurfaceLocked;
  Canvas* c = canvas;
  canvas = nullptr;
  if (!canvasBorrowed) delete c;
}

void SurfaceDisplayList::destroyFilterSurface() {
  if (!filterCanvas) return;
  releaseComposite();
  if (surfaceFlags & kFilterLocked) filterCanvas->unlock(false);
  surfaceFlags &= ~kFilterLocked;
  filterCanvas.reset();
}

uint32_t SurfaceDisplayList::wantedFormat(const RenderTarget& target, bool rotated) const {
  if (hasFilters() || !(settings.kinds & CacheSettings::kOpaqueBackground) || rotated ||
      (surfaceFlags & kForceAlpha)) {
    return kPixelArgb32;
  }
  return target.pixelFormat != 0 ? kPixelRgb32 : kPixelRgb555;
}

bool SurfaceDisplayList::needsSurface(const RenderTarget& target, bool rotated, bool exactSize) {
  const int32_t w = surfaceWidth, h = surfaceHeight;
  // No size yet (or none at all) asks for nothing.
  if (w <= 0 || h <= 0) return false;
  if (!canvas || !canvas->hasStorage()) {
    if (3 * area(allocatedWidth, allocatedHeight) > 4 * area(w, h)) allocatedWidth = allocatedHeight = 0;
    return true;
  }
  const int32_t cw = canvas->width(), ch = canvas->height();
  if (cw < w || ch < h) return true;
  if (3 * area(cw, ch) > 4 * area(w, h)) {
    allocatedWidth = allocatedHeight = 0;
    return true;
  }
  if (exactSize && (cw != w || ch != h)) return true;
  return canvas->format() != wantedFormat(target, rotated);
}

bool SurfaceDisplayList::needsFilterSurface(bool exactSize) {
  const int32_t w = filterWidth, h = filterHeight;
  if (w <= 0 || h <= 0) return false;
  if (!filterCanvas || !filterCanvas->hasStorage()) {
    if (3 * area(allocatedFilterWidth, allocatedFilterHeight) > 4 * area(w, h)) {
      allocatedFilterWidth = allocatedFilterHeight = 0;
    }
    return true;
  }
  const int32_t cw = filterCanvas->width(), ch = filterCanvas->height();
  if (cw < w || ch < h) return true;
  if (3 * area(cw, ch) > 4 * area(w, h) || w < cw || h < ch) {
    allocatedFilterWidth = allocatedFilterHeight = 0;
    return true;
  }
  // The size matches exactly here; only the format can still be wrong.
  (void)exactSize;
  return filterCanvas->format() != kPixelArgb32;
}

void SurfaceDisplayList::attachCacheItem(Canvas* c, uint32_t category, int32_t characterType) {
  c->setAttachment(std::make_unique<CanvasCacheItem>(memoryRecords, category, this, c, characterType));
}

bool SurfaceDisplayList::allocateSurfaces(const RenderTarget& target, CanvasFactory* view, bool gpuPath,
                                          int32_t characterKind, bool rotated, bool wantSurface,
                                          bool wantFilterSurface, uint32_t surfaceCreateFlags,
                                          uint32_t filterCreateFlags) {
  if (!view) return false;
  if (wantSurface && needsSurface(target, rotated, gpuPath)) {
    int32_t w = surfaceWidth, h = surfaceHeight;
    if (!gpuPath) {
      // Surfaces only grow until a shrink decision forgets the allocation.
      w = allocatedWidth = std::max(allocatedWidth, w);
      h = allocatedHeight = std::max(allocatedHeight, h);
    }
    destroySurface();
    std::unique_ptr<Canvas> c = view->createCanvas(w, h, pixelFormat, surfaceCreateFlags);
    if (!c) {
      surfaceFlags |= kCreateFailed;
      return false;
    }
    canvas = c.release();
    canvasBorrowed = false;
    if (!canvas->hasStorage()) return false;
    attachCacheItem(canvas, CanvasCacheItem::kCachedCanvas, characterKind);
    invalidateWholeStage();
  }
  if (wantFilterSurface && needsFilterSurface(gpuPath)) {
    allocatedFilterWidth = std::max(allocatedFilterWidth, filterWidth);
    allocatedFilterHeight = std::max(allocatedFilterHeight, filterHeight);
    destroyFilterSurface();
    filterCanvas =
        view->createCanvas(allocatedFilterWidth, allocatedFilterHeight, pixelFormat, filterCreateFlags);
    if (!filterCanvas || !filterCanvas->hasStorage()) return false;
    attachCacheItem(filterCanvas.get(), CanvasCacheItem::kFilterCanvas, characterKind);
    surfaceFlags |= kRefilter;
  }
  return true;
}

bool SurfaceDisplayList::releaseOutgrownSurfaces(const RenderTarget& target, bool rotated, bool gpuPath) {
  if (surfaceWidth < 1 || surfaceHeight < 1) return false;
  bool released = false;
  if (canvas && needsSurface(target, rotated, gpuPath)) {
    destroySurface();
    allocatedWidth = std::max(allocatedWidth, surfaceWidth);
    allocatedHeight = std::max(allocatedHeight, surfaceHeight);
    pixelFormat = wantedFormat(target, rotated);
    released = true;
  }
  if (hasFilters() && filterCanvas && needsFilterSurface(gpuPath)) {
    destroyFilterSurface();
    allocatedFilterWidth = std::max(allocatedFilterWidth, filterWidth);
    allocatedFilterHeight = std::max(allocatedFilterHeight, filterHeight);
    released = true;
  }
  return released;
}

bool SurfaceDisplayList::isSizeRefused(int32_t contentVersion) const {
  if (!(settings.kinds & (CacheSettings::kCacheAsBitmap | CacheSettings::kFilters | CacheSettings::k3D))) {
    return true;
  }
  if (surfaceFlags & kCreateFailed) return true;
  if (!isBitmapSizeAllowed(contentVersion, surfaceWidth, surfaceHeight)) return true;
  if (!isBitmapSizeAllowed(contentVersion, filterWidth, filterHeight)) return true;
  return surfaceWidth < 1 || surfaceHeight < 1;
}

bool SurfaceDisplayList::isOnScreen(const CachedNode& node, int32_t shift, const SRECT* visible) const {
  if (!visible || deviceBounds.isEmpty()) return true;
  SRECT b = deviceBounds;
  for (CachedNode* n = node.cacheParent(); n; n = n->cacheParent()) {
    SurfaceDisplayList* list = n->cachedList();
    if (list && list->trackingEnabled) b = list->deviceBounds;
  }
  if (b.xmax < 0 || b.ymax < 0) return false;
  return (b.xmin >> shift) <= visible->xmax && (b.ymin >> shift) <= visible->ymax;
}

void SurfaceDisplayList::placeColorTransform(const ColorTransform& cx, bool has3D, bool maskWithOwnMask) {
  bool alphaOnly = cx.redMul == 256 && cx.greenMul == 256 && cx.blueMul == 256 && cx.redAdd == 0 &&
                   cx.greenAdd == 0 && cx.blueAdd == 0 && cx.alphaMul <= 256 && cx.alphaAdd == 0;
  if (alphaOnly && !(settings.kinds & CacheSettings::kOpaqueBackground) && !has3D && !maskWithOwnMask) {
    compositeColorTransform = cx;
    surfaceColorTransform = ColorTransform::identity();
  } else {
    surfaceColorTransform = cx;
    compositeColorTransform = ColorTransform::identity();
  }
}

bool hasActiveCache(const CachedNode& node) {
  const SurfaceDisplayList* l = node.cachedList();
  return l && (l->settings.kinds & CacheSettings::kAnyKind) && node.cacheSuppression() == 0;
}

bool hasActiveAppliedCache(const CachedNode& node) {
  const SurfaceDisplayList* l = node.cachedList();
  return l && (l->appliedSettings.kinds & CacheSettings::kAnyKind) && node.cacheSuppression() == 0;
}

bool hasCacheWithProjection(const CachedNode& node) {
  const SurfaceDisplayList* l = node.cachedList();
  return l && node.hasRenderer3D() && (l->settings.kinds & CacheSettings::kAnyKind);
}

}  // namespace coreplayer
