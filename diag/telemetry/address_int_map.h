// AddressIntMap: the open-addressing table from a 64-bit address to a 64-bit value with which the samplers
// number the methods of their call stacks and follow the objects and blocks they report. Key 0 marks an empty
// slot and key 1 a deleted one, so addresses 0 and 1 are never stored; an absent key reads 0, which is why
// the values stored start at 1. The table has no lock: its owner serialises all access.
#pragma once

#include <cstdint>

namespace diag {

class AddressIntMap {
 public:
  struct Entry {
    uint64_t value;
    uint64_t key;
  };
  static constexpr uint64_t kEmptyKey = 0;
  static constexpr uint64_t kDeletedKey = 1;

  // A table of `capacity` slots (a power of two), allocated at once.
  explicit AddressIntMap(uint32_t capacity = 16);
  ~AddressIntMap() { destroy(); }
  AddressIntMap(const AddressIntMap&) = delete;
  AddressIntMap& operator=(const AddressIntMap&) = delete;

  // The slot holding `key`, else the empty slot that ends its probe path (deleted slots are passed over).
  uint32_t find(uint64_t key) const;
  // 0 when the key is absent.
  uint64_t lookup(uint64_t key) const { return entries_[find(key)].value; }
  // Stores into the first deleted slot of the key's probe path when there is one; grows the table when
  // three quarters of it are used (an allocation failure there ends the process).
  void put(uint64_t key, uint64_t value);
  // Marks the key's slot deleted; false when the key is absent.
  bool remove(uint64_t key);
  // Doubles, halves or keeps the capacity for the live entries and moves them into a fresh array. With
  // `mayFail` nothing changes while the page heap is aborting or when the allocation fails.
  void rebuild(bool mayFail);
  // Frees the entries; the table is not used again.
  void destroy();
  // Drops every entry and starts again with `capacity` slots.
  void reset(uint32_t capacity);

  uint32_t capacity() const { return capacity_; }
  uint32_t used() const { return used_; }
  uint32_t deleted() const { return deleted_; }
  uint32_t live() const { return used_ - deleted_; }

 private:
  static uint32_t home(uint64_t key, uint32_t mask) {
    return (static_cast<uint32_t>(key << 29) ^ static_cast<uint32_t>(key >> 3)) & mask;
  }

  Entry* entries_ = nullptr;
  uint32_t capacity_;
  uint32_t used_ = 0;
  uint32_t deleted_ = 0;
};

}  // namespace diag
