// Open addressing with a growing step: deleted slots are passed over by lookups and never reused, so a
// table full of deletions is rebuilt at its size instead of growing.
#include "legacy/object/name_table.h"

#include <new>

#include "legacy/object/script_object.h"
#include "legacy/object/slot_table.h"
#include "vm/gc/enter_frame.h"

namespace coreplayer {

namespace {

char16_t foldedUnit(char16_t c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c + 32) : c;
}

void retainValue(QZgc::GCObject* value) {
  if (auto* o = dynamic_cast<ScriptObject*>(value)) o->countWord().retain();
}
void releaseValue(QZgc::GCObject* value) {
  if (auto* o = dynamic_cast<ScriptObject*>(value)) o->countWord().release();
}

}  // namespace

uint32_t foldedNameHash(StringRep16* name) {
  uint32_t h = 2166136261u;
  const char16_t* p = name->chars();
  for (uint32_t i = 0; i < name->length(); i++) h = (h ^ foldedUnit(p[i])) * 16777619u;
  return h;
}

void ScriptNameHashTable::init(uint32_t capacity) {
  if (capacity > kMaxCapacity) QZgc::abortTooLargeAllocation();
  uint32_t size = 2;
  while (size < capacity) size <<= 1;
  slots_.assign(size, Slot{});
  used_ = deleted_ = 0;
}

int64_t ScriptNameHashTable::find(StringRep16* name, bool caseSensitive, int64_t* free) const {
  if (free) *free = -1;
  if (slots_.empty()) return -1;
  const uint64_t mask = slots_.size() - 1;
  uint64_t at = foldedNameHash(name) & mask;
  for (uint64_t step = 7, probes = 0; probes < slots_.size() * 2; at = (at + step++) & mask, probes++) {
    const Slot& s = slots_[at];
    if (s.name == kEmpty) {
      if (free) *free = static_cast<int64_t>(at);
      return -1;
    }
    if (s.name != kDeleted && sameNameString(this->name(s), name, caseSensitive))
      return static_cast<int64_t>(at);
  }
  // The growing step need not reach every slot of the table. A probe that met no empty slot looks at them
  // all in order (the rebuild rule always keeps one empty), so what it enters there is found again.
  for (size_t i = 0; i < slots_.size(); i++) {
    const Slot& s = slots_[i];
    if (s.name > kDeleted && sameNameString(this->name(s), name, caseSensitive))
      return static_cast<int64_t>(i);
  }
  for (size_t i = 0; free && i < slots_.size(); i++) {
    if (slots_[i].name == kEmpty) {
      *free = static_cast<int64_t>(i);
      break;
    }
  }
  return -1;
}

void ScriptNameHashTable::rebuild() {
  const uint64_t size = deleted_ >= 5 ? slots_.size() : slots_.size() * 2;
  if (size > kMaxCapacity) QZgc::abortTooLargeAllocation();
  std::vector<Slot> old;
  old.swap(slots_);
  slots_.assign(size, Slot{});
  used_ = deleted_ = 0;
  for (const Slot& s : old) {
    if (s.name <= kDeleted) continue;
    int64_t free = -1;
    find(name(s), true, &free);
    slots_[static_cast<size_t>(free)] = s;
    used_++;
  }
}

bool ScriptNameHashTable::put(StringRep16* name, QZgc::GCObject* value, bool caseSensitive) {
  if (!name) return false;
  if (slots_.empty()) init(2);
  int64_t free = -1;
  int64_t at = find(name, caseSensitive, &free);
  if (at >= 0) {
    Slot& s = slots_[static_cast<size_t>(at)];
    retainValue(value);
    releaseValue(s.value);
    s.value = value;
    return true;
  }
  if (uint64_t{used_} * 5 + 5 >= uint64_t{capacity()} * 4) {
    rebuild();
    find(name, caseSensitive, &free);
  }
  Slot& s = slots_[static_cast<size_t>(free)];
  s.name = reinterpret_cast<uintptr_t>(name);
  s.value = value;
  retainValue(value);
  used_++;
  return true;
}

QZgc::GCObject* ScriptNameHashTable::get(StringRep16* name, bool caseSensitive) const {
  if (!name) return nullptr;
  const int64_t at = find(name, caseSensitive, nullptr);
  return at < 0 ? nullptr : slots_[static_cast<size_t>(at)].value;
}

bool ScriptNameHashTable::remove(StringRep16* name, bool caseSensitive) {
  if (!name) return false;
  const int64_t at = find(name, caseSensitive, nullptr);
  if (at < 0) return false;
  Slot& s = slots_[static_cast<size_t>(at)];
  releaseValue(s.value);
  s.name = kDeleted;
  s.value = nullptr;
  deleted_++;
  return true;
}

void ScriptNameHashTable::releaseAll() {
  for (Slot& s : slots_) {
    if (s.name > kDeleted) releaseValue(s.value);
    s = Slot{};
  }
  used_ = deleted_ = 0;
}

void ScriptNameHashTable::trace(QZgc::GC* gc) const {
  for (const Slot& s : slots_) {
    if (s.name <= kDeleted) continue;
    gc->markItem(name(s));
    gc->markItem(s.value);
  }
}

HeapScriptNameHashTable* HeapScriptNameHashTable::make(QZgc::GC* gc, uint32_t capacity) {
  constexpr uint32_t flags = QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced;
  auto* t = new (gc->alloc(sizeof(HeapScriptNameHashTable), flags)) HeapScriptNameHashTable();
  t->table_.init(capacity);
  return t;
}

bool HeapScriptNameHashTable::gcTrace(QZgc::GC* gc, size_t) {
  table_.trace(gc);
  return false;
}

bool HeapScriptNameHashTable::put(StringRep16* name, QZgc::GCObject* value, bool caseSensitive) {
  const bool stored = table_.put(name, value, caseSensitive);
  QZgc::GC* gc = QZgc::gcOf(this);
  if (gc->isMarking()) gc->requeueIfMarked(this);
  return stored;
}

}  // namespace coreplayer
