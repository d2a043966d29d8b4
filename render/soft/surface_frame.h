// The per-frame calculation of a cached surface: after the layout pass it sizes the surface and the filter
// surface in pixels, decides whether the node renders through its surface this frame, places the node's
// colour transform, decides what must be redrawn (a whole-pixel move only recomposites), turns a scroll
// rectangle's scroll into a pixel move, and remembers this frame for the next comparison.
#pragma once

#include "render/soft/surface_node.h"

namespace coreplayer {

// True when the surface content must be redrawn or was dropped. state's matrix becomes the one the node's
// content is drawn with (into the surface while tracking). wantsTracking is the node's wish this frame.
bool calcFrame(SurfaceDisplayList& list, SurfaceNode& node, SurfaceRenderState& state, bool wantsTracking,
               const SurfaceWindow& window);

// The surface's and the filter surface's sizes in pixels from the laid-out bounds, and the list's stage
// rectangle in render units.
void sizeSurfaces(SurfaceDisplayList& list, const SurfaceWindow& window);

// Unless the list tracks (or borrows its canvas), drops both canvases; reset also forgets the sizes.
void dropSurfaces(SurfaceDisplayList& list, bool reset);

}  // namespace coreplayer
