// The surface composite, software path (see surface_composite.h).
#include "render/soft/surface_composite.h"

#include <algorithm>
#include <cmath>

#include "player/movie/node/hit_test.h"
#include "render/soft/bitmap_fill.h"
#include "render/soft/edge.h"
#include "render/soft/filter_blur.h"
#include "render/soft/filter_surface.h"
#include "render/soft/raster_context.h"
#include "render/soft/render_3d.h"
#include "render/soft/surface_rects.h"
#include "render/soft/surface_update.h"
#include "render/soft/window_node.h"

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
  touchCanvasItem(source);
  const SRECT from = movedRect(d, -placed.xmin, -placed.ymin);
  if (!dst->lock(d)) return true;
  if (source->lock(from)) {
    blendRectClipped(*source, from, *dst, d.xmin, d.ymin);
    source->unlock(false);
  }
  dst->unlock(false);
  return true;
}

namespace {

int32_t fixed16(double v) {
  return static_cast<int32_t>(std::clamp(std::lrint(v * 65536.0), long{INT32_MIN}, long{INT32_MAX}));
}

// The bitmap the quad's fill reads: the source canvas's first w x h pixels, remade when the canvas, its
// rows or the size changed. Without half-size levels: they would keep an old picture of the surface.
std::shared_ptr<FillBitmap>& compositeBitmapOf(SurfaceDisplayList& L, Canvas& source, int32_t w, int32_t h) {
  const int32_t format = source.format() == kPixelRgb555 ? FillBitmap::kRgb555 : FillBitmap::kPremultiplied32;
  const uint8_t* top = source.row(0);
  const ptrdiff_t step = source.rowStep();
  std::shared_ptr<FillBitmap>& b = L.compositeBitmap;
  if (!b || b->row(0) != top || b->rowBytes() != step || b->width() != w || b->height() != h ||
      b->format() != format) {
    b = std::make_shared<FillBitmap>(format, w, h, static_cast<int32_t>(step), top,
                                     source.format() == kPixelArgb32);
    b->setNoLevels(true);
  }
  return b;
}

}  // namespace

