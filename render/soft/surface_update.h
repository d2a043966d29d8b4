// The surface update (software path): before a cached node is composited its surface is brought up to date
// — created or grown as the per-frame calculation asked, a pending scroll applied as a pixel move, the
// dirty rectangles redrawn with the node's content over the opaque background or transparency, and the
// filter chain run into the filter surface. The composite into the parent is surface_composite.h's.
#pragma once

#include "render/soft/surface_node.h"

namespace coreplayer {

struct REdge;

// True when pixels of the surface were redrawn. state is the node's device render state (its copy is not
// changed); parent is the raster the node is drawn into.
bool updateSurface(SurfaceNode& node, RRaster& parent, const SurfaceRenderState& state,
                   const SurfaceWindow& window);

// Up to four straight edges (even-odd, fill on one side) of the quad p[0] .. p[3] into edges, linked in
// order; corners are clamped to +-32767 render units and horizontal sides are left out. The count made.
int quadToEdges(const SPOINT p[4], RColor* fill, REdge edges[4]);

// Moves the pixels of the w x h top-left area of canvas by (dx, dy); the uncovered pixels keep their values.
void moveCanvasPixels(Canvas& canvas, int32_t w, int32_t h, int32_t dx, int32_t dy);

}  // namespace coreplayer
