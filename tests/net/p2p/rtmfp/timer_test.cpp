// Timers on a fake clock: wrap-around order, periodic catch-up, rescheduling from the action, the wait until
// the next timer, the order of equal due times, and cancellation.
#include "net/p2p/rtmfp/timer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using rtmfp::CallbackTimer;
using rtmfp::Timer;
using rtmfp::TimerList;

class FakeHost : public rtmfp::TimerHost {
 public:
  uint32_t now() override { return time; }
  void scheduleChanged() override { ++changes; }
  uint32_t time = 0;
  int changes = 0;
};

class RecordingTimer : public Timer {
 public:
  explicit RecordingTimer(std::vector<RecordingTimer*>* fired, uint32_t delayInAction = 0)
      : fired_(fired), delayInAction_(delayInAction) {}

 protected:
  void action(uint32_t now) override {
    fired_->push_back(this);
    if (delayInAction_) setDelay(delayInAction_);
  }

 private:
  std::vector<RecordingTimer*>* fired_;
  uint32_t delayInAction_;
};

struct TimerWorld {
  FakeHost host;
  TimerList* list = new TimerList(&host);
  std::vector<RecordingTimer*> fired;
  ~TimerWorld() { list->release(); }
  RecordingTimer* make(uint32_t delayInAction = 0) {
    auto* t = new RecordingTimer(&fired, delayInAction);
    return t;
  }
};

TEST(TimerTest, DueTimesOrderAcrossTheWrap) {
  EXPECT_TRUE(rtmfp::isBefore(0xFFFFFFF0u, 16));
  EXPECT_FALSE(rtmfp::isBefore(16, 0xFFFFFFF0u));
  TimerWorld w;
  w.host.time = 0xFFFFFF00u;
  RecordingTimer* late = w.make();
  RecordingTimer* early = w.make();
  ASSERT_TRUE(w.list->start(late, 16 - 0xFFFFFF00u, 0));            // due 16
  ASSERT_TRUE(w.list->start(early, 0xFFFFFFF0u - 0xFFFFFF00u, 0));  // due 2^32 − 16
  EXPECT_EQ(w.list->firstTimer(), early);
  w.host.time = 100;
  EXPECT_EQ(w.list->runDue(), 2);
  EXPECT_EQ(w.fired, (std::vector<RecordingTimer*>{early, late}));
  late->release();
  early->release();
}

TEST(TimerTest, PeriodicTimerCatchesUpToTheNextWholePeriod) {
  TimerWorld w;
  w.host.time = 1000;
  RecordingTimer* t = w.make();
  ASSERT_TRUE(w.list->start(t, 0, 100));
  w.host.time = 1350;
  EXPECT_EQ(w.list->runDue(), 1);
  EXPECT_EQ(t->due(), 1400u);
  EXPECT_EQ(w.list->firstTimer(), t);
  // A stall of a billion periods is one step, not a billion.
  ASSERT_TRUE(w.list->start(t, 0, 1));
  w.host.time += 0x7FFFFFF0u;
  EXPECT_EQ(w.list->runDue(), 1);
  EXPECT_EQ(t->due(), w.host.time + 1);
  t->release();
}

TEST(TimerTest, ActionThatReschedulesIsNotAdvancedByItsPeriod) {
  TimerWorld w;
  RecordingTimer* t = w.make(250);
  ASSERT_TRUE(w.list->start(t, 10, 100));
  w.host.time = 10;
  EXPECT_EQ(w.list->runDue(), 1);
  EXPECT_EQ(t->due(), 260u);
  EXPECT_EQ(w.list->count(), 1);
  t->release();
}