bool compositeAsBitmapFill(SurfaceDisplayList& L, RRaster& R, bool hasCacheMatrix,
                           const SurfaceRenderState& T, RColor* clipChain) {
  const int32_t s = std::max(R.antialias, 1);
  const bool filtered = L.hasFilters();
  Canvas* source = filtered ? L.filterSurface() : L.surface();
  if (!source || !source->hasStorage()) return false;
  const int32_t w = std::min(filtered ? L.filterWidth : L.surfaceWidth, source->width());
  const int32_t h = std::min(filtered ? L.filterHeight : L.surfaceHeight, source->height());
  if (w < 1 || h < 1) return false;
  // One whole lock, kept until the canvas goes: the fill reads the pixels whenever the parent paints.
  const uint32_t locked = filtered ? SurfaceDisplayList::kFilterLocked : SurfaceDisplayList::kSurfaceLocked;
  if (!(L.surfaceFlags & locked)) {
    if (!source->lock()) return false;
    L.surfaceFlags |= locked;
  }
  if (std::abs(int64_t{source->rowStep()}) < int64_t{w} * bytesPerPixel(source->format())) return false;
  touchCanvasItem(source);
  // The records are reused: a quad of this list the parent has not painted yet is painted first.
  if (L.compositeRaster == &R && L.compositeFlushCount == R.flushCount) R.flush();

  // The placement of the source's pixels in the parent's pixels (x' = a x + c y + tx), and the quad.
  double a = 1, b = 0, c = 0, d = 1, tx, ty;
  SPOINT quad[4];
  if (hasCacheMatrix) {
    const MATRIX& m = L.compositeMatrix;
    a = m.getA(), b = m.getB(), c = m.getC(), d = m.getD();
    // The filter surface's pixel (0, 0) lies at the filter origin's offset in the surface.
    const double ox = filtered ? L.filterOriginX - L.surfaceOriginX : 0;
    const double oy = filtered ? L.filterOriginY - L.surfaceOriginY : 0;
    tx = (a * ox + c * oy + m.tx) / s;
    ty = (b * ox + d * oy + m.ty) / s;
    SRECT r = filtered ? orderedRect(w * s, h * s, static_cast<int32_t>(ox), static_cast<int32_t>(oy))
                       : orderedRect(L.surfaceBounds.width(), L.surfaceBounds.height());
    if ((L.settings.kinds & CacheSettings::kOpaqueBackground) && !filtered) {
      r = {r.xmin + 2 * s, r.xmax - 2 * s, r.ymin + 2 * s, r.ymax - 2 * s};
      if (r.xmin >= r.xmax || r.ymin >= r.ymax) return true;
    }
    for (int k = 0; k < 4; k++) quad[k] = m.transformPoint(r.corner(k));
  } else {
    tx = L.deviceBounds.xmin / s;
    ty = L.deviceBounds.ymin / s;
    for (int k = 0; k < 4; k++) quad[k] = L.deviceBounds.corner(k);
  }
  const double det = a * d - b * c;
  if (!(std::fabs(det) > 1e-9)) return true;
  const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
  MATRIX inverse;
  inverse.a = fixed16(ia);
  inverse.b = fixed16(ib);
  inverse.c = fixed16(ic);
  inverse.d = fixed16(id);
  inverse.tx = fixed16(-(ia * tx + ic * ty));
  inverse.ty = fixed16(-(ib * tx + id * ty));
  // The fill's own matrix: the placement from twips (pixels x 20), translation 16.16.
  MATRIX placed;
  placed.setComponents(fixed16(tx), fixed16(ty), a * 20, b * 20, c * 20, d * 20);

  if (!L.compositeFill) {
    L.compositeFill = std::make_unique<RColor>();
  } else {
    L.compositeFill->freeCache();
  }
  RColor* fill = L.compositeFill.get();
  fill->setBitmap(&L.compositeColorTransform, compositeBitmapOf(L, *source, w, h), placed,
                  RBitmapData::kClipped, true);
  if (fill->bitmap) fill->bitmap->inverse = inverse;
  fill->order = 1;
  fill->build(&R);
  if (!L.compositeEdges) L.compositeEdges = std::make_unique<REdge[]>(4);
  if (quadToEdges(quad, fill, L.compositeEdges.get()) == 0) return true;
  R.addEdges(&L.compositeEdges[0], fill, clipChain ? reinterpret_cast<uintptr_t>(clipChain) : 1, T.layerPath);
  L.compositeRaster = &R;
  L.compositeFlushCount = R.flushCount;
  return true;
}

