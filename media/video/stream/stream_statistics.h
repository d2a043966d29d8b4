// The measures of a stream's statistics. ByteRateMeter: the stream's incoming data as time-stamped entries
// in a ring of 512 (data, pause and resume markers) on the player's millisecond clock, and the recent and
// average byte rates read from them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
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

}  // namespace coreplayer
