// Process-wide timing utilities beside the Math natives: a busy wait on the monotonic tick counter, the
// random split of a delay interval that pads clock reads a script can observe, the power-of-two rounding
// of table sizes and the page size query. The tick counter and its rate are the collector platform's
// (QZgc::monotonicTicks, QZgc::ticksPerSecond).
#pragma once

#include <cstdint>

namespace korvex {

// Busy-waits until the tick counter reaches its value at entry plus n.
void spinWaitTicks(uint32_t n);

// Splits a delay of `microseconds` (in ticks) at a uniformly random point: first + second is the whole
// delay. Clock reads a script can observe spin `first` ticks before the read; callers that measure an
// interval spin `second` after it. A delay shorter than one tick splits into 0 and 0.
void randomSplitInterval(uint32_t microseconds, uint32_t* first, uint32_t* second);

// The jitter around one clock read a script observes: the constructor splits `microseconds` (0: none) with
// randomSplitInterval and busy-waits the first part; `finish` waits the rest, once the value is made.
class ClockJitter {
 public:
  explicit ClockJitter(int32_t microseconds);
  void finish();

 private:
  uint32_t after_ = 0;
};

// The smallest power of two that is at least n, and at least 2.
uint32_t roundUpPowerOfTwo(uint32_t n);

// 4096 once initTimingUtilities has run (it runs during the process's static initialisation), else 0.
uint32_t systemPageSize();
void initTimingUtilities();

}  // namespace korvex
