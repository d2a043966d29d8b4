// Slot tables, extended attribute records and the name index of the first engine's objects.
#include "legacy/object/slot_table.h"

#include <new>

#include "legacy/object/name_table.h"
#include "vm/gc/enter_frame.h"

namespace coreplayer {

namespace {

constexpr uint32_t kTracedFlags = QZgc::kZero | QZgc::kContainsPointers | QZgc::kExactlyTraced;
constexpr uint64_t kTraceStep = 250;

char16_t folded(char16_t c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c + 32) : c;
}

}  // namespace

bool sameNameString(StringRep16* a, StringRep16* b, bool caseSensitive) {
  if (a == b) return true;
  if (caseSensitive || !a || !b || a->length() != b->length()) return false;
  const char16_t* p = a->chars();
  const char16_t* q = b->chars();
  for (uint32_t i = 0; i < a->length(); i++) {
    if (folded(p[i]) != folded(q[i])) return false;
  }
  return true;
}

// ---- extended attribute records

SlotAttributes* SlotAttributes::make(QZgc::GC* gc, StringRep16* name, uint16_t attributes) {
  auto* x = new (gc->alloc(sizeof(SlotAttributes), kTracedFlags)) SlotAttributes(name);
  x->attributes = attributes;
  return x;
}

bool SlotAttributes::gcTrace(QZgc::GC* gc, size_t) {
  name_.trace(gc);
  return false;
}

// ---- slot tables

SlotTable* SlotTable::make(QZgc::GC* gc, uint32_t capacity) {
  if (capacity == 0) capacity = 1;
  const uint64_t bytes = sizeof(SlotTable) + uint64_t{capacity} * sizeof(PropertyEntry);
  if (bytes >= (uint64_t{1} << 32)) QZgc::abortTooLargeAllocation();
  auto* t = new (gc->alloc(static_cast<size_t>(bytes), kTracedFlags)) SlotTable(capacity);
  PropertyEntry* s = t->slots();
  for (uint32_t i = 0; i < capacity; i++) new (&s[i]) PropertyEntry();
  return t;
}

bool SlotTable::gcTrace(QZgc::GC* gc, size_t cursor) {
  const uint64_t from = uint64_t{cursor} * kTraceStep;
  if (from >= capacity_) return false;
  const uint64_t to = from + kTraceStep < capacity_ ? from + kTraceStep : capacity_;
  PropertyEntry* s = slots();
  for (uint64_t i = from; i < to; i++) {
    traceAtom(gc, s[i].value);
    if (s[i].nameWord) gc->markItem(reinterpret_cast<void*>(s[i].nameWord & ~uintptr_t{7}));
  }
  return to < capacity_;
}

void SlotTable::stored() const {
  QZgc::GC* gc = QZgc::gcOf(this);
  if (gc->isMarking()) gc->requeueIfMarked(this);
}

void SlotTable::storeValue(PropertyEntry& slot, ScriptAtom value) {
  slot.value = value;
  stored();
}

void SlotTable::storeNameWord(PropertyEntry& slot, uintptr_t word) {
  slot.nameWord = word;
  stored();
}

void SlotTable::clearSlot(PropertyEntry& slot) {
  slot.value = kUndefinedValue;
  slot.nameWord = 0;
  slot.debugLine = slot.debugFile = 0;
  slot.watchKind = slot.watchTag = 0;
}

// ---- the name index

PropertyNameIndex::PropertyNameIndex(uint32_t buckets) : buckets_(buckets, kNone) {}

uint32_t PropertyNameIndex::bucketOf(StringRep16* name) const {
  return foldedNameHash(name) & static_cast<uint32_t>(buckets_.size() - 1);
}

void PropertyNameIndex::insert(SlotTable* table, uint32_t n) {
  StringRep16* name = (*table)[n].nameString();
  if (!name) return;
  if (next_.size() < table->capacity()) next_.resize(table->capacity(), kNone);
  if (entries_ >= buckets_.size() * 2) {
    grow(table);  // the rebuild takes in every named slot, this one too
    return;
  }
  const uint32_t b = bucketOf(name);
  next_[n] = buckets_[b];
  buckets_[b] = static_cast<int32_t>(n);
  entries_++;
}

void PropertyNameIndex::remove(SlotTable* table, uint32_t n) {
  StringRep16* name = (*table)[n].nameString();
  if (!name || n >= next_.size()) return;
  int32_t* link = &buckets_[bucketOf(name)];
  while (*link != kNone) {
    if (*link == static_cast<int32_t>(n)) {
      *link = next_[n];
      next_[n] = kNone;
      entries_--;
      return;
    }
    link = &next_[static_cast<uint32_t>(*link)];
  }
}

int32_t PropertyNameIndex::find(SlotTable* table, StringRep16* name, bool caseSensitive) const {
  // Names that differ only in case share a chain; the lowest slot wins, as in a scan of the slots.
  int32_t found = kNone;
  for (int32_t i = buckets_[bucketOf(name)]; i != kNone; i = next_[static_cast<uint32_t>(i)]) {
    if (sameNameString((*table)[static_cast<uint32_t>(i)].nameString(), name, caseSensitive) &&
        (found == kNone || i < found))
      found = i;
  }
  return found;
}

void PropertyNameIndex::clear() {
  for (int32_t& b : buckets_) b = kNone;
  for (int32_t& n : next_) n = kNone;
  entries_ = 0;
}

void PropertyNameIndex::grow(SlotTable* table) {
  buckets_.assign(buckets_.size() * 2, kNone);
  for (int32_t& n : next_) n = kNone;
  entries_ = 0;
  for (uint32_t i = 0; i < table->capacity(); i++) {
    StringRep16* name = (*table)[i].nameString();
    if (!name) continue;
    const uint32_t b = bucketOf(name);
    next_[i] = buckets_[b];
    buckets_[b] = static_cast<int32_t>(i);
    entries_++;
  }
}

}  // namespace coreplayer
