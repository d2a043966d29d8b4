// AmfPositions: the writer's reference tables, from the address of a string, object or class description to
// its position in order of first appearance. Open addressing with linear probing over a power-of-two array
// kept at most half full; nothing is removed while a value is written. A graph of many objects would
// rebuild a large array for every top-level value, so each thread keeps the array of its last large table
// of each kind for the next one: an entry counts only when it carries the table's generation, so a kept
// array is emptied by taking the next generation. The keys are not traced: the writer keeps what they
// address alive through its lists.
#pragma once

#include <cstdint>

namespace korvex {

class AmfPositions {
 public:
  // The tables a writer keeps, each with its own kept array.
  enum Kind : uint8_t { kStrings, kObjects, kTraits, kKinds };
  static constexpr uint32_t kAbsent = UINT32_MAX;
  // The largest array a thread keeps (entries, 16 bytes each); a larger table is freed with its writer.
  static constexpr uint32_t kKeptCapacity = 1u << 18;

  explicit AmfPositions(Kind kind) : kind_(kind) {}
  ~AmfPositions();
  AmfPositions(const AmfPositions&) = delete;
  AmfPositions& operator=(const AmfPositions&) = delete;

  // The position of key, or kAbsent after entering key at position `next`.
  uint32_t findOrAdd(const void* key, uint32_t next) {
    if (count_ * 2 >= capacity_) grow();
    const auto k = reinterpret_cast<uintptr_t>(key);
    for (uint32_t slot = slotOf(k);; slot = (slot + 1) & (capacity_ - 1)) {
      Entry& e = entries_[slot];
      if (e.generation != generation_) {
        e = {k, next, generation_};
        count_++;
        return kAbsent;
      }
      if (e.key == k) return e.position;
    }
  }
  // The position of key, or kAbsent.
  uint32_t find(const void* key) const {
    if (count_ == 0) return kAbsent;
    const auto k = reinterpret_cast<uintptr_t>(key);
    for (uint32_t slot = slotOf(k);; slot = (slot + 1) & (capacity_ - 1)) {
      const Entry& e = entries_[slot];
      if (e.generation != generation_) return kAbsent;
      if (e.key == k) return e.position;
    }
  }
  // Starts loading the slot where key's probe begins.
  void prefetch(const void* key) const {
    if (capacity_) __builtin_prefetch(&entries_[slotOf(reinterpret_cast<uintptr_t>(key))]);
  }

  uint32_t count() const { return count_; }
  uint32_t capacity() const { return capacity_; }

 private:
  struct Entry {
    uintptr_t key;
    uint32_t position;
    uint32_t generation;  // the entry is empty unless this is the table's
  };
  static constexpr uint32_t kMinCapacity = 64;
  struct Kept;
  static Kept& kept(Kind kind);

  // The address in 8-byte units, its bits below the table's size kept and moved round the table by an
  // offset mixed from every bit above them: addresses of one window of `capacity` units keep their order
  // (objects made one after another probe slots one after another, a stream through the table), while
  // windows apart land at offsets apart.
  uint32_t slotOf(uintptr_t key) const {
    const uint64_t unit = uint64_t{key} >> 3;
    const uint64_t window = unit >> (64 - shift_);
    return static_cast<uint32_t>((unit + ((window * 0x9E3779B97F4A7C15ull) >> shift_)) & (capacity_ - 1));
  }
  void grow();

  Entry* entries_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t count_ = 0;
  uint32_t shift_ = 64;
  uint32_t generation_ = 1;
  Kind kind_;
};

}  // namespace korvex
