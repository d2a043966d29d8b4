// Storage, rebuild and presweep of the string intern table; the lookups that feed it are the core's
// (avm_core_strings.cpp).
#include "vm/core/string_intern_table.h"

#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {

// The slots and, after them, the hashes.
uintptr_t* allocSlots(int64_t capacity) {
  if (capacity > (int64_t{1} << 29)) QZgc::abortTooLargeAllocation();
  return static_cast<uintptr_t*>(QZgc::FixedMalloc::instance()->alloc(
      static_cast<size_t>(capacity) * (sizeof(uintptr_t) + sizeof(uint32_t)), QZgc::FixedMalloc::kZero));
}

uint32_t* hashesOf(uintptr_t* slots, int64_t capacity) {
  return reinterpret_cast<uint32_t*>(slots + capacity);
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
  capacity_ = live_ = deleted_ = shift_ = 0;
}

void StringInternTable::store(int32_t slot, String* s, int32_t hash) {
  if (slots_[slot] == kDeletedSlot) deleted_--;
  slots_[slot] = reinterpret_cast<uintptr_t>(s);
  hashes_[slot] = static_cast<uint32_t>(hash);
  s->incrementRef();
  s->setInterned();
  live_++;
}

void StringInternTable::rebuild() {
  int64_t capacity =
      capacity_ < 2 * static_cast<int64_t>(live_) ? 2 * static_cast<int64_t>(capacity_) : capacity_;
  uintptr_t* old = slots_;
  const uint32_t* oldHashes = hashes_;
  int32_t oldCapacity = capacity_;
  slots_ = allocSlots(capacity);
  hashes_ = hashesOf(slots_, capacity);
  capacity_ = static_cast<int32_t>(capacity);
  shift_ = log2Of(capacity);
  deleted_ = 0;
  // The entries move with their counted references and hashes; nothing is released or taken.
  for (int32_t i = 0; i < oldCapacity; i++) {
    if (old[i] <= kDeletedSlot) continue;
    bool found;
    int32_t slot = probeNoGrow(
        static_cast<int32_t>(oldHashes[i]), [](String*) { return false; }, &found);
    slots_[slot] = old[i];
    hashes_[slot] = oldHashes[i];
  }
  QZgc::FixedMalloc::instance()->free(old);
}

void StringInternTable::presweep() {
  for (int32_t i = 0; i < capacity_; i++) {
    uintptr_t w = slots_[i];
    if (w <= kDeletedSlot) continue;
    if ((*QZgc::bitsOf(reinterpret_cast<void*>(w)) & QZgc::kFreeItem) == QZgc::kMarked) continue;
    slots_[i] = kDeletedSlot;
    reinterpret_cast<String*>(w)->decrementRef();
    live_--;
    deleted_++;
  }
}

}  // namespace korvex
