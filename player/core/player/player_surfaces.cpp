// The player's cached surfaces over the renderer's surface passes: the record behind a node's cached
// surface, the nodes as the passes see them, and the frame's layout and per-frame calculation.
#include "player/core/player/player_surfaces.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "player/core/player/core_player.h"
#include "player/core/player/display_context.h"
#include "player/core/player/movie_images.h"
#include "player/core/player/player_display_list.h"
#include "player/movie/geom3d/node3d.h"
#include "player/movie/node/node_host.h"
#include "player/movie/node/render_state.h"
#include "player/movie/node/sobject.h"
#include "player/movie/node/sobject_aux.h"
#include "player/movie/timeline/script_player.h"
#include "render/soft/surface_composite.h"
#include "render/soft/surface_frame.h"
#include "render/soft/surface_layout.h"
#include "render/soft/window.h"

namespace coreplayer {

namespace {

// The request bits of scripts and placements that the renderer's cache kinds share by value (cacheAsBitmap,
// filters and 3D). An opaque background or a scroll rectangle is written into the list's settings, kind
// and values, when it is asked for.
constexpr uint32_t kRequestedKinds =
    CacheSettings::kCacheAsBitmap | CacheSettings::kFilters | CacheSettings::k3D;
static_assert(kProjectionRequest == CacheSettings::k3D, "a projection asks for the 3D kind");

// The field of view of a projection made for a stage that has none.
constexpr double kStageFieldOfView = 55.0;

// The outermost of the projected nodes from node up without a flat one between (node itself when it is
// flat): they are all composited into what that one is drawn into.
SObject* outermostProjected(SObject* node) {
  SObject* n = node;
  while (NodeRenderer3D::of(n) && n->parent() && NodeRenderer3D::of(n->parent())) n = n->parent();
  return n;
}

// `m` followed by `then`, in place.
void follow(MATRIX* m, const MATRIX& then) {
  MATRIX b = then;
  MATRIX::concat(*m, b, m);
}

// The surface the node's cached surface is composited into.
RenderSurface* compositeTargetOf(SObject* node) {
  return outermostProjected(node)->renderSurface();
}

}  // namespace

bool PlayerCachedSurface::walkedIntoBitmapAsPlain(const SObject* node, const RasterContext* raster) const {
  // A draw into a bitmap that has not taken a flat surface over walks its node as a plain one: the stage's
  // surface is laid out for the stage.
  const NodeHost* h = nodeHostOf(node);
  return !drawPass_ && !record3D && h && h->offscreenRaster() == raster;
}

PlayerCachedSurface::PlayerCachedSurface(PlayerDisplayList* owner) : CachedSurface(owner), display(owner) {
  if (display) display->addSurface(this);
  // The canvases are accounted in the player's bitmap cache, which purges idle ones; the next pass that
  // needs one draws the node again.
  if (display && display->player()) list().memoryRecords = display->player()->imageCache();
  contentBridge_.setBitmapLookup(movieBitmapLookup);
  scrollClip_.setKind(ShapeColor::kClip);
}

PlayerCachedSurface::~PlayerCachedSurface() {
  endDraw();
  if (display) display->removeSurface(this);
  setTarget(nullptr);
  copyFilterList(nullptr);
}

// What the stage's passes keep of a surface while a draw into a bitmap has it.
struct PlayerCachedSurface::StageValues {
  std::unique_ptr<SurfaceDisplayList> list;
  uint32_t activeBits = 0;
  bool inUseAsCache = false;
  bool changed = false;
  MATRIX surfaceMatrix, layoutMatrix, secondLayoutMatrix;
  SPOINT originOffset;
  SRECT bounds, rect;
  SurfaceRenderState frameState;
  MATRIX contentMatrix;
  RenderSurface* target = nullptr;  // the reference the surface held
  SurfaceMaskMode maskMode = SurfaceMaskMode::kNone;
  SRECT maskArea;
  MATRIX maskMatrix;
};

void PlayerCachedSurface::beginDraw(SurfaceDrawPass* pass, int32_t factor) {
  if (drawPass_ || !pass) return;
  SurfaceDisplayList& stage = *list_;
  // What the node asks for now, whether or not a stage frame has taken it in yet.
  CacheSettings settings = stage.settings;
  settings.kinds = (settings.kinds & ~kRequestedKinds) | (requestFlags & kRequestedKinds);
  auto own = std::make_unique<SurfaceDisplayList>(&settings, 0, factor);
  own->surfaceFlags = stage.surfaceFlags & SurfaceDisplayList::kForceAlpha;
  own->stageScale = stage.stageScale;
  own->hasWindow = stage.hasWindow;
  if (!(updateFlags & kUpdateFilters))
    own->filters.assign(stage.filters);
  else if (filters && (requestFlags & kRequestFilters))
    own->filters.assign(*static_cast<const FilterList*>(filters));

  auto saved = std::make_unique<StageValues>();
  saved->list = std::move(list_);
  saved->activeBits = activeBits;
  saved->inUseAsCache = inUseAsCache;
  saved->changed = changed;
  saved->surfaceMatrix = surfaceMatrix;
  saved->layoutMatrix = layoutMatrix;
  saved->secondLayoutMatrix = secondLayoutMatrix;
  saved->originOffset = originOffset;
  saved->bounds = bounds;
  saved->rect = rect;
  saved->frameState = frameState;
  saved->contentMatrix = contentMatrix;
  saved->target = target_;
  saved->maskMode = maskMode_;
  saved->maskArea = maskArea_;
  saved->maskMatrix = maskMatrix_;
  target_ = nullptr;
  maskMode_ = SurfaceMaskMode::kNone;
  list_ = std::move(own);
  stage_ = std::move(saved);
  drawPass_ = pass;
}

void PlayerCachedSurface::endDraw() {
  if (!drawPass_) return;
  setTarget(nullptr);
  // The draw's list goes with its canvases and composite records: the draw's raster has painted.
  StageValues& v = *stage_;
  list_ = std::move(v.list);
  activeBits = v.activeBits;
  inUseAsCache = v.inUseAsCache;
  changed = v.changed;
  surfaceMatrix = v.surfaceMatrix;
  layoutMatrix = v.layoutMatrix;
  secondLayoutMatrix = v.secondLayoutMatrix;
  originOffset = v.originOffset;
  bounds = v.bounds;
  rect = v.rect;
  frameState = v.frameState;
  contentMatrix = v.contentMatrix;
  target_ = v.target;
  maskMode_ = v.maskMode;
  maskArea_ = v.maskArea;
  maskMatrix_ = v.maskMatrix;
  stage_.reset();
  drawPass_ = nullptr;
}

void PlayerCachedSurface::copyFilterList(const void* source) {
  delete static_cast<FilterList*>(filters);
  filters = nullptr;
  if (!source) return;
  auto* copy = new FilterList;
  copy->assign(*static_cast<const FilterList*>(source));
  filters = copy;
}

void PlayerCachedSurface::setOpaqueBackground(bool on, uint32_t rgb) {
  CacheSettings& s = list().settings;
  if (!on) {
    s.kinds &= ~CacheSettings::kOpaqueBackground;
    return;
  }
  s.kinds |= CacheSettings::kOpaqueBackground;
  s.background[0] = uint8_t(rgb);
  s.background[1] = uint8_t(rgb >> 8);
  s.background[2] = uint8_t(rgb >> 16);
}

bool PlayerCachedSurface::opaqueBackground(uint32_t* rgb) const {
  if (!(requestFlags & CacheSettings::kOpaqueBackground)) return false;
  const uint8_t* bgr = list().settings.background;
  *rgb = uint32_t(bgr[2]) << 16 | uint32_t(bgr[1]) << 8 | bgr[0];
  return true;
}

void PlayerCachedSurface::setScrollRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  CacheSettings& s = list().settings;
  if (!(requestFlags & CacheSettings::kScrollRect) || width != s.scrollWidth || height != s.scrollHeight)
    changed = true;
  s.scrollX = x;
  s.scrollY = y;
  s.scrollWidth = width;
  s.scrollHeight = height;
  // What the node shows in its own space, whatever its content: the node's bounds.
  bounds = {0, width, 0, height};
  requestFlags |= CacheSettings::kScrollRect;
  s.kinds |= CacheSettings::kScrollRect;
}

