// The application delegate's relay of asynchronous messages: any thread that queued a message for a playing
// player asks for a drain (`notifyASyncMessages`), and at most one drain is pending at a time; the drain runs
// on the main run loop's next turn (`processASyncMessages`) with a budget of about three frame intervals.
// The pending flag is one atomic exchange, cleared as the drain begins: no way out of the drain (an aborting
// heap, an out-of-memory abort) leaves it set, and a wake-up during the drain queues the next one, so that no
// wake-up is lost.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/host/runloop/run_loop.h"

namespace coreplayer {
class CorePlayer;
}

namespace ios {

class AsyncMessageRelay {
 public:
  // `player` answers the player to drain when the drain runs (the runtime's player; null for none).
  // `mainLoop` is the main thread's run loop.
  AsyncMessageRelay(std::function<coreplayer::CorePlayer*()> player, host::RunLoop& mainLoop);
  ~AsyncMessageRelay();
  AsyncMessageRelay(const AsyncMessageRelay&) = delete;
  AsyncMessageRelay& operator=(const AsyncMessageRelay&) = delete;

  // Any thread: queues one drain on the main loop unless one is pending.
  void notifyASyncMessages();
  // Main thread: clears the flag, then, inside a reduced entry guard (entry record and deferred-free scope;
  // the player's pass enters what else it needs), the player's message pass with the drain budget.
  void processASyncMessages();
  bool pending() const;

  // The root movie's frame interval in milliseconds / 0.33, truncated (50 at 60 frames a second).
  static int32_t drainBudgetMs(const coreplayer::CorePlayer& player);

 private:
  // Shared with the queued drains, so that one queued before the relay went finds it gone.
  struct State {
    std::function<coreplayer::CorePlayer*()> player;
    std::atomic<bool> pending{false};
    std::atomic<bool> alive{true};
  };
  static void drain(State& state);

  std::shared_ptr<State> state_;
  host::RunLoop& mainLoop_;
};

}  // namespace ios
