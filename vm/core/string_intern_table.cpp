// Storage, rebuild and the sweep's judgment of the string intern table; the lookups that feed it are the
// core's (avm_core_strings.cpp).
#include "vm/core/string_intern_table.h"

#include <algorithm>
#include <cstring>

#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/gc/platform.h"
#include "vm/lib/vm_string.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvex {

namespace {

int32_t log2Of(int64_t powerOfTwo) {
  int32_t e = 0;
  while ((int64_t{1} << e) < powerOfTwo) e++;
  return e;
}

// One bit for each slot among the count (at most 16) tags at p that holds an entry: tags 0 and 1 are an
// empty slot and a deleted marker.
uint32_t entryLanes(const uint8_t* p, int32_t count) {
#if defined(__SSE2__)
  if (count == 16) {
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i none =
        _mm_cmpeq_epi8(_mm_subs_epu8(t, _mm_set1_epi8(StringInternTable::kDeletedTag)), _mm_setzero_si128());
    return ~static_cast<uint32_t>(_mm_movemask_epi8(none)) & 0xFFFFu;
  }
#endif
  uint32_t lanes = 0;
  for (int32_t i = 0; i < count; i++)
    lanes |= static_cast<uint32_t>(p[i] > StringInternTable::kDeletedTag) << i;
  return lanes;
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

// Live entries lie in no order over the heap, and few of a large table's slots may hold one. They are taken
// in slot order through a pipeline of batches: a batch has its entry lines fetched, several batches later
// its strings' block headers, a batch after that their bits bytes, and a batch after that it is judged, so
// that the misses of many entries overlap. The same entries are judged, in the same order, as one at a time
// would be.
void StringInternTable::judge(bool mayRevive) {
  judgmentDue_ = false;
  constexpr int32_t kBatch = 16;
  constexpr int64_t kStringsLag = 4;  // rounds between fetching a batch's entries and reading them
  constexpr int64_t kBitsLag = kStringsLag + 1;
  constexpr int64_t kJudgeLag = kBitsLag + 1;
  constexpr int64_t kRing = 8;  // more than kJudgeLag batches
  struct Batch {
    int32_t n;
    int32_t slot[kBatch];
    String* string[kBatch];
    const uint8_t* bits[kBatch];
  };
  Batch batches[kRing];
  int32_t next = 0;  // the first slot not yet scanned
  for (int64_t round = 0;; round++) {
    // The next live slots; their entry lines are fetched.
    Batch& fetch = batches[round % kRing];
    fetch.n = 0;
    // The tags are read sixteen at a time: in a large table most of them are empty or deleted.
    while (next < capacity_ && fetch.n < kBatch) {
      const int32_t group = next & ~15;
      uint32_t lanes = entryLanes(tags_ + group, std::min(16, capacity_ - group)) & (~0u << (next & 15));
      next = std::min(group + 16, capacity_);
      for (; lanes && fetch.n < kBatch; lanes &= lanes - 1) {
        const int32_t slot = group + __builtin_ctz(lanes);
        __builtin_prefetch(entries_ + slot);
        fetch.slot[fetch.n++] = slot;
        if (fetch.n == kBatch) next = slot + 1;
      }
    }
    // The strings of an earlier batch; their block headers are fetched.
    if (round >= kStringsLag) {
      Batch& b = batches[(round - kStringsLag) % kRing];
      for (int32_t k = 0; k < b.n; k++) {
        b.string[k] = at(b.slot[k]);
        __builtin_prefetch(QZgc::blockHeaderOf(b.string[k]));
      }
    }
    // Their bits bytes, a batch later.
    if (round >= kBitsLag) {
      Batch& b = batches[(round - kBitsLag) % kRing];
      for (int32_t k = 0; k < b.n; k++) {
        b.bits[k] = QZgc::bitsOf(b.string[k]);
        __builtin_prefetch(b.bits[k]);
      }
    }
    if (round < kJudgeLag) continue;
    Batch& b = batches[(round - kJudgeLag) % kRing];
    if (b.n == 0) break;  // the scan ended before this batch, and every batch after it is empty too
    for (int32_t k = 0; k < b.n; k++) {
      if ((*b.bits[k] & QZgc::kFreeItem) == QZgc::kMarked) continue;
      int32_t slot = b.slot[k];
      String* s = b.string[k];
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