void PlayerCachedSurface::clearScrollRect() {
  if (!(requestFlags & CacheSettings::kScrollRect)) return;
  requestFlags &= ~CacheSettings::kScrollRect;
  list().settings.kinds &= ~CacheSettings::kScrollRect;
  bounds.setEmpty();
  changed = true;
}

bool PlayerCachedSurface::scrollRect(int32_t out[4]) const {
  if (!(requestFlags & CacheSettings::kScrollRect)) return false;
  const CacheSettings& s = list().settings;
  out[0] = s.scrollX;
  out[1] = s.scrollY;
  out[2] = s.scrollWidth;
  out[3] = s.scrollHeight;
  return true;
}

void PlayerCachedSurface::setTarget(RenderSurface* target) {
  if (target == this || target == target_) return;
  if (target) target->retain();
  if (target_) target_->release();
  target_ = target;
}

PlayerCachedSurface* PlayerCachedSurface::of(const SObject* node) {
  return node ? dynamic_cast<PlayerCachedSurface*>(node->cachedSurface()) : nullptr;
}

void PlayerCachedSurface::invalidate(const SRECT& r, bool expand) {
  if (r.isEmpty()) return;
  if (record3D && record3D->mode != 1) {
    // The surface of a projected node is not a device-space area: it is redrawn whole, and the target
    // recomposites where the projection showed it.
    list().invalidateWholeStage();
    changed = true;
    if (target_ && !list().visibleBounds.isEmpty()) target_->invalidate(list().visibleBounds, expand);
    return;
  }
  MATRIX toSurface;
  if (list().compositeMatrix.invert(&toSurface))
    list().invalidateRect(toSurface.transformRect(r), expand);
  else
    list().invalidateWholeStage();
  changed = true;
  if (target_) target_->invalidate(r, expand);
}

void PlayerCachedSurface::applyRequests() {
  list().settings.kinds = (list().settings.kinds & ~kRequestedKinds) | (requestFlags & kRequestedKinds);
  if (updateFlags & kUpdateFilters) {
    // A new filter list (or none): the whole surface is filtered again.
    updateFlags &= ~kUpdateFilters;
    if (filters && (requestFlags & kRequestFilters))
      list().filters.assign(*static_cast<const FilterList*>(filters));
    else
      list().filters.clear();
    list().surfaceFlags |= SurfaceDisplayList::kRefilter;
    list().invalidateWholeStage();
  }
}