namespace {

// The GPU path of the composite: the texture of the surface (of the filter surface when the node is
// filtered; the part in the clip uploaded for a surface in memory) drawn onto the update pass's target where
// the layout placed it, within the parent's clip (the walk's clips and masks are the renderer's own). False
// when the GPU cannot draw it here: the node is then drawn without its surface.
bool compositeOnGpu(SurfaceDisplayList& L, RRaster& R, const SurfaceRenderState& T, const SurfaceWindow& W) {
  const bool filtered = L.hasFilters();
  Canvas* surface = filtered ? L.filterSurface() : L.surface();
  if (!surface) return true;
  if (!surface->hasStorage()) return false;
  const int32_t s = std::max(R.antialias, 1);
  const SRECT placed =
      filtered ? orderedRect(L.filterWidth, L.filterHeight, L.filterOriginX / s, L.filterOriginY / s)
               : orderedRect(L.surfaceWidth, L.surfaceHeight, L.surfaceOriginX / s, L.surfaceOriginY / s);
  const SRECT d =
      SRECT::intersect(placed, {R.clip.xmin / s, R.clip.xmax / s, R.clip.ymin / s, R.clip.ymax / s});
  if (d.isEmpty()) return true;
  touchCanvasItem(surface);
  return W.gpu->compositeSurface(surface, movedRect(d, -placed.xmin, -placed.ymin), d,
                                 L.compositeColorTransform, T.blend);
}

// The GPU path of a projected surface: the polygon with the surface's texture (its filter surface's when
// filtered) through the GPU form of the mapping. False without a texture: the node is then drawn without
// its surface.
bool compositeProjectedOnGpu(SurfaceDisplayList& L, const Renderer3D& r, RRaster& R,
                             const SurfaceRenderState& T, const SurfaceWindow& W) {
  const bool filtered = L.hasFilters() && L.filterSurface();
  Canvas* surface = filtered ? L.filterSurface() : L.surface();
  if (!surface || !surface->hasStorage()) return false;
  if (r.projectedBounds.isEmpty() || r.vertexCount < 3 || !L.laidOutForGpu) return true;
  MATRIX3D projective;
  // GL textures start at the bottom row.
  r.gpuTextureMatrix(true, float(std::max(R.antialias, 1)), &projective);
  touchCanvasItem(surface);
  return W.gpu->compositeProjected(surface, filtered ? L.filterWidth : L.surfaceWidth,
                                   filtered ? L.filterHeight : L.surfaceHeight, r.vertexCount,
                                   &r.polygon[0][0], projective.m, L.compositeColorTransform, T.blend);
}

}  // namespace

bool updateAndComposite(SurfaceNode& N, RRaster& R, const SurfaceRenderState& T, const SurfaceWindow& W,
                        RColor* clipChain) {
  SurfaceDisplayList* list = N.cachedList();
  if (!list) return false;
  // A render refused in an earlier update pass is tried again.
  if (list->gpuUpdateFailed && W.gpu && list->gpuFailedPass != W.gpu->updatePass())
    list->gpuUpdateFailed = false;
  if (list->gpuUpdateFailed) return false;
  SurfaceDisplayList& L = *list;
  const bool drew = updateSurface(N, R, T, W);
  // The GPU refused the render into the surface: drawn without it this frame.
  if (L.gpuUpdateFailed) return false;
  if (!N.visible()) return true;
  if (N.isMaskNode()) return true;
  if (!L.trackingEnabled) {
    // Drawn without a surface this frame: the list keeps no canvas while it does not track.
    L.destroySurface();
    return false;
  }
  if (SRECT::intersect(R.clip, L.visibleBounds).isEmpty() || L.surfaceWidth < 1 || L.surfaceHeight < 1)
    return true;
  // A composite of a surface that was not redrawn is a span of its own.
  ::Telemetry* metrics = drew ? nullptr : W.renderMetrics();
  const uint64_t start = metrics ? metrics->now() : 0;
  L.rendering = true;
  if (const Renderer3D* r3 = N.renderer3D(); r3 && r3->mode != 1) {
    // Drawn through its projection: the stored outline filled with the surface in perspective.
    if (W.gpu) {
      const bool drawn = compositeProjectedOnGpu(L, *r3, R, T, W);
      if (metrics && drawn) writeSurfaceSpan(metrics, ".rend.update.cached.surface", N, L, start);
      L.rendering = false;
      return drawn;
    }
    if (!r3->projectedBounds.isEmpty() && r3->vertexCount > 0) {
      if (!L.projectedDraw) L.projectedDraw = std::make_unique<Projected3DDraw>();
      // The records are reused: an outline of this list the parent has not painted yet is painted first.
      if (L.compositeRaster == &R && L.compositeFlushCount == R.flushCount) R.flush();
      if (compositeProjected(&L, *r3, &R, L.projectedDraw.get(),
                             clipChain ? reinterpret_cast<uintptr_t>(clipChain) : 1, T.layerPath)) {
        L.compositeRaster = &R;
        L.compositeFlushCount = R.flushCount;
      }
    }
    if (metrics) writeSurfaceSpan(metrics, ".rend.update.cached.surface", N, L, start);
    L.rendering = false;
    return true;
  }
  const bool hasCacheMatrix = cacheMatrixInEffect(N) != nullptr;
  if (W.gpu) {
    // A surface placed through its cache matrix is drawn through the composite matrix; a filtered one is
    // drawn without its surface.
    bool drawn = false;
    if (!hasCacheMatrix) {
      drawn = compositeOnGpu(L, R, T, W);
    } else if (!L.hasFilters() && L.surface() && L.surface()->hasStorage()) {
      touchCanvasItem(L.surface());
      drawn = W.gpu->compositeSurfaceThrough(L.surface(), L.surfaceWidth, L.surfaceHeight, L.compositeMatrix,
                                             std::max(R.antialias, 1), L.compositeColorTransform, T.blend);
    }
    if (metrics && drawn) writeSurfaceSpan(metrics, ".rend.update.cached.surface", N, L, start);
    L.rendering = false;
    return drawn;
  }
  if (canCopyDirectly(L, R, T, clipChain != nullptr, hasCacheMatrix)) {
    R.flush();
    const int32_t s = std::max(R.antialias, 1);
    copySurfaceToParent(L, R, {R.clip.xmin / s, R.clip.xmax / s, R.clip.ymin / s, R.clip.ymax / s});
  } else {
    // Scaled, rotated, skewed, colour transformed or clipped since the layout: a bitmap-filled quad. A
    // source that cannot be read leaves the node undrawn this frame.
    compositeAsBitmapFill(L, R, hasCacheMatrix, T, clipChain);
  }
  if (metrics) writeSurfaceSpan(metrics, ".rend.update.cached.surface", N, L, start);
  L.rendering = false;
  return true;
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
    // A projected node composites through its stored outline, which must move with its rectangles.
    if (Renderer3D* r3 = node.renderer3D()) offsetProjectedOutline(r3, dx, dy);
  }
  for (SurfaceNode* c = node.firstChild(); c; c = c->nextSibling()) offsetCachedRects(*c, list, dx, dy);
}

