// A player destroyed while request threads post to it: its own request's worker, which the close aborts and
// waits for, and a request of another player that keeps posting to it by name through the whole destruction
// and after. No post may touch the queue or its lock once the teardown has purged it; every message is
// released exactly once. Built into the ThreadSanitizer program (label tsan) and the ordinary test program.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "player/core/player/async_messages.h"
#include "tests/player/test_player.h"

namespace tarro::testing {
namespace {

using coreplayer::CorePlayer;
using coreplayer::NetworkASync;
using coreplayer::NetworkASyncMessageImpl;

class CountedMessage : public NetworkASyncMessageImpl {
 public:
  explicit CountedMessage(std::atomic<int>& released) : released_(released) {}
  void handle(NetworkASync*) override {}
  void release() override {
    released_.fetch_add(1);
    delete this;
  }

 private:
  std::atomic<int>& released_;
};

// A request whose worker runs until the closing player aborts it; the close waits for it to finish.
class WorkerRequest : public NetworkASync {
 public:
  explicit WorkerRequest(CorePlayer* p) : NetworkASync(p) { threadDone = false; }
  void abort() override { aborted = true; }
  void waitForCompletion(int32_t, int32_t) override {
    while (!threadDone.load()) std::this_thread::yield();
  }
  std::atomic<bool> aborted{false};
};

void waitUntil(const std::atomic<int>& counter, int atLeast) {
  while (counter.load() < atLeast) std::this_thread::yield();
}

// The platform player's way out (its teardown, then the close) and a requested close, which destroys the
// player from its entry at once.
enum class Destruction { kPlatformTeardown, kRequestedClose };

class PlayerTeardownThreads : public ::testing::TestWithParam<Destruction> {};

TEST_P(PlayerTeardownThreads, PostsRacingTheDestructionNeverReachTheFreedQueue) {
  TestPlayerWorld world;
  TestPlayer* player = world.makePlayer();
  TestPlayer* other = world.makePlayer();
  std::atomic<int> posted{0};
  std::atomic<int> released{0};

  auto* own = new WorkerRequest(player);
  std::thread ownWorker([&] {
    while (!own->aborted.load()) {
      own->postMessage(new CountedMessage(released));
      posted.fetch_add(1);
    }
    own->threadDone = true;  // the last touch of the request: the registry may delete it from here on
  });

  // Another player's request posts to this player as its target, and is not cancelled by this player's
  // close: it keeps posting while the player goes and after it is gone.
  auto* foreign = new NetworkASync(other);
  std::atomic<bool> stop{false};
  std::atomic<int> foreignPosts{0};
  std::thread foreignWorker([&] {
    while (!stop.load()) {
      foreign->postMessage(new CountedMessage(released), player);
      posted.fetch_add(1);
      foreignPosts.fetch_add(1);
    }
  });

  waitUntil(foreignPosts, 200);
  if (GetParam() == Destruction::kPlatformTeardown) {
    TestPlayerWorld::destroyPlayer(player);
  } else {
    player->requestClose();
    EXPECT_FALSE(player->enter([] {}));  // the entry destroys the player instead
  }
  const int afterDestruction = foreignPosts.load();
  waitUntil(foreignPosts, afterDestruction + 200);
  stop = true;
  foreignWorker.join();
  ownWorker.join();

  EXPECT_FALSE(coreplayer::PlatformGlobals::isLivePlayer(player));
  TestPlayerWorld::destroyPlayer(other);  // cancels and deletes the foreign request
  coreplayer::asyncRegistry().purge(nullptr);
  EXPECT_EQ(released.load(), posted.load());
}

INSTANTIATE_TEST_SUITE_P(BothWaysOut, PlayerTeardownThreads,
                         ::testing::Values(Destruction::kPlatformTeardown, Destruction::kRequestedClose));

}  // namespace
}  // namespace tarro::testing