void PlayerCachedSurface::noteFrameResult(bool active) {
  activeBits = active ? list().appliedSettings.kinds & kActiveMask : 0;
  inUseAsCache = active && list().trackingEnabled;
  // Where the surface's pixel (0, 0) lies in what it is composited into (render units).
  originOffset = inUseAsCache ? SPOINT{list().surfaceOriginX, list().surfaceOriginY} : SPOINT{};
}

bool PlayerCachedSurface::drawThrough(SObject* node, RasterContext* raster, const RenderState& state,
                                      ShapeColor* clip) {
  auto* bridge = dynamic_cast<NodeRasterBridge*>(raster);
  if (drawingContent_ || !display || !bridge || !bridge->target()) return false;
  if (walkedIntoBitmapAsPlain(node, raster)) return false;
  NodeSurfaceTree tree(display, drawPass_);
  tree.walkClip = clip;
  SurfaceRenderState s;
  s.matrix = state.matrix;
  s.colorTransform = state.colorTransform;
  s.blend = &state.blend;
  // Under blend levels the surface composites in their groups.
  RLayerPath groups;
  if (!state.blend.empty()) {
    groups = NodeRasterBridge::layerPathOf(state.blend);
    s.layerPath = &groups;
    s.clipLayers = groups.levelCount;
  }
  // The surface the walk composites the node into now receives what the surface shows.
  setTarget(drawPass_ ? drawPass_->compositeTarget(node) : compositeTargetOf(node));
  if (updateAndComposite(*tree.of(node), *bridge->target(), s, tree.window(), bridge->recordOf(clip)))
    return true;
  // Drawn without its surface on the GPU after all (a refused render, a composite it cannot draw): the walk
  // left the mask to the surface, so it is pushed here, to end with the node's draw.
  SObject* mask = node->effectiveMask();
  if (tree.window().gpu && mask && !mask->is3D() && !(record3D && record3D->mode != 1)) {
    ShapeColor* slot = clip;
    node->renderMask(raster, mask, &slot, nullptr);
  }
  return false;
}

void PlayerCachedSurface::noteMaskChange(SObject* node, NodeSurfaceTree& tree) {
  NodeSurfaceAdapter& n = *tree.of(node);
  const bool drawnThrough = inUseAsCache && !record3D && hasActiveCache(n);
  const SurfaceMaskMode mode = drawnThrough ? surfaceMaskMode(n) : SurfaceMaskMode::kNone;
  SObject* mask = mode != SurfaceMaskMode::kNone ? node->effectiveMask() : nullptr;
  SRECT area = SRECT::empty();
  MATRIX at;
  bool maskRedrawn = false, unmeasured = false;
  if (mask) {
    // Where the mask lies in the space of the list this surface is composited into.
    const MATRIX parent =
        mask->parent() ? deviceMatrixInTarget(mask->parent(), display) : display->window()->stageMatrix;
    at = mask->matrix();
    follow(&at, parent);
    PlayerCachedSurface* own = of(mask);
    if (mode == SurfaceMaskMode::kBitmap && own) {
      area = own->list().deviceBounds;
      maskRedrawn = !own->list().dirty.isEmpty();
    } else if (MATRIX above = parent; !mask->subtreeDeviceBounds(above, &area)) {
      area = SRECT::empty();
      unmeasured = true;  // a cached node inside it: assume it changed anywhere
    }
    // A mask inside the node is placed in the node's surface.
    if (node->isAncestorOf(mask) && !area.isEmpty()) area = list().compositeMatrix.transformRect(area);
  }
  if (mode != maskMode_) {
    // The mask came, went or changed its kind: every pixel of the surface depends on it.
    if (drawnThrough) {
      list().invalidateWholeStage();
      changed = true;
      if (target_ && !list().visibleBounds.isEmpty()) target_->invalidate(list().visibleBounds, false);
    }
  } else if (mask) {
    MATRIX was = maskMatrix_;
    if (maskRedrawn || unmeasured || area != maskArea_ || !MATRIX::equalWithin(at, was, 0)) {
      const SRECT both = SRECT::unionWith(area, maskArea_);
      if (both.isEmpty() || unmeasured) {
        list().invalidateWholeStage();
        changed = true;
        if (target_ && !list().visibleBounds.isEmpty()) target_->invalidate(list().visibleBounds, false);
      } else {
        invalidate(both, false);
      }
    }
  }
  maskMode_ = mode;
  maskArea_ = area;
  maskMatrix_ = at;
}

void PlayerCachedSurface::releaseFilterGpuObjects() {
  for (BitmapFilterCore* f = list().filters.head; f; f = f->next) f->releaseGpuObject();
}

void PlayerCachedSurface::invalidateShown() {
  if (inUseAsCache && target_ && !list().visibleBounds.isEmpty())
    target_->invalidate(list().visibleBounds, true);
}

