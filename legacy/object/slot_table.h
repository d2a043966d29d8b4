// The property storage of the first engine's objects: a slot (value, debugger position, tagged name word),
// the collected table of slots an object owns, the collected extended attribute record a name word points
// to when a property needs more than its two low attribute bits, and the optional name index that maps
// names to slot numbers for objects with many properties. What a store does with these is the object's
// (script_object.h, slot_store.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "legacy/object/script_atom.h"
#include "player/core/util/vexil_string16.h"

namespace coreplayer {

// A property's name with up to 16 attribute bits; the slot's name word points here (bit 2 set).
class SlotAttributes : public QZgc::GCObject {
 public:
  static SlotAttributes* make(QZgc::GC* gc, StringRep16* name, uint16_t attributes);
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
  StringRep16* name() const { return name_; }
  uint16_t attributes = 0;

 private:
  explicit SlotAttributes(StringRep16* name) { name_ = name; }
  QZgc::GCMember<StringRep16> name_;
};

// One slot of a table. The name word is 0 in an empty slot; bits 0 and 1 carry the attribute bits 0x1 and
// 0x2; bit 2 clear: the rest is the interned name, bit 2 set: the rest is a SlotAttributes record.
struct PropertyEntry {
  static constexpr uintptr_t kLowAttributes = 3;
  static constexpr uintptr_t kExtended = 4;

  ScriptAtom value = kUndefinedValue;
  uint16_t debugLine = 0;  // the definition position the debugger gave, 0 without one
  uint16_t debugFile = 0;
  // The debugging tool's watch of a property whose value is no object: its kind (access bits) and tag.
  uint16_t watchKind = 0;
  uint16_t watchTag = 0;
  uintptr_t nameWord = 0;

  bool hasName() const { return nameWord != 0; }
  SlotAttributes* extended() const {
    return (nameWord & kExtended) ? reinterpret_cast<SlotAttributes*>(nameWord & ~uintptr_t{7}) : nullptr;
  }
  StringRep16* nameString() const {
    if (!nameWord) return nullptr;
    if (SlotAttributes* x = extended()) return x->name();
    return reinterpret_cast<StringRep16*>(nameWord & ~uintptr_t{7});
  }
  // The name as a name atom (tag 5), 0 for an empty slot.
  ScriptAtom name() const { return nameWord ? nameValue(nameString()) : 0; }
  uint32_t attributes() const {
    if (SlotAttributes* x = extended()) return x->attributes;
    return static_cast<uint32_t>(nameWord & kLowAttributes);
  }
  // The stored value; a slot bound to a text field holds an indirect cell whose plain value this is.
  ScriptAtom plainValue() const { return plainAtom(value); }
};
static_assert(sizeof(PropertyEntry) == 24);

// The collected slot table: its capacity, then the slots. Every store into a slot goes through store() so
// that a table the collector already scanned is scanned again.
class SlotTable : public QZgc::GCObject {
 public:
  // A table of capacity slots (at least 1), all empty. A size that does not fit 32 bits aborts as too large.
  static SlotTable* make(QZgc::GC* gc, uint32_t capacity);
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  uint32_t capacity() const { return capacity_; }
  PropertyEntry* slots() { return reinterpret_cast<PropertyEntry*>(this + 1); }
  PropertyEntry& operator[](uint32_t i) { return slots()[i]; }
  // The marking barrier after a slot of this table changed by other means.
  void stored() const;
  void storeValue(PropertyEntry& slot, ScriptAtom value);
  void storeNameWord(PropertyEntry& slot, uintptr_t word);
  // The slot is empty again: value undefined, no name (its extended record is let go).
  void clearSlot(PropertyEntry& slot);

 private:
  explicit SlotTable(uint32_t capacity) : capacity_(capacity) {}
  uint32_t capacity_;
};
static_assert(sizeof(SlotTable) % alignof(PropertyEntry) == 0);

// The name index: chained buckets of slot numbers, keyed by a hash of the ASCII-folded name text so that
// case-sensitive and case-insensitive lookups both find their candidates in one chain. Plain memory owned
// by the object; it refers to slots only by number.
class PropertyNameIndex {
 public:
  static constexpr int32_t kNone = -1;
  static constexpr uint32_t kInitialBuckets = 16;

  explicit PropertyNameIndex(uint32_t buckets = kInitialBuckets);
  // Adds slot number n of the table (it must have a name).
  void insert(SlotTable* table, uint32_t n);
  void remove(SlotTable* table, uint32_t n);
  // The slot number of the name, kNone when the index has none.
  int32_t find(SlotTable* table, StringRep16* name, bool caseSensitive) const;
  // Every bucket empty, no entries.
  void clear();
  uint32_t entries() const { return entries_; }

 private:
  void grow(SlotTable* table);
  uint32_t bucketOf(StringRep16* name) const;

  std::vector<int32_t> buckets_;
  std::vector<int32_t> next_;  // by slot number
  uint32_t entries_ = 0;
};

// Name equality of two interned names: the same string, or (not case-sensitive) equal texts when ASCII
// letters fold.
bool sameNameString(StringRep16* a, StringRep16* b, bool caseSensitive);

}  // namespace coreplayer
