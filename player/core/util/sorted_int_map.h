// SortedIntMap: an ordered map from signed 32-bit keys to 64-bit values, kept as two parallel arrays sorted
// by key and searched by bisection. The keys sit apart from the values so that a search touches only the
// 4-byte keys; appending a key above the last one makes no search, so a map built in key order costs linear
// time. The map never looks at the values and owns none of them: a caller that stores owned pointers frees
// them itself (walk valueAt up to count) before clear or destruction. Reads out of range answer 0 (values) or
// -1 (keys). An array size past the allocation limit ends the process with the implementation-limit abort.
#pragma once

#include <cstdint>

namespace coreplayer {

class SortedIntMap {
 public:
  static constexpr int32_t kDefaultCapacity = 1024;

  explicit SortedIntMap(int32_t capacity = kDefaultCapacity);
  ~SortedIntMap();
  SortedIntMap(const SortedIntMap&) = delete;
  SortedIntMap& operator=(const SortedIntMap&) = delete;

  // Forgets every entry; the arrays and the capacity stay.
  void clear() { count_ = 0; }
  // The previous value of the key, or 0 when the key is new.
  int64_t put(int32_t key, int64_t value);
  bool contains(int32_t key) const { return search(key) >= 0; }
  // The index of the key, else of the greatest smaller key; -1 when every key is greater.
  int32_t floorIndex(int32_t key) const;
  // The index of the key, else of the least greater key; count when every key is smaller.
  int32_t ceilingIndex(int32_t key) const;
  int64_t valueAt(int32_t index) const { return index >= 0 && index < count_ ? values_[index] : 0; }
  int32_t keyAt(int32_t index) const { return index >= 0 && index < count_ ? keys_[index] : -1; }
  int32_t count() const { return count_; }
  int32_t capacity() const { return capacity_; }

 private:
  // The index of the key, or the bitwise complement of its insertion point.
  int32_t search(int32_t key) const;
  void grow();

  int32_t* keys_ = nullptr;
  int64_t* values_ = nullptr;
  int32_t capacity_ = 0;
  int32_t count_ = 0;
};

}  // namespace coreplayer