bool PlayerCachedSurface::mapHitPoint(SObject* node, SPOINT raw, MATRIX* matrix, SPOINT* point) {
  if (!display) return true;
  NodeSurfaceTree tree(display);
  // A node drawn through its projection is hit where the point meets its plane.
  if (record3D) {
    SPOINT local;
    if (!NodeRenderer3D::of(node)) return true;
    if (!tree.of(node)->mapPointToPlane(raw, *matrix, &local)) return false;
    *point = matrix->transformPoint(local);
    return true;
  }
  const NodeSurfaceAdapter& n = *tree.of(node);
  // Until a frame has laid the surface out (or once it is no longer asked for) the node is drawn without
  // it, and tested so.
  if (!hasActiveCache(n) || !hasActiveAppliedCache(n)) return true;
  MATRIX inSurface = *matrix;
  // A surface inside surfaces in use is laid out in the space of the one it is drawn into.
  SPOINT p = *point;
  for (SObject* a = node->parent(); a; a = a->parent()) {
    PlayerCachedSurface* above = of(a);
    if (above && above->inUseAsCache && !above->record3D) {
      p.x -= above->list().surfaceOriginX;
      p.y -= above->list().surfaceOriginY;
    }
  }
  // The layout rectangle only bounds the surface: where the scroll rectangle's outline decides (the surface
  // is in use, or its matrix turns the rectangle), that outline alone is tested.
  const bool outlineDecides =
      (list().settings.kinds & CacheSettings::kScrollRect) &&
      (list().trackingEnabled || cacheMatrixInEffect(n) || matrix->isNonRectilinear());
  if (!hitTestThroughCache(list(), n, &inSurface, &p, outlineDecides)) return false;
  // The point stays where it is; the content's matrix leaves the surface by the surface's placement.
  if (cacheMatrixInEffect(n)) {
    MATRIX placement = list().compositeMatrix;
    MATRIX::concat(inSurface, placement, matrix);
  } else {
    if (list().trackingEnabled) {
      inSurface.tx += list().surfaceOriginX;
      inSurface.ty += list().surfaceOriginY;
    }
    *matrix = inSurface;
  }
  return true;
}

namespace {

// The matrix of a mask's parent in the surface of the node it masks, whose content is drawn with `content`.
// A mask inside the node follows the content (its scroll included); one outside it stays where it shows in
// the space the surface is composited into, moved to the surface's origin.
MATRIX maskParentInSurface(const PlayerCachedSurface& cs, SObject* node, SObject* mask, const MATRIX& content,
                           PlayerDisplayList* display) {
  MATRIX m = MATRIX::identity(content.isFloat());
  if (node->isAncestorOf(mask)) {
    for (SObject* q = mask->parent(); q && q != node; q = q->parent()) follow(&m, q->matrix());
    follow(&m, content);
    return m;
  }
  m = mask->parent() ? deviceMatrixInTarget(mask->parent(), display) : display->window()->stageMatrix;
  if (cacheMatrixInEffect(*NodeSurfaceTree(display).of(node))) {
    MATRIX toLocal;
    if (cs.frameState.matrix.invert(&toLocal, true)) {
      follow(&m, toLocal);
      follow(&m, content);
    }
    return m;
  }
  m.tx -= cs.list().surfaceOriginX;
  m.ty -= cs.list().surfaceOriginY;
  return m;
}

}  // namespace

MATRIX deviceMatrixInTarget(const SObject* node, PlayerDisplayList* display) {
  MATRIX m = node->matrix();
  for (const SObject* q = node->parent(); q; q = q->parent()) {
    PlayerCachedSurface* cs = PlayerCachedSurface::of(q);
    if (cs && cs->inUseAsCache && !cs->record3D) {
      follow(&m, cs->contentMatrix);
      return m;
    }
    follow(&m, q->matrix());
  }
  follow(&m, display->window()->stageMatrix);
  return m;
}

void PlayerCachedSurface::drawContent(SObject* node, RRaster& raster, const MATRIX& m,
                                      const ColorTransform& cx, RColor* scrollClip, bool masked) {
  // The subtree's render objects were built for the stage: they are rebuilt in the surface's space for this
  // draw and let go again, so that a later draw onto the stage builds its own.
  drawingContent_ = true;
  // A canvas in memory is the rasteriser's, also while the stage is drawn on the GPU (a surface larger than
  // the GPU's largest texture): the content is drawn in software.
  CorePlayer* player = display ? display->player() : nullptr;
  const bool intoMemory = raster.canvas && player && node->gpuRenderer();
  if (intoMemory) player->suspendGpu(false);
  // A projected node draws itself and its flat children into the surface (its 3D pass).
  const bool as3D = record3D && record3D->drawAs3D;
  if (record3D) record3D->drawAs3D = true;
  node->releaseRenderObjectsTree(false);
  contentBridge_.begin(&raster, player ? player->contentVersion() : 0);
  RenderState state;
  state.matrix = m;
  state.colorTransform = cx;
  // The surface's scroll clip (a record of the renderer's) stands in the content's clip chain as a colour
  // of this surface bound to it; a vector mask clips everything the content draws inside it, its edges
  // built in the surface's space.
  ShapeColor* clip = nullptr;
  if (scrollClip) {
    scrollClip_.outerClip = nullptr;
    contentBridge_.bindRecord(&scrollClip_, scrollClip);
    clip = &scrollClip_;
  }
  SObject* mask = masked && display ? node->effectiveMask() : nullptr;
  if (mask) {
    RenderState maskParent;
    maskParent.matrix = maskParentInSurface(*this, node, mask, m, display);
    node->renderMask(&contentBridge_, mask, &clip, &maskParent);
  }
  node->update(&contentBridge_, state, clip, nullptr, nullptr, 0);
  node->releaseRenderObjectsTree(false);
  // The mask's records were built for this surface: a later draw elsewhere builds its own.
  if (mask && !node->isAncestorOf(mask)) mask->releaseRenderObjectsTree(false);
  if (record3D) record3D->drawAs3D = as3D;
  if (intoMemory) player->suspendGpu(true);
  drawingContent_ = false;
}

