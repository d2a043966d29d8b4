// The per-frame calculation of cached surfaces (see surface_frame.h). Rectangles are render units; s is the
// shift of the window's pixel scale, so `>> s << s` snaps to whole pixels.
#include "render/soft/surface_frame.h"

#include <algorithm>

#include "render/soft/bitmap_size.h"
#include "render/soft/filter_surface.h"
#include "render/soft/render_3d.h"
#include "render/soft/surface_rects.h"

namespace coreplayer {

namespace {

// The translation of the inverse of (m's linear part with translation t).
SPOINT inverseTranslation(const MATRIX& m, SPOINT t) {
  MATRIX lin = m;
  lin.tx = t.x;
  lin.ty = t.y;
  MATRIX inv;
  lin.invert(&inv, m.isFloat());
  return {inv.tx, inv.ty};
}

bool opaqueBackground(const CacheSettings& cs) {
  return cs.kinds & CacheSettings::kOpaqueBackground;
}

void invalidate(RenderTarget* list, const SRECT& r, bool expand) {
  if (list && !r.isEmpty()) list->invalidateRect(r, expand);
}

}  // namespace

void sizeSurfaces(SurfaceDisplayList& L, const SurfaceWindow& W) {
  const int32_t p = W.pixelScale;
  const int32_t s = W.shift();
  L.surfaceWidth = (p - 1 + L.surfaceBounds.width()) >> s;
  L.surfaceHeight = (p - 1 + L.surfaceBounds.height()) >> s;
  L.filterWidth = (p - 1 + L.filteredBounds.width()) >> s;
  L.filterHeight = (p - 1 + L.filteredBounds.height()) >> s;
  L.stageRect = scaledRect(orderedRect(L.filterWidth, L.filterHeight), p);
}

void dropSurfaces(SurfaceDisplayList& list, bool reset) {
  if (!list.trackingEnabled && !list.canvasBorrowed) {
    list.destroySurface();
    list.destroyFilterSurface();
  }
  list.purged = false;
  if (reset) {
    list.surfaceWidth = list.surfaceHeight = list.allocatedWidth = list.allocatedHeight = -1;
    list.pixelFormat = 3;
    list.appliedSettings = list.settings;
    list.trackingEnabled = false;
  }
}

bool calcFrame(SurfaceDisplayList& L, SurfaceNode& N, SurfaceRenderState& R, bool K, const SurfaceWindow& W) {
  const int32_t p = W.pixelScale;
  const int32_t s = W.shift();
  const CacheSettings& cs = L.settings;
  const bool opaque = opaqueBackground(cs);
  const bool scroll = cs.kinds & CacheSettings::kScrollRect;
  const SRECT oldLayout = L.layoutRect, oldVisible = L.visibleBounds;
  const SRECT oldDevice = L.deviceBounds;
  const bool wasTracking = L.trackingEnabled;
  const bool wished = L.surfaceFlags & SurfaceDisplayList::kWantedTracking;
  RenderTarget* own = N.targetList();
  if (!L.ownerList) L.ownerList = own;
  // A GPU render into the surface refused last frame is tried again.
  L.gpuUpdateFailed = false;
  // With a cache matrix the surface is drawn under that matrix and composited with the rest of the node's.
  const bool cacheMatrix = cacheMatrixInEffect(N) != nullptr;
  // A node with a 3D record draws its flat surface through its projection: the layout pass placed the
  // content in the node's own space and projected the surface's rectangle onto the device.
  const Renderer3D* r3 = N.renderer3D();
  const bool projected = r3 && r3->mode != 1;

  // Composite state and the place of the colour transform: a pure alpha fade is applied at composite time.
  L.compositeMatrix = MATRIX::identity(R.matrix.isFloat());
  if (cacheMatrix) {
    MATRIX toNode, device = R.matrix;
    L.surfaceMatrix.invert(&toNode, true);
    MATRIX::concat(toNode, device, &L.compositeMatrix);
  }
  L.compositeColorTransform = ColorTransform::identity();
  L.placeColorTransform(R.colorTransform, N.hasRenderer3D(), false);

  sizeSurfaces(L, W);

  // Origins and matrices: the surface origin is whole pixels in render units, or with a cache matrix
  // wherever the composite matrix puts the surface.
  const int32_t ox = cacheMatrix ? L.compositeMatrix.tx : ((L.surfaceBounds.xmin + R.matrix.tx) >> s) << s;
  const int32_t oy = cacheMatrix ? L.compositeMatrix.ty : ((L.surfaceBounds.ymin + R.matrix.ty) >> s) << s;
  L.surfaceOriginX = ox;
  L.surfaceOriginY = oy;
  L.filterOriginX = ox;
  L.filterOriginY = oy;
  if (L.hasFilters()) {
    SRECT probe{0, 100, 0, 100};
    const FilterScale scale = filterScaleOf(L);
    for (BitmapFilterCore* f = L.filters.head; f; f = f->next) {
      if (!f->growBounds(probe, probe, &probe, 1, scale)) return false;
    }
    L.filterOriginX += probe.xmin << s;
    L.filterOriginY += probe.ymin << s;
  }
  L.scrollMatrix = MATRIX::identity(R.matrix.isFloat());
  SPOINT t{ox, oy};
  if (scroll) {
    SPOINT d = R.matrix.deltaTransformPoint({cs.scrollX, cs.scrollY});
    d = {d.x & (-1 << s), d.y & (-1 << s)};
    t = {t.x + d.x, t.y + d.y};
    SPOINT st = inverseTranslation(R.matrix, d);
    L.scrollMatrix.tx = st.x;
    L.scrollMatrix.ty = st.y;
  }
  SPOINT nt = inverseTranslation(R.matrix, t);
  L.nodeMatrix = MATRIX::translation(nt.x, nt.y, R.matrix.isFloat());
  if (projected) {
    // Moving or turning the node moves only the projected outline: the content keeps its place in the
    // surface, and the device rectangles are the projection's.
    SPOINT nt3 = inverseTranslation(L.surfaceMatrix, {L.surfaceBounds.xmin, L.surfaceBounds.ymin});
    L.nodeMatrix = MATRIX::translation(nt3.x, nt3.y, R.matrix.isFloat());
    L.layoutRect = r3->projectedBounds;
    L.deviceBounds = r3->projectedBounds;
  } else if (cacheMatrix) {
    const SRECT& sb = L.surfaceBounds;
    L.layoutRect = L.compositeMatrix.transformRect(orderedRect(sb.width(), sb.height()));
    L.deviceBounds = L.compositeMatrix.transformRect(movedRect(L.filteredBounds, -sb.xmin, -sb.ymin));
  } else {
    L.layoutRect = scaledRect({ox >> s, (ox >> s) + L.surfaceWidth, oy >> s, (oy >> s) + L.surfaceHeight}, p);
    if (L.layoutRect.xmin > L.layoutRect.xmax) std::swap(L.layoutRect.xmin, L.layoutRect.xmax);
    if (L.layoutRect.ymin > L.layoutRect.ymax) std::swap(L.layoutRect.ymin, L.layoutRect.ymax);
    L.compositeMatrix.tx = L.layoutRect.xmin;
    L.compositeMatrix.ty = L.layoutRect.ymin;
    L.deviceBounds = scaledRect(
        movedRect(orderedRect(L.filterWidth, L.filterHeight), L.filterOriginX >> s, L.filterOriginY >> s), p);
  }

  // Tracking: off screen, a refused size or a window that forbids surfaces draws the node without one.
  bool tracking = true, newlyTracking = false, surfacesChanged = false;
  const SRECT* visible = W.visiblePixels;
  if (!L.isOnScreen(N, s, visible) || L.isSizeRefused(W.contentVersion) || W.surfacesForbidden) {
    tracking = false;
    if (!(L.surfaceFlags & SurfaceDisplayList::kSizeWarned)) {
      if (N.hasRenderer3D() && !isBitmapSizeAllowed(W.contentVersion, L.surfaceWidth, L.surfaceHeight)) {
        L.surfaceFlags |= SurfaceDisplayList::kSizeWarned;
        if (W.warn) W.warn(98, L.surfaceWidth, L.surfaceHeight);
      }
      if (L.hasFilters() && !(L.surfaceFlags & SurfaceDisplayList::kSizeWarned) &&
          !isBitmapSizeAllowed(W.contentVersion, L.filterWidth, L.filterHeight)) {
        L.surfaceFlags |= SurfaceDisplayList::kSizeWarned;
        if (W.warn) W.warn(99, L.filterWidth, L.filterHeight);
      }
    }
    L.destroySurface();
    L.destroyFilterSurface();
    if (wasTracking) invalidate(L.ownerList, oldVisible, true);
    L.trackingEnabled = false;
    L.nodeMatrix = L.scrollMatrix;
  } else {
    // The projected draw reads its texture as 32-bit pixels with alpha, as a rotated composite does.
    surfacesChanged =
        L.releaseOutgrownSurfaces(own ? *own : L, R.matrix.isNonRectilinear() || projected, false);
    L.surfaceFlags &= ~SurfaceDisplayList::kSizeWarned;
    L.trackingEnabled = true;
    newlyTracking = !wasTracking;
  }

  L.visibleBounds = L.deviceBounds;
  if (visible) L.visibleBounds = SRECT::intersect(L.deviceBounds, scaledRect(*visible, p));

  // Redraw decision.
  auto invalidateOldAndNew = [&] {
    if (wished) invalidate(L.ownerList, oldVisible, true);
    if (K) invalidate(own, L.visibleBounds, true);
  };
  bool redraw = false;
  if (projected) {
    if (L.deviceBounds != oldDevice || !(L.compositeColorTransform == L.lastCompositeColorTransform))
      invalidateOldAndNew();
    if (L.surfaceBounds != L.lastSurfaceBounds || !(L.surfaceColorTransform == L.lastSurfaceColorTransform))
      redraw = true;
    const bool hadFilters = L.surfaceFlags & SurfaceDisplayList::kHadFilters;
    if (hadFilters != L.hasFilters()) redraw = true;
  } else if ((tracking || opaque) && cacheMatrix) {
    // The surface follows its own matrix: a move, rotation or fade of the node only recomposites.
    if (K != wished || !MATRIX::equalWithin(L.compositeMatrix, L.lastCompositeMatrix, 0) ||
        !(L.compositeColorTransform == L.lastCompositeColorTransform))
      invalidateOldAndNew();
    if (!MATRIX::equalWithin(L.surfaceMatrix, L.lastSurfaceMatrix, 0) ||
        !(L.surfaceColorTransform == L.lastSurfaceColorTransform) || L.surfaceBounds != L.lastSurfaceBounds) {
      L.dirty.clear();
      L.dirtyBounds = SRECT::empty();
      L.invalidateWholeStage();
      redraw = true;
    }
  } else if (tracking || opaque) {
    if (L.deviceBounds == oldDevice && L.compositeColorTransform == L.lastCompositeColorTransform) {
      if (opaque &&
          !MATRIX::sameLinearPart(L.surfaceMatrix, L.lastSurfaceMatrix, 0, L.surfaceMatrix.isFloat()))
        invalidateOldAndNew();
    } else {
      invalidateOldAndNew();
      if (L.layoutRect.width() != oldLayout.width() || L.layoutRect.height() != oldLayout.height()) {
        redraw = true;
      } else if (N.contentMoved() && !oldLayout.isEmpty()) {
        // A move the surface can follow keeps its pixels: the layout moved with the node's translation.
        const int64_t dtx = int64_t{R.matrix.tx} - L.lastRenderMatrix.tx;
        const int64_t dty = int64_t{R.matrix.ty} - L.lastRenderMatrix.ty;
        const int64_t dlx = int64_t{L.layoutRect.xmin} - oldLayout.xmin;
        const int64_t dly = int64_t{L.layoutRect.ymin} - oldLayout.ymin;
        const int64_t limit = int64_t{2} << s;
        if ((dtx == 0 && dlx != 0) || (dty == 0 && dly != 0) || std::abs(dtx - dlx) > limit ||
            std::abs(dty - dly) > limit)
          redraw = true;
      }
    }
    if (!(L.surfaceColorTransform == L.lastSurfaceColorTransform)) redraw = true;
    const bool hadFilters = L.surfaceFlags & SurfaceDisplayList::kHadFilters;
    if (hadFilters != L.hasFilters() && !L.lastSurfaceColorTransform.isIdentity()) redraw = true;
    if (!MATRIX::sameLinearPart(L.surfaceMatrix, L.lastSurfaceMatrix, 0, L.surfaceMatrix.isFloat()))
      redraw = true;
  } else {
    redraw = newlyTracking;
  }
  if (newlyTracking) redraw = true;

  // Forced redraws.
  if (L.surfaceFlags & SurfaceDisplayList::kRedrawAll) {
    L.surfaceFlags &= ~SurfaceDisplayList::kRedrawAll;
    redraw = true;
  }
  const int32_t kind = N.characterKind();
  if ((N.changeFlags() & (SurfaceNode::kChanged | SurfaceNode::kChangedDeep)) &&
      kind != SurfaceNode::kShape && kind != SurfaceNode::kSprite && kind != SurfaceNode::kLoadedMovie)
    redraw = true;
  if (cs.kinds != L.appliedSettings.kinds ||
      !std::equal(cs.background, cs.background + 4, L.appliedSettings.background))
    redraw = true;

  // Scroll rectangle scrolling: a pure scroll moves the surface's pixels and redraws only the uncovered
  // strips.
  const bool scrolled = cs.scrollX != L.appliedSettings.scrollX || cs.scrollY != L.appliedSettings.scrollY;
  if (projected) {
    // A scroll rectangle of a projected node is not drawn as a pixel move.
    if (scroll && scrolled) redraw = true;
  } else if (scroll && scrolled && L.lastSurfaceMatrix.isNonRectilinear()) {
    redraw = true;
  } else if (scroll && scrolled && tracking && !redraw && !surfacesChanged) {
    SPOINT now = R.matrix.deltaTransformPoint({cs.scrollX, cs.scrollY});
    SPOINT before = R.matrix.deltaTransformPoint({L.appliedSettings.scrollX, L.appliedSettings.scrollY});
    const int32_t dx = (before.x >> s) - (now.x >> s), dy = (before.y >> s) - (now.y >> s);
    if (dx != 0 || dy != 0) {
      L.scrollDx += dx;
      L.scrollDy += dy;
      const int32_t ux = dx * (1 << s), uy = dy * (1 << s);
      for (int32_t i = 0; i < L.dirty.count; i++) L.dirty.rects[i] = movedRect(L.dirty.rects[i], ux, uy);
      L.dirtyBounds = movedRect(L.dirtyBounds, ux, uy);
      N.moveChildRenderState(ux, uy);
      const SRECT& st = L.stageRect;
      if (dx > 0) L.invalidateRect({st.xmin, st.xmin + ux, st.ymin, st.ymax}, false);
      if (dx < 0) L.invalidateRect({st.xmax + ux, st.xmax, st.ymin, st.ymax}, false);
      if (dy > 0) L.invalidateRect({st.xmin, st.xmax, st.ymin, st.ymin + uy}, false);
      if (dy < 0) L.invalidateRect({st.xmin, st.xmax, st.ymax + uy, st.ymax}, false);
      if (wished) invalidate(L.ownerList, oldVisible, false);
      if (K) invalidate(own, L.visibleBounds, false);
    }
  }

  // Bookkeeping for the next frame.
  if (K != wished) {
    if (wished) invalidate(L.ownerList, oldVisible, true);
    if (K) invalidate(own, L.visibleBounds, true);
  }
  if (K)
    L.surfaceFlags |= SurfaceDisplayList::kWantedTracking;
  else
    L.surfaceFlags &= ~SurfaceDisplayList::kWantedTracking;
  if (L.hasFilters() || !opaque || projected || L.surfaceMatrix.isNonRectilinear() ||
      (L.surfaceFlags & SurfaceDisplayList::kForceAlpha))
    L.pixelFormat = kPixelArgb32;
  else
    L.pixelFormat = own && own->pixelFormat != 0 ? kPixelRgb32 : kPixelRgb555;
  L.lastSurfaceMatrix = L.surfaceMatrix;
  L.lastSurfaceColorTransform = L.surfaceColorTransform;
  L.lastCompositeMatrix = L.compositeMatrix;
  L.lastCompositeColorTransform = L.compositeColorTransform;
  L.lastSurfaceBounds = L.surfaceBounds;
  L.lastRenderMatrix = R.matrix;
  if (L.hasFilters())
    L.surfaceFlags |= SurfaceDisplayList::kHadFilters;
  else
    L.surfaceFlags &= ~SurfaceDisplayList::kHadFilters;
  L.ownerList = own;
  L.appliedSettings = L.settings;

  // The node's content is drawn with its origin on the surface's pixel (0, 0).
  if (cacheMatrix || projected) {
    R.matrix = L.surfaceMatrix;
  } else {
    MATRIX node = L.nodeMatrix;
    MATRIX device = R.matrix;
    MATRIX::concat(node, device, &R.matrix);
  }
  if (redraw) {
    L.purged = false;
    if (tracking) L.invalidateWholeStage();
  }
  return redraw || surfacesChanged || !tracking;
}

}  // namespace coreplayer
