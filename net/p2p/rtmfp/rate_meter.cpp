// `RateMeter`: the window arithmetic.
#include "net/p2p/rtmfp/rate_meter.h"

namespace rtmfp {

void RateMeter::init(uint32_t start) {
  windowStart_ = start;
  windowBytes_ = 0;
  previousRate_ = 0;
}

double RateMeter::rate(uint32_t now) const {
  uint32_t elapsed = now - windowStart_;
  if (elapsed == 0) elapsed = 1;
  const double w = windowMs_;
  const uint64_t twoWindows = 2 * static_cast<uint64_t>(windowMs_);
  if (elapsed > twoWindows) return 0;
  if (elapsed > windowMs_)
    return ((twoWindows - elapsed) / w) * (static_cast<double>(windowBytes_) / w * 1000);
  double share = elapsed / w;
  return (1 - share) * previousRate_ + share * (static_cast<double>(windowBytes_) / elapsed * 1000);
}

void RateMeter::add(uint64_t bytes, uint32_t now) {
  uint32_t elapsed = now - windowStart_;
  if (elapsed > windowMs_) {
    if (elapsed <= 2 * static_cast<uint64_t>(windowMs_)) {
      previousRate_ = rate(now);
      windowStart_ += windowMs_;
    } else {
      previousRate_ = 0;
      windowStart_ = now;
    }
    windowBytes_ = bytes;
  } else {
    windowBytes_ += bytes;
  }
}

}  // namespace rtmfp
