// The core player's life: construction (inside its own entry), teardown in its fixed order, destruction,
// unloading the movies, and the close protocol of the entry guard. The order of teardown matters: the
// services that scripts reach go before the VM is told to shut down, requests are cancelled before the
// movies are unloaded, and the display trees are detached before the VM core goes.
#include "player/core/player/core_player.h"
#include "player/core/player/microphone_instances.h"

#include <algorithm>

#include "media/codecs/bitmap_cache.h"
#include "platform/host/time_base.h"
#include "player/core/file/file_reference_manager.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/file_workers.h"
#include "player/core/player/interval_timers.h"
#include "player/core/player/legacy_loads.h"
#include "player/core/player/player_display_list.h"
#include "player/core/player/player_hosts.h"
#include "player/core/player/player_pointer.h"
#include "player/core/player/settings_manager.h"
#include "player/core/player/strict_mode.h"
#include "player/core/util/c_string.h"
#include "player/movie/timeline/action_list.h"
#include "player/movie/timeline/script_player.h"
#include "player/movie/timeline/timeline_sounds.h"
#include "render/soft/filter_list.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_callback.h"

namespace coreplayer {

// The collector callback bound to the player: names whose strings nothing else keeps leave the name table
// before the sweep frees them, and so do the shared-object entries of objects about to go; every finished
// sweep is counted. The names are judged once the sweep's marks are final, so that a name an object revived
// in presweep holds stays in the table (a use of the table before then judges them at once).
class CorePlayer::NameSweeper : public QZgc::GCCallback {
 public:
  NameSweeper(QZgc::GC* gc, CorePlayer* player) : GCCallback(gc), player_(player) {}
  void presweep() override {
    player_->namesDue_ = true;
    if (player_->sharedObjects) player_->sharedObjects->releaseUnreachable(gc());
  }
  void marksFinal(bool aborted) override {
    if (!player_->namesDue_) return;
    if (aborted) {
      player_->namesDue_ = false;  // every name stays, as every object does
      return;
    }
    player_->sweepNames();
  }
  void postsweep() override { player_->collectionCount++; }
  void prereapObject(void* object) override {
    if (player_->sharedObjects) player_->sharedObjects->releaseFor(object);
  }

