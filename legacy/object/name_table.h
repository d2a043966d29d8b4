// The name tables of the first engine: open-addressed tables from an interned name to a collected value,
// used for an object's accessor records, a security context's registered classes and the player's names
// bound through indirect cells. A name hashes by its ASCII-folded text, so a lookup with or without case
// finds its candidates on one probe sequence; the probe starts at the hash's bucket and steps 7, 8, 9, ...
// slots. Values that are legacy objects are counted while the table holds them.
#pragma once

#include <cstdint>
#include <vector>

#include "legacy/object/script_atom.h"
#include "player/core/util/vexil_string16.h"

namespace coreplayer {

// The hash of a name's text with ASCII letters folded (what the folded twin of a name stands for).
uint32_t foldedNameHash(StringRep16* name);

class ScriptNameHashTable {
 public:
  static constexpr uint32_t kMaxCapacity = 0x10000000;

  // capacity rounded up to a power of two, at least 2; more than kMaxCapacity aborts as too large.
  void init(uint32_t capacity);
  // Enters name (an interned string) with value, replacing the value of a matching name; false only when
  // name is null. The table is rebuilt first when used * 5 + 5 >= capacity * 4: at twice the size unless 5
  // or more slots are deleted.
  bool put(StringRep16* name, QZgc::GCObject* value, bool caseSensitive);
  QZgc::GCObject* get(StringRep16* name, bool caseSensitive) const;
  // Whether the name was there; its slot becomes deleted.
  bool remove(StringRep16* name, bool caseSensitive);
  // Releases every object value and empties the table (its size stays).
  void releaseAll();

  uint32_t capacity() const { return static_cast<uint32_t>(slots_.size()); }
  uint32_t used() const { return used_; }
  uint32_t deleted() const { return deleted_; }
  template <class Visit>
  void forEach(Visit&& visit) const {
    for (const Slot& s : slots_)
      if (s.name > kDeleted) visit(name(s), s.value);
  }
  void trace(QZgc::GC* gc) const;

 private:
  static constexpr uintptr_t kEmpty = 0, kDeleted = 1;
  struct Slot {
    uintptr_t name = kEmpty;
    QZgc::GCObject* value = nullptr;
  };
  static StringRep16* name(const Slot& s) { return reinterpret_cast<StringRep16*>(s.name); }
  // The slot of a matching name, or -1 (with the first empty slot of the probe in *free when asked).
  int64_t find(StringRep16* name, bool caseSensitive, int64_t* free) const;
  void rebuild();

  std::vector<Slot> slots_;
  uint32_t used_ = 0;
  uint32_t deleted_ = 0;
};

// A name table that is itself collected (the accessor table of an auxiliary record, a context's classes).
class HeapScriptNameHashTable : public QZgc::GCObject {
 public:
  static HeapScriptNameHashTable* make(QZgc::GC* gc, uint32_t capacity);
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
  // The table's changes; each re-queues the table while the collector marks.
  bool put(StringRep16* name, QZgc::GCObject* value, bool caseSensitive);
  QZgc::GCObject* get(StringRep16* name, bool caseSensitive) const { return table_.get(name, caseSensitive); }
  bool remove(StringRep16* name, bool caseSensitive) { return table_.remove(name, caseSensitive); }
  void releaseAll() { table_.releaseAll(); }
  const ScriptNameHashTable& table() const { return table_; }

 private:
  HeapScriptNameHashTable() = default;
  ScriptNameHashTable table_;
};

}  // namespace coreplayer
