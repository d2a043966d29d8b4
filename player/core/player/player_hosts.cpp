#include "player/core/player/player_hosts.h"

#include <algorithm>
#include <vector>

#include "player/core/legacy/clip_properties.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/movie_images.h"

#include "player/core/player/core_player.h"
#include "player/core/player/current_context_scope.h"
#include "player/core/player/legacy_filter_objects.h"
#include "player/core/player/legacy_loads.h"
#include "player/core/player/movie_clip_object.h"
#include "player/core/player/movie_images.h"
#include "player/core/player/player_display_list.h"
#include "player/core/player/player_surfaces.h"
#include "player/movie/draw/drawing_list.h"
#include "player/movie/node/render_context.h"
#include "player/movie/node/script_button_view.h"
#include "player/movie/node/sobject.h"
#include "player/movie/text/static_text_walk.h"
#include "player/movie/timeline/action_list.h"
#include "player/movie/timeline/font_tags.h"
#include "player/movie/timeline/frame_scripts.h"
#include "player/movie/timeline/place_object.h"
#include "player/movie/timeline/script_player.h"
#include "player/movie/timeline/script_thread.h"
#include "player/movie/timeline/script_vm.h"
#include "render/soft/bitmap_display.h"
#include "render/soft/filter_core.h"
#include "render/soft/window.h"

namespace coreplayer {

int32_t PlayerNodeHost::contentVersion() const {
  return player_->contentVersion();
}

int32_t PlayerNodeHost::maxSwfVersion() const {
  return player_->maxSwfVersion;
}

bool PlayerNodeHost::usesFloatMatrices() const {
  return player_->usesFloatMatrices();
}

bool PlayerNodeHost::isShuttingDown() const {
  return player_->shuttingDown;
}

bool PlayerNodeHost::hasQuitRequest() const {
  return player_->quitRequested;
}

NodeWindow* PlayerNodeHost::mainWindow() const {
  return dynamic_cast<PlayerDisplayList*>(player_->mainDisplayList.get());
}

SObject* PlayerNodeHost::dragTarget() const {
  return player_->dragNode;
}

void PlayerNodeHost::endDrag() {
  if (SObject* node = player_->dragNode) node->flags &= ~SObject::kDragLockCenter;
  player_->dragNode = nullptr;
  player_->dragInProgress = false;
}

void PlayerNodeHost::requestQuit() {
  player_->requestQuit(true);
}

namespace {

// Device-font drawing of one static-text node: fonts by id in the text's own movie, the node's raster.
class PlayerDeviceText final : public DeviceTextHost {
 public:
  PlayerDeviceText(PlayerNodeHost* host, ScriptPlayer* movie, RasterContext* raster)
      : host_(host), movie_(movie), raster_(raster) {}

  bool findFont(uint16_t id, DeviceFont* out) override {
    CharacterDef* font = movie_ ? movie_->findCharacter(id) : nullptr;
    FontRecord* record = fontRecord(font);
    if (!record || !fontInfoData(font, &out->info, &out->infoLength)) return false;
    out->state = &record->deviceFontState;
    out->info2 = record->hasInfo2();
    return true;
  }
  // The walk's matrices are in the raster's device units already.
  void adjustToRaster(MATRIX*) override {}
  void flushRaster() override {
    if (raster_) raster_->flush();
  }
  bool usesFloatMatrices() const override { return host_->usesFloatMatrices(); }
  int32_t contentVersion() const override { return host_->contentVersion(); }
  void requestQuit() override { host_->requestQuit(); }
  PlatformFontService& fonts() override { return host_->fontService(); }

