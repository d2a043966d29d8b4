// FrameRateTracker: a short history of frame intervals, newest first, about a second long. The camera's
// capture side asks it whether an arriving frame keeps to the configured rate; the camera instances and the
// camera encoder record delivered pictures and output sizes in it and read frames and values per second.
#pragma once

#include <cstdint>
#include <deque>

namespace coreplayer {

class FrameRateTracker {
 public:
  struct Rates {
    double framesPerSecond = 0;
    double valuesPerSecond = 0;
  };

  // Whether a frame at `now` (ms) keeps to `fps`: at least 1000 / fps ms after the last one, or, on
  // average with the stored intervals, no faster. An accepted frame is recorded with value 1.
  bool acceptFrame(uint64_t now, double fps);
  // A new entry {now - last, value} (none for the first call); then the history is cut back to about a
  // second: past the first entry at which `fps` entries were counted and one of them had a value.
  void record(uint64_t now, uint64_t value, double fps);
  Rates rates() const;
  // Forgets the entries; the time of the last frame stays.
  void clear() { entries_.clear(); }
  // Forgets everything.
  void init() {
    entries_.clear();
    last_ = 0;
  }
  size_t size() const { return entries_.size(); }
  uint64_t last() const { return last_; }

 private:
  struct Entry {
    uint64_t interval;
    uint64_t value;
  };
  std::deque<Entry> entries_;  // newest first
  uint64_t last_ = 0;          // ms of the last recorded frame, 0 for none
};

}  // namespace coreplayer
