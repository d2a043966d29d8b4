// The minimal standard step without division: 16807 × state split at bit 16 and recombined modulo 2^31 − 1.
#include "net/p2p/rtmfp/min_std_random.h"

namespace rtmfp {

MinStdRandom::MinStdRandom() {
  // A state of 0 (or a multiple of the modulus) would stay 0 for ever.
  state_ = reinterpret_cast<uintptr_t>(this) % maximum();
  if (state_ == 0) state_ = 1;
}

uint32_t MinStdRandom::next() {
  uint64_t lo = 16807 * (state_ & 0xFFFF);
  uint64_t hi = 16807 * (state_ >> 16);
  lo += (hi & 0x7FFF) << 16;
  lo += hi >> 15;
  if (lo > maximum()) lo -= maximum();
  // A seed above the modulus (setSeed takes any word) still leaves the generator's range after one step.
  if (lo > maximum()) lo %= maximum();
  state_ = lo;
  return static_cast<uint32_t>(state_);
}

}  // namespace rtmfp
