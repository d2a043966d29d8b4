// PlayerArray: the growable array of component pointers that player services keep (media components,
// the NetConnection lists). Setting a length beyond the capacity grows the block by the player's rule: an
// array without a block gets exactly the length asked for; one with a block grows to twice its capacity
// times (length / (twice the capacity) + 1), so repeated growth doubles while a large jump lands on a
// multiple of twice the old capacity. With `copyAll` every slot of the old block moves, else only the
// counted ones. Blocks come from the system allocator, whose failure or 32-bit size limit ends the process.
#pragma once

#include <cstdint>
#include <cstring>

#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

// The capacity after asking for length n (unchanged when it already holds n); 0 when it would not fit in
// 32 bits.
constexpr uint64_t grownCapacity(uint32_t capacity, uint32_t n) {
  if (capacity >= n) return capacity;
  if (capacity == 0) return n;
  const uint64_t twice = uint64_t{capacity} * 2;
  const uint64_t grown = twice * (n / twice + 1);
  return grown > UINT32_MAX ? 0 : grown;
}

template <typename T>
class PlayerArray {
 public:
  explicit PlayerArray(bool copyAll = false) : copyAll_(copyAll) {}
  ~PlayerArray() {
    if (items_) QZgc::systemFree(items_);
  }
  PlayerArray(const PlayerArray&) = delete;
  PlayerArray& operator=(const PlayerArray&) = delete;

  void setLength(uint32_t n) {
    if (capacity_ < n) {
      const uint64_t capacity = grownCapacity(capacity_, n);
      if (capacity == 0 || capacity > SIZE_MAX / sizeof(T*) || capacity * sizeof(T*) > UINT32_MAX)
        QZgc::abortTooLargeAllocation();
      auto** block = static_cast<T**>(QZgc::systemAlloc(static_cast<size_t>(capacity) * sizeof(T*), 1));
      if (items_) {
        std::memcpy(block, items_, (copyAll_ ? capacity_ : count_) * sizeof(T*));
        QZgc::systemFree(items_);
      }
      items_ = block;
      capacity_ = static_cast<uint32_t>(capacity);
    }
    count_ = n;
  }
  T*& operator[](uint32_t i) { return items_[i]; }
  uint32_t length() const { return count_; }
  uint32_t capacity() const { return capacity_; }

 private:
  T** items_ = nullptr;
  uint32_t count_ = 0;
  uint32_t capacity_ = 0;
  bool copyAll_;
};

}  // namespace coreplayer
