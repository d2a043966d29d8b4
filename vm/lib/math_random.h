// The script random generator behind Math.random and Number.random: a 32-bit shift register stepped and
// then scrambled by an integer hash. Each Math class object holds one state; it is used only by the
// thread that runs its VM core.
#pragma once

#include <cstdint>

#include "vm/core/builtin_classes.h"

namespace korvex {

using RandomState = TRandomFast;

// seed = the override when one is set, else the low 32 bits of the monotonic tick counter; tap 0x48000000;
// the mask word 0x7FFFFFFF (unread).
void seedRandom(RandomState& state);
// A seed every state seeded from now on starts from, so that runs repeat (tests, the launcher's option);
// 0 clears it. Process-wide; states seeded before keep their sequences.
void setRandomSeedOverride(uint32_t seed);
uint32_t randomSeedOverride();
// The next value in 0 .. 2^31 - 1 (a zero state is seeded again first: it would never change).
int32_t nextRandom(RandomState& state);
// nextRandom x 2^-31, in [0, 1).
double randomFraction(RandomState& state);
// 0 for n < 1, else nextRandom modulo n.
int32_t randomBelow(RandomState& state, int32_t n);

}  // namespace korvex
