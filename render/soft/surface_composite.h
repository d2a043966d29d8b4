// The surface composite: after its update a cached surface is put into the parent — by a straight
// source-over pixel copy when the node's scale and rotation are those the surface was laid out with, else
// through a bitmap-filled quad. Also how a surface's dirty rectangles reach the parent's dirty region, how
// stored rectangles of cached nodes follow a pixel move of their display list, and how a hit test meets a
// node drawn through its surface.
#pragma once

#include "render/soft/surface_node.h"

namespace coreplayer {

// Brings the node's surface up to date and composites it; true when the node has been drawn through it.
// clipChain is the innermost clip record enclosing the node, or null.
bool updateAndComposite(SurfaceNode& node, RRaster& parent, const SurfaceRenderState& state,
                        const SurfaceWindow& window, RColor* clipChain = nullptr);
// Whether the surface can be copied pixel for pixel into the parent.
bool canCopyDirectly(const SurfaceDisplayList& list, const RRaster& parent, const SurfaceRenderState& state,
                     bool clipChain, bool hasCacheMatrix);
// Source-over copy of the (filter) surface into the parent's canvas, inside target (pixels).
bool copySurfaceToParent(SurfaceDisplayList& list, RRaster& parent, const SRECT& target);
// Adds to the parent raster a quad filled with the (filter) surface as a clipped, smoothed bitmap, through
// the composite colour transform: with a cache matrix the surface's rectangle placed by the composite
// matrix, otherwise the device rectangle. False when there is no source or it does not lock.
bool compositeAsBitmapFill(SurfaceDisplayList& list, RRaster& parent, bool hasCacheMatrix,
                           const SurfaceRenderState& state, RColor* clipChain = nullptr);
// Adds the surface's dirty rectangles, mapped into the parent, to the parent's dirty region.
void propagateDirtyRects(SurfaceDisplayList& list, RenderTarget& parent);
// Moves the stored rectangles of the cached nodes drawn by list (a subtree with another target list is
// skipped) by (dx, dy) render units.
void offsetCachedRects(SurfaceNode& node, const RenderTarget* list, int32_t dx, int32_t dy);
// The point test of a node with a cached surface. point (device render units of the node's target list)
// must lie inside the layout rectangle, edges included, unless skipBounds. matrix (the node's device
// matrix) becomes the matrix the node's content is drawn with and point moves with it: into the surface's
// space when the node tracks its surface or has a cache matrix, scrolled by a scroll rectangle otherwise.
// A node with a scroll rectangle whose point moved or whose matrix turns the rectangle is hit only inside
// the rectangle's outline (even-odd, a horizontal ray). False when the point misses.
bool hitTestThroughCache(const SurfaceDisplayList& list, const SurfaceNode& node, MATRIX* matrix,
                         SPOINT* point, bool skipBounds);

}  // namespace coreplayer
