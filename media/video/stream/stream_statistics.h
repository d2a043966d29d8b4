// The measures of a stream's statistics. ByteRateMeter: the stream's incoming data as time-stamped entries
// in a ring of 512 (data, pause and resume markers) on the player's millisecond clock, and the recent and
// average byte rates read from them. SampleMeter: the samples the pipeline decoded or showed, with the
// process's CPU and memory use at each. FrameRateMeter: the frame rate over the last 16 pictures.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

namespace coreplayer {

class ByteRateMeter {
 public:
  static constexpr uint32_t kSlots = 512;
  enum Kind : uint16_t { kData = 0, kPause = 31, kResume = 32 };
  // The player's elapsed milliseconds, read through the meter's owner; a meter without one ignores every
  // operation and reports 0.
  using Clock = std::function<uint32_t()>;

  explicit ByteRateMeter(Clock clock = {}) : clock_(std::move(clock)) {}

  void addBytes(uint32_t bytes);
  // A pause or resume marker; any other kind is ignored.
  void addMarker(uint16_t kind);
  // Bytes per second over the last two seconds: entries up to a second old count whole, older ones less and
  // less over the second second.
  double recentRate() const;
  // Bytes per second over the whole ring, the time between pauses and their resumes left out.
  double averageRate() const;
  double totalBytes() const { return total_; }

  struct Entry {
    uint32_t time = 0;  // 0: never written
    uint64_t bytes = 0;
    uint16_t kind = kData;
  };
  const Entry& slot(uint32_t index) const { return ring_[index % kSlots]; }

 private:
  void store(uint32_t time, uint64_t bytes, uint16_t kind);

  Clock clock_;
  uint32_t count_ = 0;
  double total_ = 0;
  std::array<Entry, kSlots> ring_{};
};

// Written by the pipeline's threads and read by the main thread: every operation takes the meter's lock.
class SampleMeter {
 public:
  static constexpr uint32_t kSlots = 256;
  // The player's millisecond clock and the CPU use (a share) and memory in bytes at a sample; a meter
  // without them takes the samples' own times and counts no use.
  struct Sources {
    std::function<uint32_t()> clock;
    std::function<double()> cpu;
    std::function<double()> memory;
  };

  explicit SampleMeter(Sources sources = {}) : sources_(std::move(sources)) {}

  void push(uint64_t bytes, uint32_t time, uint8_t kind);
  // Bytes per second over the last 256 samples (their time span, 0 counting as a second); 0 without any.
  double rate() const;
  // Samples per second over the whole time span seen, when it exceeds a second; else 0.
  double samplesPerSecond() const;
  // Bytes per second over the whole time span seen, when it exceeds a second; else 0.
  double bytesPerSecond() const;
  uint32_t count() const;
  int32_t firstSampleTime() const;
  double averageCpu() const;
  double averageMemory() const;
  void reset();

 private:
  struct Entry {
    uint32_t time = 0;
    uint64_t bytes = 0;
  };
  uint32_t spanLocked() const { return largest_ > smallest_ ? largest_ - smallest_ : 0; }

  Sources sources_;
  mutable std::mutex lock_;
  std::array<Entry, kSlots> ring_{};
  uint32_t count_ = 0;
  double total_ = 0;
  uint32_t smallest_ = 0xFFFFFFFFu;
  uint32_t largest_ = 0;
  int32_t firstTime_ = -1;
  double cpuSum_ = 0;
  double memorySum_ = 0;
  uint32_t usageSamples_ = 0;
  uint8_t lastKind_ = 0;
};

// The rate of the pictures a stream shows, from the times of the last 16 (main thread).
class FrameRateMeter {
 public:
  static constexpr uint32_t kStamps = 16;
  // More than this long without a picture, the rate is 0 and the count starts again.
  static constexpr uint32_t kIdleMs = 4001;

  // A picture shown at `now`; the rate once 16 were counted. `keepForReport` adds the rate to the report's
  // average.
  void countFrame(uint32_t now, bool keepForReport);
  // A time update without a picture: the rate falls as the newest stamp ages.
  void update(uint32_t now);
  double fps() const { return fps_; }
  // The average of the rates kept for the report; 0 without one.
  double reportedAverage() const { return rateCount_ ? rateSum_ / rateCount_ : 0; }
  void reset() { *this = FrameRateMeter(); }

 private:
  uint32_t counter_ = 0;
  std::array<uint32_t, kStamps> stamps_{};
  double fps_ = 0;
  double rateSum_ = 0;
  uint32_t rateCount_ = 0;
};

}  // namespace coreplayer
