// The surface update, software path (see surface_update.h).
#include "render/soft/surface_update.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "render/soft/canvas_pixels.h"
#include "render/soft/edge.h"
#include "render/soft/filter_surface.h"
#include "render/soft/raster_context.h"
#include "render/soft/render_3d.h"
#include "render/soft/surface_canvas.h"
#include "render/soft/surface_rects.h"
#include "render/soft/window_node.h"

namespace coreplayer {

namespace {

// Creation flags of a software surface and filter surface, and of a surface the GPU draws into. A canvas
// the view made in memory instead (the rasteriser's bit added: larger than the GPU's largest texture) is
// drawn in software on the GPU path too, and its pixels are uploaded where it is composited.
constexpr int32_t kSurfaceCreateFlags = 0x4101;
constexpr int32_t kFilterCreateFlags = 0x2101;
constexpr int32_t kGpuCreateFlags = 0x4010;
constexpr int32_t kRasteriserCanvas = 0x100;

bool madeForGpu(const Canvas* c) {
  return (c->creationFlags() & ~kRasteriserCanvas) == kGpuCreateFlags;
}

bool rasterisersOnGpuPath(const Canvas* c) {
  return c && c->creationFlags() == (kGpuCreateFlags | kRasteriserCanvas);
}

bool meets(const SRECT& a, const SRECT& b) {
  return !SRECT::intersect(a, b).isEmpty();
}

uint32_t opaqueColour(const CacheSettings& cs) {
  return 0xFF000000u | uint32_t(cs.background[2]) << 16 | uint32_t(cs.background[1]) << 8 | cs.background[0];
}

}  // namespace

int quadToEdges(const SPOINT p[4], RColor* fill, REdge edges[4]) {
  auto clamped = [](SPOINT q) {
    return SPOINT{std::clamp(q.x, -32767, 32767), std::clamp(q.y, -32767, 32767)};
  };
  int n = 0;
  for (int j = 1; j <= 4; j++) {
    SPOINT a = clamped(p[j - 1]), b = clamped(p[j % 4]);
    if (a.y == b.y) continue;
    if (b.y < a.y) std::swap(a, b);
    REdge& e = edges[n];
    e = REdge{};
    CURVE::setLine(&e.curve, a, b);
    e.isLine = 1;
    e.kind = REdge::kEvenOdd;
    e.dir = 1;
    e.fillA = fill;
    if (n > 0) edges[n - 1].next = &e;
    n++;
  }
  return n;
}

namespace {

// The quad of rect under m: its four corners transformed.
void quadOf(const SRECT& rect, const MATRIX& m, SPOINT quad[4]) {
  for (int k = 0; k < 4; k++) quad[k] = m.transformPoint(rect.corner(k));
}

}  // namespace

void clipToScrollRect(SurfaceDisplayList& L, const MATRIX& m, RRaster& R, RColor*& clipChain) {
  if (!L.scrollClipFill) {
    L.scrollClipFill = std::make_unique<RColor>();
  } else {
    L.scrollClipFill->freeCache();
  }
  RColor* clip = L.scrollClipFill.get();
  clip->setType(RColor::kClip);
  clip->next = nullptr;
  clip->order = 0;
  clip->build(&R);
  if (!L.scrollClipEdges) L.scrollClipEdges = std::make_unique<REdge[]>(4);
  SPOINT quad[4];
  quadOf(L.clipRect, m, quad);
  if (quadToEdges(quad, clip, L.scrollClipEdges.get()) == 0) {
    L.scrollClipEdges.reset();
    return;
  }
  R.addEdges(&L.scrollClipEdges[0], clip, clipChain ? reinterpret_cast<uintptr_t>(clipChain) : 1);
  clipChain = clip;
}

void paintOpaqueBackground(SurfaceDisplayList& L, const MATRIX& m, RRaster& R, RColor* clipChain,
                           bool useMatrix) {
  SPOINT quad[4];
  if (!useMatrix) {
    for (int k = 0; k < 4; k++) quad[k] = L.stageRect.corner(k);
  } else if (m.isNonRectilinear()) {
    quadOf(L.clipRect, m, quad);
  } else {
    for (int k = 0; k < 4; k++) quad[k] = L.layoutRect.corner(k);
  }
  if (!L.backgroundFill) {
    L.backgroundFill = std::make_unique<RColor>();
  } else {
    L.backgroundFill->freeCache();
  }
  RColor* fill = L.backgroundFill.get();
  const CacheSettings& cs = L.settings;
  fill->setSolid(nullptr, cs.background[2], cs.background[1], cs.background[0], 255);
  fill->next = nullptr;
  fill->build(&R);
  if (!L.backgroundEdges) L.backgroundEdges = std::make_unique<REdge[]>(4);
  if (quadToEdges(quad, fill, L.backgroundEdges.get()) == 0) return;
  R.addEdges(&L.backgroundEdges[0], fill, clipChain ? reinterpret_cast<uintptr_t>(clipChain) : 0);
}

bool drawWithoutSurface(SurfaceNode& N, SurfaceRenderState& T, RRaster& R, RColor*& clipChain) {
  SurfaceDisplayList* list = N.cachedList();
  if (!list) return false;
  SurfaceDisplayList& L = *list;
  L.destroySurface();
  const uint32_t kinds = L.settings.kinds;
  if (kinds & CacheSettings::kScrollRect) clipToScrollRect(L, T.matrix, R, clipChain);
  const bool opaque = kinds & CacheSettings::kOpaqueBackground;
  if (opaque) paintOpaqueBackground(L, T.matrix, R, clipChain, true);
  MATRIX scroll = L.scrollMatrix, device = T.matrix;
  MATRIX::concat(scroll, device, &T.matrix);
  return opaque;
}

void closeScrollClip(SurfaceDisplayList& L, RRaster& R) {
  if (L.scrollClipEdges) R.bucketEdges(&L.scrollClipEdges[0], false);
}

void moveCanvasPixels(Canvas& canvas, int32_t w, int32_t h, int32_t dx, int32_t dy) {
  scrollCanvasPixels(canvas, dx, dy, h, w);
}

void writeSurfaceSpan(::Telemetry* telemetry, const char* metric, const SurfaceNode& node,
                      const SurfaceDisplayList& list, uint64_t start) {
  writeRenderSpan(telemetry, metric, node.telemetryNode(), list.deviceBounds, start);
}

SurfaceMaskMode surfaceMaskMode(const SurfaceNode& N) {
  const SurfaceNode* V = N.maskNode();
  if (!V || N.isMaskNode() || N.maskRefused() || V->subtreeInPaint()) return SurfaceMaskMode::kNone;
  const SurfaceDisplayList* own = N.cachedList();
  const SurfaceDisplayList* VL = V->cachedList();
  const auto opaque = [](const SurfaceDisplayList* l) {
    return l && (l->settings.kinds & CacheSettings::kOpaqueBackground);
  };
  if (VL && hasActiveCache(*V) && VL->trackingEnabled && VL->surfaceWidth > 0 && VL->surfaceHeight > 0 &&
      !opaque(VL) && !opaque(own))
    return SurfaceMaskMode::kBitmap;
  return SurfaceMaskMode::kVector;
}

namespace {

// The mask's image for applyMaskAlpha (its filter surface when filtered) and where its pixels lie in the
// node surface's pixels; an empty rectangle without an image.
Canvas* maskImage(const SurfaceDisplayList& L, const SurfaceDisplayList& V, bool inside, int32_t s,
                  SRECT* placed) {
  // The two images in the space the mask is placed in; (ox, oy) is the node surface's pixel (0, 0) there.
  const int32_t ox = inside ? 0 : L.surfaceOriginX / s, oy = inside ? 0 : L.surfaceOriginY / s;
  Canvas* image = V.hasFilters() ? V.filterSurface() : V.surface();
  *placed = SRECT::empty();
  if (!image || !image->hasStorage()) return nullptr;
  *placed = SRECT::intersect(
      orderedRect(V.filterWidth, V.filterHeight, V.filterOriginX / s - ox, V.filterOriginY / s - oy),
      orderedRect(image->width(), image->height(), V.filterOriginX / s - ox, V.filterOriginY / s - oy));
  return image;
}

// The part of `redrawn` the surface holds.
SRECT maskedArea(const SurfaceDisplayList& L, const Canvas& surface, const SRECT& redrawn) {
  return SRECT::intersect(redrawn, {0, std::min(L.surfaceWidth, surface.width()), 0,
                                    std::min(L.surfaceHeight, surface.height())});
}

}  // namespace

void applyMaskAlpha(SurfaceDisplayList& L, const SurfaceDisplayList& V, bool inside, const SRECT& redrawn,
                    int32_t s) {
  Canvas* surface = L.surface();
  if (!surface || !surface->hasStorage() || s < 1) return;
  const SRECT area = maskedArea(L, *surface, redrawn);
  if (area.isEmpty() || !surface->lock(area)) return;
  SRECT maskRect;
  Canvas* image = maskImage(L, V, inside, s, &maskRect);
  const SRECT overlap = SRECT::intersect(area, maskRect);
  const bool masked = !overlap.isEmpty() && image->lock(movedRect(overlap, -maskRect.xmin, -maskRect.ymin));
  for (int32_t y = area.ymin; y < area.ymax; y++) {
    auto* row = reinterpret_cast<uint32_t*>(surface->row(y));
    if (!masked || y < overlap.ymin || y >= overlap.ymax) {
      std::fill(row + area.xmin, row + area.xmax, 0u);
      continue;
    }
    std::fill(row + area.xmin, row + overlap.xmin, 0u);
    multiplyByMaskAlpha(row + overlap.xmin, image->pixel32(overlap.xmin - maskRect.xmin, y - maskRect.ymin),
                        overlap.width());
    std::fill(row + overlap.xmax, row + area.xmax, 0u);
  }
  if (masked) image->unlock(false);
  surface->unlock(false);
}

namespace {

// The matrix the node's content is drawn into its surface with: under a cache matrix the surface's own
// (scrolled), otherwise the node's device matrix moved so that the surface origin lands on pixel (0, 0). The
// content keeps its position inside a pixel across a purge and re-creation of the surface.
MATRIX surfaceDrawMatrix(const SurfaceNode& N, SurfaceDisplayList& L, const SurfaceRenderState& T, int32_t p,
                         bool projected) {
  const CacheSettings& cs = L.settings;
  MATRIX m;
  if (projected) {
    // A projected node's content is drawn flat, in its own space, as the layout pass placed it.
    m = L.surfaceMatrix;
  } else if (cacheMatrixInEffect(N)) {
    m = L.surfaceMatrix;
    if (cs.kinds & CacheSettings::kScrollRect) {
      m.tx = static_cast<int32_t>(m.tx - int64_t{p} * cs.scrollX / 20);
      m.ty = static_cast<int32_t>(m.ty - int64_t{p} * cs.scrollY / 20);
    }
  } else {
    MATRIX node = L.nodeMatrix, device = T.matrix;
    MATRIX::concat(node, device, &m);
  }
  const int32_t low = p - 1;
  if (L.purged) {
    m.tx = (m.tx & ~low) | L.subpixelPhaseX;
    m.ty = (m.ty & ~low) | L.subpixelPhaseY;
  } else {
    L.subpixelPhaseX = m.tx & low;
    L.subpixelPhaseY = m.ty & low;
  }
  return m;
}

// A surface or filter surface made for the other path (the stage went to or came from the GPU) is made
// again with the flags of this one.
// On the GPU path a surface the view made in memory keeps a filter surface of the rasteriser beside it.
void dropSurfacesOfOtherPath(SurfaceDisplayList& L, bool gpuPath) {
  if (L.canvasBorrowed) return;
  if (L.surface() && madeForGpu(L.surface()) != gpuPath) L.destroySurface();
  const bool gpuFilters = gpuPath && !rasterisersOnGpuPath(L.surface());
  if (L.filterSurface() && madeForGpu(L.filterSurface()) != gpuFilters) L.destroyFilterSurface();
}

// The end of an update: its span when it drew, and the list's redraw state emptied.
bool finishUpdate(const SurfaceNode& N, SurfaceDisplayList& L, ::Telemetry* metrics, uint64_t start,
                  bool drew) {
  if (metrics && drew) writeSurfaceSpan(metrics, ".rend.update.surface", N, L, start);
  L.dirty.clear();
  L.dirtyBounds = SRECT::empty();
  L.surfaceFlags &= ~SurfaceDisplayList::kRefilter;
  L.rendering = false;
  return drew;
}

// The software redraw of an allocated surface: a pending scroll moves its pixels, the dirty rectangles are
// drawn again (over the opaque background or transparency, under the scroll clip and the mask), and the
// filter surface is brought up to date.
bool redrawInSoftware(SurfaceNode& N, SurfaceDisplayList& L, RRaster& R, const SurfaceRenderState& T,
                      const SurfaceWindow& W, bool projected, uint64_t start) {
  const CacheSettings& cs = L.settings;
  const int32_t p = W.pixelScale;
  ::Telemetry* metrics = W.renderMetrics();
  bool scrolled = false;
  if ((L.scrollDx != 0 || L.scrollDy != 0) && L.surface() && L.surface()->hasStorage()) {
    moveCanvasPixels(*L.surface(), L.surfaceWidth, L.surfaceHeight, L.scrollDx, L.scrollDy);
    L.scrollDx = L.scrollDy = 0;
    scrolled = true;
  }

  bool drew = false;
  Canvas* surface = L.surface();
  if (!L.dirty.isEmpty() && surface && surface->hasStorage()) {
    touchCanvasItem(surface);
    MATRIX m = surfaceDrawMatrix(N, L, T, p, projected);
    // With filters the filter surface applies the colour transform after the chain.
    const ColorTransform cx = L.hasFilters() ? ColorTransform::identity() : L.surfaceColorTransform;
    const bool opaque = cs.kinds & CacheSettings::kOpaqueBackground;
    // A mask drawn through its own surface is brought up to date first (it is never composited itself);
    // its list counts as rendering while this surface reads it, so that it is not purged meanwhile.
    SurfaceNode* mask = N.maskNode();
    const SurfaceMaskMode maskMode = surfaceMaskMode(N);
    SurfaceDisplayList* maskList = maskMode == SurfaceMaskMode::kBitmap ? mask->cachedList() : nullptr;
    if (maskList) {
      updateSurface(*mask, R, mask->frameState(), W);
      maskList->rendering = true;
    }
    // Under a non-rectilinear matrix the surface's rectangle is not the scroll rectangle's: the scroll clip
    // and the opaque background follow the rectangle through the matrix without the scroll (the clip and
    // background matrix).
    const bool slanted = m.isNonRectilinear();
    const bool scrollClipped = slanted && (cs.kinds & CacheSettings::kScrollRect);
    MATRIX clipMatrix = m;
    if (slanted && (scrollClipped || opaque)) {
      MATRIX unscroll;
      if (L.scrollMatrix.invert(&unscroll)) MATRIX::concat(unscroll, m, &clipMatrix);
    }
    SRECT redrawn[std::size(DirtyRegion{}.rects)];
    int32_t redrawnCount = 0;
    // The nodes drawn into the surface report their regions moved by its origin.
    if (metrics) metrics->pushRegionOffset(L.surfaceOriginX, L.surfaceOriginY);
    for (int32_t i = 0; i < L.dirty.count; i++) {
      SRECT r = coveringPixels(SRECT::intersect(L.dirty.rects[i], L.stageRect), p);
      r = SRECT::intersect(r, {0, L.surfaceWidth, 0, L.surfaceHeight});
      if (r.isEmpty() || !surface->lock(r)) continue;
      L.raster.attach(surface, &r, p);
      L.raster.bitmapQuality = R.bitmapQuality;
      L.raster.linearLight = R.linearLight;
      L.raster.beginPaint();
      RColor* clipChain = nullptr;
      if (scrollClipped) clipToScrollRect(L, clipMatrix, L.raster, clipChain);
      if (opaque && slanted) {
        // Transparent outside the slanted rectangle, the background colour inside it.
        L.raster.setBackground(0, true, nullptr, 0);
        paintOpaqueBackground(L, clipMatrix, L.raster, clipChain, true);
      } else if (opaque) {
        L.raster.setBackground(opaqueColour(cs), false, nullptr, 0);
      } else {
        L.raster.setBackground(0, true, nullptr, 0);
      }
      if (maskMode == SurfaceMaskMode::kVector)
        N.drawMaskedContent(L.raster, m, cx, clipChain);
      else
        N.drawContent(L.raster, m, cx, clipChain);
      L.raster.flush();
      surface->unlock(false);
      if (redrawnCount < int32_t(std::size(redrawn))) redrawn[redrawnCount++] = r;
      drew = true;
    }
    L.raster.attach(nullptr, nullptr, 0);
    if (metrics) metrics->popRegionOffset();
    if (maskList) {
      // Only what was redrawn: the rest of the surface already holds the product of the two images.
      // Content version 10 places a mask that lies inside the node in the node's own surface.
      const bool inside = W.contentVersion >= 10 && N.maskInsideNode();
      for (int32_t i = 0; i < redrawnCount; i++) applyMaskAlpha(L, *maskList, inside, redrawn[i], p);
      maskList->rendering = false;
    }
  }

  updateFilterSurface(L, p, scrolled, W.telemetry, W.view);
  return finishUpdate(N, L, metrics, start, drew);
}

// The GPU path of the filter step: the GPU renderer runs the chain from the surface into the filter
// surface; a chain it has no form for is run by the software filters over the surface's pixels read back,
// and the result drawn into the filter surface. The content was drawn under the colour transform already.
void filterOnGpu(SurfaceDisplayList& L, const SurfaceWindow& W, bool drew) {
  if (!L.hasFilters() || (!drew && !(L.surfaceFlags & SurfaceDisplayList::kRefilter))) return;
  Canvas* surface = L.surface();
  Canvas* filtered = L.filterSurface();
  if (!surface || !filtered || !surface->hasStorage() || !filtered->hasStorage()) return;
  touchCanvasItem(surface);
  touchCanvasItem(filtered);
  LentFilterFactory lent(L.filters, W.view);
  const int32_t s = std::max(W.pixelScale, 1);
  const SRECT source{0, L.surfaceWidth, 0, L.surfaceHeight};
  const SRECT placed =
      movedRect(source, (L.surfaceOriginX - L.filterOriginX) / s, (L.surfaceOriginY - L.filterOriginY) / s);
  const FilterScale scale = filterScaleOf(L);
  TelemetrySpanScope span(".rend.surface.filter", W.telemetry, false, L.filters.head->className());
  if (W.gpu->filterSurface(surface, source, filtered, placed, L.filters.head, scale)) return;
  MemoryCanvas pixels(L.surfaceWidth, L.surfaceHeight, kPixelArgb32);
  MemoryCanvas result(L.filterWidth, L.filterHeight, kPixelArgb32);
  if (!pixels.hasStorage() || !result.hasStorage() || !W.gpu->readSurface(surface, &pixels)) return;
  runFilterChainOver(L, &pixels, &result, scale, W.telemetry);
  W.gpu->uploadSurface(&result, filtered);
}

// The GPU path of the update: the dirty rectangles joined into one render of the GPU renderer into the
// surface (cleared to the opaque background or to transparency, then the node's content under its mask: a
// vector mask as a clip of the render, a bitmap mask's alpha multiplied in before it ends); a scroll redraws
// the surface whole. A render the renderer refuses marks the list, and the node is drawn without its
// surface until the next frame's calculation clears the mark. A surface the view made in memory (larger
// than the GPU's largest texture) is drawn in software, with a filter surface of the rasteriser.
bool updateSurfaceOnGpu(SurfaceNode& N, SurfaceDisplayList& L, RRaster& R, const SurfaceRenderState& T,
                        const SurfaceWindow& W) {
  const CacheSettings& cs = L.settings;
  const int32_t p = W.pixelScale;
  RenderTarget* target = N.targetList();
  if (!target) return false;
  ::Telemetry* metrics = W.renderMetrics();
  const uint64_t start = metrics ? metrics->now() : 0;
  L.rendering = true;
  dropSurfacesOfOtherPath(L, true);
  // A projected node's content is drawn flat into its surface, as the layout pass placed it.
  const Renderer3D* r3 = N.renderer3D();
  const bool projected = r3 && r3->mode != 1;
  const bool rotated = T.matrix.isNonRectilinear() || projected;
  const bool inMemory = rasterisersOnGpuPath(L.surface());
  if (!L.allocateSurfaces(*target, W.view, true, N.characterKind(), rotated, true, L.hasFilters(),
                          kGpuCreateFlags, inMemory ? kFilterCreateFlags : kGpuCreateFlags)) {
    if (!L.surface()) L.trackingEnabled = false;
    L.rendering = false;
    return false;
  }
  if (!inMemory && rasterisersOnGpuPath(L.surface())) {
    // Made in memory just now: its filter surface is the rasteriser's too.
    dropSurfacesOfOtherPath(L, true);
    if (!L.allocateSurfaces(*target, W.view, true, N.characterKind(), rotated, false, L.hasFilters(),
                            kGpuCreateFlags, kFilterCreateFlags)) {
      L.rendering = false;
      return false;
    }
  }
  if (rasterisersOnGpuPath(L.surface())) {
    SurfaceWindow software = W;
    software.gpu = nullptr;
    return redrawInSoftware(N, L, R, T, software, projected, start);
  }
  if (L.scrollDx != 0 || L.scrollDy != 0) {
    L.invalidateWholeStage();
    L.scrollDx = L.scrollDy = 0;
  }
  bool drew = false;
  Canvas* surface = L.surface();
  SRECT area = SRECT::empty();
  for (int32_t i = 0; surface && i < L.dirty.count; i++) {
    SRECT r = coveringPixels(SRECT::intersect(L.dirty.rects[i], L.stageRect), p);
    r = SRECT::intersect(r, {0, L.surfaceWidth, 0, L.surfaceHeight});
    if (!r.isEmpty()) area = SRECT::unionWith(area, r);
  }
  if (!area.isEmpty()) {
    touchCanvasItem(surface);
    MATRIX m = surfaceDrawMatrix(N, L, T, p, projected);
    const uint32_t clear = (cs.kinds & CacheSettings::kOpaqueBackground) ? opaqueColour(cs) : 0;
    // A mask drawn through its own surface is brought up to date before this render begins, and counts as
    // rendering while this surface reads it.
    SurfaceNode* mask = N.maskNode();
    const SurfaceMaskMode maskMode = surfaceMaskMode(N);
    SurfaceDisplayList* maskList = maskMode == SurfaceMaskMode::kBitmap ? mask->cachedList() : nullptr;
    if (maskList) updateSurface(*mask, R, mask->frameState(), W);
    if (!W.gpu->beginSurfaceRender(surface, area, clear)) {
      L.gpuUpdateFailed = true;
      L.gpuFailedPass = W.gpu->updatePass();
      L.rendering = false;
      return false;
    }
    if (maskList) maskList->rendering = true;
    if (metrics) metrics->pushRegionOffset(L.surfaceOriginX, L.surfaceOriginY);
    // The raster paints nothing: it keeps the rectangle the nodes are tested against.
    L.raster.attach(nullptr, &area, p);
    if (maskMode == SurfaceMaskMode::kVector)
      N.drawMaskedContent(L.raster, m, L.surfaceColorTransform, nullptr);
    else
      N.drawContent(L.raster, m, L.surfaceColorTransform, nullptr);
    L.raster.attach(nullptr, nullptr, 0);
    if (metrics) metrics->popRegionOffset();
    if (maskList) {
      const bool inside = W.contentVersion >= 10 && N.maskInsideNode();
      SRECT maskRect;
      Canvas* image = maskImage(L, *maskList, inside, std::max(p, 1), &maskRect);
      W.gpu->multiplyByMaskAlpha(image, maskRect, maskedArea(L, *surface, area));
      maskList->rendering = false;
    }
    W.gpu->endSurfaceRender();
    drew = true;
  }
  filterOnGpu(L, W, drew);
  return finishUpdate(N, L, metrics, start, drew);
}

}  // namespace

bool updateSurface(SurfaceNode& N, RRaster& R, const SurfaceRenderState& T, const SurfaceWindow& W) {
  SurfaceDisplayList* list = N.cachedList();
  if (!list || !list->trackingEnabled) return false;
  SurfaceDisplayList& L = *list;
  const CacheSettings& cs = L.settings;
  // cacheAsBitmap, filters or 3D: the kinds that draw through a surface.
  if (!(cs.kinds & (CacheSettings::kCacheAsBitmap | CacheSettings::kFilters | CacheSettings::k3D)))
    return false;
  if (L.surfaceWidth <= 0 || L.surfaceHeight <= 0) return false;
  if (!N.isMaskNode() && !meets(R.clip, L.visibleBounds)) return false;
  if (W.gpu) return !L.gpuUpdateFailed && updateSurfaceOnGpu(N, L, R, T, W);
  dropSurfacesOfOtherPath(L, false);
  RenderTarget* target = N.targetList();
  if (!target) return false;
  ::Telemetry* metrics = W.renderMetrics();
  const uint64_t start = metrics ? metrics->now() : 0;
  L.rendering = true;

  // Filters with nothing to redraw keep the surface as it is.
  bool wantSurface = !L.hasFilters() || L.scrollDx != 0 || L.scrollDy != 0 || !L.dirty.isEmpty() ||
                     (L.surfaceFlags & SurfaceDisplayList::kRefilter);
  if (!wantSurface) wantSurface = L.needsFilterSurface(false) || !L.surface();
  const Renderer3D* r3 = N.renderer3D();
  const bool projected = r3 && r3->mode != 1;
  // A projected surface is read as 32-bit pixels with alpha, as a rotated one is.
  if (!L.allocateSurfaces(*target, W.view, false, N.characterKind(), T.matrix.isNonRectilinear() || projected,
                          wantSurface, L.hasFilters(), kSurfaceCreateFlags, kFilterCreateFlags)) {
    if (!L.surface()) L.trackingEnabled = false;
    L.rendering = false;
    return false;
  }
  return redrawInSoftware(N, L, R, T, W, projected, start);
}

}  // namespace coreplayer