const MATRIX* NodeSurfaceAdapter::cacheMatrix() const {
  const CacheAsBitmapBlock* block = node_->getCacheAsBitmapMatrix();
  return block ? &block->matrix : nullptr;
}

Renderer3D* NodeSurfaceAdapter::renderer3D() const {
  NodeRenderer3D* record = NodeRenderer3D::of(node_);
  PlayerCachedSurface* cs = PlayerCachedSurface::of(node_);
  if (!record || !cs) return nullptr;
  // The record reads the surface's size, scale and filters through the list it draws.
  record->renderer.surface = &cs->list3D;
  return &record->renderer;
}

namespace {

// The projection a node is seen through: the nearest one above it, else one made for the stage on the
// display list's root (centred on the stage, for its size).
PROJECTION3D* projectionFor(SObject* node, PlayerDisplayList* display, int32_t scale, const SRECT& stage) {
  if (PROJECTION3D* p = nodeEffectiveProjection(node)) return p;
  SObject* root = display->root;
  if (!root) return nullptr;
  PROJECTION3D base = PROJECTION3D::createForRect(MATRIX::scaleFloat(1.0f, 1.0f), static_cast<float>(scale),
                                                  stage, kStageFieldOfView);
  root->setPerspectiveProjection(NodeProjection3D::create(&base));
  return nodeEffectiveProjection(node);
}

}  // namespace

PROJECTION3D* NodeSurfaceAdapter::preparedProjection() {
  PlayerDisplayList* display = tree_->display();
  const int32_t s = tree_->window().pixelScale;
  const ScriptPlayer* movie = display->player()->rootMovie();
  SRECT stage =
      movie ? movie->frameRect : SRECT{0, PROJECTION3D::kDefaultViewport, 0, PROJECTION3D::kDefaultViewport};
  PROJECTION3D* p = projectionFor(node_, display, s, stage);
  if (!p) return nullptr;
  // The projection works in device render units: its centre (pixels of the stage) is placed by the stage
  // matrix, and its viewport is the stage as that matrix shows it (in twips at the pixel scale), so that a
  // resized or zoomed stage shows the same picture in the same perspective. Recomputed for every use: the
  // stage matrix changes with the view.
  const MATRIX& shown = display->window()->stageMatrix;
  float cx = 0, cy = 0;
  shown.transformPointFloat(p->center[0] * 20.0f, p->center[1] * 20.0f, &cx, &cy);
  int32_t width = stage.width(), height = stage.height();
  if (const SRECT device = shown.transformRect(stage); s > 0 && !stage.isEmpty() && !device.isEmpty()) {
    auto twips = [s](int32_t from, int32_t to) {
      return static_cast<int32_t>(std::clamp<int64_t>((int64_t{to} - from) * 20 / s, 0, INT32_MAX));
    };
    width = twips(device.xmin, device.xmax);
    height = twips(device.ymin, device.ymax);
  }
  p->scale = static_cast<float>(s);
  p->scaledCenter[0] = cx;
  p->scaledCenter[1] = cy;
  p->valid = false;
  p->update(width, height, static_cast<float>(s), MATRIX::scaleFloat(1.0f, 1.0f));
  return p->valid ? p : nullptr;
}

MATRIX3D NodeSurfaceAdapter::deviceMatrix3D(const MATRIX& flat, const PROJECTION3D& p) const {
  NodeTree3D chain;
  MATRIX3D m = projectedChainMatrix(chain.of(node_), flat);
  m.setOrAppendTranslation(MATRIX3D::kAppend, -p.scaledCenter[0], -p.scaledCenter[1], p.focalLength);
  return m;
}

bool NodeSurfaceAdapter::prepareProjection(Renderer3D& r, const MATRIX& parent) {
  PROJECTION3D* p = preparedProjection();
  if (!p) return false;
  r.concatenated = deviceMatrix3D(parent, *p);
  r.projection = p;
  return true;
}

bool NodeSurfaceAdapter::mapPointToPlane(SPOINT stagePoint, const MATRIX& flat, SPOINT* local) {
  PROJECTION3D* p = preparedProjection();
  if (!p || !(p->scale > 0)) return false;
  // The hit test works in the stage's space; the stage matrix takes it to the device, as it does the
  // drawing.
  MATRIX stage = tree_->display()->window()->stageMatrix;
  MATRIX flatCopy = flat, flatDevice;
  MATRIX::concat(flatCopy, stage, &flatDevice);
  float dx = 0, dy = 0;
  stage.transformPointFloat(static_cast<float>(stagePoint.x), static_cast<float>(stagePoint.y), &dx, &dy);
  VECTOR3D onPlane;
  if (!PROJECTION3D::mapToPlane(p, deviceMatrix3D(flatDevice, *p), dx / p->scale, dy / p->scale, &onPlane))
    return false;
  // Back in twips of the node's space; a point that far out lies on no content.
  constexpr float kFarthest = 1.0e9f;
  const float x = onPlane.x * 20.0f, y = onPlane.y * 20.0f;
  if (!(std::fabs(x) < kFarthest && std::fabs(y) < kFarthest)) return false;
  *local = SPOINT{static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y))};
  return true;
}

