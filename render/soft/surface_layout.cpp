// The surface layout pass (see surface_layout.h).
#include "render/soft/surface_layout.h"

#include <algorithm>

#include "render/soft/filter_surface.h"
#include "render/soft/render_3d.h"
#include "render/soft/surface_frame.h"
#include "render/soft/surface_rects.h"

namespace coreplayer {

SRECT snapRectOut(const SRECT& r, int32_t s) {
  if (r.isEmpty()) return r;
  return {r.xmin & -s, (r.xmax + s - 1) & -s, r.ymin & -s, (r.ymax + s - 1) & -s};
}

bool layoutSurface(SurfaceDisplayList& list, const MATRIX& d, SRECT* b, bool hasCacheMatrix,
                   const SurfaceWindow& window) {
  const int32_t s = window.pixelScale;
  const CacheSettings& cs = list.settings;
  list.surfaceMatrix = d;
  if (cs.kinds & CacheSettings::kScrollRect) {
    // The scroll rectangle is what the node shows, whatever its content's size.
    list.clipRect = orderedRect(cs.scrollWidth, cs.scrollHeight);
    list.surfaceBounds = d.transformRect(list.clipRect);
    *b = list.surfaceBounds;
  } else if ((cs.kinds & CacheSettings::kOpaqueBackground) && d.isNonRectilinear()) {
    // b holds the local bounds here: the surface covers the rotated rectangle's bounding box.
    list.clipRect = *b;
    list.surfaceBounds = d.transformRect(*b);
    *b = list.surfaceBounds;
  } else {
    list.clipRect = SRECT::empty();
    list.surfaceBounds = *b;
  }
  SRECT& sb = list.surfaceBounds;
  sb = movedRect(sb, -d.tx, -d.ty);
  if (sb.isEmpty()) {
    sb = {0, 0, 0, 0};
  } else if (hasCacheMatrix) {
    sb = {sb.xmin - 2 * s, sb.xmax + 2 * s, sb.ymin - 2 * s, sb.ymax + 2 * s};
  } else {
    sb = snapRectOut(sb, s);
    if (window.contentVersion <= 8) {
      sb.xmax += s - 1;
      sb.ymax += s - 1;
    }
  }
  list.surfaceMatrix.tx = -sb.xmin;
  list.surfaceMatrix.ty = -sb.ymin;
  list.filteredBounds = sb;
  if (list.hasFilters() && sb.width() > 0 && sb.height() > 0) {
    const FilterScale scale = filterScaleOf(list);
    for (BitmapFilterCore* f = list.filters.head; f; f = f->next) {
      if (!f->growBounds(*b, *b, b, s, scale)) return false;
      if (!f->growBounds(list.filteredBounds, list.filteredBounds, &list.filteredBounds, s, scale))
        return false;
    }
  }
  return true;
}

MATRIX cacheMatrixToRender(const SurfaceDisplayList& list, const MATRIX& cacheMatrix, int32_t pixelScale) {
  const FilterScale scale = filterScaleOf(list);
  MATRIX m = cacheMatrix;
  MATRIX toUnits = MATRIX::scaleFloat(static_cast<float>(scale.x * pixelScale * 0.05),
                                      static_cast<float>(scale.y * pixelScale * 0.05));
  MATRIX out;
  MATRIX::concat(m, toUnits, &out);
  return out;
}

SRECT layoutProjectedSurface(SurfaceNode& node, SurfaceDisplayList& list, Renderer3D& r, const MATRIX& parent,
                             const SurfaceWindow& window) {
  const int32_t s = window.pixelScale;
  if (RenderTarget* target = node.targetList()) list.raster.antialias = target->pixelScale();
  // The surface holds the node's content flat, in its own space at one pixel per 20 twips: turning or
  // moving the node changes only the projection, never the surface's pixels.
  const float c = static_cast<float>(s) / 20.0f;
  const MATRIX flat = MATRIX::scaleFloat(c, c);
  SRECT b = node.contentBounds(flat);
  // A child with a 3D transform of its own is not drawn into this surface: it is projected through the
  // chain of 3D matrices from the same flat parent, and what it shows joins this node's projected bounds.
  SRECT nested = SRECT::empty();
  for (SurfaceNode* child = node.firstChild(); child; child = child->nextSibling()) {
    SRECT cb;
    SurfaceDisplayList* childList = child->cachedList();
    Renderer3D* childRenderer = childList && hasActiveCache(*child) ? child->renderer3D() : nullptr;
    if (childRenderer && childRenderer->mode != 1) {
      cb = layoutProjectedSurface(*child, *childList, *childRenderer, parent, window);
      if (!child->isMaskNode() && child->cacheSuppression() == 0) nested = SRECT::unionWith(nested, cb);
      continue;
    }
    layoutPass(*child, flat, &cb, window);
    b = SRECT::unionWith(b, cb);
  }
  r.projectedBounds.setEmpty();
  r.lastBounds.setEmpty();
  r.nestedContent = false;
  if (b.isEmpty()) {
    list.surfaceBounds = list.filteredBounds = {0, 0, 0, 0};
    return nested;
  }
  // Whole pixels and a margin of two: the outline's edge pixels sample the surface's transparent border.
  b = snapRectOut(b, s);
  b = {b.xmin - 2 * s, b.xmax + 2 * s, b.ymin - 2 * s, b.ymax + 2 * s};
  list.surfaceBounds = b;
  list.surfaceMatrix = flat;
  list.surfaceMatrix.tx = -b.xmin;
  list.surfaceMatrix.ty = -b.ymin;
  list.clipRect = SRECT::empty();
  SRECT grown = b;
  if (!r.surface || !r.growByFilters(&grown, filterScaleOf(list), window.stageScale.x)) {
    list.filteredBounds = list.surfaceBounds;
  }
  // The texture mapping is set up with the projection, over the surface's size in pixels (on the GPU path in
  // fractions of it).
  list.laidOutForGpu = window.gpu != nullptr;
  sizeSurfaces(list, window);
  if (!node.prepareProjection(r, parent)) return nested;
  // The rectangle the texture covers (the filtered one with filters) in the node's twips, projected with
  // the outline and the texture mapping kept for the composite.
  if (list.hasFilters() && !list.filteredBounds.isEmpty()) b = list.filteredBounds;
  const SRECT twips{
      static_cast<int32_t>(int64_t{b.xmin} * 20 / s), static_cast<int32_t>(int64_t{b.xmax} * 20 / s),
      static_cast<int32_t>(int64_t{b.ymin} * 20 / s), static_cast<int32_t>(int64_t{b.ymax} * 20 / s)};
  SRECT projected;
  if (!r.projectBounds(r.projection, twips, &projected, true) || projected.width() <= 0 ||
      projected.height() <= 0)
    return nested;
  r.projectedBounds = projected;
  r.lastBounds = projected;
  return SRECT::unionWith(projected, nested);
}

namespace {

// Whether last frame's layout of a node still holds: the node tracks its surface and nothing asks for a
// redraw, nothing below it changed, no mask joins in, it is a sprite or loaded movie in a window without 3D
// content, and only its translation changed since the layout (device is the matrix its surface is laid out
// under).
bool layoutStillHolds(const SurfaceNode& node, const SurfaceDisplayList& list, const MATRIX& device,
                      const SurfaceWindow& window) {
  const int32_t kind = node.characterKind();
  MATRIX now = device, laidOut = list.surfaceMatrix;
  return list.trackingEnabled && !list.redraw &&
         !(list.surfaceFlags & (SurfaceDisplayList::kRefilter | SurfaceDisplayList::kRedrawAll)) &&
         !node.boundsDirty() && !node.hasMask() &&
         (kind == SurfaceNode::kLoadedMovie || kind == SurfaceNode::kSprite) && !window.has3DContent &&
         MATRIX::sameLinearPart(now, laidOut, 0, now.isFloat());
}

}  // namespace

void layoutPass(SurfaceNode& node, const MATRIX& parent, SRECT* bounds, const SurfaceWindow& window) {
  SurfaceDisplayList* list = node.cachedList();
  const bool active = list && hasActiveCache(node);
  if (list) {
    const CacheSettings& cs = list->settings;
    const bool scrolled = active && (cs.kinds & CacheSettings::kScrollRect);
    node.setLayoutMatrix(
        MATRIX::translation(scrolled ? -cs.scrollX : 0, scrolled ? -cs.scrollY : 0, parent.isFloat()));
  }
  if (Renderer3D* r = active ? node.renderer3D() : nullptr; r && r->mode != 1) {
    // The node's placement is in its 3D matrix (its 2D matrix is the identity).
    const SRECT projected = layoutProjectedSurface(node, *list, *r, parent, window);
    if (bounds && !node.isMaskNode() && node.cacheSuppression() == 0)
      *bounds = SRECT::unionWith(*bounds, projected);
    return;
  }
  MATRIX local = node.localMatrix();
  MATRIX p = parent;
  MATRIX d;
  MATRIX::concat(local, p, &d);
  // With a cache matrix the subtree is measured in the surface's own space; k maps that space to the
  // device.
  const MATRIX* cacheMatrix = active ? cacheMatrixInEffect(node) : nullptr;
  MATRIX k = MATRIX::identity(d.isFloat());
  if (cacheMatrix) {
    MATRIX inner = cacheMatrixToRender(*list, *cacheMatrix, window.pixelScale), toLocal;
    inner.invert(&toLocal, true);
    MATRIX::concat(toLocal, d, &k);
    d = inner;
  }
  if (!bounds && !active && node.characterKind() != SurfaceNode::kEditText) {
    for (SurfaceNode* c = node.firstChild(); c; c = c->nextSibling()) layoutPass(*c, d, nullptr, window);
    return;
  }
  if (active) {
    if (RenderTarget* target = node.targetList()) list->raster.antialias = target->pixelScale();
    if (list->filters.count >= 1)
      list->settings.kinds |= CacheSettings::kFilters;
    else
      list->settings.kinds &= ~CacheSettings::kFilters;
    if (layoutStillHolds(node, *list, d, window)) {
      // The surface follows the node's translation: its filtered bounds moved there are the subtree's.
      SRECT b = movedRect(list->filteredBounds, d.tx, d.ty);
      if (cacheMatrix && !b.isEmpty()) b = k.transformRect(b);
      if (bounds) *bounds = SRECT::unionWith(*bounds, b);
      return;
    }
  } else if (node.isMaskNode() || node.cacheSuppression() != 0) {
    return;
  }
  // A rotated opaque background is measured in local space, so its surface covers the rotated rectangle.
  const bool localBounds = active && (list->settings.kinds & CacheSettings::kOpaqueBackground) &&
                           !(list->settings.kinds & CacheSettings::kScrollRect) && d.isNonRectilinear();
  const MATRIX m = localBounds ? MATRIX::identity(d.isFloat()) : d;
  SRECT b = node.contentBounds(m);
  for (SurfaceNode* c = node.firstChild(); c; c = c->nextSibling()) {
    SRECT cb;
    layoutPass(*c, m, &cb, window);
    b = SRECT::unionWith(b, cb);
  }
  if (active && !layoutSurface(*list, d, &b, cacheMatrix != nullptr, window)) return;
  if (cacheMatrix && !b.isEmpty()) b = k.transformRect(b);
  if (bounds) *bounds = SRECT::unionWith(*bounds, b);
}

}  // namespace coreplayer
