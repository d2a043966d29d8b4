// The player's worker isolates: every script environment of a player family (the main program's, the
// primordial isolate, and each worker's) is a PlayerWorkerIsolate of one korvex::Aggregate, which the root
// player's core makes. An isolate knows the player thread that runs it through a posting request of that
// player, so other threads post their news (a state change, a channel's message) there; it keeps the table
// of isolates that listen for its state changes and the sandbox type granted to its code.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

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
  // A worker's body. This build has no worker player to run the code in, so the run ends at once and the
  // worker terminates (its listeners hear "terminated").
  void doRun() override;
  // The platform classes' own shared forms first (platformSharedValue), then the VM's.
  korvex::SharedValue* toSharedValue(korvex::Toplevel* toplevel, korvex::Atom value) override;
  void setGrantedSandboxType(int32_t type) override { sandboxType_.store(type, std::memory_order_release); }
  int32_t grantedSandboxType() const { return sandboxType_.load(std::memory_order_acquire); }

 private:
  std::atomic<int64_t> requestId_{0};
  std::mutex listenersLock_;
  std::map<int32_t, int32_t> stateListeners_;  // listening isolate id → registrations
  std::atomic<int32_t> sandboxType_{0};
};

// The shared form of a platform object that keeps its identity across isolates (a MessageChannel, a
// Worker), or null for any other value. The event natives define it; without them nothing is special.
korvex::SharedValue* platformSharedValue(korvex::Toplevel* toplevel, korvex::Atom value);

// A new aggregate whose isolates are PlayerWorkerIsolates.
korvex::Aggregate* newPlayerAggregate();

}  // namespace coreplayer
