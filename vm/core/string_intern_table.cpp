// Storage, rebuild and presweep of the string intern table; the lookups that feed it are the core's
// (avm_core_strings.cpp).
#include "vm/core/string_intern_table.h"

#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {

// The slots and, after them, the hashes and the tags.
uintptr_t* allocSlots(int64_t capacity) {
  if (capacity > (int64_t{1} << 29)) QZgc::abortTooLargeAllocation();
  return static_cast<uintptr_t*>(QZgc::FixedMalloc::instance()->alloc(
      static_cast<size_t>(capacity) * (sizeof(uintptr_t) + sizeof(uint32_t) + sizeof(uint8_t)),
      QZgc::FixedMalloc::kZero));
}

uint32_t* hashesOf(uintptr_t* slots, int64_t capacity) {
  return reinterpret_cast<uint32_t*>(slots + capacity);
}

uint8_t* tagsOf(uintptr_t* slots, int64_t capacity) {
  return reinterpret_cast<uint8_t*>(hashesOf(slots, capacity) + capacity);
}

int32_t log2Of(int64_t powerOfTwo) {
  int32_t e = 0;
  while ((int64_t{1} << e) < powerOfTwo) e++;
  return e;
}

}  // namespace

void StringInternTable::init(int32_t capacity) {
  slots_ = allocSlots(capacity);
  hashes_ = hashesOf(slots_, capacity);
  tags_ = tagsOf(slots_, capacity);
  capacity_ = capacity;
  shift_ = log2Of(capacity);
  live_ = deleted_ = 0;
}

void StringInternTable::destroy() {
  if (!slots_) return;
  for (int32_t i = capacity_ - 1; i >= 0; i--) {
    if (slots_[i] > kDeletedSlot) at(i)->decrementRef();
    slots_[i] = kEmptySlot;
  }
  QZgc::FixedMalloc::instance()->free(slots_);
  slots_ = nullptr;
  hashes_ = nullptr;
  tags_ = nullptr;
  capacity_ = live_ = deleted_ = shift_ = 0;
}

void StringInternTable::store(int32_t slot, String* s, int32_t hash) {
  if (tags_[slot] == kDeletedTag) deleted_--;
  slots_[slot] = reinterpret_cast<uintptr_t>(s);
  hashes_[slot] = static_cast<uint32_t>(hash);
  tags_[slot] = tagOf(hash);
  s->incrementRef();
  s->setInterned();
  live_++;
}

void StringInternTable::rebuild() {
  int64_t capacity =
      capacity_ < 2 * static_cast<int64_t>(live_) ? 2 * static_cast<int64_t>(capacity_) : capacity_;
  uintptr_t* old = slots_;
  const uint32_t* oldHashes = hashes_;
  const uint8_t* oldTags = tags_;
  int32_t oldCapacity = capacity_;
  slots_ = allocSlots(capacity);
  hashes_ = hashesOf(slots_, capacity);
  tags_ = tagsOf(slots_, capacity);
  capacity_ = static_cast<int32_t>(capacity);
  shift_ = log2Of(capacity);
  deleted_ = 0;
  // The entries move with their counted references and hashes; nothing is released or taken.
  for (int32_t i = 0; i < oldCapacity; i++) {
    if (oldTags[i] <= kDeletedTag) continue;
    bool found;
    int32_t slot = probeNoGrow(
        static_cast<int32_t>(oldHashes[i]), [](String*) { return false; }, &found);
    slots_[slot] = old[i];
    hashes_[slot] = oldHashes[i];
    tags_[slot] = tagOf(static_cast<int32_t>(oldHashes[i]));
  }
  QZgc::FixedMalloc::instance()->free(old);
}

void StringInternTable::presweep() {
  // The entries lie in no order over the heap, so each one's block header and count word are fetched some
  // slots ahead of the look at its mark bits and count: the misses overlap instead of following each other.
  constexpr int32_t kAhead = 16;
  for (int32_t i = 0; i < capacity_; i++) {
    if (i + kAhead < capacity_ && tags_[i + kAhead] > kDeletedTag) {
      const void* ahead = reinterpret_cast<const void*>(slots_[i + kAhead]);
      __builtin_prefetch(QZgc::blockHeaderOf(ahead));
      __builtin_prefetch(ahead, 1);
    }
    if (tags_[i] <= kDeletedTag) continue;
    uintptr_t w = slots_[i];
    if ((*QZgc::bitsOf(reinterpret_cast<void*>(w)) & QZgc::kFreeItem) == QZgc::kMarked) continue;
    slots_[i] = kDeletedSlot;
    tags_[i] = kDeletedTag;
    reinterpret_cast<String*>(w)->decrementRef();
    live_--;
    deleted_++;
  }
}

}  // namespace korvex
