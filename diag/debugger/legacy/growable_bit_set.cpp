#include "diag/debugger/legacy/growable_bit_set.h"

#include <cstring>

namespace diag {

GrowableBitSet::~GrowableBitSet() {
  delete[] heap_;
}

void GrowableBitSet::add(uint32_t n) {
  const uint32_t word = n / 64;
  if (word >= count_) {
    uint32_t count = count_;
    while (word >= count) count *= 2;
    auto* grown = new uint64_t[count]();
    std::memcpy(grown, words(), sizeof(uint64_t) * count_);
    delete[] heap_;
    heap_ = grown;
    count_ = count;
  }
  words()[word] |= uint64_t{1} << (n % 64);
}

bool GrowableBitSet::contains(uint32_t n) const {
  const uint32_t word = n / 64;
  return word < count_ && (words()[word] >> (n % 64) & 1) != 0;
}

}  // namespace diag
