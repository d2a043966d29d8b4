// Real clocks come from clock_gettime; the virtual clock is an atomic counter that only moves forward.
#include "platform/host/clock.h"

#include <time.h>

#include <atomic>

#include "platform/host/time_base.h"

namespace host {
namespace {

std::atomic<bool> gVirtual{false};
std::atomic<int64_t> gVirtualNow{0};
// Where virtual time started and what the wall clock read then, so that wall time follows virtual time.
std::atomic<int64_t> gVirtualStart{0};
std::atomic<double> gVirtualWallStart{0};
std::atomic<VirtualClock::AdvanceObserver> gObserver{nullptr};
std::atomic<int> gHolds{0};

void notifyAdvance(int64_t nanos) {
  if (VirtualClock::AdvanceObserver observer = gObserver.load(std::memory_order_acquire)) observer(nanos);
}

int64_t read(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<int64_t>(ts.tv_sec) * kNanosPerSecond + ts.tv_nsec;
}

}  // namespace

int64_t realMonotonicNanos() {
  return read(CLOCK_MONOTONIC);
}

int64_t monotonicNanos() {
  if (gVirtual.load(std::memory_order_acquire)) return gVirtualNow.load(std::memory_order_acquire);
  return realMonotonicNanos();
}

double mediaTime() {
  return static_cast<double>(monotonicNanos()) / kNanosPerSecond;
}

double wallMilliseconds() {
  if (gVirtual.load(std::memory_order_acquire)) {
    int64_t elapsed =
        gVirtualNow.load(std::memory_order_acquire) - gVirtualStart.load(std::memory_order_relaxed);
    return gVirtualWallStart.load(std::memory_order_relaxed) + static_cast<double>(elapsed) / kNanosPerMilli;
  }
  return static_cast<double>(read(CLOCK_REALTIME)) / kNanosPerMilli;
}

void VirtualClock::enable(int64_t startNanos, double wallStartMs) {
  if (startNanos < 0) startNanos = monotonicNanos();
  if (wallStartMs < 0) wallStartMs = wallMilliseconds();
  gVirtualStart.store(startNanos, std::memory_order_relaxed);
  gVirtualWallStart.store(wallStartMs, std::memory_order_relaxed);
  gVirtualNow.store(startNanos, std::memory_order_release);
  gVirtual.store(true, std::memory_order_release);
  restartTimeBase();
}

void VirtualClock::disable() {
  gVirtual.store(false, std::memory_order_release);
  restartTimeBase();
}

bool VirtualClock::enabled() {
  return gVirtual.load(std::memory_order_acquire);
}

void VirtualClock::advanceTo(int64_t nanos) {
  int64_t now = gVirtualNow.load(std::memory_order_acquire);
  while (nanos > now) {
    if (gVirtualNow.compare_exchange_weak(now, nanos, std::memory_order_acq_rel)) {
      notifyAdvance(nanos);
      return;
    }
  }
}

void VirtualClock::advanceBy(int64_t nanos) {
  if (nanos > 0) notifyAdvance(gVirtualNow.fetch_add(nanos, std::memory_order_acq_rel) + nanos);
}

void VirtualClock::holdTime() {
  gHolds.fetch_add(1, std::memory_order_acq_rel);
}

void VirtualClock::releaseTime() {
  gHolds.fetch_sub(1, std::memory_order_acq_rel);
}

bool VirtualClock::timeHeld() {
  return gHolds.load(std::memory_order_acquire) > 0;
}

void VirtualTimeWork::start() {
  std::lock_guard<std::mutex> hold(lock_);
  open_ = true;
  pending_ = false;
  if (!busy_) {
    busy_ = true;
    VirtualClock::holdTime();
  }
}

void VirtualTimeWork::wake() {
  std::lock_guard<std::mutex> hold(lock_);
  if (!open_) return;
  pending_ = true;
  if (!busy_) {
    busy_ = true;
    VirtualClock::holdTime();
  }
}

bool VirtualTimeWork::settle() {
  std::lock_guard<std::mutex> hold(lock_);
  if (pending_) {
    pending_ = false;
    return false;
  }
  if (busy_) {
    busy_ = false;
    VirtualClock::releaseTime();
  }
  return true;
}

void VirtualTimeWork::finish() {
  std::lock_guard<std::mutex> hold(lock_);
  open_ = false;
  pending_ = false;
  if (busy_) {
    busy_ = false;
    VirtualClock::releaseTime();
  }
}

bool VirtualTimeWork::busy() {
  std::lock_guard<std::mutex> hold(lock_);
  return busy_;
}

void VirtualClock::setAdvanceObserver(AdvanceObserver observer) {
  gObserver.store(observer, std::memory_order_release);
}

}  // namespace host
