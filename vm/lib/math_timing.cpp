// Timing utilities (see the header). The caches are atomics: every writer stores the same value except
// the splitter's seed, whose races only change which pseudo-random sequence is used.
#include "vm/lib/math_timing.h"

#include <atomic>

#include "vm/gc/platform.h"

namespace korvex {

namespace {

std::atomic<uint64_t> gSplitterSeed{0};
std::atomic<bool> gPageSizeReady{false};

struct TimingInitialiser {
  TimingInitialiser() { initTimingUtilities(); }
} gTimingInitialiser;

}  // namespace

void spinWaitTicks(uint32_t n) {
  uint64_t end = QZgc::monotonicTicks() + n;
  while (QZgc::monotonicTicks() < end) {
  }
}

ClockJitter::ClockJitter(int32_t microseconds) {
  if (microseconds <= 0) return;
  uint32_t before = 0;
  randomSplitInterval(uint32_t(microseconds), &before, &after_);
  spinWaitTicks(before);
}

void ClockJitter::finish() {
  if (after_ > 0) spinWaitTicks(after_);
  after_ = 0;
}

void randomSplitInterval(uint32_t microseconds, uint32_t* first, uint32_t* second) {
  uint32_t t = static_cast<uint32_t>(QZgc::ticksPerSecond() * microseconds / 1000000);
  if (t == 0) {
    *first = *second = 0;
    return;
  }
  constexpr uint64_t kModulus = 0x7FFFFFFF;  // 2^31 - 1, prime
  uint64_t seed = gSplitterSeed.load(std::memory_order_relaxed);
  while (seed == 0) seed = QZgc::monotonicTicks() % kModulus;
  // Rejecting draws at or above the last whole multiple of t keeps the split uniform.
  uint64_t limit = kModulus - (kModulus % t);
  do {
    seed = seed * 48271 % kModulus;
  } while (seed >= limit);
  gSplitterSeed.store(seed, std::memory_order_relaxed);
  *first = static_cast<uint32_t>(seed % t);
  *second = t - *first;
}

uint32_t roundUpPowerOfTwo(uint32_t n) {
  uint32_t p = 2;
  while (p < n && p < 0x80000000u) p <<= 1;
  return p;
}

uint32_t systemPageSize() {
  return gPageSizeReady.load(std::memory_order_relaxed) ? 4096 : 0;
}

void initTimingUtilities() {
  (void)QZgc::ticksPerSecond();
  gPageSizeReady.store(true, std::memory_order_relaxed);
}

}  // namespace korvex
