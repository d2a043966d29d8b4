// The display-list nodes as the off-screen draw sees them (display_draw_node.h).
#include "player/core/player/display_draw_node.h"

#include <optional>

#include "diag/telemetry.h"
#include "player/core/player/movie_images.h"
#include "player/core/player/player_surfaces.h"
#include "player/movie/node/node_host.h"
#include "player/movie/node/node_neighbours.h"
#include "player/movie/node/render_state.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_player.h"
#include "render/soft/filter_core.h"
#include "render/soft/raster_context.h"
#include "render/soft/window_nodes.h"

namespace coreplayer {

DisplayDrawNode::DisplayDrawNode(SObject* node, bool isRoot, const ColorTransform& colorTransform,
                                 NodeDrawContent& content)
    : node_(node), isRoot_(isRoot), drawTransform_(colorTransform), content_(content) {
  for (SObject* c = node->firstChild(); c; c = c->nextSibling())
    children_.push_back(std::make_unique<DisplayDrawNode>(c, false, ColorTransform::identity(), content));
}

DrawNode::Content DisplayDrawNode::drawContent(const SecurityContext* caller) {
  return content_.contentOf(node_, caller);
}

DisplayDrawNode::~DisplayDrawNode() {
  if (savedSurface_) savedSurface_->release();
}

NodeDrawState DisplayDrawNode::saveDrawState() {
  NodeDrawState state;
  state.flags = node_->flags;
  state.deviceBounds = node_->devBounds;
  state.nodeMatrix = node_->matrix();
  if (savedSurface_) savedSurface_->release();
  savedSurface_ = node_->renderSurface();
  if (savedSurface_) savedSurface_->retain();
  return state;
}

void DisplayDrawNode::restoreDrawState(const NodeDrawState& state) {
  node_->flags = state.flags;
  node_->devBounds = state.deviceBounds;
  // The pass's invalidation may have pointed the node at the surfaces it drew into for the draw.
  node_->setRenderSurface(savedSurface_);
  if (savedSurface_) savedSurface_->release();
  savedSurface_ = nullptr;
  // What the pass built was built for the bitmap's matrix: the next frame builds the node's records anew.
  node_->releaseRenderObjects();
}

DrawPlacement DisplayDrawNode::placement() const {
  DrawPlacement p;
  p.matrix = node_->matrix();
  p.colorTransform = node_->colorTransform();
  p.blendMode = node_->blendMode();
  return p;
}

void DisplayDrawNode::setPlacementForDraw(const DrawPlacement& p) {
  node_->setMatrix(p.matrix);
  if (!(node_->colorTransform() == p.colorTransform)) node_->setColorTransform(p.colorTransform);
  if (node_->blendMode() != p.blendMode) node_->setBlendMode(p.blendMode);
}

SRECT DisplayDrawNode::ownBounds() {
  SRECT bounds;
  MATRIX identity;
  identity.setIdentity(node_->matrix().isFloat());
  node_->subtreeBounds(identity, &bounds, false, false);
  return bounds;
}

void DisplayDrawNode::renderOffscreen(RRaster& raster, const MATRIX& stage) {
  // The root is drawn even while hidden; its saved flags come back afterwards.
  if (isRoot_) node_->flags |= SObject::kVisible;
  NodeRasterBridge bridge;
  bridge.setBitmapLookup(movieBitmapLookup);
  bridge.placeDeviceTextByWalk();
  NodeWindow* display = node_->getWindow();
  bridge.begin(&raster, raster.contentVersion, display ? display->timelineWindow() : nullptr);
  // The subtree's records are made for this raster: fills at the draw's factor, not the window's.
  struct OffscreenRasterScope {
    NodeHost* host;
    RasterContext* outer;
    OffscreenRasterScope(NodeHost* h, RasterContext* raster)
        : host(h), outer(h ? h->offscreenRaster() : nullptr) {
      if (host) host->setOffscreenRaster(raster);
    }
    ~OffscreenRasterScope() {
      if (host) host->setOffscreenRaster(outer);
    }
  };
  NodeHost* host = nodeHostOf(node_);
  std::optional<OffscreenRasterScope> offscreen(std::in_place, host, &bridge);
  // The draw is a render pass of its own for the display-object regions.
  TelemetryRenderPassScope regions(host ? host->telemetry() : nullptr);
  // The subtree's cached surfaces are laid out and calculated for this raster before the invalidation
  // pass, as a frame does; the stage gets them back once the raster has painted.
  std::optional<SurfaceDrawPass> surfaces(std::in_place, node_, raster.antialias,
                                          raster.canvas ? raster.canvas->format() : kPixelArgb32);
  surfaces->runFrame(stage, drawTransform_);
  NodeChainState above;
  above.matrix = stage;
  above.colorTransform = drawTransform_;
  node_->calcUpdate(above, SObject::kPassRecompute);

  // The whole clip is the update region of the pass.
  raster.dirty[0] = raster.clip;
  raster.dirtyCount = 1;
  RenderState state;
  state.matrix = stage;
  state.colorTransform = drawTransform_;
  state.concatNode(node_);
  node_->update(&bridge, state, nullptr, nullptr, nullptr, 0);
  bridge.flush();
  offscreen.reset();
  if (raster.canvas) {
    const int32_t f = raster.antialias > 0 ? raster.antialias : 1;
    const SRECT area{raster.clip.xmin / f, raster.clip.xmax / f, raster.clip.ymin / f, raster.clip.ymax / f};
    bridge.drawDeferredDeviceText(raster.canvas, area);
  }
  surfaces.reset();
}

bool DisplayDrawNode::growByFilters(SRECT* rect) {
  // The filters the node asks for now: a stage frame may not have taken them in yet.
  CachedSurface* cs = node_->cachedSurface();
  if (!cs || !(cs->requestFlags & CachedSurface::kRequestFilters) || !cs->filters) return true;
  const auto* filters = static_cast<const FilterList*>(cs->filters);
  for (BitmapFilterCore* f = filters->head; f; f = f->next) {
    if (!f->growBounds(*rect, *rect, rect, 1, FilterScale{})) return false;
  }
  return true;
}

int32_t drawWindowFactor(SObject* node) {
  NodeWindow* display = node ? node->getWindow() : nullptr;
  if (!display && node) {
    const NodeHost* host = nodeHostOf(node);
    display = host ? host->mainWindow() : nullptr;
  }
  const int32_t factor = display ? display->rasterFactor() : 1;
  return factor > 0 ? factor : 1;
}

}  // namespace coreplayer
