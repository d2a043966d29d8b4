// A node whose cache settings are set but which is drawn without its surface this frame (a scroll
// rectangle or an opaque background alone asks for no surface; a surface may also be refused): the render
// walk draws the node and its subtree into the parent's raster as it draws any node, and the renderer's
// drawWithoutSurface adds what the settings ask for around that draw. The scroll clip it adds is the
// renderer's own colour record; in the walk's clip chain a colour of this surface stands for it, bound to
// the record through the raster bridge for the pass, so that the nodes below draw under it as under any
// clip colour. On a GPU renderer the same steps go to the renderer: the scroll clip as a clip mask, closed
// when the subtree is drawn, the background as a filled rectangle.
#include "player/core/player/player_surfaces.h"

#include <algorithm>

#include "player/movie/node/gpu_compositing.h"
#include "player/movie/node/render_context.h"
#include "player/movie/node/render_state.h"
#include "player/movie/node/sobject.h"
#include "render/soft/surface_update.h"

namespace coreplayer {

bool PlayerCachedSurface::beginDrawWithoutSurface(SObject* node, RasterContext* raster, RenderState& state,
                                                  ShapeColor** clip) {
  // Drawn through its surface this frame, or into it.
  if (drawingContent_ || !display || list().trackingEnabled || walkedIntoBitmapAsPlain(node, raster))
    return false;
  if (NodeGpuRenderer* gpu = node->gpuRenderer())
    return beginDrawWithoutSurfaceOnGpu(node, gpu, raster, state);
  auto* bridge = dynamic_cast<NodeRasterBridge*>(raster);
  if (!bridge || !bridge->target()) return false;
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

bool PlayerCachedSurface::beginDrawWithoutSurfaceOnGpu(SObject* node, NodeGpuRenderer* gpu,
                                                       RasterContext* raster, RenderState& state) {
  GpuCompositing* context = node->gpuContext();
  if (!context || !raster) return false;
  SurfaceDisplayList& L = list();
  L.destroySurface();
  const uint32_t kinds = L.settings.kinds;
  const MATRIX& m = state.matrix;
  if ((kinds & CacheSettings::kScrollRect) && !L.clipRect.isEmpty()) {
    // The quad of the scroll rectangle under the walk's matrix is the mask, its bounds the scissor.
    gpu->beginClipMask(SRECT::toDevice(m.transformRect(L.clipRect), std::max(raster->rasterFactor(), 1)));
    context->fillRect(L.clipRect, m, 0xFF000000, state);
    gpu->endClipMask();
    gpuScrollClip_ = gpu;
  }
  if (kinds & CacheSettings::kOpaqueBackground) {
    // As the software renderer lays it: the layout's rectangle, or the scroll rectangle's quad when the
    // matrix turns or skews it; opaque, in the background's colour alone.
    const uint8_t* rgb = L.settings.background;
    const uint32_t argb = 0xFF000000u | uint32_t{rgb[2]} << 16 | uint32_t{rgb[1]} << 8 | rgb[0];
    RenderState opaque = state;
    opaque.colorTransform = ColorTransform::identity();
    if (m.isNonRectilinear())
      context->fillRect(L.clipRect, m, argb, opaque);
    else
      context->fillRect(L.layoutRect, MATRIX::identity(), argb, opaque);
    node->flags |= SObject::kDrawn;
  }
  MATRIX scroll = L.scrollMatrix, device = state.matrix;
  MATRIX::concat(scroll, device, &state.matrix);
  return true;
}

void PlayerCachedSurface::endDrawWithoutSurface() {
  if (gpuScrollClip_) gpuScrollClip_->popClip();
  gpuScrollClip_ = nullptr;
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
