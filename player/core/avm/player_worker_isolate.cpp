// The player's worker isolates: binding to a player, posting to its thread, the state notifications, and a
// worker's body on its own thread.
#include "player/core/avm/player_worker_isolate.h"

#include <vector>

#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/avm/script_hooks.h"
#include "player/core/player/async_messages.h"
#include "player/core/player/core_player.h"
#include "player/movie/stream/load_state.h"
#include "player/movie/stream/sandbox_type.h"
#include "player/movie/stream/sniff.h"
#include "player/movie/timeline/script_player.h"
#include "vm/gc/gc.h"

namespace coreplayer {

namespace {

// The request through which other threads post to the isolate a player runs: registered for that player,
// so the registry drops it (and every later post) when the player closes.
class IsolatePostingRequest final : public NetworkASync {
 public:
  using NetworkASync::NetworkASync;
};

// "workerState" from the listening toplevel's Worker object of the observed isolate.
class WorkerStateMessage final : public NetworkASyncMessageImpl {
 public:
  explicit WorkerStateMessage(int32_t observedId) : observedId_(observedId) {}
  void handle(NetworkASync* request) override {
    CorePlayer* player = request->player.load();
    auto* core = player ? dynamic_cast<PlayerAvmCore*>(player->avmCore.get()) : nullptr;
    if (!core || !core->toplevel() || player->isClosing()) return;
    korvex::ScriptObject* worker = core->toplevel()->getWrapper(observedId_);
    if (!worker) return;
    korvex::String* type = core->constantString(kConstWorkerState);
    ScriptHooks* hooks = core->scriptHooks();
    if (hooks && hooks->mayDispatch(worker, type)) {
      BroadcastEvent event;
      event.type = type;
      hooks->dispatch(worker, event);
    }
  }

 private:
  int32_t observedId_;
};

}  // namespace

void PlayerWorkerIsolate::bindPlayer(CorePlayer* player) {
  auto* request = new IsolatePostingRequest(player);
  requestId_.store(request->id, std::memory_order_release);
}

void PlayerWorkerIsolate::unbindPlayer() {
  int64_t id = requestId_.exchange(0, std::memory_order_acq_rel);
  if (!id) return;
  ASyncManager& registry = asyncRegistry();
  CriticalSectionLock hold(registry.lock);
  if (NetworkASync* request = registry.findById(id)) request->cancelAndRelease();
}

void PlayerWorkerIsolate::post(NetworkASyncMessageImpl* message) {
  NetworkASync::postMessageIfAlive(message, nullptr, requestId_.load(std::memory_order_acquire));
}

void PlayerWorkerIsolate::addStateListener(int32_t listenerId) {
  std::lock_guard<std::mutex> lock(listenersLock_);
  stateListeners_[listenerId]++;
}

void PlayerWorkerIsolate::removeStateListener(int32_t listenerId) {
  std::lock_guard<std::mutex> lock(listenersLock_);
  auto it = stateListeners_.find(listenerId);
  if (it != stateListeners_.end() && --it->second <= 0) stateListeners_.erase(it);
}

void PlayerWorkerIsolate::stateChanged(int32_t state) {
  if (state != korvex::kIsolateRunning && state != korvex::kIsolateTerminated &&
      state != korvex::kIsolateException)
    return;
  std::vector<int32_t> listeners;
  {
    std::lock_guard<std::mutex> lock(listenersLock_);
    for (auto& [id, count] : stateListeners_) listeners.push_back(id);
  }
  for (int32_t id : listeners) {
    korvex::FixedHeapRef<korvex::WorkerIsolate> listener = aggregate()->lookupIsolate(id);
    if (auto* player = static_cast<PlayerWorkerIsolate*>(listener.get()))
      player->post(new WorkerStateMessage(this->id()));
  }
}

korvex::SharedValue* PlayerWorkerIsolate::toSharedValue(korvex::Toplevel* toplevel, korvex::Atom value) {
  if (korvex::SharedValue* shared = platformSharedValue(toplevel, value)) return shared;
  return WorkerIsolate::toSharedValue(toplevel, value);
}

// The worker's run loop ticks its player; a player that closed meanwhile (or was closed by the tick) ends
// the worker as a termination does.
class WorkerTicks final : public host::TickTarget {
 public:
  WorkerTicks(PlayerWorkerIsolate* isolate, CorePlayer* player) : isolate_(isolate), player_(player) {}
  void displayTick() override {
    if (PlatformGlobals::isLivePlayer(player_)) player_->doPlayTick(true);
    if (!PlatformGlobals::isLivePlayer(player_) || player_->isClosing())
      isolate_->aggregate()->setState(isolate_, korvex::kIsolateFinishing);
  }

