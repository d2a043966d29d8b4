// The C library's additive generator (31 words of state, a lag of 3), seeded the library's way, so that the
// encoder's refresh counters come out as they do after seeding it with 0, without touching the process's
// own generator.
#include "media/codecs/spark_encoder.h"

namespace coreplayer::vcodec {

void SparkRandom::seed(uint32_t seed) {
  // The library takes seed 0 as 1.
  int32_t word = seed == 0 ? 1 : int32_t(seed);
  state_[0] = uint32_t(word);
  for (int i = 1; i < 31; i++) {
    // 16807 x word mod (2^31 - 1) without overflow.
    const int32_t hi = word / 127773, lo = word % 127773;
    word = 16807 * lo - 2836 * hi;
    if (word < 0) word += 2147483647;
    state_[i] = uint32_t(word);
  }
  front_ = 3, rear_ = 0;
  for (int i = 0; i < 310; i++) next();
}

int32_t SparkRandom::next() {
  state_[front_] += state_[rear_];
  const int32_t result = int32_t(state_[front_] >> 1);
  front_ = front_ + 1 == 31 ? 0 : front_ + 1;
  rear_ = rear_ + 1 == 31 ? 0 : rear_ + 1;
  return result;
}

}  // namespace coreplayer::vcodec
