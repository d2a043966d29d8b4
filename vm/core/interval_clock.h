// IntervalClock: a thread of its own that sleeps the interval and stores 1 into a flag, over and over, until
// it is destroyed. The sampler's one-millisecond tick.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace korvex {

class IntervalClock {
 public:
  static IntervalClock* create(uint32_t intervalMillis, std::atomic<int32_t>* flag);
  // Stops the thread, waits for it to end and frees the handle.
  static void destroy(IntervalClock* clock);

 private:
  IntervalClock(uint32_t intervalMillis, std::atomic<int32_t>* flag);
  void run();

  uint32_t intervalMillis_;
  std::atomic<std::atomic<int32_t>*> flag_;
  std::thread thread_;
};

}  // namespace korvex
