// Storage, rebuild and the sweep's judgment of the string intern table; the lookups that feed it are the
// core's (avm_core_strings.cpp).
#include "vm/core/string_intern_table.h"

#include <algorithm>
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

bool unmarked(const String* s) {
  return (*QZgc::bitsOf(s) & QZgc::kFreeItem) != QZgc::kMarked;
}

}  // namespace

// The slot words and, after them, the tags, in one zeroed block.
void StringInternTable::allocate(int64_t capacity) {
  if (capacity > (int64_t{1} << 29)) QZgc::abortTooLargeAllocation();
  const size_t bytes = static_cast<size_t>(capacity) * (sizeof(int32_t) + sizeof(uint8_t));
  recordOf_ = static_cast<int32_t*>(QZgc::FixedMalloc::instance()->alloc(bytes));
  // A large table is probed at random: its pages are backed by large ones where they can be, before the
  // clearing touches them.
  QZgc::adviseLargePages(recordOf_, bytes);
  std::memset(recordOf_, 0, bytes);
  tags_ = reinterpret_cast<uint8_t*>(recordOf_ + capacity);
  capacity_ = static_cast<int32_t>(capacity);
  shift_ = log2Of(capacity);
}

void StringInternTable::init(int32_t capacity) {
  allocate(capacity);
  live_ = deleted_ = 0;
}

void StringInternTable::destroy() {
  judgmentDue_ = false;
  if (!recordOf_) return;
  for (int32_t i = capacity_ - 1; i >= 0; i--) {
    if (tags_[i] > kDeletedTag) at(i)->decrementRef();
    tags_[i] = kEmptyTag;
  }
  QZgc::FixedMalloc::instance()->free(recordOf_);
  if (records_) QZgc::FixedMalloc::instance()->free(records_);
  recordOf_ = nullptr;
  tags_ = nullptr;
  records_ = nullptr;
  recordCount_ = recordCapacity_ = holes_ = 0;
  capacity_ = live_ = deleted_ = shift_ = 0;
}

namespace {

// What the VM's atom tables start a name's probe from (ScriptRCObject::tableHash): a polynomial of its units,
// whose low bits follow its last units, so that names made one after another with a count at their end
// ("item0", "item1", ...) take nearby pairs of a table, as they are mostly used one after another; the high
// half folded into the low one spreads names that differ only in their first units.
template <class Unit>
uint32_t tableHashOf(const Unit* units, int32_t length) {
  uint32_t h = 0;
  for (int32_t i = 0; i < length; i++) h = h * 37 + units[i];
  return h ^ (h >> 16);
}

}  // namespace

void StringInternTable::adopt(int32_t slot, String* s, int32_t hash) {
  if (recordCount_ == recordCapacity_) growRecords();
  if (tags_[slot] == kDeletedTag) deleted_--;
  recordOf_[slot] = recordCount_;
  records_[recordCount_++] = {s, static_cast<uint32_t>(hash), slot};
  tags_[slot] = tagOf(hash);
  s->setInterned(s->is8Bit() ? tableHashOf(s->chars8(), s->length())
                             : tableHashOf(s->chars16(), s->length()));
  live_++;
}

// Every judgment leaves at most as many holes as live entries, so the list stays within twice the most
// entries the table has held, and the room its doubling gives.
void StringInternTable::growRecords() {
  const int64_t capacity = std::max<int64_t>(kInitialCapacity, 2 * static_cast<int64_t>(recordCapacity_));
  if (capacity > (int64_t{1} << 30)) QZgc::abortTooLargeAllocation();
  auto* records = static_cast<Record*>(
      QZgc::FixedMalloc::instance()->alloc(static_cast<size_t>(capacity) * sizeof(Record)));
  if (records_) {
    std::memcpy(records, records_, static_cast<size_t>(recordCount_) * sizeof(Record));
    QZgc::FixedMalloc::instance()->free(records_);
  }
  records_ = records;
  recordCapacity_ = static_cast<int32_t>(capacity);
}

void StringInternTable::closeUpRecords() {
  int32_t kept = 0;
  for (int32_t i = 0; i < recordCount_; i++) {
    const Record r = records_[i];
    if (!r.string) continue;
    if (kept != i) {
      records_[kept] = r;
      recordOf_[r.slot] = kept;
    }
    kept++;
  }
  recordCount_ = kept;
  holes_ = 0;
}

void StringInternTable::rebuild() {
  int64_t capacity =
      capacity_ < 2 * static_cast<int64_t>(live_) ? 2 * static_cast<int64_t>(capacity_) : capacity_;
  int32_t* old = recordOf_;
  const uint8_t* oldTags = tags_;
  int32_t oldCapacity = capacity_;
  allocate(capacity);
  deleted_ = 0;
  // Each entry keeps its record, counted reference and hash; only its slot changes, in slot order as it
  // was, and its record is told. Nothing is released or taken.
  for (int32_t i = 0; i < oldCapacity; i++) {
    if (oldTags[i] <= kDeletedTag) continue;
    bool found;
    int32_t slot = probeNoGrow(
        static_cast<int32_t>(records_[old[i]].hash), [](String*) { return false; }, &found);
    recordOf_[slot] = old[i];
    tags_[slot] = oldTags[i];
    records_[old[i]].slot = slot;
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

// The records are taken in order through a pipeline: a record's block header is fetched well before it is
// judged, its bits byte a while later, and, when its string is unmarked, the tag line the judgment writes,
// so that the misses of many records overlap.
void StringInternTable::judge(bool mayRevive) {
  judgmentDue_ = false;
  constexpr int32_t kHeaderAhead = 24;
  constexpr int32_t kBitsAhead = 12;
  constexpr int32_t kTagAhead = 4;
  const int32_t n = recordCount_;
  for (int32_t i = 0; i < n; i++) {
    if (i + kHeaderAhead < n)
      if (const String* s = records_[i + kHeaderAhead].string) __builtin_prefetch(QZgc::blockHeaderOf(s));
    if (i + kBitsAhead < n)
      if (const String* s = records_[i + kBitsAhead].string) __builtin_prefetch(QZgc::bitsOf(s));
    if (i + kTagAhead < n)
      if (const String* s = records_[i + kTagAhead].string; s && unmarked(s))
        __builtin_prefetch(tags_ + records_[i + kTagAhead].slot, 1);
    Record& r = records_[i];
    String* s = r.string;
    if (!s || !unmarked(s)) continue;
    tags_[r.slot] = kDeletedTag;
    r.string = nullptr;
    holes_++;
    live_--;
    deleted_++;
    // A string revived after this is no longer the entry, so interning its text must not take it for one.
    // The table's reference goes as the string lies unmarked and so is not entered in the zero-count table.
    if (mayRevive) {
      s->clearInterned();
      QZgc::RCObject::decrementUnentered(s);
    }
  }
  if (holes_ > live_) closeUpRecords();
}

}  // namespace korvex
