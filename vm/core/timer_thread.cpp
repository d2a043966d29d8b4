// The periodic timer thread (see the header).
#include "vm/core/timer_thread.h"

#include <atomic>
#include <chrono>
#include <new>
#include <system_error>
#include <thread>

namespace korvex {

struct TimerRecord {
  // Written by the stopping thread and read by the timer thread on every turn; 0 means stop.
  std::atomic<int32_t> intervalMicros;
  TimerCallback* callback;
  std::thread thread;
};

namespace {

void timerLoop(TimerRecord* record) {
  const int32_t interval = record->intervalMicros.load(std::memory_order_acquire);
  // A negative interval would sleep for no time at all and tick flat out; it stops like 0.
  while (record->intervalMicros.load(std::memory_order_acquire) > 0) {
    std::this_thread::sleep_for(std::chrono::microseconds(interval));
    record->callback->tick();
  }
}

}  // namespace

TimerRecord* startTimerThread(int32_t intervalMicros, TimerCallback* callback) {
  auto* record = new (std::nothrow) TimerRecord{{intervalMicros}, callback, {}};
  if (!record) return nullptr;
  try {
    record->thread = std::thread(timerLoop, record);
  } catch (const std::system_error&) {
    delete record;
    return nullptr;
  }
  return record;
}

void stopTimerThread(TimerRecord* record) {
  if (!record) return;
  record->intervalMicros.store(0, std::memory_order_release);
  if (record->thread.joinable()) record->thread.join();
  delete record;
}

}  // namespace korvex
