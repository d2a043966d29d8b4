// A map from int32 keys to values, the keys kept in ascending order beside their values at the same index.
// Lookups bisect the key list; both lists start with the same capacity. Used for per-touch-point state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace korvex {

template <typename Value>
class HeapSortedMap {
 public:
  explicit HeapSortedMap(size_t initialCapacity = 4) {
    keys_.reserve(initialCapacity);
    values_.reserve(initialCapacity);
  }

  size_t size() const { return keys_.size(); }
  int32_t keyAt(size_t index) const { return keys_[index]; }
  Value& valueAt(size_t index) { return values_[index]; }

  // The index of key, or the bitwise complement of the position where it would be inserted.
  int64_t find(int32_t key) const {
    size_t low = 0, high = keys_.size();
    while (low < high) {
      size_t mid = low + (high - low) / 2;
      if (keys_[mid] == key) return static_cast<int64_t>(mid);
      if (keys_[mid] < key)
        low = mid + 1;
      else
        high = mid;
    }
    return ~static_cast<int64_t>(low);
  }

  // Sets the value of key, inserting it in order when missing.
  void put(int32_t key, Value value) {
    int64_t at = find(key);
    if (at >= 0) {
      values_[static_cast<size_t>(at)] = std::move(value);
      return;
    }
    const size_t pos = static_cast<size_t>(~at);
    keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(pos), key);
    values_.insert(values_.begin() + static_cast<std::ptrdiff_t>(pos), std::move(value));
  }

  // Removes key; false when it is missing.
  bool remove(int32_t key) {
    int64_t at = find(key);
    if (at < 0) return false;
    keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(at));
    values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
  }

 private:
  std::vector<int32_t> keys_;
  std::vector<Value> values_;
};

}  // namespace korvex
