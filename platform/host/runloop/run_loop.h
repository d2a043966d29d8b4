// A run loop: the event loop of one thread. It runs, on the thread that runs it, "next turn" posts (FIFO,
// never inside the caller of post), timers (one-shot and repeating, with exact deadlines for rates such as
// 60 per second), file-descriptor sources and entry observers. Posting, adding a timer or stopping from any
// thread wakes it.
//
// Under the virtual clock (clock.h) a loop that has nothing ready jumps time to its next deadline instead of
// waiting, so a run is deterministic: a 60 Hz timer ticks exactly every 1/60 second of virtual time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace host {

using TimerId = uint64_t;
using SourceId = uint64_t;

// A timer period of numNanos / den nanoseconds. Deadlines are computed from the timer's start and its fire
// count, so they never drift: the n-th fire of {1000000000, 60} is at start + n * 10^9 / 60 exactly.
struct Period {
  int64_t numNanos = 0;  // 0 = one-shot
  int64_t den = 1;
  static Period none() { return {}; }
  static Period nanos(int64_t n) { return {n, 1}; }
  static Period millis(int64_t ms) { return {ms * 1000000, 1}; }
  static Period seconds(double s) { return {static_cast<int64_t>(s * 1e9 + 0.5), 1}; }
  static Period perSecond(int64_t rate) { return {1000000000, rate > 0 ? rate : 1}; }
  bool repeats() const { return numNanos > 0 && den > 0; }
};

// Events of a file-descriptor source.
enum FdEvents : unsigned { kFdReadable = 1, kFdWritable = 2, kFdError = 4 };

class RunLoop {
 public:
  RunLoop();
  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // The calling thread's loop, made on first use and destroyed when the thread ends.
  static RunLoop& current();

  // Runs until stop(). A stop requested while the loop was not running makes the next run return after its
  // first turn.
  void run();
  // Runs until `nanos` of clock time have passed or stop(); true when the time ran out. Timers due at the end
  // time still fire. Under the virtual clock, time ends exactly at the end.
  bool runFor(int64_t nanos);
  // Runs until stop() like run(), but waits through `wait` in place of its own poll, for a loop whose thread
  // also serves another event source (a window system's queue). `wait(timeoutNanos)` waits up to the timeout
  // (negative: without limit; 0: only looks) for its own events, dispatches them and answers whether any
  // came. The loop's file-descriptor sources are still polled between waits, at least every
  // kExternalFdPollNanos while any exist. Wake-ups from other threads reach the wait through the wake hook.
  void runWith(const std::function<bool(int64_t timeoutNanos)>& wait);
  static constexpr int64_t kExternalFdPollNanos = 50000000;
  // Any thread: `hook` is called (on the waking thread) each time a post, a timer or a stop wakes the loop,
  // so that a wait of runWith can be interrupted. An empty function removes it.
  void setWakeHook(std::function<void()> hook);
  // Under the virtual clock, whether an idle turn of this loop may jump virtual time to its next deadline
  // (the default). A loop of a thread beside the one that drives time (a script worker's) follows it
  // instead: it waits, in slices of kFollowSliceNanos of real time, until posts come or virtual time reaches
  // its deadline, so two loops never race time forward.
  void setDrivesVirtualTime(bool drives);
  static constexpr int64_t kFollowSliceNanos = 2000000;
  // Any thread: the turn in progress completes, then the innermost run returns.
  void stop();
  bool isRunning() const;

  // Any thread: runs `task` on a later turn of this loop, in the order posted.
  void post(std::function<void()> task);
  // Any thread: fires `fire` after `delayNanos`, then every `period` (when it repeats) until cancelled.
  TimerId addTimer(int64_t delayNanos, Period period, std::function<void()> fire);
  // Any thread: fires `fire` every `period` (which must repeat), the first time one period from now; the
  // n-th fire is exactly n periods from now.
  TimerId addPeriodicTimer(Period period, std::function<void()> fire);
  // Any thread; false when the timer is gone (a one-shot timer is gone once it fired).
  bool cancelTimer(TimerId id);
  // The next deadline of a timer, or -1.
  int64_t timerDeadline(TimerId id) const;
  size_t timerCount() const;

  // Calls `ready` with the FdEvents that occurred whenever `fd` is ready for `events`.
  SourceId addFdSource(int fd, unsigned events, std::function<void(unsigned)> ready);
  void removeFdSource(SourceId id);

  // Calls `observer` each time a run of this loop begins (once, when !repeats).
  SourceId addEntryObserver(std::function<void()> observer, bool repeats);
  void removeEntryObserver(SourceId id);

 private:
  struct Impl;
  bool runUntil(bool hasEnd, int64_t end, const std::function<bool(int64_t)>* wait);
  std::unique_ptr<Impl> impl_;
};

}  // namespace host
