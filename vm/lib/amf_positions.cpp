// The writer's position tables: growth, and the arrays each thread keeps between top-level values.
#include "vm/lib/amf_positions.h"

#include <cstring>

#include "vm/gc/fixed_malloc.h"

namespace korvex {

// The array of the last large table of one kind and the last generation used in it, freed when the
// thread ends.
struct AmfPositions::Kept {
  Entry* entries = nullptr;
  uint32_t capacity = 0;
  uint32_t generation = 0;
  Kept() = default;
  Kept(const Kept&) = delete;
  Kept& operator=(const Kept&) = delete;
  ~Kept() {
    if (entries) QZgc::systemFree(entries);
  }
};

AmfPositions::Kept& AmfPositions::kept(Kind kind) {
  thread_local Kept kept[kKinds];
  return kept[kind];
}

AmfPositions::~AmfPositions() {
  if (!entries_) return;
  // A table this value filled well is kept for the next one. One that a small value left nearly empty
  // goes, so that a thread does not hold a large array for small values. A nested top-level value
  // (written from script while this one is) may have returned an array meanwhile: the larger one stays.
  Kept& k = kept(kind_);
  if (capacity_ > kKeptCapacity || (uint64_t{count_} * 8 < capacity_ && capacity_ > kMinCapacity) ||
      k.capacity >= capacity_) {
    QZgc::systemFree(entries_);
    return;
  }
  if (k.entries) QZgc::systemFree(k.entries);
  k.entries = entries_;
  k.capacity = capacity_;
  k.generation = generation_;
}

void AmfPositions::grow() {
  if (!entries_) {
    // The first entry: the kept array when there is one, under a generation of its own; else the smallest.
    Kept& k = kept(kind_);
    if (k.entries) {
      entries_ = k.entries;
      capacity_ = k.capacity;
      generation_ = k.generation + 1;
      k.entries = nullptr;
      k.capacity = 0;
      // After 2^32 values the generations come round again: every old entry is cleared once.
      if (generation_ == 0) {
        std::memset(static_cast<void*>(entries_), 0, sizeof(Entry) * capacity_);
        generation_ = 1;
      }
    } else {
      capacity_ = kMinCapacity;
      entries_ = static_cast<Entry*>(QZgc::systemAlloc(sizeof(Entry) * capacity_, 1));
    }
    shift_ = 64 - uint32_t(__builtin_ctz(capacity_));
    return;
  }
  Entry* old = entries_;
  uint32_t oldCapacity = capacity_;
  capacity_ = oldCapacity * 2;
  shift_ = 64 - uint32_t(__builtin_ctz(capacity_));
  entries_ = static_cast<Entry*>(QZgc::systemAlloc(sizeof(Entry) * capacity_, 1));
  const uint32_t generation = generation_;
  generation_ = 1;
  for (uint32_t i = 0; i < oldCapacity; i++) {
    if (old[i].generation != generation) continue;
    uint32_t slot = slotOf(old[i].key);
    while (entries_[slot].generation == 1) slot = (slot + 1) & (capacity_ - 1);
    entries_[slot] = {old[i].key, old[i].position, 1};
  }
  QZgc::systemFree(old);
}

}  // namespace korvex
