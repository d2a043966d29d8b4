// The name-keyed tables: open addressing over (interned name, namespace) with a probe sequence that depends
// on the name alone, so that every namespace of one name lies on one walk. They understand API-versioned
// public namespaces and answer a lookup by a namespace set, with an ambiguity when two different values
// match. Three instances differ only in the value: a binding word (plain), a traits or a script's method
// (a collected pointer, stored with the marking barrier and marked by the table).
#pragma once

#include <cstdint>

#include "vm/core/multiname.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_member.h"

namespace korvex {

struct MultinameQuad {
  String* name;   // counted; null marks an empty entry
  Namespace* ns;  // counted
  uintptr_t value;
  uintptr_t versionWord;  // bit 0: another uri declares the name too; bits 1 up: smallest API version

  bool multiNamespace() const { return versionWord & 1; }
  int32_t apiVersion() const { return static_cast<int32_t>(versionWord >> 1); }
};

class MultinameTableBase : public QZgc::GCObject {
 public:
  static constexpr uintptr_t kAmbiguous = ~uintptr_t{0};

  uint32_t size() const { return size_; }
  uint32_t capacity() const { return capacity_; }

  // The value of (name, ns), or 0.
  uintptr_t get(String* name, const Namespace* ns) const;
  // The entry that a set lookup answers: a real entry, or a sentinel whose value is 0 (none) or kAmbiguous.
  const MultinameQuad& get(String* name, const NamespaceSet* set) const;
  // By multiname: the set lookup or the first namespace; *matched receives the matching namespace.
  uintptr_t get(const Multiname& mn, Namespace** matched = nullptr) const;
  // The first entry of the name in storage order, whatever its namespace.
  uintptr_t firstByName(String* name, Namespace** ns = nullptr) const;

  // Enumeration: next(0) starts; entry next−1 is current; 0 ends.
  uint32_t nextIndex(uint32_t i) const;
  const MultinameQuad& at(uint32_t i) const;

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 protected:
  class QuadBlock;
  MultinameTableBase(QZgc::GC* gc, uint32_t capacity, bool collectedValues);
  void putValue(String* name, Namespace* ns, uintptr_t value);

 private:
  uint32_t findSlot(const QuadBlock* block, uint32_t capacity, const String* name, const Namespace* ns) const;
  void grow();

  QZgc::GCMember<QuadBlock> block_;
  uint32_t size_ = 0;
  uint32_t capacity_;
  bool collected_;
};

template <bool Collected>
class MultinameTable : public MultinameTableBase {
 public:
  static MultinameTable* create(QZgc::GC* gc, uint32_t capacity) {
    return new (gc->alloc(sizeof(MultinameTable), QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize |
                                                      QZgc::kExactlyTraced)) MultinameTable(gc, capacity);
  }
  void put(String* name, Namespace* ns, uintptr_t value) { putValue(name, ns, value); }

 private:
  MultinameTable(QZgc::GC* gc, uint32_t capacity) : MultinameTableBase(gc, capacity, Collected) {}
};

// Binding words (plain values); traits and scripts' initialisation methods (collected values).
using MultinameBindingTable = MultinameTable<false>;
using MultinameTraitsTable = MultinameTable<true>;
using MultinameScriptTable = MultinameTable<true>;

}  // namespace korvex
