// SortedIntMap: bisection, ordered insertion and doubling growth over two system-allocated arrays.
#include "player/core/util/sorted_int_map.h"

#include <cstring>

#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {
namespace {

// Both arrays must stay below the system allocator's limit of 2^32 bytes: 2^30 keys, 2^29 values.
void checkCapacity(int64_t n) {
  if (n < 0 || n >= (int64_t{1} << 29)) QZgc::abortTooLargeAllocation();
}

}  // namespace

SortedIntMap::SortedIntMap(int32_t capacity) : capacity_(capacity) {
  checkCapacity(capacity);
  if (capacity == 0) return;
  keys_ = static_cast<int32_t*>(QZgc::systemAlloc(sizeof(int32_t) * static_cast<size_t>(capacity)));
  values_ = static_cast<int64_t*>(QZgc::systemAlloc(sizeof(int64_t) * static_cast<size_t>(capacity)));
}

SortedIntMap::~SortedIntMap() {
  QZgc::systemFree(keys_);
  QZgc::systemFree(values_);
  keys_ = nullptr;
  values_ = nullptr;
  capacity_ = 0;
  count_ = 0;
}

int32_t SortedIntMap::search(int32_t key) const {
  int32_t lo = 0, hi = count_;
  while (lo < hi) {
    const int32_t mid = (lo + hi - 1) / 2;
    if (keys_[mid] < key)
      lo = mid + 1;
    else if (keys_[mid] > key)
      hi = mid;
    else
      return mid;
  }
  return ~lo;
}

int32_t SortedIntMap::floorIndex(int32_t key) const {
  const int32_t at = search(key);
  return at >= 0 ? at : ~at - 1;
}

int32_t SortedIntMap::ceilingIndex(int32_t key) const {
  const int32_t at = search(key);
  return at >= 0 ? at : ~at;
}

int64_t SortedIntMap::put(int32_t key, int64_t value) {
  if (count_ == 0 || keys_[count_ - 1] < key) {
    if (count_ == capacity_) grow();
    keys_[count_] = key;
    values_[count_] = value;
    ++count_;
    return 0;
  }
  const int32_t at = search(key);
  if (at >= 0) {
    const int64_t old = values_[at];
    values_[at] = value;
    return old;
  }
  const int32_t p = ~at;
  if (count_ == capacity_) grow();
  const size_t tail = static_cast<size_t>(count_ - p);
  std::memmove(keys_ + p + 1, keys_ + p, tail * sizeof(int32_t));
  std::memmove(values_ + p + 1, values_ + p, tail * sizeof(int64_t));
  keys_[p] = key;
  values_[p] = value;
  ++count_;
  return 0;
}

void SortedIntMap::grow() {
  const int64_t grown = capacity_ == 0 ? 4 : int64_t{capacity_} * 2;
  checkCapacity(grown);
  capacity_ = static_cast<int32_t>(grown);
  const size_t n = static_cast<size_t>(capacity_);
  auto* keys = static_cast<int32_t*>(QZgc::systemAlloc(sizeof(int32_t) * n));
  if (count_ > 0) std::memcpy(keys, keys_, sizeof(int32_t) * static_cast<size_t>(count_));
  QZgc::systemFree(keys_);
  keys_ = keys;
  auto* values = static_cast<int64_t*>(QZgc::systemAlloc(sizeof(int64_t) * n));
  if (count_ > 0) std::memcpy(values, values_, sizeof(int64_t) * static_cast<size_t>(count_));
  QZgc::systemFree(values_);
  values_ = values;
}

}  // namespace coreplayer
