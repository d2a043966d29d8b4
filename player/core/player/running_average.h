// RunningAverage: the mean of the last eight timing samples, kept as their sum. The first sample fills all
// eight slots, so the mean is meaningful from the first frame on; a non-zero cap drops outliers (a stall of
// the application must not poison the adaptive render rate).
#pragma once

#include <cstdint>

namespace coreplayer {

struct RunningAverage {
  uint32_t total = 0;
  int32_t index = 8;  // 8: not filled yet
  uint32_t samples[8] = {};

  void add(uint32_t sample, uint32_t cap) {
    if (cap != 0 && cap < sample) return;
    if (index == 8) {
      for (uint32_t& s : samples) s = sample;
      total = sample * 8;
      index = 0;
      return;
    }
    total = total - samples[index] + sample;
    samples[index] = sample;
    index = (index + 1) & 7;
  }
};

// The platform's millisecond clock runs from process start and wraps below 2^31. Differences are taken
// modulo 2^31; one of less than 2^30 means the first time is at or after the second.
inline int32_t clockDifference(int64_t later, int64_t earlier) {
  return static_cast<int32_t>((later - earlier) & 0x7FFFFFFF);
}
// The clock's time `ms` after `time`, on the same 2^31 ring.
inline int32_t clockPlus(int32_t time, int32_t ms) {
  return static_cast<int32_t>((static_cast<int64_t>(time) + ms) & 0x7FFFFFFF);
}
inline bool clockAtOrAfter(int64_t time, int64_t reference) {
  return clockDifference(time, reference) < (1 << 30);
}

}  // namespace coreplayer
