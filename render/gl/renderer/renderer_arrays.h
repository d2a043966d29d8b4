// The growth rule of the renderer's arrays (the buffer-name pool, the target and clip stacks, the owner and
// buffer lists): room for one more grows the capacity by doubling from 16, computed in 64 bits, and a size
// past 32 bits ends the process rather than wrapping.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "vm/gc/enter_frame.h"

namespace coreplayer {

template <typename T>
void reserveOneMore(std::vector<T>& v) {
  if (v.size() < v.capacity()) return;
  const uint64_t grown = std::max<uint64_t>(16, uint64_t(v.capacity()) * 2);
  if (grown * sizeof(T) > 0xFFFFFFFEull) QZgc::abortTooLargeAllocation();
  v.reserve(size_t(grown));
}

}  // namespace coreplayer
