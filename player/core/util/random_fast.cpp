// TRandomFast: one shift-register step per call, hashed. Seeded lazily from the platform's millisecond clock.
#include "player/core/util/random_fast.h"

#include "platform/host/time_base.h"
#include "player/core/util/number_utils.h"

namespace coreplayer {

int32_t TRandomFast::next() {
  if (seed == 0) {
    seed = static_cast<uint32_t>(host::getElapsedMilliseconds());
    tapMask = 0x48000000;
    max = 0x7FFFFFFF;
  }
  uint32_t s = seed >> 1;
  if (seed & 1) s ^= tapMask;
  seed = s;
  return mixInt32Hash(static_cast<int32_t>(s * 71u)) & 0x7FFFFFFF;
}

TRandomFast& globalRandomFast() {
  static TRandomFast generator;
  return generator;
}

}  // namespace coreplayer