TEST(TimerTest, ActionThatReschedulesAtOnceWaitsForTheNextPass) {
  TimerWorld w;
  w.host.time = 50;
  RecordingTimer* again = w.make(0);
  ASSERT_TRUE(w.list->start(again, 0, 0));
  // setDelay(0) from the action: due now once more, but fired once per pass, not for ever.
  struct Rearm : Timer {
    void action(uint32_t) override { setDelay(0); }
  };
  auto* rearm = new Rearm;
  ASSERT_TRUE(w.list->start(rearm, 0, 0));
  EXPECT_EQ(w.list->runDue(), 2);
  EXPECT_EQ(w.list->timeUntilNext(100), 0u);
  EXPECT_EQ(w.list->runDue(), 1);
  rearm->cancel();
  rearm->release();
  again->release();

  // An action that cancels another due timer keeps it from firing in the same pass.
  struct Canceller : Timer {
    Timer* victim = nullptr;
    void action(uint32_t) override { victim->cancel(); }
  };
  auto* first = new Canceller;
  RecordingTimer* victim = w.make();
  first->victim = victim;
  w.list->start(victim, 5, 0);
  w.list->start(first, 4, 0);
  w.fired.clear();
  w.host.time += 10;
  EXPECT_EQ(w.list->runDue(), 1);
  EXPECT_TRUE(w.fired.empty());
  first->release();
  victim->release();
}

TEST(TimerTest, TimeUntilNext) {
  TimerWorld w;
  EXPECT_EQ(w.list->timeUntilNext(500), 500u);
  uint32_t due = 0;
  EXPECT_FALSE(w.list->nextDue(&due));
  RecordingTimer* t = w.make();
  w.list->start(t, 40, 0);
  EXPECT_EQ(w.list->timeUntilNext(500), 40u);
  EXPECT_EQ(w.list->timeUntilNext(25), 25u);
  w.host.time = 90;
  EXPECT_EQ(w.list->timeUntilNext(500), 0u);
  EXPECT_TRUE(w.list->nextDue(&due));
  EXPECT_EQ(due, 40u);
  t->release();
}

TEST(TimerTest, EqualDueTimesFireInAddressOrder) {
  TimerWorld w;
  std::vector<RecordingTimer*> timers;
  for (int i = 0; i < 6; ++i) timers.push_back(w.make());
  for (RecordingTimer* t : timers) w.list->start(t, 5, 0);
  w.host.time = 5;
  EXPECT_EQ(w.list->runDue(), 6);
  std::vector<RecordingTimer*> byAddress = timers;
  std::sort(byAddress.begin(), byAddress.end());
  EXPECT_EQ(w.fired, byAddress);
  for (RecordingTimer* t : timers) t->release();
}

TEST(TimerTest, CancelledTimerIsFinal) {
  TimerWorld w;
  RecordingTimer* t = w.make();
  ASSERT_TRUE(w.list->start(t, 5, 0));
  t->cancel();
  EXPECT_EQ(w.list->count(), 0);
  EXPECT_FALSE(w.list->start(t, 5, 0));
  EXPECT_FALSE(t->setDue(9));
  EXPECT_FALSE(t->fire(100));
  w.host.time = 100;
  EXPECT_EQ(w.list->runDue(), 0);
  EXPECT_TRUE(w.fired.empty());
  EXPECT_FALSE(w.list->start(nullptr, 0, 0));
  RecordingTimer* other = w.make();
  EXPECT_FALSE(w.list->start(other, 0, -1));
  // A timer of another list is refused.
  FakeHost host2;
  TimerList* list2 = new TimerList(&host2);
  ASSERT_TRUE(list2->start(other, 1, 0));
  EXPECT_FALSE(w.list->schedule(other, 1));
  other->cancel();
  list2->release();
  t->release();
  other->release();
}

TEST(TimerTest, CallbackTimerIsKeptByTheListAndHoldsItsUserData) {
  TimerWorld w;
  auto* data = new rtmfp::RefObject;
  static int calls;
  calls = 0;
  CallbackTimer* t = w.list->startCallbackTimer(
      10, 10, [](CallbackTimer*, uint32_t, rtmfp::RefObject*) { ++calls; }, data, true);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(data->refCount(), 2);
  EXPECT_EQ(t->refCount(), 1);  // the list's reference
  w.host.time = 35;
  w.list->runDue();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(t->due(), 40u);
  t->cancel();  // the list lets go: the timer and its hold on the data end
  EXPECT_EQ(data->refCount(), 1);
  EXPECT_EQ(w.list->startCallbackTimer(1, 0, nullptr, nullptr, false), nullptr);
  data->release();
  EXPECT_GT(w.host.changes, 0);
}

}  // namespace
