// A periodic timer thread: sleeps for its interval and calls its callback's tick, until it is stopped. The
// sampler's clock (a 1000-microsecond interval that only raises a flag) is its user. The tick runs on the
// timer thread, so whatever it touches must be safe to touch from there.
#pragma once

#include <cstdint>

namespace korvex {

class TimerCallback {
 public:
  virtual void tick() = 0;

 protected:
  ~TimerCallback() = default;
};

struct TimerRecord;

// Starts a thread that calls callback->tick() every intervalMicros microseconds. Answers null when the thread
// cannot be started. An interval of 0 or less starts a thread that leaves at once.
TimerRecord* startTimerThread(int32_t intervalMicros, TimerCallback* callback);

// Stops the thread and frees the record. Returns only after the thread has left its loop: a tick in progress
// completes first, and at most one more tick
// (the one whose sleep the stop interrupted) runs before it returns. Null does nothing.
void stopTimerThread(TimerRecord* record);

}  // namespace korvex
