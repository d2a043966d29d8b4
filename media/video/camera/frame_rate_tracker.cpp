#include "media/video/camera/frame_rate_tracker.h"

namespace coreplayer {

bool FrameRateTracker::acceptFrame(uint64_t now, double fps) {
  if (!(fps > 0)) return false;
  const double minimum = 1000.0 / fps;
  const uint64_t d = now - last_;
  bool accept = double(d) >= minimum;
  if (!accept) {
    uint64_t sum = d;
    for (const Entry& e : entries_) sum += e.interval;
    accept = double(sum) / double(entries_.size() + 1) >= minimum;
  }
  if (accept) record(now, 1, fps);
  return accept;
}

void FrameRateTracker::record(uint64_t now, uint64_t value, double fps) {
  if (last_ != 0) entries_.push_front({now - last_, value});
  last_ = now;
  size_t j = 0;
  bool valued = false;
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    ++j;
    valued = valued || it->value != 0;
    if (double(j) >= fps && valued) {
      entries_.erase(it + 1, entries_.end());
      break;
    }
  }
}

FrameRateTracker::Rates FrameRateTracker::rates() const {
  uint64_t intervals = 0, values = 0, valued = 0;
  for (const Entry& e : entries_) {
    intervals += e.interval;
    values += e.value;
    valued += e.value != 0;
  }
  Rates r;
  if (intervals > 0) r.framesPerSecond = double(valued) * 1000.0 / double(intervals);
  if (valued > 0 && intervals > 0) r.valuesPerSecond = double(values) * 1000.0 / double(intervals);
  return r;
}

}  // namespace coreplayer