bool NodeSurfaceAdapter::projectFromPlane(SPOINT local, const MATRIX& flat, float z, SPOINT* device,
                                          float* scale) {
  PROJECTION3D* p = preparedProjection();
  if (!p || !(p->scale > 0)) return false;
  MATRIX stage = tree_->display()->window()->stageMatrix;
  MATRIX flatCopy = flat, flatDevice;
  MATRIX::concat(flatCopy, stage, &flatDevice);
  const float point[3] = {static_cast<float>(local.x), static_cast<float>(local.y), z};
  int32_t projected[3];
  PROJECTION3D::projectToPixel3D(deviceMatrix3D(flatDevice, *p), point, projected, p);
  *device = SPOINT{projected[0], projected[1]};
  *scale = p->scale;
  return true;
}

bool NodeSurfaceAdapter::mapPointFromPlane(SPOINT local, const MATRIX& flat, SPOINT* stagePoint, float z) {
  MATRIX toStage;
  SPOINT device;
  float scale = 0;
  if (!tree_->display()->window()->stageMatrix.invert(&toStage, true) ||
      !projectFromPlane(local, flat, z, &device, &scale))
    return false;
  *stagePoint = toStage.transformPoint(device);
  return true;
}

namespace {

// The node's adapter and the flat ancestor's matrix to the stage (the parent chain of the outermost
// projected node), for the point mappings of a projected node; false without them.
template <class Map>
bool mapOnPlane(SObject* node, Map&& map) {
  auto* display = node ? dynamic_cast<PlayerDisplayList*>(node->getWindow()) : nullptr;
  if (!display || !NodeRenderer3D::of(node)) return false;
  SObject* outer = node;
  while (outer->parent() && NodeRenderer3D::of(outer->parent())) outer = outer->parent();
  NodeChainState chain;
  if (!outer->parentChainMatrix(&chain, nullptr, false)) return false;
  NodeSurfaceTree tree(display);
  return map(*tree.of(node), chain.matrix);
}

}  // namespace

bool stagePointOnPlane(SObject* node, SPOINT stagePoint, SPOINT* local) {
  return mapOnPlane(node, [&](NodeSurfaceAdapter& n, const MATRIX& flat) {
    return n.mapPointToPlane(stagePoint, flat, local);
  });
}

bool planePointOnStage(SObject* node, SPOINT local, SPOINT* stagePoint, float z) {
  return mapOnPlane(node, [&](NodeSurfaceAdapter& n, const MATRIX& flat) {
    return n.mapPointFromPlane(local, flat, stagePoint, z);
  });
}

bool planePointAtPixel(SObject* node, SPOINT local, SPOINT* pixel, MATRIX* toStage) {
  return mapOnPlane(node, [&](NodeSurfaceAdapter& n, const MATRIX& flat) {
    SPOINT device;
    float scale = 0;
    if (!n.projectFromPlane(local, flat, 0.0f, &device, &scale)) return false;
    const double inverse = 1.0 / scale;
    *pixel = SPOINT{static_cast<int32_t>(std::lround(device.x * inverse)),
                    static_cast<int32_t>(std::lround(device.y * inverse))};
    // Pixels to stage twips: the stage's matrix to render units, over the projection's scale, inverted.
    MATRIX stage = dynamic_cast<PlayerDisplayList*>(node->getWindow())->window()->stageMatrix;
    MATRIX toPixels;
    MATRIX perPixel = MATRIX::scaleFloat(static_cast<float>(inverse), static_cast<float>(inverse));
    MATRIX::concat(stage, perPixel, &toPixels);
    return toPixels.invert(toStage, true);
  });
}

NodeSurfaceTree::NodeSurfaceTree(PlayerDisplayList* display, SurfaceDrawPass* draw)
    : display_(display), draw_(draw) {
  window_.pixelScale = draw ? draw->factor() : display->window()->pixelScale();
  window_.contentVersion = display->player()->contentVersion();
  window_.view = display->surfaceCanvases();
  window_.telemetry = display->player()->telemetry();
  // A draw into a bitmap is the rasteriser's, whatever draws the stage.
  WindowGpuRenderer* gpu = draw ? nullptr : display->window()->gpuRenderer();
  gpuCanvases_.context = gpu && display->view() ? display->view()->displayContext() : nullptr;
  if (gpuCanvases_.context) {
    window_.gpu = gpu;
    window_.view = &gpuCanvases_;
  }
}

std::unique_ptr<Canvas> NodeSurfaceTree::DisplayContextCanvases::createCanvas(int32_t width, int32_t height,
                                                                              uint32_t format,
                                                                              int32_t flags) {
  return context ? context->createCanvas(width, height, format, flags) : nullptr;
}

NodeSurfaceAdapter* NodeSurfaceTree::of(SObject* node) {
  if (!node) return nullptr;
  std::unique_ptr<NodeSurfaceAdapter>& slot = adapters_[node];
  if (!slot) slot = std::make_unique<NodeSurfaceAdapter>(this, node);
  return slot.get();
}

