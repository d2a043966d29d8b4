// `RateMeter`: a windowed byte-rate estimate for flows and the group statistics. The rate of the window
// before fades out as the current window fills; after two idle windows the rate is 0 and the next sample
// starts a new window. Times are 32-bit milliseconds and may wrap.
#pragma once

#include <cstdint>

#include "net/p2p/rtmfp/ref_object.h"

namespace rtmfp {

class RateMeter : public RefObject {
 public:
  static constexpr uint32_t kDefaultWindowMs = 5000;

  explicit RateMeter(uint32_t start = 0) { init(start); }

  void init(uint32_t start);
  void add(uint64_t bytes, uint32_t now);
  // Bytes per second at `now`.
  double rate(uint32_t now) const;

  // 0 becomes 1.
  void setWindow(uint32_t ms) { windowMs_ = ms ? ms : 1; }
  uint32_t window() const { return windowMs_; }
  uint32_t windowStart() const { return windowStart_; }

 private:
  uint32_t windowMs_ = kDefaultWindowMs;
  uint32_t windowStart_ = 0;
  uint64_t windowBytes_ = 0;
  double previousRate_ = 0;
};

}  // namespace rtmfp
