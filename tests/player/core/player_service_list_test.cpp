// The player's service list: the poll pass with services leaving during it, pause and resume, and an
// unregister that must wait while another thread is inside that service's poll.
#include "player/core/player/player_service_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace coreplayer {
namespace {

class Service : public PlayerService {
 public:
  Service(std::vector<std::string>* log, std::string name, bool worked = false)
      : log_(log), name_(std::move(name)), worked_(worked) {}
  bool poll() override {
    log_->push_back("poll " + name_);
    if (onPoll) onPoll();
    return worked_;
  }
  void pause() override { log_->push_back("pause " + name_); }
  void resume() override { log_->push_back("resume " + name_); }
  std::function<void()> onPoll;

 private:
  std::vector<std::string>* log_;
  std::string name_;
  bool worked_;
};

TEST(PlayerServiceList, PollsInOrderAndAnswersWhetherAnyWorked) {
  std::vector<std::string> log;
  Service a(&log, "a"), b(&log, "b", true), c(&log, "c");
  PlayerServiceList list;
  list.registerService(&a);
  list.registerService(&b);
  list.registerService(&c);
  EXPECT_TRUE(list.pollServices());
  list.pauseServices();
  list.resumeServices();
  EXPECT_EQ(log, (std::vector<std::string>{"poll a", "poll b", "poll c", "pause a", "pause b", "pause c",
                                           "resume a", "resume b", "resume c"}));
  list.unregisterService(&b);
  log.clear();
  EXPECT_FALSE(list.pollServices());
  EXPECT_EQ(log, (std::vector<std::string>{"poll a", "poll c"}));
}

// A service leaving from inside a poll (itself, or one before it) neither skips nor repeats the others.
TEST(PlayerServiceList, ServicesMayLeaveDuringThePass) {
  std::vector<std::string> log;
  Service a(&log, "a"), b(&log, "b"), c(&log, "c"), d(&log, "d");
  PlayerServiceList list;
  for (Service* s : {&a, &b, &c, &d}) list.registerService(s);
  b.onPoll = [&] { list.unregisterService(&b); };  // itself: the same thread must not wait for itself
  c.onPoll = [&] { list.unregisterService(&a); };  // one already polled
  list.pollServices();
  EXPECT_EQ(log, (std::vector<std::string>{"poll a", "poll b", "poll c", "poll d"}));
  log.clear();
  list.pollServices();
  EXPECT_EQ(log, (std::vector<std::string>{"poll c", "poll d"}));
}

TEST(PlayerServiceListThreads, UnregisterWaitsForAPollOnAnotherThread) {
  std::vector<std::string> log;
  Service slow(&log, "slow");
  std::atomic<bool> inside{false}, release{false}, leftPoll{false};
  slow.onPoll = [&] {
    inside.store(true);
    while (!release.load()) std::this_thread::yield();
    leftPoll.store(true);
  };
  PlayerServiceList list;
  list.registerService(&slow);
  std::thread poller([&] { list.pollServices(); });
  while (!inside.load()) std::this_thread::yield();
  std::atomic<bool> unregistered{false};
  std::thread remover([&] {
    list.unregisterService(&slow);
    unregistered.store(true);
    // After unregister returns the service may be destroyed: its poll must be over by then.
    EXPECT_TRUE(leftPoll.load());
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(unregistered.load()) << "the unregister returned while the poll still ran";
  release.store(true);
  remover.join();
  poller.join();
  EXPECT_TRUE(unregistered.load());
  EXPECT_EQ(list.size(), 0u);
}

}  // namespace
}  // namespace coreplayer
