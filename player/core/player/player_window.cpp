// The display list's window: the renderer's `Window` with the node tree it shows, the counted main surface
// the nodes invalidate, and the core player as the window's host. The nodes keep seeing the display list as
// their window; the render questions they ask of it are the window's answers.
#include "player/core/player/player_window.h"

#include <vector>

#include "player/core/player/core_player.h"
#include "player/core/player/display_context.h"
#include "player/core/player/gpu_stage_renderer.h"
#include "player/core/player/movie_images.h"
#include "player/core/player/player_display_list.h"
#include "player/core/player/player_surfaces.h"
#include "player/movie/node/hit_test_node.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_player.h"
#include "render/soft/surface_canvas.h"
#include "render/soft/window.h"
#include "render/soft/window_nodes.h"
#include "vm/gc/gc_root.h"

namespace coreplayer {

int32_t PlayerWindowHost::contentVersion() const {
  return player_->contentVersion();
}

bool PlayerWindowHost::aborted() const {
  return player_->isAborting() || player_->quitRequested;
}

Telemetry* PlayerWindowHost::telemetry() {
  return player_->telemetry();
}

std::shared_ptr<GradientRampCache> PlayerWindowHost::gradientRamps() {
  return player_->gradientRampTable ? player_->gradientRampTable->shared() : nullptr;
}

bool PlayerWindowHost::hasView() const {
  return list_->view() != nullptr;
}

bool PlayerWindowHost::showRedrawRegions() const {
  return player_->showRedrawRegions;
}

// Turning the outlines off redraws each window whole first, so that no outline stays on the screen.
void CorePlayer::setRedrawRegionOutline(bool on, uint32_t color) {
  const bool turnedOff = showRedrawRegions && !on;
  for (DisplayListPart* part : displayLists) {
    auto* list = dynamic_cast<PlayerDisplayList*>(part);
    Window* window = list ? list->window() : nullptr;
    if (!window) continue;
    window->redrawRegionColor = color | 0xFF000000u;
    if (turnedOff) window->invalidateWholeStage();
  }
  showRedrawRegions = on;
}

bool PlayerWindowHost::softwareOnly() const {
  return list_->gpuStageRenderer() == nullptr;
}

WindowGpuRenderer* PlayerWindowHost::gpuRenderer() {
  return list_->gpuStageRenderer();
}

bool PlayerWindowHost::renderWithGpu(const SRECT* rects, int count, uint32_t background) {
  GpuStageRenderer* gpu = list_->gpuStageRenderer();
  Window* window = list_->window();
  if (!gpu || !window) return false;
  // A pass that clears the whole surface draws the whole stage, whatever changed.
  SRECT whole;
  if (gpu->clearsWholeSurface(&whole)) {
    rects = &whole;
    count = 1;
  }
  if (!gpu->beginUpdate(rects, count, background)) return false;
  window->drawForGpu(rects, count);
  gpu->endUpdate();
  return true;
}

// The view shows a GPU surface whenever its display context has a GPU renderer (whatever the software-only
// count says: the rasteriser then draws into that surface).
bool PlayerWindowHost::viewHasGpuOutput() const {
  DisplayContext* context = list_->view() ? list_->view()->displayContext() : nullptr;
  return context && context->gpuRenderer();
}

bool PlayerWindowHost::gpuSurfaceSize(int32_t* width, int32_t* height) const {
  DisplayContext* context = list_->view() ? list_->view()->displayContext() : nullptr;
  GpuStageRenderer* gpu = context ? context->gpuRenderer() : nullptr;
  return gpu && gpu->surfaceSize(width, height);
}

GpuStageRenderer* PlayerDisplayList::gpuStageRenderer() const {
  if (player_->softwareOnlyCount() > 0) return nullptr;
  DisplayContext* context = view_ ? view_->displayContext() : nullptr;
  return context ? context->gpuRenderer() : nullptr;
}

GpuCompositing* PlayerDisplayList::gpuContext() const {
  GpuStageRenderer* gpu = gpuStageRenderer();
  return gpu ? gpu->compositing() : nullptr;
}

NodeGpuRenderer* PlayerDisplayList::nodeGpuRenderer() const {
  GpuStageRenderer* gpu = gpuStageRenderer();
  return gpu ? gpu->nodeRenderer() : nullptr;
}

SObject* PlayerWindowHost::focusedTextNode() const {
  return list_->textFocus;
}

int PlayerWindowHost::stageVideoRects(SRECT* out, int max) const {
  DisplayContext* display = list_->view() ? list_->view()->displayContext() : nullptr;
  return display ? display->stageVideoRects(out, max) : 0;
}

SRECT PlayerWindowHost::visibleRect() const {
  return list_->view() ? list_->view()->bounds() : SRECT{};
}

bool PlayerWindowHost::usesFloatMatrices() const {
  return player_->usesFloatMatrices();
}

bool PlayerWindowHost::linearLight() const {
  return player_->linearQuality;
}

bool PlayerWindowHost::hasCachedSurfaces() const {
  return player_->cachedSurfacesUsed;
}

void PlayerWindowHost::layoutPass(WindowNode*, const MATRIX& stage) {
  runSurfaceFrame(list_, stage);
}

void PlayerWindowHost::flagContentError() {
  player_->abortOnDataError();
}

void PlayerMainSurface::invalidate(const SRECT& r, bool expand) {
  if (window_ && !r.isEmpty()) window_->mainList().invalidateRect(r, expand);
}

RasterContext* PlayerMainSurface::rasterContext() {
  return tree_ ? tree_->raster() : nullptr;
}

void PlayerMainSurface::detach() {
  window_ = nullptr;
  tree_ = nullptr;
  setWindow(nullptr);
}

PlayerDisplayList::PlayerDisplayList(CorePlayer* player)
    : player_(player),
      windowHost_(std::make_unique<PlayerWindowHost>(player, this)),
      window_(std::make_unique<Window>(windowHost_.get())),
      tree_(std::make_unique<NodeTreeRoot>(window_.get())) {
  window_->bindPlayer(windowHost_.get());
  tree_->raster()->setBitmapLookup(movieBitmapLookup);
  surface_ = new PlayerMainSurface(this, window_.get(), tree_.get());
  bindRootMovie();
}

void PlayerDisplayList::bindRootMovie() {
  ScriptPlayer* movie = player_->rootMovie();
  if (movie) movie->attachToDisplayList(this);
}

PlayerDisplayList::~PlayerDisplayList() {
  if (ScriptPlayer* movie = player_->rootMovie(); movie && movie->window == window_.get())
    movie->setWindow(nullptr, false);
  rootKeeper_.reset();
  for (PlayerCachedSurface* s : surfaces_) {
    s->display = nullptr;
    s->setWindow(nullptr);
  }
  // Nodes still drawn into the main surface let go of it when they are collected.
  surface_->detach();
  surface_->release();
  tree_.reset();
  window_.reset();
}

CachedSurface* PlayerDisplayList::createCachedSurface(SObject* node) {
  return new PlayerCachedSurface(this);
}

CanvasFactory* PlayerDisplayList::surfaceCanvases() {
  if (canvasFactory) return canvasFactory;
  if (!memoryCanvases_) memoryCanvases_ = std::make_unique<MemoryCanvasFactory>();
  return memoryCanvases_.get();
}

void PlayerDisplayList::setNeedsRender() {
  window_->requestRenderCalc();
}

int32_t PlayerDisplayList::rasterFactor() const {
  return window_->rasterFactor();
}

bool PlayerDisplayList::stageMatrices(MATRIX* twips, MATRIX* toDevice) const {
  return window_->stageMatrices(twips, toDevice);
}

bool PlayerDisplayList::stageBounds(SRECT* out) const {
  ScriptPlayer* movie = shownMovie();
  if (!movie || movie->frameRect.isEmpty()) return false;
  *out = movie->frameRect;
  return true;
}

RenderSurface* PlayerDisplayList::mainSurface() const {
  return surface_;
}

RasterContext* PlayerDisplayList::mainRaster() const {
  return tree_->raster();
}

bool PlayerDisplayList::extractingGraphics() const {
  return window_->extractingGraphics();
}

void PlayerDisplayList::setGraphicsReadBack(bool ownNode, bool on) {
  window_->setGraphicsReadBack(ownNode, on);
}

void PlayerDisplayList::showRoot() {
  if (root && root->renderSurface() != surface_) root->setRenderSurface(surface_);
  if (tree_->node() != root) {
    tree_->setNode(root);
    window_->invalidateWholeStage();
    window_->requestRenderCalc();
  }
}

void PlayerDisplayList::forgetShownRoot(SObject* node) {
  if (tree_ && tree_->node() == node) tree_->setNode(nullptr);
  if (window_) window_->forgetNode(node);
}

void PlayerDisplayList::createRootNode() {
  if (root) return;
  root = SObject::create(player_->gc);
  root->flags |= SObject::kVisible;
  rootKeeper_ = std::make_unique<QZgc::GCRoot>(player_->gc, &root, sizeof root);
}

void PlayerDisplayList::detachTree() {
  // The decoders the tree's video nodes hold may use the player as they go: they go now, while it lives,
  // rather than with the collector's last sweep.
  std::vector<SObject*> pending;
  if (root) pending.push_back(root);
  while (!pending.empty()) {
    SObject* node = pending.back();
    pending.pop_back();
    if (node->kind() == kVideoChar) node->setVideoSource(nullptr);
    for (SObject* c = node->firstChild(); c; c = c->nextSibling()) pending.push_back(c);
  }
  if (tree_) tree_->setNode(nullptr);
  root = nullptr;
  rootKeeper_.reset();
}

bool PlayerDisplayList::trackButton(SObject* node, bool pressed, int32_t pointer) {
  return window_->trackButton(player_->buttonHost(), node, pressed ? 1u : 0u, pointer);
}

SObject* PlayerDisplayList::buttonTargetAt(int32_t x, int32_t y) {
  MATRIX toStage;
  if (!root || !viewMatrix().invert(&toStage, player_->usesFloatMatrices())) return nullptr;
  return findPointerTarget(root, toStage.transformPoint({x, y}), nullptr, 1);
}

void PlayerDisplayList::updateButtonPoint(int32_t x, int32_t y, bool pressed, int32_t pointer) {
  if (player_->paused) return;
  trackButton(buttonTargetAt(x, y), pressed, pointer);
}

void PlayerDisplayList::leaveButtonPoint(int32_t pointer) {
  if (player_->paused) return;
  trackButton(nullptr, false, pointer);
}

void StageView::redraw(PlayerDisplayList* list) {
  list->broadcastRender();
  list->window()->render();
  present();
}

void PlayerDisplayList::redraw() {
  showRoot();
  if (view_) return view_->redraw(this);
  broadcastRender();
  window_->render();
}

void PlayerDisplayList::broadcastRender() {
  if (player_->avmCore) player_->avmCore->broadcastRenderEvent(this);
}

}  // namespace coreplayer
