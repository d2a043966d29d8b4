// The script random generator (see the header). The arithmetic is on 32-bit words with wrap-around;
// right shifts of the hashed words are arithmetic, as the generator's sequence depends on it.
#include "vm/lib/math_random.h"

#include <atomic>

#include "vm/gc/platform.h"

namespace korvex {

namespace {

// An arithmetic shift right of the word read as signed.
inline uint32_t shiftRightSigned(uint32_t v, int bits) {
  return static_cast<uint32_t>(static_cast<int32_t>(v) >> bits);
}

// 0: none (a zero seed would never change).
std::atomic<uint32_t> seedOverride{0};

}  // namespace

void setRandomSeedOverride(uint32_t seed) {
  seedOverride.store(seed, std::memory_order_relaxed);
}

uint32_t randomSeedOverride() {
  return seedOverride.load(std::memory_order_relaxed);
}

void seedRandom(RandomState& state) {
  const uint32_t chosen = randomSeedOverride();
  state.seed = chosen != 0 ? chosen : static_cast<uint32_t>(QZgc::monotonicTicks());
  state.tapMask = 0x48000000;
  state.max = 0x7FFFFFFF;
}

int32_t nextRandom(RandomState& state) {
  if (state.seed == 0) seedRandom(state);
  uint32_t n = state.seed >> 1;
  if (state.seed & 1) n ^= state.tapMask;
  state.seed = n;
  uint32_t s = 71 * n;
  uint32_t v = ((s << 13) ^ s) - shiftRightSigned(s, 21);
  uint32_t r = ((v * v * 15731 + 789221) * v + 1376312589) & 0x7FFFFFFF;
  r = r + v;
  r = ((r << 13) ^ r) - shiftRightSigned(r, 21);
  return static_cast<int32_t>(r & 0x7FFFFFFF);
}

double randomFraction(RandomState& state) {
  return nextRandom(state) * (1.0 / 2147483648.0);
}

int32_t randomBelow(RandomState& state, int32_t n) {
  return n < 1 ? 0 : nextRandom(state) % n;
}

}  // namespace korvex