namespace {

// Whether a node is the root of the subtree a draw into a bitmap renders.
bool isDrawnRoot(const NodeSurfaceTree& tree, const SObject* node) {
  return tree.draw() && tree.draw()->root() == node;
}

}  // namespace

CachedNode* NodeSurfaceAdapter::cacheParent() const {
  return isDrawnRoot(*tree_, node_) ? nullptr : tree_->of(node_->parent());
}

SurfaceDisplayList* NodeSurfaceAdapter::cachedList() const {
  PlayerCachedSurface* cs = PlayerCachedSurface::of(node_);
  // A draw's passes see only the surfaces the draw took over.
  if (cs && tree_->draw() && cs->drawPass() != tree_->draw()) return nullptr;
  return cs ? &cs->list() : nullptr;
}

SurfaceNode* NodeSurfaceAdapter::firstChild() const {
  return tree_->of(node_->firstChild());
}

SurfaceNode* NodeSurfaceAdapter::nextSibling() const {
  return node_->parent() && !isDrawnRoot(*tree_, node_) ? tree_->of(node_->nextSibling()) : nullptr;
}

MATRIX NodeSurfaceAdapter::localMatrix() const {
  return node_->matrix();
}

int32_t NodeSurfaceAdapter::characterKind() const {
  return node_->kind();
}

SRECT NodeSurfaceAdapter::contentBounds(const MATRIX& m) const {
  SRECT local;
  node_->getCharacterBounds(true, &local);
  return local.isEmpty() ? SRECT::empty() : m.transformRect(local);
}

bool NodeSurfaceAdapter::isMaskNode() const {
  return node_->flags & SObject::kIsMask;
}

bool NodeSurfaceAdapter::visible() const {
  return node_->flags & SObject::kVisible;
}

uint32_t NodeSurfaceAdapter::changeFlags() const {
  return node_->flags & (kChanged | kChangedDeep);
}

bool NodeSurfaceAdapter::boundsDirty() const {
  return node_->flags & SObject::kDescendantChanged;
}

bool NodeSurfaceAdapter::hasMask() const {
  return node_->maskPartner() != nullptr;
}

RenderTarget* NodeSurfaceAdapter::targetList() const {
  // The nearest ancestor that renders through its surface this frame, else the stage's main list(). A
  // projected node is drawn beside its projected ancestors, into what they are drawn into.
  // In a draw into a bitmap the search ends at the drawn node, and the bitmap stands for the stage.
  SurfaceDrawPass* draw = tree_->draw();
  const SObject* top = outermostProjected(node_);
  for (SObject* p = draw && top == draw->root() ? nullptr : top->parent(); p; p = p->parent()) {
    PlayerCachedSurface* cs = PlayerCachedSurface::of(p);
    if (cs && cs->inUseAsCache && (!draw || cs->drawPass() == draw)) return &cs->list();
    if (draw && p == draw->root()) break;
  }
  return draw ? &draw->target() : &tree_->display()->window()->mainList();
}

void NodeSurfaceAdapter::drawContent(RRaster& raster, const MATRIX& m, const ColorTransform& cx,
                                     RColor* clip) {
  if (PlayerCachedSurface* cs = PlayerCachedSurface::of(node_)) cs->drawContent(node_, raster, m, cx, clip);
}

void NodeSurfaceAdapter::drawMaskedContent(RRaster& raster, const MATRIX& m, const ColorTransform& cx,
                                           RColor* clip) {
  if (PlayerCachedSurface* cs = PlayerCachedSurface::of(node_))
    cs->drawContent(node_, raster, m, cx, clip, true);
}

void NodeSurfaceAdapter::setLayoutMatrix(const MATRIX& contentToNode) {
  CachedSurface* cs = node_->cachedSurface();
  if (!cs) return;
  cs->layoutMatrix = contentToNode;
  cs->secondLayoutMatrix = contentToNode;
}

SurfaceNode* NodeSurfaceAdapter::maskNode() const {
  // Only a node that masks: the mask itself names the node it masks as its partner.
  SObject* mask = node_->effectiveMask();
  return mask && (mask->flags & SObject::kIsMask) ? tree_->of(mask) : nullptr;
}

bool NodeSurfaceAdapter::maskInsideNode() const {
  SObject* mask = node_->effectiveMask();
  return mask && node_->isAncestorOf(mask);
}

bool NodeSurfaceAdapter::maskRefused() const {
  // A mask drawn in 3D is not drawn as a clip nor multiplied in.
  SObject* mask = node_->effectiveMask();
  return mask && mask->is3D();
}

namespace {

// Whether a clip record of the subtree is in `chain` (a clip colour and the clips it was added under).
bool clipRecordInChain(const SObject* n, const ShapeColor* chain) {
  if (const NodeRenderObjects* o = n->builtObjects()) {
    for (const ShapeColor* c = chain; c; c = c->outerClip) {
      for (const ShapeColor* k = o->colors; k; k = k->next)
        if (k == c) return true;
    }
  }
  for (const SObject* c = n->firstChild(); c; c = c->nextSibling())
    if (clipRecordInChain(c, chain)) return true;
  return false;
}

}  // namespace

bool NodeSurfaceAdapter::subtreeInPaint() const {
  return tree_->walkClip && clipRecordInChain(node_, tree_->walkClip);
}