bool hitTestThroughCache(const SurfaceDisplayList& L, const SurfaceNode& N, MATRIX* M, SPOINT* P,
                         bool skipBounds) {
  const SRECT& layout = L.layoutRect;
  if (!skipBounds && (layout.isEmpty() || P->x < layout.xmin || P->x > layout.xmax || P->y < layout.ymin ||
                      P->y > layout.ymax))
    return false;
  const MATRIX device = *M;
  // The scroll rectangle's outline in the space the point ends in: the surface's with a cache matrix,
  // else the device space, moved with the point when it moves to the surface's origin.
  MATRIX outline = device;
  bool moved = false;
  if (cacheMatrixInEffect(N)) {
    MATRIX toLocal;
    if (!device.invert(&toLocal, device.isFloat())) return false;
    MATRIX toSurface, surface = L.surfaceMatrix;
    MATRIX::concat(toLocal, surface, &toSurface);
    *P = toSurface.transformPoint(*P);
    *M = surface;
    outline = surface;
    moved = true;
  } else {
    MATRIX node = L.nodeMatrix, above = device;
    MATRIX::concat(node, above, M);
    if (L.trackingEnabled) {
      *P = {P->x - L.surfaceOriginX, P->y - L.surfaceOriginY};
      outline.tx -= L.surfaceOriginX;
      outline.ty -= L.surfaceOriginY;
      moved = true;
    }
  }
  if (!(L.settings.kinds & CacheSettings::kScrollRect) || (!moved && !M->isNonRectilinear())) return true;
  if (L.clipRect.isEmpty()) return false;  // not laid out: the rectangle shows nothing yet
  bool inside = false;
  for (int k = 0; k < 4; k++) {
    NodeEdge side;
    side.start = outline.transformPoint(L.clipRect.corner(k));
    side.end = outline.transformPoint(L.clipRect.corner((k + 1) % 4));
    if (edgeCrossesRayRight(side, *P)) inside = !inside;
  }
  return inside;
}

}  // namespace coreplayer
