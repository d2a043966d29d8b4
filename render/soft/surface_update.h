// The surface update (software path): before a cached node is composited its surface is brought up to date
// — created or grown as the per-frame calculation asked, a pending scroll applied as a pixel move, the
// dirty rectangles redrawn with the node's content over the opaque background or transparency, and the
// filter chain run into the filter surface. The composite into the parent is surface_composite.h's.
#pragma once

#include "render/soft/surface_node.h"

namespace coreplayer {

struct REdge;

// True when pixels of the surface were redrawn. state is the node's device render state (its copy is not
// changed); parent is the raster the node is drawn into. A mask the node has is applied to what is redrawn:
// pushed as a clip of the content (a vector mask), or, when the mask is drawn through a surface of its own
// and neither has an opaque background, by bringing that surface up to date and multiplying its alpha in.
bool updateSurface(SurfaceNode& node, RRaster& parent, const SurfaceRenderState& state,
                   const SurfaceWindow& window);

// The scroll rectangle (clipRect under matrix) as a clip record enclosing what the node draws next:
// added under clipChain (the enclosing clip record, null for none), which then becomes the new record.
// A rectangle that makes no edge leaves clipChain as it is.
void clipToScrollRect(SurfaceDisplayList& list, const MATRIX& matrix, RRaster& raster, RColor*& clipChain);
// Fills the background rectangle with the opaque colour under clipChain: the list's stage rectangle when
// useMatrix is false, else clipRect under a non-rectilinear matrix, else layoutRect.
void paintOpaqueBackground(SurfaceDisplayList& list, const MATRIX& matrix, RRaster& raster, RColor* clipChain,
                           bool useMatrix);
// Prepares a node whose cache settings are set but which is drawn without a surface this frame: its
// surface goes, the scroll rectangle becomes the enclosing clip (clipChain), the opaque background is
// filled, and state's matrix is scrolled so that the node's content is drawn at its scroll position. True
// when the background was filled (the node then counts as drawn).
bool drawWithoutSurface(SurfaceNode& node, SurfaceRenderState& state, RRaster& raster, RColor*& clipChain);
// Puts the scroll clip's edges back into raster, with no fill of their own: a flush inside the node's
// drawing emptied the raster while the clip that clipToScrollRect added was in force.
void closeScrollClip(SurfaceDisplayList& list, RRaster& raster);

// Up to four straight edges (even-odd, fill on one side) of the quad p[0] .. p[3] into edges, linked in
// order; corners are clamped to +-32767 render units and horizontal sides are left out. The count made.
int quadToEdges(const SPOINT p[4], RColor* fill, REdge edges[4]);

// Writes the render span `metric` over node's surface (the node and the list's device bounds), begun on
// telemetry's clock at start.
void writeSurfaceSpan(::Telemetry* telemetry, const char* metric, const SurfaceNode& node,
                      const SurfaceDisplayList& list, uint64_t start);

// Multiplies the pixels of the list's surface inside `redrawn` (pixels of the surface) by the alpha of the
// mask's image (its filter surface when it has filters, else its surface) lying over them; the pixels of
// `redrawn` outside the mask's image become transparent. The node's surface lies at its origin in the space
// the mask is placed in, or at (0, 0) when the mask lies inside the node (it is then placed in the node's
// surface). Only the redrawn rectangle is touched: the rest of the surface holds last frame's product.
void applyMaskAlpha(SurfaceDisplayList& list, const SurfaceDisplayList& mask, bool maskInsideNode,
                    const SRECT& redrawn, int32_t pixelScale);

// Moves the pixels of the w x h top-left area of canvas by (dx, dy); the uncovered pixels keep their values.
void moveCanvasPixels(Canvas& canvas, int32_t w, int32_t h, int32_t dx, int32_t dy);

}  // namespace coreplayer