 private:
  PlayerWorkerIsolate* isolate_;
  CorePlayer* player_;
};

void PlayerWorkerIsolate::recordCreator(CorePlayer* creating, bool debuggerEnabled) {
  factory_ = creating->rootPlayer ? creating->rootPlayer : creating;
  applicationRoot_ = factory_->applicationRootPath;
  if (ScriptPlayer* root = creating->rootMovie()) {
    contentUrl_ = root->url;
    parentSwfVersion_ = root->getSwfVersion();
  }
  debuggerFlag_ = debuggerEnabled;
}

void PlayerWorkerIsolate::releaseHook() {
  runLoop_.stop();
  unbindPlayer();
}

void PlayerWorkerIsolate::loadByteCode(CorePlayer* player) {
  ScriptPlayer* movie = player->rootMovie();
  const std::vector<uint8_t>& code = byteCode();
  if (!movie || !player->loadHost()) return;
  // The movie's security context is made from its URL when its header is read: the creator's.
  movie->url = contentUrl_;
  MovieLoad load(movie, player->loadHost());
  load.responseStarted();
  const bool fits = int64_t(code.size()) <= player->limits().maxMovieBytes;
  if (fits) {
    load.setContentLength(static_cast<int32_t>(code.size()));
    if (!code.empty()) load.receiveData(code.data(), static_cast<int32_t>(code.size()));
    load.endOfContent();
  }
  const bool whole = fits && !load.loadFailed() && movie->streamState == kStreamHealthy &&
                     movie->totalLength >= 0 && movie->bytesLoaded >= movie->totalLength;
  load.streamDone(whole, parentSwfVersion_);
}

void PlayerWorkerIsolate::doRun() {
  korvex::Aggregate* aggregate = this->aggregate();
  // Code without a movie's signature is no movie at all: no player is made for it.
  const std::vector<uint8_t>& code = byteCode();
  const bool signature = hasSwfSignature(code.data(), int64_t(code.size()));
  CorePlayer* player = factory_ && signature ? factory_->createWorkerPlayer() : nullptr;
  if (!player) {
    aggregate->finishIsolate(this);
    return;
  }
  QZgc::GC* collector = player->gc;
  // Only a worker with the application's privileges reaches the application's directory.
  if (grantedSandboxType() == kSandboxApplication) player->applicationRootPath = applicationRoot_;
  // A worker has no more privileges than it was granted (2 unless made with the application's by code
  // that has them).
  if (SecurityServices* security = player->securityServices()) security->limitSandbox(grantedSandboxType());
  bool playable = false;
  player->enter([&] {
    player->avmCore = player->globals->parts().workerVmCore(player, debuggerFlag_, this);
    auto* core = dynamic_cast<PlayerAvmCore*>(player->avmCore.get());
    if (!core || !core->toplevel()) {
      // The libraries could not be set up: a script error ended the set-up.
      aggregate->setState(this, korvex::kIsolateException);
      return;
    }
    bindPlayer(player);
    aggregate->startRunning(this);
    if (state() > korvex::kIsolateRunning) return;
    loadByteCode(player);
    ScriptPlayer* root = player->rootMovie();
    // A worker whose code is no whole movie runs nothing.
    playable = root && root->contentKind == kContentMovie && root->streamState == kStreamHealthy &&
               root->totalLength >= 0 && root->bytesLoaded >= root->totalLength;
  });
  if (playable && state() <= korvex::kIsolateRunning && PlatformGlobals::isLivePlayer(player) &&
      !player->isClosing()) {
    WorkerTicks ticks(this, player);
    // The main thread's loop drives virtual time; the worker's follows it.
    host::RunLoop::current().setDrivesVirtualTime(false);
    runLoop_.setPlayer(&ticks);
    if (!runLoop_.run()) aggregate->setState(this, korvex::kIsolateException);
    runLoop_.setPlayer(nullptr);
  }
  // Teardown: no more news for the player, the core lets the isolate go, the player goes and its collector
  // after it.
  unbindPlayer();
  aggregate->unbindCore(this);
  if (PlatformGlobals::isLivePlayer(player)) {
    player->shuttingDown = true;
    player->closeProtected();
  }
  delete collector;
  aggregate->finishIsolate(this);
}

[[gnu::weak]] korvex::SharedValue* platformSharedValue(korvex::Toplevel*, korvex::Atom) {
  return nullptr;
}

korvex::Aggregate* newPlayerAggregate() {
  return new korvex::Aggregate([](int32_t id, int32_t parentId, korvex::Aggregate* aggregate) {
    return static_cast<korvex::WorkerIsolate*>(new PlayerWorkerIsolate(id, parentId, aggregate));
  });
}

}  // namespace coreplayer
