// The timer thread ticks at its interval and stopping it joins it.
#include "vm/core/timer_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace korvex {
namespace {

using namespace std::chrono_literals;

struct CountingCallback : TimerCallback {
  std::atomic<int> ticks{0};
  std::chrono::milliseconds tickLength{0};
  std::atomic<bool> inTick{false};
  std::atomic<bool> lastTickFinished{true};
  void tick() override {
    inTick = true;
    lastTickFinished = false;
    std::this_thread::sleep_for(tickLength);
    ticks++;
    lastTickFinished = true;
    inTick = false;
  }
};

template <class Pred>
bool waitFor(Pred pred) {
  for (int i = 0; i < 5000 && !pred(); i++) std::this_thread::sleep_for(1ms);
  return pred();
}

TEST(TimerThread, TicksUntilStoppedAndNeverAfter) {
  CountingCallback cb;
  TimerRecord* timer = startTimerThread(1000, &cb);
  ASSERT_NE(timer, nullptr);
  ASSERT_TRUE(waitFor([&] { return cb.ticks >= 3; }));
  stopTimerThread(timer);
  const int atStop = cb.ticks;
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(cb.ticks, atStop);
}

TEST(TimerThread, StopWaitsForATickInProgress) {
  CountingCallback cb;
  cb.tickLength = 100ms;
  TimerRecord* timer = startTimerThread(1000, &cb);
  ASSERT_NE(timer, nullptr);
  ASSERT_TRUE(waitFor([&] { return cb.inTick.load(); }));
  stopTimerThread(timer);
  EXPECT_TRUE(cb.lastTickFinished);
  EXPECT_FALSE(cb.inTick);
}

TEST(TimerThread, ZeroOrNegativeIntervalStartsAThreadThatLeavesAtOnce) {
  for (int32_t interval : {0, -1000}) {
    CountingCallback cb;
    TimerRecord* timer = startTimerThread(interval, &cb);
    ASSERT_NE(timer, nullptr);
    stopTimerThread(timer);
    EXPECT_EQ(cb.ticks, 0) << interval;
  }
  stopTimerThread(nullptr);
}

}  // namespace
}  // namespace korvex
