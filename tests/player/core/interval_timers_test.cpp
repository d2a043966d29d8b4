// The interval timers on the test clock: the 60 Hz tick pattern, the fast timers between frames, the
// same-pass rule by content version, the phase kept after a stall, clearing and the purge.
#include <gtest/gtest.h>

#include <functional>

#include "player/core/player/interval_timers.h"
#include "player/movie/timeline/script_player.h"
#include "tests/player/test_player.h"

namespace tarro::testing {
namespace {

using coreplayer::IntervalMgr;
using coreplayer::PlayerTimer;

class CountingTimer : public PlayerTimer {
 public:
  CountingTimer(coreplayer::CorePlayer* p, double period, bool repeating = true)
      : PlayerTimer(repeating, p, nullptr, nullptr, period) {}
  void fire() override {
    fired++;
    if (onFire) onFire();
    if (!repeating) dead = true;
  }
  int fired = 0;
  std::function<void()> onFire;
};

class IntervalTimersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    p = world.makePlayer();
    p->now = 1000;
    p->rootMovie()->frameInterval = 1000.0 / 30;
    p->rootMovie()->swfVersion = 13;
    p->limitFrameRate = true;  // "LimitFramerate" on unless a test turns it off
    mgr = new IntervalMgr(p);
    p->intervals.reset(mgr);
  }
  void TearDown() override { p->closeProtected(); }
  CountingTimer* add(double period, bool repeating = true) {
    auto t = std::make_unique<CountingTimer>(p, period, repeating);
    CountingTimer* raw = t.get();
    EXPECT_NE(mgr->addTimer(std::move(t)), 0);
    return raw;
  }
  TestPlayerWorld world;
  TestPlayer* p = nullptr;
  IntervalMgr* mgr = nullptr;
};

TEST_F(IntervalTimersTest, TickPatterns) {
  CountingTimer* t25 = add(25);
  for (int i = 0; i < 30; i += 3) {
    EXPECT_FALSE(t25->tickPattern[i]) << i;
    EXPECT_TRUE(t25->tickPattern[i + 1]) << i;
    EXPECT_TRUE(t25->tickPattern[i + 2]) << i;
  }
  // Below one display tick every tick is marked.
  CountingTimer* t5 = add(5);
  for (bool tick : t5->tickPattern) EXPECT_TRUE(tick);
}

TEST_F(IntervalTimersTest, A25MsTimerFiresBetweenFramesOnTwoOfEveryThreeDisplayTicks) {
  CountingTimer* t = add(25);
  EXPECT_EQ(mgr->fastTimerCount(), 1);
  mgr->fireDueTimers();  // the frame that ends the creation pass
  std::vector<int> perTick;
  for (int tick = 61; tick <= 69; tick++) {
    p->now = static_cast<int32_t>(tick * coreplayer::kDisplayTickMs) + 1;
    int before = t->fired;
    mgr->fireFastTimers();
    perTick.push_back(t->fired - before);
  }
  // Tick k is on when entry k mod 32 of the pattern is: 61..63 are entries 29..31, then 0, 1, 2, ...
  EXPECT_EQ(perTick, (std::vector<int>{1, 0, 1, 0, 1, 1, 0, 1, 1}));
}

TEST_F(IntervalTimersTest, LimitedFrameRateMakesA1MsTimerFireAtMostOncePerDisplayTick) {
  CountingTimer* t = add(1);
  for (int i = 0; i < 4; i++) mgr->fireFastTimers();  // same millisecond: due only on the next tick
  EXPECT_EQ(t->fired, 0);
  p->now = 1017;
  for (int i = 0; i < 4; i++) mgr->fireFastTimers();
  EXPECT_EQ(t->fired, 1);
}

TEST_F(IntervalTimersTest, A0MsTimerFiresInItsCreationPassOnlyUpToVersion12) {
  p->limitFrameRate = false;
  for (uint32_t version : {12u, 13u}) {
    p->rootMovie()->swfVersion = version;
    CountingTimer* created = nullptr;
    CountingTimer* first = add(0, false);
    first->onFire = [&] { created = add(0); };  // repeating: kept after the purge
    mgr->fireDueTimers();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->fired, version == 12 ? 1 : 0) << version;
    mgr->removeAll();
  }
}

TEST_F(IntervalTimersTest, AfterAStallA100MsTimerFiresOnceAndKeepsItsPhase) {
  p->limitFrameRate = false;
  p->rootMovie()->frameInterval = 1000.0 / 60;
  p->now = 30;
  CountingTimer* t = add(100);
  p->now = 2075;
  mgr->fireDueTimers();
  mgr->fireDueTimers();
  EXPECT_EQ(t->fired, 1);
  // The grid moved by whole periods: still on ...30.
  p->now = 2229;
  mgr->fireDueTimers();
  EXPECT_EQ(t->fired, 1);
  p->now = 2230;
  mgr->fireDueTimers();
  EXPECT_EQ(t->fired, 2);
}

TEST_F(IntervalTimersTest, ClearingFromItsOwnCallbackStopsATimerAndThePurgeDestroysIt) {
  p->limitFrameRate = false;
  p->rootMovie()->frameInterval = 1000;
  auto timer = std::make_unique<CountingTimer>(p, 10);
  CountingTimer* t = timer.get();
  int32_t id = mgr->addTimer(std::move(timer));
  t->onFire = [&] {
    EXPECT_TRUE(mgr->clearTimer(id));
    EXPECT_EQ(mgr->timerCount(), 1u);  // removal waits for the purge
  };
  p->now = 1010;
  mgr->fireDueTimers();
  EXPECT_EQ(mgr->timerCount(), 0u);
  EXPECT_FALSE(mgr->clearTimer(id));
  EXPECT_FALSE(mgr->clearTimer(12345));
}

TEST_F(IntervalTimersTest, IdsAreUnsignedAndATakenIdIsRefused) {
  mgr->setNextId(0xffffffffu);
  EXPECT_EQ(mgr->addTimer(std::make_unique<CountingTimer>(p, 50)), -1);
  // After the wrap the next id is 1, never the failure answer 0.
  int32_t next = mgr->addTimer(std::make_unique<CountingTimer>(p, 50));
  EXPECT_EQ(next, 1);
  mgr->setNextId(1);
  EXPECT_EQ(mgr->addTimer(std::make_unique<CountingTimer>(p, 50)), 0);
  EXPECT_EQ(mgr->timerCount(), 2u);
}

TEST_F(IntervalTimersTest, RemoveAllDuringADispatchWaitsForThePurge) {
  p->limitFrameRate = false;
  p->rootMovie()->frameInterval = 1000;
  CountingTimer* a = add(10);
  CountingTimer* b = add(10);
  int fired = 0;
  a->onFire = [&] {
    fired++;
    mgr->removeAll();
  };
  b->onFire = [&] { fired++; };
  p->now = 1010;
  mgr->fireDueTimers();  // both are destroyed here
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(mgr->timerCount(), 0u);
  EXPECT_EQ(mgr->fastTimerCount(), 0);
}

}  // namespace
}  // namespace tarro::testing