 private:
  CorePlayer* player_;
};

CorePlayer::CorePlayer(PlatformGlobalsPtr platformGlobals, QZgc::GC* collector, CorePlayer* root)
    : GCRoot(collector), globals(platformGlobals), gc(collector) {
  globals->addPlayer(this);
  PlayerParts& parts = globals->parts();
  debugger = parts.debugger(this);
  displayLists.reserve(4);
  bitmapCache = parts.bitmapCache(this);
  if (parts.glyphCaches) glyphCache = parts.glyphCaches(this);
  rootPlayer = root ? root : this;
  // The depth of nested event propagations: a movie's script-limits tag may replace it.
  maxRecursionDepth = rootPlayer == this ? 256 : 175;
  mainDisplayList = parts.mainDisplayList(this);
  // A player met by an aborting heap is not built further: it cannot be destroyed from inside its own
  // constructor, so `make` closes it right after.
  if (isCloseRequested()) return;
  enter([this] { construct(); });
}

void CorePlayer::setMaxRecursionDepth(int32_t depth) {
  maxRecursionDepth = depth;
  callDepthLimit = static_cast<uint16_t>(depth < 0 ? 0 : depth > 0xFFFF ? 0xFFFF : depth);
  if (legacyBridge_) legacyBridge_->callDepthLimit = callDepthLimit;
}

void CorePlayer::construct() {
  PlayerParts& parts = globals->parts();
  QZgc::GCHeap::instance()->addOOMListener(this);
  oomListening_ = true;
  touchPoints = parts.touchPoints(this);
  fileManager_ = parts.fileManager(this);
  fileManager2_ = parts.fileManager(this);
  gcCallback_ = std::make_unique<NameSweeper>(gc, this);
  gc->setPlayer(this);
  auto nodes = std::make_unique<PlayerNodeHost>(this, gc);
  if (parts.fontService) nodes->setFontService(parts.fontService);
  nodeHost_ = std::move(nodes);
  placementHost_ = std::make_unique<PlayerPlacementHost>(this, gc);
  loadHost_ = std::make_unique<PlayerLoadHost>(this);
  tagSink_ = std::make_unique<PlayerTagSink>(this);
  buttonHost_ = std::make_unique<PlayerButtonHost>(this);
  pointerInput = std::make_unique<PlayerPointer>(this);
  for (ActionList*& list : actionLists_) list = ActionList::create(gc);
  // Placement records carry the renderer's filter lists (without the codec they would only be skipped).
  tagSink()->filterListCodec = &placementFilterListCodec();
  asyncLock.init();
  createRootMovie();

  mainDisplayList->createRootNode();
  gradientRampTable = parts.gradientRamps(this);
  callDepthLimit = isRootPlayer() ? 256 : 175;
  mainDisplayList->initialise();
  urlRequestsHead = urlRequestsTail = urlRequestCurrent = nullptr;

  hashTable1_ = std::make_unique<HashTable>(127);
  hashTable2_ = std::make_unique<HashTable>(127);
  frameQuality = 1;
  framesSinceQualityChange = 1000;
  autoQuality = false;
  bestQuality = false;
  linearQuality = false;
  creationTime = currentTimeMs();

  microphones = parts.microphones(this);
  cameras = parts.cameras(this);
  sharedObjects = parts.sharedObjects(this);
  settings = parts.settings(this);
  netMonitor = parts.netMonitor(this);
  gameInput = parts.gameInput(this);
  security_ = parts.security(this);
  network = parts.network(this);
  mediaComponents = parts.mediaComponents(this);
  soundLock.init();
  secondLock.init();
  displayLists.push_back(mainDisplayList.get());
  mainDisplayList->attachMovie(rootMovie_);

  strings16_ = std::make_unique<String16Table>(gc);
  emptyText = strings16_->emptyString16();
  propertyNames = std::make_unique<StringHashTable>(31, 0);
  changedVariables = std::make_unique<StringHashTable>(31, StringHashTable::kOwnsKeys);
  setupDebuggerAgent();
  mouseButtonDown = false;
  paused = false;
  throttled = false;

  actionsWorker_ = parts.actionsWorker(this);
  if (globals->actionsWorkerThreaded) actionsWorker_->startThread();

  strictMode = parts.strictMode(this);
  QZgc::FixedMalloc* fm = QZgc::FixedMalloc::instance();
  nameTableSmall_ =
      static_cast<StringRep16**>(fm->alloc(100 * sizeof(StringRep16*), QZgc::FixedMalloc::kZero));
  nameTable_ = static_cast<uintptr_t*>(fm->alloc(1024 * sizeof(uintptr_t), QZgc::FixedMalloc::kZero));
  nameCapacity_ = 1024;

  legacy_ = parts.legacyEngine(this);
  internName("$version");
  internName("prototype");
  internName("__proto__");
  setPlatformVersion(rootMovie_);
  placeholderObject = legacy_->createObject();
  readAccessor = legacy_->createAccessor(0);
  writeAccessor = legacy_->createAccessor(1);

  internConstants();
  legacyHost_ = std::make_unique<PlayerLegacyHost>(this);
  legacyBridge_ = std::make_unique<LegacyBridge>(*legacyHost_);
  legacyBridge_->callDepthLimit = callDepthLimit;

  assetCache = parts.assetCache(this, "AssetCache");
  intervals = parts.intervals(this);

  PlatformGlobals::addLivePlayer(this);
  globals->updateActivityState();
  limitFrameRate = globals->limitFramerate();
  pathList = globals->pathList;

  setupTelemetry();
  globals->registerLifecycle(this);
}

ScriptVm* CorePlayer::ensureScriptVm() {
  if (!avmCore && !vmCoreRefused_ && !shuttingDown) {
    avmCore = globals->parts().vmCore(this, true);
    vmCoreRefused_ = !avmCore;
  }
  return avmCore ? avmCore->scriptVm() : nullptr;
}

void CorePlayer::createRootMovie() {
  rootMovie_ = ScriptPlayer::create(gc, this);
  if (auto* main = dynamic_cast<PlayerDisplayList*>(mainDisplayList.get())) main->bindRootMovie();
}

int32_t CorePlayer::currentTimeMs() {
  return static_cast<int32_t>(host::getElapsedMilliseconds());
}

void CorePlayer::setPointerVisible(bool show) {
  if (!show && defersPointerHide()) {
    pointerHidePending = true;
    return;
  }
  pointerHidePending = false;
  pointerHidden = !show;
  setPlatformPointerVisible(show);
}

void CorePlayer::setButtonState(SObject* node, int32_t state, bool force) {
  if (buttonHost_) coreplayer::setButtonState(buttonHost_.get(), node, state, force);
}

int32_t CorePlayer::contentVersion() const {
  if (shuttingDown) return 0;
  if (innermostContext && innermostContext->version) return innermostContext->version;
  return rootMovie_ ? static_cast<int32_t>(rootMovie_->getSwfVersion()) : 0;
}

void CorePlayer::submitRequest(const char* text1, const char* text2, bool flag) {
  // On the actions worker the request waits for the main thread, whose idle step handles it and resumes the
  // worker (tag 2); anywhere else it is handled at once.
  if (!actionsWorker_ || !actionsWorker_->isWorkerThread()) {
    handleDeferredRequest(text1, text2, flag);
    return;
  }
  QZgc::systemFree(deferredRequestText1);
  QZgc::systemFree(deferredRequestText2);
  deferredRequestText1 = duplicateString(text1 ? text1 : "");
  deferredRequestText2 = duplicateString(text2 ? text2 : "");
  deferredRequestFlag = flag;
  deferredRequestPending = true;
  actionsWorker_->waitForResume(2);
}

void CorePlayer::registerTimeline(ScriptThread* t) {
  timelineSlots_[t] = timelines_.size();
  timelines_.push_back(t);
}

void CorePlayer::unregisterTimeline(ScriptThread* t) {
  auto at = timelineSlots_.find(t);
  if (at != timelineSlots_.end()) {
    timelines_[at->second] = nullptr;
    timelineSlots_.erase(at);
    packTimelines();
  }
  std::erase(soundStreamTimelines, t);
  if (soundSyncThread == t) soundSyncThread = nullptr;
  if (globals && globals->soundMixer) globals->soundMixer->timelineGone(t);
  forgetStreamAudioTimeline(t);
}

void CorePlayer::packTimelines() {
  if (timelineWalks_ > 0 || timelines_.size() < 64 || timelineSlots_.size() * 2 > timelines_.size()) return;
  std::erase(timelines_, static_cast<ScriptThread*>(nullptr));
  for (size_t i = 0; i < timelines_.size(); i++) timelineSlots_[timelines_[i]] = i;
}

void CorePlayer::clearTimelines(ScriptThread* keep) {
  std::vector<ScriptThread*> loose;
  for (ScriptThread* t : timelines_) {
    if (t && t != keep) loose.push_back(t);
  }
  for (ScriptThread* t : loose) {
    if (static_cast<ScriptThread*>(t->rootMovie.get()) == t) static_cast<ScriptPlayer*>(t)->teardown();
  }
  for (ScriptThread* t : loose) {
    t->destroy();
    t->player = nullptr;
  }
  // What is left is `keep` in its own slot (a walk running over the slots still finds it there).
  for (ScriptThread*& t : timelines_) {
    if (t != keep && t) {
      timelineSlots_.erase(t);
      t = nullptr;
    }
  }
  packTimelines();
  std::erase_if(soundStreamTimelines, [keep](ScriptThread* t) { return t != keep; });
}

void CorePlayer::removeTimersOf(ScriptPlayer* movie) {
  if (auto* timers = dynamic_cast<IntervalMgr*>(intervals.get())) timers->removeForMovie(movie);
}

void CorePlayer::unloadMovies() {
  PlayerParts& parts = globals->parts();
  // The level chain: every movie after the root leaves it, its successor taking its place.
  while (ScriptPlayer* next = rootMovie_->nextLevel.get()) {
    rootMovie_->nextLevel = next->nextLevel.get();
    next->nextLevel = nullptr;
    removeTimersOf(next);
    if (next->actionScript3) parts.clearMovie(next);
    parts.unloadMovie(next);
  }
  ScriptPlayer* old = rootMovie_;
  bool ranOnVm = old->actionScript3;
  removeTimersOf(old);
  parts.clearMovie(old);
  if (ranOnVm) {
    if (debugger) debugger->dropMovieRecords(old);
    bool fresh = !shuttingDown && !quitRequested;
    if (fresh) createRootMovie();
    if (fresh) {
      mainDisplayList->attachMovie(rootMovie_);
      mainDisplayList->setMovie(rootMovie_);
    }
    versionMovie = rootMovie_;
  }
  while (ScriptPlayer* layer = layerMovies) {
    layerMovies = layer->nextLevel.get();
    layer->nextLevel = nullptr;
    if (layer->actionScript3) {
      parts.clearMovie(layer);
    } else {
      parts.unloadMovie(layer);
    }
  }
  // The timelines of the unloaded script VM content go with it (after the layers, which are among them).
  if (ranOnVm) clearTimelines(rootMovie_);
}

void CorePlayer::teardown() {
  if (tornDown_) return;
  tornDown_ = true;
  shuttingDown = true;
  stopTakingPosts();
  dragManager_.reset();
  componentFactory.reset();
  globals->unregisterLifecycle(this);
  {
    QZgc::GCEnterGuard guard(gc);
    while (CSoundChannel* c = takeFinishedSound()) c->release();
    networkDetector.reset();
    intervals.reset();
    if (shaderJobs) shaderJobs->shutdown();
    shaderJobs.reset();
    fileJobs.reset();
    externalInterfaceRegistry.reset();
    if (readAccessor) readAccessor->reset();
    if (writeAccessor) writeAccessor->reset();
    setCurrentSecurityContext(nullptr);
    setSecondSecurityContext(nullptr);
    if (debugger) debugger->shutdown();
    actionsWorker_.reset();
    if (debuggerAgent) debuggerAgent->release();
    debuggerAgent = nullptr;
    settings.reset();
    gameInput.reset();
    cameras.reset();
    microphones.reset();
    sharedObjects.reset();

    if (avmCore) avmCore->prepareForShutdown();
    // The transport drives the player's telemetry: it forgets it first; the session stops as it goes, and
    // the transport goes last.
    if (telemetryTransport_) telemetryTransport_->attachPlayerMetrics(nullptr);
    playerTelemetry_.reset();
    telemetry_.reset();
    telemetryTransport_.reset();

    globals->removeAsyncRequests(this);
    if (network) {
      network->closeNetConnections();
      network->processUrlRequests();  // the queue runs in cancel mode while shutting down
    }
    globals->purgeAsyncRequests(this);
    xmlSocketConnects.reset();
    if (netConnections) netConnections->closeAll();
    netConnections.reset();
    if (localConnections) localConnections->closeAll();
    localConnections.reset();
    fileReferences.reset();
    // The security context table and the policy files go before the movies: no waiting policy request, policy
    // socket or listed context outlives the player's security state.
    security_.reset();
    editTextTable.removeAll();
    if (propertyNames) propertyNames->removeAll();
    if (changedVariables) changedVariables->removeAll();

    if (rootMovie_) unloadMovies();
    // The frame merge's root lives in the collector: it goes while the collector still runs.
    placementHost_->releaseMergeState();

    if (debugger) debugger->dropMovieRecords(nullptr);
    for (DisplayListPart* list : displayLists) list->detachTree();
    pointerDisplayList = nullptr;

    avmCore.reset();
    legacyBridge_.reset();

    assetCache.reset();
    assetCache2.reset();
    hashTable1_.reset();
    hashTable2_.reset();
    clearActionLists();
    for (ActionList*& list : actionLists_) list = nullptr;
    displayLists.clear();
    placeholderObject.reset();
    clearTimelines(nullptr);
    if (strictMode) strictMode->exit();
    rootMovie_ = nullptr;
    versionMovie = strictModeMovie = nullptr;
    gcCallback_.reset();
    netMonitor.reset();
    network.reset();
    mediaComponents.reset();
    eventListeners.clear();
  }
  soundActivity = 0;
  if (secondLock.initialised()) {
    CriticalSectionLock lock(secondLock);
    videoActivity = 0;
  } else {
    videoActivity = 0;
  }
  globals->updateActivityState();
}

FileReferenceManager* CorePlayer::fileReferenceManager() {
  if (!fileReferences) {
    if (!fileDialogs) fileDialogs = std::make_unique<FileDialogs>();
    if (!fileWorkers) fileWorkers = std::make_unique<PlayerFileWorkers>(this);
    ComponentFactory& factory = componentFactory ? *componentFactory : ComponentFactory::generic();
    fileReferences = factory.makeFileReferenceManager(this, fileDialogs.get(), fileWorkers.get());
  }
  return fileReferences.get();
}

CorePlayer::~CorePlayer() {
  playStepDepth = 0;
  // The process's mixer outlives the player: none of its channels may still point here.
  if (globals && globals->soundMixer) globals->soundMixer->stopPlayer(this);
  if (oomListening_) {
    if (QZgc::GCHeap* heap = QZgc::GCHeap::instance()) heap->removeOOMListener(this);
    oomListening_ = false;
  }
  // The platform player's path has run teardown already.
  if (!tornDown_) teardown();
  // Loads waiting for their onLoadInit let go of their loaders while the collector lives.
  loadInits.reset();
  releaseQueuedMessages();
  // Only now may the queue's lock go: the teardown purged the queue under it, and since the player left the
  // live list no request thread posts to it any more.
  if (asyncLock.initialised()) asyncLock.destroy();
  {
    QZgc::GCEnterGuard guard(gc);
    // Strings made in the collector are released while it is entered.
    strings16_.reset();
    emptyText = nullptr;
  }
  QZgc::FixedMalloc* fm = QZgc::FixedMalloc::instance();
  if (nameTableSmall_) fm->free(nameTableSmall_);
  if (nameTable_) fm->free(nameTable_);
  nameTableSmall_ = nullptr;
  nameTable_ = nullptr;
  gcCallback_.reset();
  gradientRampTable.reset();
  QZgc::systemFree(deferredRequestText1);
  QZgc::systemFree(deferredRequestText2);
  deferredRequestText1 = deferredRequestText2 = nullptr;
  fileManager_.reset();
  fileManager2_.reset();
  globals->removePlayer(this);
}

void* CorePlayer::fontManager() {
  PlayerParts& parts = globals->parts();
  return parts.fontEngines ? parts.fontEngines(this) : nullptr;
}

bool CorePlayer::isCloseRequested() const {
  if (closed) return false;
  QZgc::GCHeap* heap = QZgc::GCHeap::instance();
  if (heap && heap->status() == QZgc::kMemoryAborting && !QZgc::EnterFrame::current()) return true;
  return closeRequested;
}

void CorePlayer::closeProtected() {
  QZgc::GC* collector = gc;
  QZgc::SpinLock& lock = QZgc::entryLock();
  lock.lock();
  QZgc::EnterFrame frame;
  lock.unlock();
  try {
    QZgc::MemProtectScope scope(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
    QZgc::GCEnterGuard guard(collector);
    closed = true;
    // Before the platform player's destructor runs: request threads must not call into a half-destroyed
    // player.
    stopTakingPosts();
    destroy();
  } catch (const QZgc::FatalUnwind&) {
    if (!frame.active()) throw;
  }
}

}  // namespace coreplayer

namespace coreplayer {

void CorePlayer::notifyClickTag(const char* text) {
  const std::vector<PlayerEventListener*> listeners = eventListeners;
  for (PlayerEventListener* l : listeners) l->clickTag(this, text);
}

}  // namespace coreplayer
