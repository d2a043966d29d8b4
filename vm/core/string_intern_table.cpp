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
  // The entries lie in no order over the heap, so they are taken a batch at a time: first each one's block
  // header is fetched, then, from the header, its bits byte and its count word, and only then are they looked
  // at, in slot order. The misses of a batch overlap instead of following each other.
  constexpr int32_t kBatch = 32;
  int32_t batch[kBatch];
  const uint8_t* bits[kBatch];
  for (int32_t i = 0; i < capacity_;) {
    int32_t n = 0;
    for (; i < capacity_ && n < kBatch; i++) {
      if (tags_[i] <= kDeletedTag) continue;
      __builtin_prefetch(QZgc::blockHeaderOf(reinterpret_cast<const void*>(slots_[i])));
      batch[n++] = i;
    }
    for (int32_t k = 0; k < n; k++) {
      const void* s = reinterpret_cast<const void*>(slots_[batch[k]]);
      bits[k] = QZgc::bitsOf(s);
      __builtin_prefetch(bits[k]);
      __builtin_prefetch(s, 1);
    }
    for (int32_t k = 0; k < n; k++) {
      if ((*bits[k] & QZgc::kFreeItem) == QZgc::kMarked) continue;
      int32_t slot = batch[k];
      String* s = at(slot);
      slots_[slot] = kDeletedSlot;
      tags_[slot] = kDeletedTag;
      s->decrementRef();
      live_--;
      deleted_++;
    }
  }
}

}  // namespace korvex
