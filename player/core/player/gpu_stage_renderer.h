// The GPU renderer of a display context (`DisplayContext::gpuRenderer`), as the player's window and its
// display list reach it: the window's GPU face (activation, pixel scale, the render cache's housekeeping),
// the update pass over the stage surface, the clip stack the node walk pushes onto, and the GPU context the
// nodes tessellate and draw their characters through. The GL renderer implements it; the software display
// contexts have none.
#pragma once

#include <cstdint>

#include "player/movie/geom/srect.h"
#include "player/movie/node/gpu_compositing.h"
#include "player/movie/node/render_context.h"
#include "render/soft/window_node.h"

namespace coreplayer {

class GpuStageRenderer : public WindowGpuRenderer {
 public:
  // The update pass: the stage surface cleared to `background` (ARGB; 0 transparent) over the device
  // rectangles; false when no pass could begin (the frame is then not drawn).
  virtual bool beginUpdate(const SRECT* rects, int count, uint32_t background) = 0;
  virtual void endUpdate() = 0;
  // When every update pass clears the whole stage surface (a drawable that keeps nothing of the last
  // frame), its rectangle in device pixels: the pass must then draw the whole stage.
  virtual bool clearsWholeSurface(SRECT* whole) const = 0;
  // The stage surface's size in device pixels (what the stage is fitted into); false when there is none.
  virtual bool surfaceSize(int32_t* width, int32_t* height) const = 0;
  virtual NodeGpuRenderer* nodeRenderer() = 0;
  virtual GpuCompositing* compositing() = 0;
};

}  // namespace coreplayer
