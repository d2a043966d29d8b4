// The player's fast pseudo-random generator: a Galois shift register whose state is scrambled by the integer
// mixing hash. One instance serves the legacy script's Math.random and the random part of generated
// local-connection names. Not for anything that needs unpredictability.
#pragma once

#include <cstdint>

namespace coreplayer {

struct TRandomFast {
  uint32_t seed = 0;  // 0 = not yet seeded; the first call seeds from the millisecond clock
  uint32_t tapMask = 0;
  uint32_t max = 0;  // stored, not otherwise used

  // A value in 0..0x7FFFFFFF.
  int32_t next();
};

// The process-wide generator of the platform globals.
TRandomFast& globalRandomFast();

}  // namespace coreplayer
