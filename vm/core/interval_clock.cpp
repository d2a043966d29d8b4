// The interval clock's thread.
#include "vm/core/interval_clock.h"

#include <chrono>

namespace korvex {

IntervalClock::IntervalClock(uint32_t intervalMillis, std::atomic<int32_t>* flag)
    : intervalMillis_(intervalMillis), flag_(flag) {}

IntervalClock* IntervalClock::create(uint32_t intervalMillis, std::atomic<int32_t>* flag) {
  auto* clock = new IntervalClock(intervalMillis, flag);
  clock->thread_ = std::thread([clock] { clock->run(); });
  return clock;
}

void IntervalClock::run() {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::microseconds(intervalMillis_ * 1000ull));
    std::atomic<int32_t>* flag = flag_.load(std::memory_order_acquire);
    if (!flag) return;
    flag->store(1, std::memory_order_release);
  }
}

void IntervalClock::destroy(IntervalClock* clock) {
  if (!clock) return;
  clock->flag_.store(nullptr, std::memory_order_release);
  clock->thread_.join();
  delete clock;
}

}  // namespace korvex
