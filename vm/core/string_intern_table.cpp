// Storage, rebuild and presweep of the string intern table; the lookups that feed it are the core's
// (avm_core_strings.cpp).
#include "vm/core/string_intern_table.h"

#include <cstring>

#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/gc/platform.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {

int32_t log2Of(int64_t powerOfTwo) {
  int32_t e = 0;
  while ((int64_t{1} << e) < powerOfTwo) e++;
  return e;
}

}  // namespace

// The entries and, after them, the tags, in one zeroed block.
void StringInternTable::allocate(int64_t capacity) {
  if (capacity > (int64_t{1} << 29)) QZgc::abortTooLargeAllocation();
  const size_t bytes = static_cast<size_t>(capacity) * (sizeof(Entry) + sizeof(uint8_t));
  entries_ = static_cast<Entry*>(QZgc::FixedMalloc::instance()->alloc(bytes));
  // A large table is probed at random: its pages are backed by large ones where they can be, before the
  // clearing touches them.
  QZgc::adviseLargePages(entries_, bytes);
  std::memset(entries_, 0, bytes);
  tags_ = reinterpret_cast<uint8_t*>(entries_ + capacity);
  capacity_ = static_cast<int32_t>(capacity);
  shift_ = log2Of(capacity);
}

void StringInternTable::init(int32_t capacity) {
  allocate(capacity);
  live_ = deleted_ = 0;
}

void StringInternTable::destroy() {
  judgmentDue_ = false;
  if (!entries_) return;
  for (int32_t i = capacity_ - 1; i >= 0; i--) {
    if (entries_[i].word > kDeletedSlot) at(i)->decrementRef();
    entries_[i].word = kEmptySlot;
  }
  QZgc::FixedMalloc::instance()->free(entries_);
  entries_ = nullptr;
  tags_ = nullptr;
  capacity_ = live_ = deleted_ = shift_ = 0;
}

void StringInternTable::adopt(int32_t slot, String* s, int32_t hash) {
  if (tags_[slot] == kDeletedTag) deleted_--;
  entries_[slot] = {reinterpret_cast<uintptr_t>(s), static_cast<uint32_t>(hash)};
  tags_[slot] = tagOf(hash);
  s->setInterned();
  live_++;
}

void StringInternTable::rebuild() {
  int64_t capacity =
      capacity_ < 2 * static_cast<int64_t>(live_) ? 2 * static_cast<int64_t>(capacity_) : capacity_;
  Entry* old = entries_;
  const uint8_t* oldTags = tags_;
  int32_t oldCapacity = capacity_;
  allocate(capacity);
  deleted_ = 0;
  // The entries move with their counted references and hashes; nothing is released or taken.
  for (int32_t i = 0; i < oldCapacity; i++) {
    if (oldTags[i] <= kDeletedTag) continue;
    bool found;
    int32_t slot = probeNoGrow(
        static_cast<int32_t>(old[i].hash), [](String*) { return false; }, &found);
    entries_[slot] = old[i];
    tags_[slot] = oldTags[i];
  }
  QZgc::FixedMalloc::instance()->free(old);
}

void StringInternTable::marksFinal(bool aborted) {
  if (!judgmentDue_) return;
  if (aborted) {
    judgmentDue_ = false;
    return;
  }
  judge(false);
}

void StringInternTable::judge(bool mayRevive) {
  judgmentDue_ = false;
  // The entries lie in no order over the heap, so they are taken a batch at a time: first each one's block
  // header is fetched, then, from the header, its bits byte, and only then are they looked at, in slot order.
  // The misses of a batch overlap instead of following each other.
  constexpr int32_t kBatch = 32;
  int32_t batch[kBatch];
  const uint8_t* bits[kBatch];
  for (int32_t i = 0; i < capacity_;) {
    int32_t n = 0;
    for (; i < capacity_ && n < kBatch; i++) {
      if (tags_[i] <= kDeletedTag) continue;
      __builtin_prefetch(QZgc::blockHeaderOf(reinterpret_cast<const void*>(entries_[i].word)));
      batch[n++] = i;
    }
    for (int32_t k = 0; k < n; k++) {
      bits[k] = QZgc::bitsOf(reinterpret_cast<const void*>(entries_[batch[k]].word));
      __builtin_prefetch(bits[k]);
    }
    for (int32_t k = 0; k < n; k++) {
      if ((*bits[k] & QZgc::kFreeItem) == QZgc::kMarked) continue;
      int32_t slot = batch[k];
      String* s = at(slot);
      entries_[slot].word = kDeletedSlot;
      tags_[slot] = kDeletedTag;
      live_--;
      deleted_++;
      // A string revived after this is no longer the entry, so interning its text must not take it for one.
      // The table's reference goes as the string lies unmarked and so is not entered in the zero-count table.
      if (mayRevive) {
        s->clearInterned();
        QZgc::RCObject::decrementUnentered(s);
      }
    }
  }
}

}  // namespace korvex