SurfaceRenderState NodeSurfaceAdapter::frameState() const {
  PlayerCachedSurface* cs = PlayerCachedSurface::of(node_);
  return cs ? cs->frameState : SurfaceRenderState{};
}

namespace {

// The per-frame calculation of each node with an active cache, at its device matrix.
void calcFrames(NodeSurfaceTree& tree, SObject* node, const MATRIX& parent, const ColorTransform& parentCx) {
  MATRIX own = node->matrix();
  MATRIX above = parent;
  MATRIX device;
  MATRIX::concat(own, above, &device);
  ColorTransform cx = parentCx;
  cx.concat(node->colorTransform());
  PlayerCachedSurface* cs = PlayerCachedSurface::of(node);
  // A draw into a bitmap calculates only the surfaces it took over.
  if (cs && tree.draw() && cs->drawPass() != tree.draw()) cs = nullptr;
  if (cs) {
    NodeSurfaceAdapter* n = tree.of(node);
    bool active = hasActiveCache(*n);
    if (active) {
      SurfaceRenderState state;
      state.matrix = device;
      state.colorTransform = cx;
      cs->frameState = state;
      calcFrame(cs->list(), *n, state, true, tree.window());
      cs->contentMatrix = state.matrix;
      // The children of a node drawn through its surface are drawn into that surface: their own surfaces
      // are laid out in its space.
      if (cs->list().trackingEnabled) device = state.matrix;
    } else {
      dropSurfaces(cs->list(), false);
    }
    cs->noteFrameResult(active);
    cs->setTarget(tree.draw() ? tree.draw()->compositeTarget(node) : compositeTargetOf(node));
  }
  for (SObject* c = node->firstChild(); c; c = c->nextSibling()) calcFrames(tree, c, device, cx);
}

// Every surface in use whose node is masked checks its mask against last frame's.
void noteMaskChanges(NodeSurfaceTree& tree, SObject* node) {
  if (PlayerCachedSurface* cs = PlayerCachedSurface::of(node)) cs->noteMaskChange(node, tree);
  for (SObject* c = node->firstChild(); c; c = c->nextSibling()) noteMaskChanges(tree, c);
}

// Every cached surface of the subtree takes the requests made since the last frame. True when some node of
// the subtree has a 3D record.
bool applyRequests(SObject* node) {
  if (PlayerCachedSurface* cs = PlayerCachedSurface::of(node)) {
    cs->applyRequests();
    // The node asked for its surface to be redrawn (its drawing, blend or visibility changed): last
    // frame's layout is not reused.
    cs->list().redraw = node->flags & SObject::kSurfaceChanged;
  }
  CachedSurface* own = node->cachedSurface();
  bool has3D = own && own->record3D;
  for (SObject* c = node->firstChild(); c; c = c->nextSibling()) has3D |= applyRequests(c);
  return has3D;
}

}  // namespace

void runSurfaceFrame(PlayerDisplayList* display, const MATRIX& stage) {
  SObject* root = display->root;
  if (!root) return;
  const bool has3D = applyRequests(root);
  NodeSurfaceTree tree(display);
  tree.setHas3DContent(has3D);
  SRECT bounds = SRECT::empty();
  layoutPass(*tree.of(root), stage, &bounds, tree.window());
  calcFrames(tree, root, stage, ColorTransform::identity());
  noteMaskChanges(tree, root);
}

}  // namespace coreplayer

namespace coreplayer {

SurfaceDrawPass::SurfaceDrawPass(SObject* root, int32_t factor, uint32_t pixelFormat)
    : root_(root), factor_(std::max(factor, 1)) {
  target_.raster.antialias = factor_;
  target_.pixelFormat = pixelFormat;
  if (root_) takeOver(root_, &display_);
}

SurfaceDrawPass::~SurfaceDrawPass() {
  for (PlayerCachedSurface* cs : taken_) {
    cs->endDraw();
    cs->release();
  }
}

void SurfaceDrawPass::takeOver(SObject* node, PlayerDisplayList** display) {
  // A node with a 3D transform is drawn through its stage surface, and so is everything below it.
  if (CachedSurface* own = node->cachedSurface(); own && own->record3D) return;
  if (PlayerCachedSurface* cs = PlayerCachedSurface::of(node); cs && cs->display) {
    cs->retain();
    cs->beginDraw(this, factor_);
    taken_.push_back(cs);
    if (!*display) *display = cs->display;
  }
  for (SObject* c = node->firstChild(); c; c = c->nextSibling()) takeOver(c, display);
}

RenderSurface* SurfaceDrawPass::compositeTarget(SObject* node) {
  for (SObject* p = node == root_ ? nullptr : node->parent(); p; p = p->parent()) {
    PlayerCachedSurface* cs = PlayerCachedSurface::of(p);
    if (cs && cs->drawPass() == this && cs->inUseAsCache) return cs;
    if (p == root_) break;
  }
  return &sink_;
}

void SurfaceDrawPass::runFrame(const MATRIX& stage, const ColorTransform& cx) {
  if (!display_ || !root_) return;
  NodeSurfaceTree tree(display_, this);
  SRECT bounds = SRECT::empty();
  layoutPass(*tree.of(root_), stage, &bounds, tree.window());
  calcFrames(tree, root_, stage, cx);
}

}  // namespace coreplayer
