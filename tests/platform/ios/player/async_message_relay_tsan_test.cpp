// The wake-up of the main thread from other threads: request threads post messages to a playing player,
// whose wakeMainThread asks the delegate's relay for drains while the main thread runs its loop. Every
// message is delivered on the main thread, the relay never has more than one drain queued by a burst, and
// it ends with none pending.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/host/clock.h"
#include "platform/host/runloop/run_loop.h"
#include "platform/ios/app/swf_player.h"
#include "platform/ios/player/async_message_relay.h"
#include "platform/ios/player/ct_player.h"
#include "player/core/player/async_messages.h"

namespace ios {
namespace {

class Relay : public PlayerAppDelegate {
 public:
  explicit Relay(CTPlayer* player)
      : relay(
            [this, player]() -> coreplayer::CorePlayer* {
              drains.fetch_add(1);
              return player;
            },
            host::RunLoop::current()) {
    PlayerAppDelegate::setShared(this);
  }
  ~Relay() override { PlayerAppDelegate::setShared(nullptr); }
  void notifyASyncMessages() override {
    notifications.fetch_add(1);
    relay.notifyASyncMessages();
  }
  AsyncMessageRelay relay;
  std::atomic<int> notifications{0};
  std::atomic<int> drains{0};
};

class Message : public coreplayer::NetworkASyncMessageImpl {
 public:
  Message(std::thread::id mainThread, std::atomic<int>& delivered, std::atomic<int>& offMain)
      : mainThread_(mainThread), delivered_(delivered), offMain_(offMain) {}
  void handle(coreplayer::NetworkASync*) override {
    delivered_.fetch_add(1);
    if (std::this_thread::get_id() != mainThread_) offMain_.fetch_add(1);
  }

 private:
  std::thread::id mainThread_;
  std::atomic<int>& delivered_;
  std::atomic<int>& offMain_;
};

class Request : public coreplayer::NetworkASync {
 public:
  using NetworkASync::NetworkASync;
};

TEST(WakeMainThreadAcrossThreads, EveryMessageIsDeliveredOnTheMainThread) {
  SWFPlayer* host = SWFPlayer::instance(false);
  ASSERT_NE(host, nullptr);
  CTPlayer* player = host->player();
  Relay delegate(player);
  player->playingSeen.store(true);  // as a display tick of a playing player records it

  constexpr int kThreads = 4, kPerThread = 200;
  std::atomic<int> delivered{0}, offMain{0};
  std::vector<Request*> requests;
  for (int t = 0; t < kThreads; t++) requests.push_back(new Request(player));
  std::atomic<int> running{kThreads};
  std::vector<std::thread> workers;
  const std::thread::id mainThread = std::this_thread::get_id();
  for (int t = 0; t < kThreads; t++) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; i++) {
        requests[t]->postMessage(new Message(mainThread, delivered, offMain));
        if (i % 16 == 0) player->wakeMainThread();
      }
      running.fetch_sub(1);
    });
  }
  while (running.load() > 0) host::RunLoop::current().runFor(host::kNanosPerMilli);
  for (std::thread& w : workers) w.join();
  // A drain that a late wake-up queued may still be waiting after an earlier drain delivered everything:
  // run the loop until it has run too.
  for (int i = 0; i < 100 && (delivered.load() < kThreads * kPerThread || delegate.relay.pending()); i++)
    host::RunLoop::current().runFor(host::kNanosPerMilli);

  EXPECT_EQ(delivered.load(), kThreads * kPerThread);
  EXPECT_EQ(offMain.load(), 0);
  EXPECT_GE(delegate.drains.load(), 1);
  EXPECT_LE(delegate.drains.load(), delegate.notifications.load());
  EXPECT_FALSE(delegate.relay.pending());
  for (Request* r : requests) r->cancelAndRelease();
  SWFPlayer::destroyInstance();
}

}  // namespace
}  // namespace ios
