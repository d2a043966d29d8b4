// PointerHashtable: an open-addressing table keyed by address (the collector's weak-reference table, and
// player tables). Key 0 marks an empty slot, key 1 a deleted one. Probing steps grow by one (slot + 1, + 2,
// + 3, ...). The capacity is a power of two, never below 16; an empty table shares one static array.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QZgc {

class PointerHashtable {
 public:
  static constexpr uint32_t kMinCapacity = 16;
  struct Entry {
    void* value;
    uintptr_t key;
  };

  PointerHashtable();
  ~PointerHashtable();
  PointerHashtable(const PointerHashtable&) = delete;
  PointerHashtable& operator=(const PointerHashtable&) = delete;

  // Replaces the value of an existing key (the count stays), else inserts. Keys must be 2 or above.
  void put(const void* key, void* value);
  // Removes the key; answers its value or null. With allowShrink the table may rehash smaller.
  void* remove(const void* key, bool allowShrink);
  void* get(const void* key) const;
  // Rehashes to the size the live entries ask for; answers false (table unchanged) when the new array
  // cannot be had while shrinking.
  bool rehash(bool allowShrink);

  uint32_t capacity() const { return capacity_; }
  uint32_t count() const { return count_; }  // used slots, deleted ones included
  uint32_t deleted() const { return deleted_; }
  uint32_t live() const { return count_ - deleted_; }

  // Live entries in slot order: for (auto it = t.begin(); it.valid(); it.next()) ...
  class Iterator {
   public:
    explicit Iterator(const PointerHashtable* t) : t_(t) { skip(); }
    bool valid() const { return i_ < t_->capacity_; }
    void next() {
      i_++;
      skip();
    }
    const void* key() const { return reinterpret_cast<const void*>(t_->entries_[i_].key); }
    void* value() const { return t_->entries_[i_].value; }

   private:
    void skip() {
      while (i_ < t_->capacity_ && t_->entries_[i_].key < 2) i_++;
    }
    const PointerHashtable* t_;
    uint32_t i_ = 0;
  };
  Iterator begin() const { return Iterator(this); }

  static uint32_t find(uintptr_t key, const Entry* entries, uint32_t capacity);

 private:
  void release();
  Entry* entries_;
  uint32_t capacity_;
  uint32_t count_ = 0;
  uint32_t deleted_ = 0;
};

}  // namespace QZgc
