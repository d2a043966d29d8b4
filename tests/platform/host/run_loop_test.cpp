// The run loop, display link and virtual clock: ordering of posts, cross-thread wake-ups and exact virtual
// time.
#include "platform/host/runloop/run_loop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/host/clock.h"
#include "platform/host/runloop/display_link.h"
#include "platform/host/runloop/worker_run_loop.h"
#include "platform/host/time_base.h"

namespace host {
namespace {

TEST(RunLoopPosts, RunInFifoOrderOnALaterTurnNeverInsideTheCaller) {
  RunLoop loop;
  std::vector<int> order;
  bool insideCaller = true;
  loop.post([&] {
    order.push_back(1);
    // A post made by a post waits for the next turn, behind those already queued.
    loop.post([&] {
      order.push_back(4);
      loop.stop();
    });
  });
  loop.post([&] { order.push_back(2); });
  loop.post([&] { order.push_back(3); });
  EXPECT_TRUE(order.empty());
  insideCaller = false;
  loop.run();
  EXPECT_FALSE(insideCaller);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST(RunLoopThreads, TimerAddedFromAnotherThreadFiresOnTheLoopThread) {
  RunLoop loop;
  std::thread::id firedOn;
  std::thread adder([&] {
    loop.addTimer(1000000, Period::none(), [&] {
      firedOn = std::this_thread::get_id();
      loop.stop();
    });
  });
  loop.run();
  adder.join();
  EXPECT_EQ(firedOn, std::this_thread::get_id());
}

TEST(RunLoopThreads, StopFromAnotherThreadReturnsRun) {
  RunLoop loop;
  std::atomic<bool> returned{false};
  std::thread runner([&] {
    loop.run();
    returned = true;
  });
  while (!loop.isRunning()) std::this_thread::yield();
  loop.stop();
  runner.join();
  EXPECT_TRUE(returned);
}

TEST(RunLoopThreads, StopBeforeRunEndsTheNextRun) {
  RunLoop loop;
  int entries = 0;
  loop.addEntryObserver([&] { ++entries; }, true);
  loop.stop();
  loop.run();
  loop.post([&] { loop.stop(); });
  loop.run();
  EXPECT_EQ(entries, 2);
}

TEST(RunLoopTimers, OneShotFiresOnceAndCancelledTimersNever) {
  ScopedVirtualClock clock(0);
  RunLoop loop;
  int oneShot = 0, cancelled = 0;
  loop.addTimer(10 * kNanosPerMilli, Period::none(), [&] { ++oneShot; });
  TimerId gone = loop.addTimer(5 * kNanosPerMilli, Period::millis(5), [&] { ++cancelled; });
  EXPECT_TRUE(loop.cancelTimer(gone));
  EXPECT_TRUE(loop.runFor(kNanosPerSecond));
  EXPECT_EQ(oneShot, 1);
  EXPECT_EQ(cancelled, 0);
  EXPECT_EQ(loop.timerCount(), 0u);
  EXPECT_EQ(monotonicNanos(), kNanosPerSecond);
}

TEST(RunLoopTimers, EqualDeadlinesFireInTheOrderAdded) {
  ScopedVirtualClock clock(0);
  RunLoop loop;
  std::vector<int> order;
  for (int i = 0; i < 5; ++i)
    loop.addTimer(kNanosPerMilli, Period::none(), [&order, i] { order.push_back(i); });
  loop.addTimer(0, Period::none(), [&order] { order.push_back(-1); });
  loop.runFor(2 * kNanosPerMilli);
  EXPECT_EQ(order, (std::vector<int>{-1, 0, 1, 2, 3, 4}));
}

TEST(VirtualClock, SixHundredTicksAtSixtyFpsAreTenSecondsAndA25msTimerFires400Times) {
  ScopedVirtualClock clock(5 * kNanosPerSecond);
  initTimeBase();
  RunLoop loop;
  double mediaStart = mediaTime();
  int64_t start = monotonicNanos();
  int32_t elapsedStart = getElapsedMilliseconds();
  int timerFires = 0;
  loop.addTimer(25 * kNanosPerMilli, Period::millis(25), [&] { ++timerFires; });
  std::vector<int64_t> tickTimes;
  DisplayLink link(loop, [&](DisplayLink& l) {
    tickTimes.push_back(monotonicNanos() - start);
    if (l.ticks() == 600) loop.stop();
  });
  link.setPreferredFramesPerSecond(60);
  link.start();
  loop.run();
  ASSERT_EQ(tickTimes.size(), 600u);
  for (size_t i = 0; i < tickTimes.size(); ++i)
    ASSERT_EQ(tickTimes[i], static_cast<int64_t>(i + 1) * kNanosPerSecond / 60);
  EXPECT_EQ(monotonicNanos() - start, 10 * kNanosPerSecond);
  EXPECT_DOUBLE_EQ(mediaTime() - mediaStart, 10.0);
  EXPECT_DOUBLE_EQ(link.timestamp(), mediaTime());
  EXPECT_EQ(timerFires, 400);
  EXPECT_EQ(getElapsedMilliseconds() - elapsedStart, 10000);
}

// A loop beside the one that drives virtual time never moves it: its timer fires only once the driving
// loop has brought time to the timer's deadline, and a post still reaches it at once.
TEST(VirtualClock, AFollowingLoopWaitsForTheDrivingLoopToReachItsDeadline) {
  ScopedVirtualClock clock(0);
  std::atomic<int64_t> firedAt{-1};
  std::atomic<bool> postRan{false};
  RunLoop* follower = nullptr;
  std::mutex m;
  std::condition_variable ready;
  std::thread thread([&] {
    RunLoop& loop = RunLoop::current();
    loop.setDrivesVirtualTime(false);
    loop.addTimer(kNanosPerSecond, Period::none(), [&] {
      firedAt = monotonicNanos();
      loop.stop();
    });
    {
      std::lock_guard<std::mutex> lock(m);
      follower = &loop;
    }
    ready.notify_all();
    loop.run();
  });
  {
    std::unique_lock<std::mutex> lock(m);
    ready.wait(lock, [&] { return follower != nullptr; });
  }
  follower->post([&] { postRan = true; });
  for (int i = 0; i < 2000 && !postRan; i++) usleep(1000);
  EXPECT_TRUE(postRan);
  usleep(20000);
  EXPECT_EQ(monotonicNanos(), 0) << "the follower moved time";
  EXPECT_EQ(firedAt.load(), -1);
  // The driving loop runs to 1.5 s of virtual time.
  RunLoop main;
  main.runFor(kNanosPerSecond * 3 / 2);
  thread.join();
  EXPECT_GE(firedAt.load(), kNanosPerSecond);
}

// A thread's work that the run waits for: the step an advance starts (the sound sink's pull starting a
// decoder) is done before the timers due at the new time fire, and time moves on only once the thread
// settled; a wake during the thread's pass keeps it busy for another pass; a finished thread's wakes hold
// nothing.
TEST(VirtualTimeWork, TheDrivingLoopFiresAndAdvancesOnlyOnceTheWorkSettled) {
  ScopedVirtualClock clock(0);
  RunLoop loop;
  VirtualTimeWork work;
  work.start();
  std::mutex m;
  std::condition_variable wake;
  int given = 0, done = 0;
  std::atomic<bool> running{true};
  std::thread worker([&] {
    std::unique_lock<std::mutex> lock(m);
    while (running) {
      if (done < given) {
        lock.unlock();
        usleep(20000);  // the work takes real time
        lock.lock();
        done = given;
        continue;
      }
      lock.unlock();
      const bool settled = work.settle();
      lock.lock();
      if (settled) wake.wait_for(lock, std::chrono::milliseconds(5));
    }
  });
  // Each advance gives the thread a piece of work; each tick sees all the work given so far done.
  static std::function<void()> onAdvance;
  onAdvance = [&] {
    std::lock_guard<std::mutex> lock(m);
    ++given;
    work.wake();
    wake.notify_all();
  };
  VirtualClock::setAdvanceObserver([](int64_t) { onAdvance(); });
  std::vector<int> seen;
  loop.addTimer(10 * kNanosPerMilli, Period::millis(10), [&] {
    std::lock_guard<std::mutex> lock(m);
    seen.push_back(given - done);
  });
  loop.runFor(55 * kNanosPerMilli);
  VirtualClock::setAdvanceObserver(nullptr);
  {
    std::lock_guard<std::mutex> lock(m);
    running = false;
  }
  wake.notify_all();
  worker.join();
  EXPECT_EQ(seen, (std::vector<int>{0, 0, 0, 0, 0}));
  EXPECT_EQ(monotonicNanos(), 55 * kNanosPerMilli);
  work.finish();
  EXPECT_FALSE(VirtualClock::timeHeld());
}

TEST(VirtualTimeWork, AWakeDuringAPassKeepsTheThreadBusyAndAFinishedOneHoldsNothing) {
  VirtualTimeWork work;
  work.wake();
  EXPECT_FALSE(VirtualClock::timeHeld()) << "not started";
  work.start();
  EXPECT_TRUE(VirtualClock::timeHeld());
  work.wake();
  EXPECT_FALSE(work.settle()) << "a wake came during the pass";
  EXPECT_TRUE(VirtualClock::timeHeld());
  EXPECT_TRUE(work.settle());
  EXPECT_FALSE(VirtualClock::timeHeld());
  work.wake();
  EXPECT_TRUE(work.busy());
  work.finish();
  EXPECT_FALSE(VirtualClock::timeHeld());
  work.wake();
  EXPECT_FALSE(work.busy());
}

TEST(DisplayLinkRates, PreferredRateAndFrameIntervalSetTheFrameDuration) {
  RunLoop loop;
  DisplayLink link(loop, [](DisplayLink&) {});
  struct Case {
    int fps;  // 0 with interval > 0 means "frame interval"
    int interval;
    int64_t frameNanos;
  };
  const Case cases[] = {
      {60, 0, 16666666}, {0, 0, 16666666}, {120, 0, 16666666}, {30, 0, 33333333},
      {0, 1, 16666666},  {0, 2, 33333333}, {0, 4, 66666666},
  };
  for (const Case& c : cases) {
    if (c.interval > 0) {
      link.setFrameInterval(c.interval);
    } else {
      link.setPreferredFramesPerSecond(c.fps);
    }
    EXPECT_EQ(link.frameNanos(), c.frameNanos) << c.fps << "/" << c.interval;
  }
}

TEST(DisplayLinkRates, PausedLinkDoesNotTick) {
  ScopedVirtualClock clock(0);
  RunLoop loop;
  int ticks = 0;
  DisplayLink link(loop, [&](DisplayLink&) { ++ticks; });
  link.start();
  loop.runFor(kNanosPerSecond / 2);
  link.setPaused(true);
  loop.runFor(kNanosPerSecond);
  link.setPaused(false);
  loop.runFor(kNanosPerSecond / 2);
  EXPECT_EQ(ticks, 60);
  link.invalidate();
  EXPECT_FALSE(link.active());
}

TEST(RunLoopSources, FdSourceFiresWhenReadable) {
  RunLoop loop;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  unsigned seen = 0;
  loop.addFdSource(fds[0], kFdReadable, [&](unsigned events) {
    seen = events;
    char c;
    EXPECT_EQ(read(fds[0], &c, 1), 1);
    loop.stop();
  });
  std::thread writer([&] { EXPECT_EQ(write(fds[1], "x", 1), 1); });
  loop.run();
  writer.join();
  EXPECT_TRUE(seen & kFdReadable);
  close(fds[0]);
  close(fds[1]);
}

TEST(RunLoopTimers, RealClockTimerFiresNoEarlierThanItsDelay) {
  RunLoop loop;
  int64_t start = realMonotonicNanos();
  int64_t firedAfter = -1;
  loop.addTimer(20 * kNanosPerMilli, Period::none(), [&] {
    firedAfter = realMonotonicNanos() - start;
    loop.stop();
  });
  loop.run();
  EXPECT_GE(firedAfter, 20 * kNanosPerMilli);
  EXPECT_LT(firedAfter, 5 * kNanosPerSecond);
}

// runWith: the loop's turns with an outside wait in place of its own poll (a window system's event queue).
TEST(RunLoopExternalWait, VirtualTimeJumpsBetweenLookingWaitsAndAnUnboundedWaitComesLast) {
  ScopedVirtualClock clock(0);
  RunLoop loop;
  std::vector<int64_t> firedAt;
  std::vector<int64_t> timeouts;
  loop.addTimer(10 * kNanosPerMilli, Period::none(), [&] { firedAt.push_back(monotonicNanos()); });
  loop.addTimer(30 * kNanosPerMilli, Period::none(), [&] { firedAt.push_back(monotonicNanos()); });
  int observed = 0;
  loop.addEntryObserver([&] { ++observed; }, true);
  loop.runWith([&](int64_t timeout) {
    timeouts.push_back(timeout);
    // With no deadline left the wait has no limit; an outside event then ends the run.
    if (timeout < 0) loop.stop();
    return timeout < 0;
  });
  EXPECT_EQ(observed, 1);
  EXPECT_EQ(firedAt, (std::vector<int64_t>{10 * kNanosPerMilli, 30 * kNanosPerMilli}));
  ASSERT_FALSE(timeouts.empty());
  EXPECT_EQ(timeouts.back(), -1);
  for (size_t i = 0; i + 1 < timeouts.size(); ++i) EXPECT_EQ(timeouts[i], 0);
}

TEST(RunLoopExternalWait, OnTheRealClockTheWaitLastsUntilTheNextDeadline) {
  RunLoop loop;
  loop.addTimer(kNanosPerSecond, Period::none(), [] {});
  // The first turns may only look (the timer's own wake-up counts as news); the first real wait is bounded by
  // the deadline.
  int64_t waited = 0;
  int looks = 0;
  loop.runWith([&](int64_t timeout) {
    if (timeout == 0 && ++looks < 10) return false;
    waited = timeout;
    loop.stop();
    return true;
  });
  EXPECT_GT(waited, 0);
  EXPECT_LE(waited, kNanosPerSecond);
}

TEST(RunLoopExternalWait, APostFromAnotherThreadCallsTheWakeHookThatEndsTheWait) {
  RunLoop loop;
  std::mutex mutex;
  std::condition_variable woken;
  bool wake = false;
  loop.setWakeHook([&] {
    std::lock_guard<std::mutex> guard(mutex);
    wake = true;
    woken.notify_all();
  });
  bool ran = false;
  bool timedOut = false;
  std::atomic<bool> waiting{false};
  std::thread poster([&] {
    while (!waiting) std::this_thread::yield();
    loop.post([&] {
      ran = true;
      loop.stop();
    });
  });
  loop.runWith([&](int64_t timeout) {
    EXPECT_EQ(timeout, -1);
    std::unique_lock<std::mutex> lock(mutex);
    waiting = true;
    // Without the hook nothing ends this wait before the safety net.
    timedOut = !woken.wait_for(lock, std::chrono::seconds(10), [&] { return wake; });
    wake = false;
    return !timedOut;
  });
  poster.join();
  loop.setWakeHook({});
  EXPECT_TRUE(ran);
  EXPECT_FALSE(timedOut);
}

TEST(RunLoopExternalWait, FdSourcesArePolledBetweenBoundedWaits) {
  RunLoop loop;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  int reads = 0;
  SourceId source = loop.addFdSource(fds[0], kFdReadable, [&](unsigned) {
    char byte;
    ASSERT_EQ(::read(fds[0], &byte, 1), 1);
    ++reads;
    loop.stop();
  });
  std::vector<int64_t> timeouts;
  loop.runWith([&](int64_t timeout) {
    // The descriptor becomes ready while the loop waits elsewhere, with nothing else to do and no deadline.
    if (timeout != 0) {
      timeouts.push_back(timeout);
      EXPECT_EQ(::write(fds[1], "x", 1), 1);
    }
    return false;
  });
  loop.removeFdSource(source);
  ::close(fds[0]);
  ::close(fds[1]);
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(timeouts, (std::vector<int64_t>{RunLoop::kExternalFdPollNanos}));
}

struct CountingTarget : TickTarget {
  int ticks = 0;
  void displayTick() override { ++ticks; }
};

TEST(WorkerRunLoopTest, TicksThePlayerEveryQuarterSecondUntilStopped) {
  ScopedVirtualClock clock(0);
  WorkerRunLoop worker;
  CountingTarget target;
  worker.setPlayer(&target);
  // Stops from inside the loop after one virtual second: ticks at 0, 0.25, 0.5, 0.75 and 1.0.
  RunLoop::current().addTimer(kNanosPerSecond, Period::none(), [&] { worker.stop(); });
  EXPECT_TRUE(worker.run());
  EXPECT_EQ(target.ticks, 5);
}

TEST(WorkerRunLoopTest, StopBeforeRunStopsAtTheFirstEntry) {
  WorkerRunLoop worker;
  CountingTarget target;
  worker.setPlayer(&target);
  worker.stop();
  EXPECT_TRUE(worker.run());
  EXPECT_EQ(target.ticks, 0);
}

}  // namespace
}  // namespace host
