// The process's clocks: monotonic nanoseconds, media time in seconds and the wall clock. Every timer, run
// loop and frame clock of the platform layer reads time here, so switching to the virtual clock makes a whole
// headless run deterministic: virtual time stands still until a run loop with nothing left to do jumps it to
// its next deadline (or a test advances it).
#pragma once

#include <cstdint>
#include <mutex>

namespace host {

// Monotonic time in nanoseconds: the virtual clock when it is on, else the system's monotonic clock.
int64_t monotonicNanos();
// The system's monotonic clock, whatever mode is set; for time-outs of waits between threads, which must not
// depend on someone advancing virtual time.
int64_t realMonotonicNanos();
// Monotonic time in seconds (the frame clock's time line).
double mediaTime();
// Milliseconds since 1970. Under the virtual clock: the wall time given when it was switched on plus the
// virtual time elapsed since.
double wallMilliseconds();

class VirtualClock {
 public:
  // Switches the process to virtual time starting at `startNanos` (negative: the real monotonic time now, so
  // the time line continues without a step) with the wall clock reading `wallStartMs` (negative: now).
  static void enable(int64_t startNanos = -1, double wallStartMs = -1);
  static void disable();
  static bool enabled();
  // Moves virtual time forward to `nanos`; never backwards (an earlier time is ignored).
  static void advanceTo(int64_t nanos);
  static void advanceBy(int64_t nanos);
  // Work on another thread whose result the run takes (a background decode and the completion it posts):
  // while any is held, a loop that drives virtual time waits for it in real time instead of jumping time or
  // firing what is due, so that the result arrives at the same point of every run. Any thread; each hold is
  // released once.
  static void holdTime();
  static void releaseTime();
  static bool timeHeld();
  // Called on the advancing thread each time virtual time has moved, with the new time, before the advance
  // returns (the paced audio sink takes that step's frames there). Null removes it.
  using AdvanceObserver = void (*)(int64_t nanos);
  static void setAdvanceObserver(AdvanceObserver observer);
};

// The work of one background thread that a run on the virtual clock waits for: while the thread is busy,
// virtual time holds (and a loop that drives it fires nothing due before the work is done). `start` opens it,
// busy, before the thread starts; whoever gives the thread work calls `wake` before signalling it; the thread
// calls `settle` when it found nothing more to do and waits only when that answers true (a wake that came
// during its pass keeps it busy for another pass, with no moment in between when time could move); `finish`
// closes it when the thread ends, after which wakes hold nothing. A pass the thread starts on its own (a wait
// that timed out) runs without a hold, so it must not change what the run sees. Any thread.
class VirtualTimeWork {
 public:
  VirtualTimeWork() = default;
  ~VirtualTimeWork() { finish(); }
  VirtualTimeWork(const VirtualTimeWork&) = delete;
  VirtualTimeWork& operator=(const VirtualTimeWork&) = delete;

  void start();
  void wake();
  bool settle();
  void finish();
  bool busy();

 private:
  std::mutex lock_;
  bool open_ = false;
  bool busy_ = false;
  bool pending_ = false;
};

// Turns the virtual clock on for the life of a scope (tests).
class ScopedVirtualClock {
 public:
  explicit ScopedVirtualClock(int64_t startNanos = 0, double wallStartMs = 1.0e12) {
    VirtualClock::enable(startNanos, wallStartMs);
  }
  ~ScopedVirtualClock() { VirtualClock::disable(); }
  ScopedVirtualClock(const ScopedVirtualClock&) = delete;
  ScopedVirtualClock& operator=(const ScopedVirtualClock&) = delete;
};

constexpr int64_t kNanosPerSecond = 1000000000;
constexpr int64_t kNanosPerMilli = 1000000;

}  // namespace host
