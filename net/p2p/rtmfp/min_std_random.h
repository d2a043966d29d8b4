// `MinStdRandom`: the Park-Miller minimal standard generator (state × 16807 mod 2^31 − 1), for the library's
// non-secret draws (skip-list levels, timing jitter). Key material comes from `RandomSource` instead.
#pragma once

#include <cstdint>

#include "net/p2p/rtmfp/ref_object.h"

namespace rtmfp {

class MinStdRandom : public RefObject {
 public:
  // Seeded from the object's own address.
  MinStdRandom();
  void setSeed(uint64_t seed) { state_ = seed; }
  uint32_t next();
  static constexpr uint32_t maximum() { return 0x7FFFFFFFu; }

 private:
  uint64_t state_;
};

}  // namespace rtmfp