 private:
  PlayerNodeHost* host_;
  ScriptPlayer* movie_;
  RasterContext* raster_;
};

}  // namespace

std::unique_ptr<DeviceTextHost> PlayerNodeHost::deviceTextHost(SObject* node, RasterContext* raster) {
  CharacterDef* text = node ? node->character() : nullptr;
  return std::make_unique<PlayerDeviceText>(this, text ? text->owner : nullptr, raster);
}

bool PlayerNodeHost::dispatchUnload(ScriptThread* timeline) {
  constexpr uint32_t kClipEventUnload = 0x4;
  return timeline->dispatchClipEvent(kClipEventUnload);
}

void PlayerNodeHost::dropQueuedActions(ScriptThread* timeline, bool onlyForeignCode) {
  // With unload handlers queued, the entries of the timeline's own movie code stay for them; every other
  // entry of the timeline goes.
  for (int list : {2, 3})
    if (ActionList* actions = player_->actionList(list)) actions->neutralise(timeline, onlyForeignCode);
}

void PlayerNodeHost::noteNodeRemoved(SObject* node) {
  if (player_->debugger && player_->debugger->isActive()) player_->debugger->nodeRemoved(node);
}

NodeDrawing* PlayerNodeHost::createDrawing(SObject* node) {
  return DrawingList::create(node);
}

NodeTextField* PlayerNodeHost::createEditText(SObject* node) {
  return player_->globals ? player_->globals->parts().textField(player_, node) : nullptr;
}

::Telemetry* PlayerNodeHost::telemetry() const {
  return player_->telemetryObject();
}

bool PlayerNodeHost::placedBitmap(const SObject* node, PlacedBitmapInfo* out) {
  const CharacterDef* def = node->character();
  if (!def || def->kind != kPlacedBitmapChar || !def->kindData.bitmap.image) return false;
  const auto* image = static_cast<const PlacedImage*>(def->kindData.bitmap.image);
  const FillBitmap* pixels = image->pixels.get();
  if (!pixels || pixels->isEmpty()) return false;
  const BitmapDisplayState* shown = image->display;
  // A script bitmap's core may have lost its pixels (disposed): it shows nothing. One that shares a movie
  // bitmap's pixels shows them.
  if (shown && (!shown->core || (!shown->core->pixels() && !shown->core->sharesImage()))) return false;
  *out = PlacedBitmapInfo{};
  out->source = pixels;
  out->hasPixels = true;
  out->hasAlpha = pixels->transparent();
  out->width = pixels->width();
  out->height = pixels->height();
  if (shown) {
    out->smoothing = shown->smoothing;
    out->pixelSnapping = uint8_t(shown->pixelSnapping);
    out->dirtyRect = shown->dirty;
  }
  return true;
}

void PlayerNodeHost::clearBitmapDirtyRect(const SObject* node) {
  const CharacterDef* def = node->character();
  if (!def || def->kind != kPlacedBitmapChar || !def->kindData.bitmap.image) return;
  if (BitmapDisplayState* shown = static_cast<const PlacedImage*>(def->kindData.bitmap.image)->display)
    shown->dirty.setEmpty();
}

SPOINT PlayerNodeHost::globalToLocal3D(SObject* node, SPOINT point) {
  SPOINT local;
  const SPOINT stage{pixelsToTwips(point.x), pixelsToTwips(point.y)};
  return stagePointOnPlane(node, stage, &local) ? local : point;
}

void PlayerNodeHost::samplerCheck() {
  if (player_->avmCore) player_->avmCore->samplerCheck();
}

CachedSurface* PlayerNodeHost::createCachedSurface(SObject* node) {
  auto* main = dynamic_cast<PlayerDisplayList*>(player_->mainDisplayList.get());
  if (!main) return nullptr;
  player_->cachedSurfacesUsed = true;
  return main->createCachedSurface(node);
}

void PlayerNodeHost::noteCachedSurfaces() {
  player_->cachedSurfacesUsed = true;
}

int32_t PlayerPlacementHost::contentVersion() const {
  return player_->contentVersion();
}

void PlayerPlacementHost::createTextField(SObject* node) {
  node->createEditText();
}

void PlayerPlacementHost::createVideoObject(SObject* node) {
  player_->createEmbeddedVideo(node);
}

bool PlayerNodeHost::atomToBoolean(uint64_t value) {
  LegacyBridge* bridge = player_->legacyBridge();
  return bridge && bridge->atomToBoolean(static_cast<ScriptAtom>(value));
}

int PlayerNodeHost::blendModeFromValue(uint64_t value) {
  constexpr int kNormal = 1;
  LegacyBridge* bridge = player_->legacyBridge();
  const auto atom = static_cast<ScriptAtom>(value);
  if (!bridge) return kNormal;
  if (atomKind(atom) == kKindString || atomKind(atom) == kKindName) {
    char* name = bridge->coerceToCString(atom);
    const int mode = blendModeFromName(name);
    QZgc::systemFree(name);
    return mode >= 0 ? mode : kNormal;
  }
  if (atomKind(atom) != kKindNumber && atomKind(atom) != kKindInteger) return kNormal;
  const double n = bridge->toNumber(atom, false);
  // The named modes, by number; the shader mode is set through its shader only.
  return n >= 0 && n <= 14 && n == static_cast<int>(n) ? static_cast<int>(n) : kNormal;
}

uint64_t PlayerNodeHost::filtersArray(CachedSurface* surface) {
  ScriptObject* array =
      legacyFilterArray(player_, surface ? static_cast<const FilterList*>(surface->filters) : nullptr);
  return array ? objectAtom(array) : kUndefinedValue;
}

bool PlayerNodeHost::replaceFilters(CachedSurface* surface, uint64_t value) {
  FilterList list;
  appendLegacyFilters(static_cast<ScriptAtom>(value), &list);
  surface->copyFilterList(list.count ? &list : nullptr);
  return list.count > 0;
}

SObject* PlayerPlacementHost::windowRoot(Window* w) {
  auto* main = dynamic_cast<PlayerDisplayList*>(player_->mainDisplayList.get());
  if (!main || (w && w != main->window())) return nullptr;  // other windows keep their roots themselves
  return main->root;
}

void PlayerPlacementHost::saveTextFocus(Window* w) {
  w->saveTextFocus(&w->textFocus);
}

void PlayerPlacementHost::clearTextFocus(Window* w) {
  Window::clearTextFocus(&w->textFocus);
}

ScriptAtom PlayerPlacementHost::internName(const std::string& text) {
  return player_->internName(text.c_str());
}

std::string PlayerPlacementHost::nextInstanceName() {
  // One counter for the player: the placement's names continue the core player's own.
  return player_->nextInstanceName();
}

void PlayerPlacementHost::constructScriptObject(SObject* node) {
  if (ScriptVm* vm = player_->ensureScriptVm()) vm->queueForConstruction(node);
}

void PlayerPlacementHost::constructLegacyNode(SObject* node) {
  LegacyBridge* bridge = player_->legacyBridge();
  if (!bridge || !player_->getGlobalObject(false)) return;
  ScriptObject* object = bridge->host().nodeObject(node);
  if (!object) return;
  // The classes registered for symbols are the placing movie's context's.
  ScriptThread* t = node->timeline();
  ScriptPlayer* movie = t ? t->rootMovie.get() : nullptr;
  CurrentContextScope scope(player_,
                            movie ? player_->movieSecurityContext(movie) : player_->currentSecurityContext);
  bridge->constructNodeObject(object);
}

namespace {

PlayerDisplayList* mainListOf(const CorePlayer* player) {
  return dynamic_cast<PlayerDisplayList*>(player->mainDisplayList.get());
}

// The window a node is drawn by: its timeline's, else the main display list's.
Window* windowFor(const CorePlayer* player, Window* w) {
  if (w) return w;
  PlayerDisplayList* main = mainListOf(player);
  return main ? main->window() : nullptr;
}

// The timeline a button's actions and sounds run for: the nearest one above the button.
ScriptThread* parentTimeline(const SObject* button) {
  ScriptThread* t = nullptr;
  for (SObject* n = button->parent(); n && !t; n = n->parent()) t = n->timeline();
  return t;
}

bool runsScriptVm(const SObject* node) {
  const CharacterDef* def = node->character();
  if (node->timeline()) return (node->flags & SObject::kVmTimeline) != 0;
  return def && def->owner && def->owner->actionScript3;
}

// The live legacy Sound that loads a sound movie; null for any other movie.
ScriptObject* soundOfMovie(CorePlayer* player, ScriptPlayer* movie) {
  auto* sound = movie && movie->soundObject ? static_cast<ScriptObject*>(movie->soundObject->get()) : nullptr;
  return sound && !sound->isDestroyed() && player->legacyBridge() ? sound : nullptr;
}

}  // namespace

void PlayerPlacementHost::showPlacedButton(SObject* node) {
  Window* w = windowFor(player_, DisplayList::windowOf(node));
  ButtonHost* buttons = player_->buttonHost();
  if (w && buttons && w->buttonTracking.adoptRebuiltNode(buttons, node)) return;
  if (!runsScriptVm(node)) player_->setButtonState(node, kButtonUp, false);
}

void PlayerPlacementHost::forgetNode(Window* w, SObject* node) {
  if (Window* window = windowFor(player_, w)) {
    window->forgetNode(node);
    window->requestRenderCalc();
  }
}

bool PlayerPlacementHost::releaseRemovedNode(SObject* node) {
  if (player_->debugger && player_->debugger->isActive()) player_->debugger->nodeRemoved(node);
  return true;
}

void PlayerPlacementHost::keepTrackedNode(Window* w, SObject* replaced, SObject* kept) {
  if (Window* window = windowFor(player_, w)) {
    for (ButtonSlot& slot : window->buttonTracking.slots)
      if (slot.node == replaced) slot.node = kept;
  }
}

PlayerTagSink::PlayerTagSink(CorePlayer* player) : DisplayListSink(player->placement()), player_(player) {}

ScriptAtom PlayerTagSink::internName(ScriptThread*, const char* name) {
  return player_->internName(name);
}

void* PlayerTagSink::createImage(CharacterDef* def) {
  return new MovieImage(def, player_);
}

void PlayerTagSink::releaseImage(CharacterDef*, void* image) {
  delete static_cast<MovieImage*>(image);
}

void PlayerTagSink::attachBitmapState(CharacterDef* wrapper, CharacterDef* bitmap) {
  if (!wrapper || wrapper->kindData.bitmap.image || !bitmap || bitmap->kind != kBitmapChar ||
      !bitmap->kindData.bitmap.image)
    return;
  auto* placed = new PlacedImage{static_cast<MovieImage*>(bitmap->kindData.bitmap.image)->fillBitmap()};
  placed->definition = bitmap;
  wrapper->kindData.bitmap.image = placed;
  wrapper->kindData.bitmap.releaseImage = [](void* image) { delete static_cast<PlacedImage*>(image); };
  // A bitmap definition learns its size only from its decoded data: the node is the pixels' rectangle.
  if (placed->pixels && !placed->pixels->isEmpty()) {
    wrapper->bounds = {0, placed->pixels->width() * 20, 0, placed->pixels->height() * 20};
    wrapper->renderBounds = wrapper->bounds;
  }
}

bool PlayerTagSink::describeClip(ScriptThread* source, ClipSnapshot* out) {
  SObject* node = source ? source->displayNode : nullptr;
  if (!node || !node->character()) return false;
  out->character = node->character();
  out->matrix = node->matrix();
  out->colorTransform = node->colorTransform();
  out->hasColorTransform = !out->colorTransform.isIdentity();
  out->clipDepth = node->clipDepth();
  return true;
}

void PlayerTagSink::copyClipState(SObject* node, ScriptThread* source) {
  SObject* from = source ? source->displayNode : nullptr;
  if (!node || !from) return;
  if (node->getSwfVersion() >= 9) node->setBlendMode(from->blendMode());
  if (!from->scale9Grid().isEmpty()) node->setScale9Grid(from->scale9Grid());
  CachedSurface* surface = from->cachedSurface();
  if (!surface || !surface->filters || !player_->placement()) return;
  CachedSurface* copy = player_->placement()->ensureCachedSurface(node);
  if (!copy) return;
  copy->copyFilterList(surface->filters);
  copy->requestFlags |= surface->requestFlags & CachedSurface::kRequestFilters;
  copy->updateFlags |= CachedSurface::kUpdateFilters;
}

void PlayerTagSink::setBackgroundColor(Window* w, uint32_t rgb, int priority) {
  if (w) w->setBackgroundColor(0xFF000000u | rgb, priority);
}

void PlayerButtonHost::showScriptButtonState(SObject* node, int32_t state) {
  auto* host = dynamic_cast<PlayerNodeHost*>(player_->nodeHost());
  auto* view = host ? dynamic_cast<ScriptButtonView*>(host->displayObjects()) : nullptr;
  if (view && node->getScriptObject()) view->showButtonState(node->getScriptObject(), state);
}

void PlayerTagSink::finishFrame(ScriptThread* t, bool seeking) {
  if (seeking || !t->displayNode) return;
  if (auto* queue = dynamic_cast<FrameScriptQueue*>(player_->avmCore.get()))
    queue->frameEntered(t->displayNode);
}

void PlayerTagSink::beforeAction(ScriptThread*) {
  if (player_->beforeActionHook) player_->beforeActionHook(player_);
}

void PlayerTagSink::queueAction(ScriptThread* t, int32_t filePosition, int32_t length) {
  queueBlock(2, t, filePosition, length);
}

void PlayerTagSink::queueInitAction(ScriptThread* t, int32_t filePosition, int32_t length) {
  queueBlock(0, t, filePosition, length);
}

void PlayerTagSink::queueBlock(int list, ScriptThread* t, int32_t filePosition, int32_t length) {
  ActionList* actions = player_->actionList(list);
  ScriptPlayer* movie = t ? t->rootMovie.get() : nullptr;
  if (actions && movie && movie->buffer())
    actions->queue(player_, movie->buffer(), filePosition, t, -1, nullptr, nullptr, length, nullptr);
}

void PlayerTagSink::decodePlacementMetadata(ScriptThread* t, PlaceInfo& info, int32_t position,
                                            int32_t length) {
  ScriptPlayer* movie = t ? t->rootMovie.get() : nullptr;
  ScriptVm* vm = movie ? player_->ensureScriptVm() : nullptr;
  if (!vm || length <= 0) return;
  // The record's bytes from the timeline's parser, cut to what is present (a copy: scripts that the
  // decode runs may move the movie's data).
  SwfBitParser p = t->parser;
  p.position = position - t->dataOffset;
  if (p.position < 0) return;
  length = std::min(length, p.presentLength() - p.position);
  if (length <= 0) return;
  p.end = p.position + length;
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  int32_t read = p.readBytes(bytes.data(), length);
  if (p.error) return;
  bytes.resize(size_t(read));
  info.metadata = vm->decodePlacementMetadata(movie, bytes.data(), int32_t(bytes.size()));
}

int32_t PlayerButtonHost::contentVersion() const {
  return player_->contentVersion();
}

bool PlayerButtonHost::hasViewClient() const {
  return player_->mainDisplayList && player_->mainDisplayList->hasView();
}

bool PlayerButtonHost::aborted() const {
  return player_->isAborting() || player_->quitRequested;
}

void PlayerButtonHost::abortPlayer() {
  player_->abortPlayer(1);
}

PlacementHost* PlayerButtonHost::placement() {
  return player_->placement();
}

bool PlayerButtonHost::isUnderRoot(const SObject* node) const {
  PlayerDisplayList* main = mainListOf(player_);
  for (const SObject* n = node; n; n = n->parent())
    if (main && n == main->root) return true;
  return false;
}

void PlayerButtonHost::queueButtonActions(SObject* button, int32_t position, int32_t length) {
  ActionList* main = player_->actionList(2);
  const CharacterDef* def = button->character();
  SwfDataRef* code = !def            ? nullptr
                     : def->heldData ? def->heldData
                     : def->owner    ? def->owner->buffer()
                                     : nullptr;
  ScriptThread* target = parentTimeline(button);
  if (main && code && target)
    main->queue(player_, code, position, target, -1, nullptr, nullptr, length, nullptr);
}

void PlayerButtonHost::queueClipEventHandler(ScriptThread* timeline, uint32_t mask) {
  if (ActionList* main = player_->actionList(2); main && timeline) timeline->queueEventHandler(mask, main);
}

void PlayerButtonHost::startButtonSound(SObject* button, CharacterDef* sound, SwfBitParser& info) {
  if (ScriptThread* t = parentTimeline(button)) t->startSound(sound, nullptr, &info, 0, 0);
}

const FilterListCodec* PlayerButtonHost::filterListCodec() const {
  TagSink* sink = player_->tagSink();
  return sink ? sink->filterListCodec : nullptr;
}

uint32_t PlayerLoadHost::contentVersion() const {
  return static_cast<uint32_t>(player_->contentVersion());
}

bool PlayerLoadHost::isShuttingDown() const {
  return player_->shuttingDown;
}

double PlayerLoadHost::currentTimeMillis() {
  return player_->currentTimeMs();
}

void PlayerLoadHost::resizeView(ScriptPlayer*) {
  if (player_->mainDisplayList) player_->mainDisplayList->resizeView(2);
}

bool PlayerLoadHost::firstFrameShown() const {
  return player_->firstFrameShown;
}

void PlayerLoadHost::showFirstFrame(ScriptPlayer* movie) {
  player_->showFirstFrame(movie);
}

bool PlayerLoadHost::playsToEndOnCompletion(ScriptPlayer* movie) {
  return movie->playToEndOnCompletion;
}

void PlayerLoadHost::playToEnd(ScriptPlayer* movie) {
  movie->runToFrame(movie->frameCount);
}

bool PlayerLoadHost::legacyMedia(ScriptPlayer* movie, int kind, const uint8_t* data, int32_t length) {
  if (ScriptObject* sound = soundOfMovie(player_, movie))
    collectLegacySoundTags(player_, sound, data, length, kind);
  return true;
}

void PlayerLoadHost::callOnLoad(ScriptPlayer* movie, bool success) {
  // A sound movie's end tells its Sound only of a streamed file's last bytes.
  if (movie && movie->soundObject) {
    if (ScriptObject* sound = soundOfMovie(player_, movie); sound && success && movie->streamingSound)
      collectLegacySoundTags(player_, sound, nullptr, 0, 4);
    return;
  }
  // Only an object the movie already has: the end of a load makes none.
  ScriptObject* object = player_->legacyBridge() && movie ? movie->legacyObject : nullptr;
  // A sound holder hears of its end from its sound, not through onLoad.
  if (!object || object->isDestroyed() || object->kind == kObjectSound) return;
  callLegacyMethod(player_, object, "onLoad", success ? kTrueValue : kFalseValue);
}

void PlayerLoadHost::setDataTarget(ScriptPlayer* movie, std::shared_ptr<UrlTargetObject> target) {
  if (!movie) return;
  if (target)
    dataTargets_[movie] = std::move(target);
  else
    dataTargets_.erase(movie);
}

void PlayerLegacyHost::objectCreated(ScriptObject* object) {
  // Before any tool connects too: the debugger of a player started for debugging lists the object.
  if (player_->debugger) player_->debugger->legacyObjectCreated(object);
}

void PlayerLegacyHost::objectDestroyed(ScriptObject* object) {
  if (player_->debugger) player_->debugger->legacyObjectDestroyed(object);
}

void PlayerLegacyHost::debuggerPropertyStored(ScriptObject* object, ScriptAtom name, ScriptAtom value,
                                              uint32_t attributes) {
  if (player_->debugger && player_->debugger->isActive())
    player_->debugger->legacyPropertyStored(object, name, value, attributes);
}

void PlayerLegacyHost::debuggerFault(int32_t kind) {
  if (player_->debugger) player_->debugger->legacyFault(kind);
}

void PlayerLegacyHost::debuggerRecursionLimit() {
  if (player_->debugger) player_->debugger->legacyFault(1);
}

bool PlayerLoadHost::debuggerHolds(ScriptPlayer* movie) {
  return player_->debugger && player_->debugger->holdsMovie(movie);
}

void PlayerLoadHost::queueDebugInfoRequest(ScriptPlayer* movie, const std::string& url) {
  if (player_->debugger) player_->debugger->requestDebugInfo(movie, url);
}

void PlayerLoadHost::debuggerMovieComplete(ScriptPlayer* movie) {
  if (player_->debugger) player_->debugger->movieComplete(movie);
}

void PlayerLoadHost::deliverOnData(ScriptPlayer* movie, const std::string* text) {
  auto it = dataTargets_.find(movie);
  if (it == dataTargets_.end()) return;
  // The target goes with this delivery, whatever its onData does.
  const std::shared_ptr<UrlTargetObject> target = std::move(it->second);
  dataTargets_.erase(it);
  auto* held = dynamic_cast<LegacyLoadTarget*>(target.get());
  ScriptObject* object = held ? held->object() : nullptr;
  LegacyBridge* bridge = player_->legacyBridge();
  if (!object || object->isDestroyed() || !bridge) return;
  // The text becomes a string inside the target's own security context.
  CurrentContextScope scope(player_, object->getSecurityContext());
  ScriptAtom value = kUndefinedValue;
  if (text) {
    StringRep16* rep = VexilString16::fromUtf8(*player_, text->c_str(), player_->contentVersion()).rep();
    value = stringAtom(rep ? rep : player_->emptyString16());
  }
  callLegacyMethod(player_, object, "onData", value);
}

bool PlayerLegacyHost::usesCodePage() {
  return player_->useCodePage;
}

bool PlayerLegacyHost::isCaseSensitive() {
  int32_t version = player_->runningActionVersion();
  return (version ? version : player_->contentVersion()) >= 7;
}

bool PlayerLegacyHost::hasActionContext() {
  return player_->innermostContext || player_->runningActionVersion() != 0;
}

int32_t PlayerLegacyHost::actionNestingDepth() {
  return player_->contextNesting;
}

void PlayerLegacyHost::runQueuedActions() {
  player_->processActions();
}

int32_t PlayerLegacyHost::actionContextVersion() {
  return player_->runningActionVersion();
}

bool PlayerLegacyHost::actionContextIsVersion4() {
  if (player_->innermostContext && player_->innermostContext->version4) return true;
  return player_->runningActionVersion() == 4;
}

int32_t PlayerLegacyHost::contentVersion() {
  return player_->contentVersion();
}

QZgc::GC* PlayerLegacyHost::collector() {
  return player_->gc;
}

String16Owner& PlayerLegacyHost::strings() {
  return *player_;
}

ScriptAtom PlayerLegacyHost::internString(StringRep16* text) {
  return player_->internString(text);
}

QZgc::GCObject* PlayerLegacyHost::currentSecurityContext() {
  return player_->currentSecurityContext;
}

QZgc::GCObject* PlayerLegacyHost::rootSecurityContext() {
  return player_->movieSecurityContext(player_->rootMovie());
}

bool PlayerLegacyHost::sameDomain(QZgc::GCObject* a, QZgc::GCObject* b) {
  return player_->sameSecurityDomain(a, b);
}

void PlayerLegacyHost::requestQuit() {
  player_->requestQuit(true);
}

int32_t PlayerLegacyHost::currentTimeMs() {
  return player_->currentTimeMs();
}

ScriptThread* PlayerLegacyHost::rootMovie() {
  return player_->rootMovie();
}

int32_t PlayerLegacyHost::movieVersion(ScriptThread* clip) {
  ScriptPlayer* movie = clip ? clip->rootMovie.get() : nullptr;
  return movie ? static_cast<int32_t>(movie->getSwfVersion()) : 0;
}

int32_t PlayerLegacyHost::frameOfLabel(ScriptThread* clip, const char* label) {
  return clip && label ? clip->findFrameLabel(label, 0, false) : -1;
}

std::string PlayerLegacyHost::targetPath(ScriptThread* clip, char separator) {
  return player_->getTargetPath(clip, separator, 0);
}

SObject* PlayerLegacyHost::movieNode(ScriptThread* clip) {
  return clip ? clip->displayNode : nullptr;
}

ScriptThread* PlayerLegacyHost::nodeMovie(SObject* node) {
  ScriptThread* t = node ? node->timeline() : nullptr;
  return t && t->displayNode == node ? t : nullptr;
}

namespace {
ScriptObject* timelineObject(CorePlayer* player, ScriptThread* t) {
  if (!t || t->player != player) return nullptr;
  if (!t->legacyObject && t->displayNode && !(t->displayNode->flags & SObject::kVmTimeline))
    t->legacyObject = player->createLegacyObject(t);
  return t->legacyObject;
}
}  // namespace

ScriptObject* PlayerLegacyHost::movieObject(ScriptThread* clip) {
  return timelineObject(player_, clip);
}

ScriptObject* PlayerLegacyHost::nodeObject(SObject* node) {
  ScriptThread* t = node ? node->timeline() : nullptr;
  return t && t->displayNode == node ? timelineObject(player_, t) : nullptr;
}

ScriptAtom PlayerLegacyHost::instanceName(SObject* node) {
  return node ? static_cast<ScriptAtom>(node->name()) : kUndefinedValue;
}

ScriptAtom PlayerLegacyHost::symbolName(SObject* node) {
  const CharacterDef* def = node ? node->character() : nullptr;
  return def && def->exportName ? player_->internName(def->exportName) : kUndefinedValue;
}

SObject* PlayerLegacyHost::layerNode(int32_t level) {
  ScriptPlayer* movie = player_->findLayer(level);
  return movie ? movie->displayNode : nullptr;
}

SObject* PlayerLegacyHost::parentNode(SObject* node) {
  return node ? node->parent() : nullptr;
}

SObject* PlayerLegacyHost::firstChild(SObject* node) {
  return node ? node->firstChild() : nullptr;
}

SObject* PlayerLegacyHost::nextSibling(SObject* node) {
  return node ? node->nextSibling() : nullptr;
}

int32_t PlayerLegacyHost::characterKind(SObject* node) {
  return node ? node->kind() : 0;
}

SObject* PlayerLegacyHost::windowRoot(SObject* node) {
  NodeWindow* window = node ? node->getWindow() : nullptr;
  return window ? window->rootNode() : nullptr;
}

ScriptObject* PlayerLegacyHost::globalObject() {
  return player_->getGlobalObject(false);
}

int32_t PlayerLegacyHost::globalObjects(ScriptObject** out, int32_t max) {
  ScriptObject* global = player_->getGlobalObject(false);
  if (!global || max < 1) return 0;
  out[0] = global;
  return 1;
}

bool PlayerLegacyHost::checkObjectAccess(ScriptObject* object, int32_t accessKind) {
  QZgc::GCObject* current = player_->currentSecurityContext;
  QZgc::GCObject* own = object ? object->securityContext() : nullptr;
  if (accessKind == 2 || !current || !own || own == current) return true;
  return player_->sameSecurityDomain(own, current);
}

void PlayerLegacyHost::enterContextScope(ScriptObject* global) {
  savedContexts_.emplace_back(player_->currentSecurityContext, player_->secondSecurityContext);
  player_->setCurrentSecurityContext(global->getSecurityContext());
}

void PlayerLegacyHost::leaveContextScope(ScriptObject*) {
  if (savedContexts_.empty()) return;
  player_->setCurrentSecurityContext(savedContexts_.back().first);
  player_->setSecondSecurityContext(savedContexts_.back().second);
  savedContexts_.pop_back();
}

int32_t PlayerLegacyHost::builtInPropertyIndex(ScriptAtom name) {
  StringRep16* s = atomString(name);
  if (!s || s->length() == 0 || s->chars()[0] != u'_') return 0;
  char* text = duplicateStringText(s);
  const int32_t index = player_->propertyIndex(text);
  QZgc::systemFree(text);
  return index;
}

bool PlayerLegacyHost::getClipProperty(ScriptObject* clip, int32_t index, ScriptAtom* out) {
  return player_->getClipProperty(clip, index - 1, out);
}

void PlayerLegacyHost::setClipProperty(ScriptObject* clip, int32_t index, ScriptAtom value) {
  player_->setClipProperty(clip, index - 1, value);
}

bool PlayerLegacyHost::buildingGlobalObject() {
  return player_->buildingGlobal;
}

bool PlayerLegacyHost::handlerPropertiesNoted() {
  return player_->handlerPropertiesNoted;
}

void PlayerLegacyHost::noteHandlerProperties() {
  player_->handlerPropertiesNoted = true;
}

void PlayerLegacyHost::prototypeChainOverflow() {
  player_->prototypeOverflow = true;
}

bool PlayerLegacyHost::hasBoundTextFields() {
  return player_->editTextTable.entryCount() > 0;
}

ScriptAtom PlayerLegacyHost::fullVariablePathOf(ScriptObject* clip, ScriptAtom name) {
  StringRep16* s = atomString(name);
  if (!clip || !s) return kUndefinedValue;
  char* text = duplicateStringText(s);
  const std::string path = player_->clipVariablePath(clip, text);
  QZgc::systemFree(text);
  return path.empty() ? kUndefinedValue : player_->internName(path.c_str());
}

bool PlayerLegacyHost::refreshBoundField(StringRep16* variable) {
  if (!variable) return false;
  char* text = duplicateStringText(variable);
  const bool bound = player_->markBoundVariableChanged(text);
  QZgc::systemFree(text);
  return bound;
}

void PlayerLegacyHost::variableChanged(ScriptAtom path) {
  refreshBoundField(atomString(path));
}

}  // namespace coreplayer
