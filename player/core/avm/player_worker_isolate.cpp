// The player's worker isolates: binding to a player, posting to its thread, and the state notifications.
#include "player/core/avm/player_worker_isolate.h"

#include <vector>

#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/avm/script_hooks.h"
#include "player/core/player/async_messages.h"
#include "player/core/player/core_player.h"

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

void PlayerWorkerIsolate::doRun() {
  aggregate()->finishIsolate(this);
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
