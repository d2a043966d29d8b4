// A node whose cache settings are set but which is drawn without its surface this frame (a scroll
// rectangle or an opaque background alone asks for no surface; a surface may also be refused): the render
// walk draws the node and its subtree into the parent's raster as it draws any node, and the renderer's
// drawWithoutSurface adds what the settings ask for around that draw. The scroll clip it adds is the
// renderer's own colour record; in the walk's clip chain a colour of this surface stands for it, bound to
// the record through the raster bridge for the pass, so that the nodes below draw under it as under any
// clip colour.
#include "player/core/player/player_surfaces.h"

#include "player/movie/node/render_state.h"
#include "player/movie/node/sobject.h"
#include "render/soft/surface_update.h"

namespace coreplayer {

bool PlayerCachedSurface::beginDrawWithoutSurface(SObject* node, RasterContext* raster, RenderState& state,
                                                  ShapeColor** clip) {
  // Drawn through its surface this frame, or into it; the GPU renderer's form is not built.
  auto* bridge = dynamic_cast<NodeRasterBridge*>(raster);
  if (drawingContent_ || !display || list().trackingEnabled || !bridge || !bridge->target() ||
      node->gpuRenderer() || walkedIntoBitmapAsPlain(node, raster))
    return false;
  NodeSurfaceTree tree(display, drawPass_);
  SurfaceRenderState s;
  s.matrix = state.matrix;
  s.colorTransform = state.colorTransform;
  RColor* const outer = bridge->recordOf(*clip);
  RColor* chain = outer;
  if (drawWithoutSurface(*tree.of(node), s, *bridge->target(), chain)) node->flags |= SObject::kDrawn;
  state.matrix = s.matrix;
  if (chain != outer) {
    scrollClip_.outerClip = *clip;
    bridge->bindRecord(&scrollClip_, chain);
    *clip = &scrollClip_;
    scrollClipRaster_ = bridge->target();
  }
  return true;
}

void PlayerCachedSurface::endDrawWithoutSurface() {
  scrollClipRaster_ = nullptr;
  scrollClip_.outerClip = nullptr;
}

void PlayerCachedSurface::reapplyScrollClip(RasterContext* raster) {
  auto* bridge = dynamic_cast<NodeRasterBridge*>(raster);
  if (scrollClipRaster_ && bridge && bridge->target() == scrollClipRaster_)
    closeScrollClip(list(), *scrollClipRaster_);
}

void PlayerCachedSurface::scrollWithoutSurface(MATRIX* m) const {
  if (list().trackingEnabled) return;
  // The per-frame calculation ran before the invalidation pass: the scroll matrix is this frame's.
  MATRIX scroll = list().scrollMatrix, device = *m;
  MATRIX::concat(scroll, device, m);
}

SRECT PlayerCachedSurface::areaWithoutSurface() const {
  return list().trackingEnabled ? SRECT::empty() : list().visibleBounds;
}

SRECT PlayerCachedSurface::clipWithoutSurface(const MATRIX& m) const {
  // The layout pass laid this frame's scroll rectangle out (clipRect), which the draw clips to under m.
  if (list().trackingEnabled || !(list().settings.kinds & CacheSettings::kScrollRect) ||
      list().clipRect.isEmpty())
    return SRECT::empty();
  return m.transformRect(list().clipRect);
}

}  // namespace coreplayer
