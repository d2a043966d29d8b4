// Critical sections with per-entry-record nesting, and the one-shot condition.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/host/clock.h"
#include "platform/host/threads/condition.h"
#include "platform/host/threads/critical_section.h"

namespace host {
namespace {

TEST(CriticalSectionNesting, TwoLocksUnderARecordLinkOnceAndUnlinkAfterTheSecondUnlock) {
  TMutex mutex;
  AbortUnwindList record;
  ScopedAbortUnwindList inside(record);
  mutex.section.lock();
  mutex.section.lock();
  EXPECT_EQ(mutex.section.nestingCount(), 2u);
  EXPECT_EQ(record.size(), 1u);
  mutex.section.unlock();
  EXPECT_EQ(record.size(), 1u);
  mutex.section.unlock();
  EXPECT_EQ(record.size(), 0u);
  EXPECT_EQ(mutex.section.nestingCount(), 0u);
}

TEST(CriticalSectionNesting, AThreadOutsideEveryRecordKeepsNoCount) {
  TMutex mutex;
  {
    CriticalSectionLock hold(mutex);
    CriticalSectionLock again(mutex);
    EXPECT_EQ(mutex.section.nestingCount(), 0u);
  }
  EXPECT_EQ(currentAbortUnwindList(), nullptr);
}

TEST(CriticalSectionNesting, AbortOfTheRecordUnlocksEveryLevel) {
  TMutex mutex;
  AbortUnwindList record;
  {
    ScopedAbortUnwindList inside(record);
    mutex.section.lock();
    mutex.section.lock();
  }
  record.unwindAll();
  EXPECT_EQ(mutex.section.nestingCount(), 0u);
  EXPECT_TRUE(record.empty());
  // Released twice, so another thread can take it now.
  bool taken = false;
  std::thread other([&] {
    taken = mutex.section.tryLock();
    if (taken) mutex.section.unlock();
  });
  other.join();
  EXPECT_TRUE(taken);
}

TEST(CriticalSectionLifecycle, DestroyWhileAnotherThreadHoldsLeavesTheMutexAliveButMarksItUnusable) {
  PlatformCriticalSection section;
  ASSERT_EQ(section.init(), 0);
  std::atomic<int> phase{0};
  std::thread holder([&] {
    section.lock();
    phase = 1;
    while (phase != 2) std::this_thread::yield();
    section.unlock();
  });
  while (phase != 1) std::this_thread::yield();
  EXPECT_NE(section.destroy(), 0);  // the trylock fails: the mutex is held
  EXPECT_FALSE(section.initialised());
  phase = 2;
  holder.join();
}

TEST(CriticalSectionLifecycle, CreateGivesAReadySectionAndUninitialisedUseIsRefused) {
  int error = -1;
  auto section = PlatformCriticalSection::create(&error);
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(section->initialised());
  PlatformCriticalSection never;
  EXPECT_DEATH(never.lock(), "not initialised");
}

TEST(ConditionWait, TableOfSignalsAndTimeouts) {
  struct Case {
    bool signalFirst;
    uint32_t timeoutMs;
    int result;
  };
  const Case cases[] = {
      {false, 0, 1},
      {true, 0, 0},
      {true, PlatformCondition::kWaitForever, 0},
      {false, 10, 1},
  };
  for (const Case& c : cases) {
    PlatformCondition condition;
    if (c.signalFirst) condition.signal();
    EXPECT_EQ(condition.wait(c.timeoutMs), c.result) << c.signalFirst << " " << c.timeoutMs;
    EXPECT_FALSE(condition.isSignalled());  // consumed, or never set
  }
}

TEST(ConditionWait, ResetDropsAPendingSignal) {
  PlatformCondition condition;
  condition.signal();
  condition.reset();
  EXPECT_EQ(condition.wait(0), 1);
}

TEST(ConditionWait, SignalFromAnotherThreadWakesAnEndlessWait) {
  PlatformCondition condition;
  std::thread signaller([&] { condition.signal(); });
  EXPECT_EQ(condition.wait(PlatformCondition::kWaitForever), 0);
  signaller.join();
}

TEST(ConditionWait, TimedWaitIgnoresTheVirtualAndWallClocks) {
  // The deadline is on the real monotonic clock: a virtual clock that stands still does not stretch it.
  ScopedVirtualClock clock(0);
  PlatformCondition condition;
  int64_t start = realMonotonicNanos();
  EXPECT_EQ(condition.wait(30), 1);
  int64_t waited = realMonotonicNanos() - start;
  EXPECT_GE(waited, 30 * kNanosPerMilli);
  EXPECT_LT(waited, 10 * kNanosPerSecond);
}

}  // namespace
}  // namespace host
