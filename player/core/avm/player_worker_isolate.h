// The player's worker isolates: every script environment of a player family (the main program's, the
// primordial isolate, and each worker's) is a PlayerWorkerIsolate of one korvex::Aggregate, which the root
// player's core makes. An isolate knows the player thread that runs it through a posting request of that
// player, so other threads post their news (a state change, a channel's message) there; it keeps the table
// of isolates that listen for its state changes and the sandbox type granted to its code.
//
// A started worker runs on its own thread (`doRun`): the root player makes the worker's player (with a
// collector of its own), a VM core of its own joins the aggregate, the worker's bytes are fed to that
// player's root movie through the load road, and the worker's run loop ticks the player until the worker
// is terminated or its player closes. Then everything is torn down on that thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/host/runloop/worker_run_loop.h"
#include "vm/lib/worker_isolate.h"

namespace coreplayer {

class CorePlayer;
class NetworkASyncMessageImpl;

class PlayerWorkerIsolate : public korvex::WorkerIsolate {
 public:
  using WorkerIsolate::WorkerIsolate;

  // The isolate runs on this player's thread from now on: posts reach that player (until it closes).
  void bindPlayer(CorePlayer* player);
  // Posts go nowhere any more (the player's request is cancelled).
  void unbindPlayer();
  // Queues a message for the isolate's player thread, which runs it inside the player's entry guard; it is
  // released unrun when the isolate has no player or the player is closing or gone. Any thread.
  void post(NetworkASyncMessageImpl* message);
  bool hasPlayer() const { return requestId_.load(std::memory_order_acquire) != 0; }

  // The isolates told of this one's states 4, 6 and 9 (one entry per registration).
  void addStateListener(int32_t listenerId);
  void removeStateListener(int32_t listenerId);

  // Posts the news of states 4, 6 and 9 to every listening isolate (on the thread that changed the state,
  // under the aggregate's state lock).
  void stateChanged(int32_t state) override;
  // Called on the creating player's thread when the Worker is made: what the worker's body needs of its
  // creator (its root movie's URL and version, the application's directory), copied there (the body runs
  // on another thread). The root player of the family makes the
  // worker's player; it outlives every worker (its core joins their threads before it goes).
  void recordCreator(CorePlayer* creating, bool debuggerEnabled);
  // A worker's body, on its own thread: its player and core are made, its code is loaded as the player's
  // root movie, the run loop runs until the worker ends, and everything is torn down. A worker whose player
  // cannot be made, or whose code is no playable movie, terminates without running anything.
  void doRun() override;
  // States 5 and 9: the run loop stops and no more news is posted to the worker's player.
  void releaseHook() override;
  // The platform classes' own shared forms first (platformSharedValue), then the VM's.
  korvex::SharedValue* toSharedValue(korvex::Toplevel* toplevel, korvex::Atom value) override;
  void setGrantedSandboxType(int32_t type) override { sandboxType_.store(type, std::memory_order_release); }
  int32_t grantedSandboxType() const { return sandboxType_.load(std::memory_order_acquire); }

 private:
  std::atomic<int64_t> requestId_{0};
  std::mutex listenersLock_;
  std::map<int32_t, int32_t> stateListeners_;  // listening isolate id → registrations
  std::atomic<int32_t> sandboxType_{0};

  // The worker's code into its player's root movie, as a movie load from memory.
  void loadByteCode(CorePlayer* player);

  CorePlayer* factory_ = nullptr;
  std::string contentUrl_;
  // The application's directory, which the worker's player resolves "app:" paths against.
  std::string applicationRoot_;
  uint32_t parentSwfVersion_ = 0;
  bool debuggerFlag_ = false;
  host::WorkerRunLoop runLoop_;
};

// The shared form of a platform object that keeps its identity across isolates (a MessageChannel, a
// Worker), or null for any other value. The event natives define it; without them nothing is special.
korvex::SharedValue* platformSharedValue(korvex::Toplevel* toplevel, korvex::Atom value);

// A new aggregate whose isolates are PlayerWorkerIsolates.
korvex::Aggregate* newPlayerAggregate();

}  // namespace coreplayer
