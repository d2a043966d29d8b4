// Domain: the set of definitions that the bytecode blocks loaded into it share — the classes (instance
// traits) and the scripts (their initialisers) that define global names — plus a cache of what lookups
// through this domain found. Domains form a chain to the builtin library's root domain; a name defined
// nearer the root wins over the same name in a child (the searches are definition_lookup.h's). The domain
// also caches the parameterized vector class made for each element class.
#pragma once

#include <cstdint>

#include "vm/core/multiname_table.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/gc_object.h"

namespace korvex {

class AvmCore;
class ScriptObject;
class WeakValueHashtable;

class Domain : public QZgc::GCObject {
 public:
  // A domain under parent (null: a root). Its chain is itself, then the parent's chain.
  static Domain* create(AvmCore* core, Domain* parent);

  AvmCore* core() const { return core_; }
  Domain* parent() const { return chainLength_ > 1 ? chain()[1].get() : nullptr; }
  // The number of domains from this one up to the root, and domain i of the chain (0 this one, last the
  // root).
  uint32_t chainLength() const { return chainLength_; }
  Domain* chainAt(uint32_t i) const { return chain()[i].get(); }
  Domain* root() const { return chain()[chainLength_ - 1].get(); }

  // The definitions of this domain's blocks and the cache of definitions found through it.
  MultinameTraitsTable* namedTraits() const { return namedTraits_; }
  MultinameTraitsTable* traitsCache() const { return traitsCache_; }
  MultinameScriptTable* namedScripts() const { return namedScripts_; }
  MultinameScriptTable* scriptsCache() const { return scriptsCache_; }

  // The vector class made for an element class object while it is alive, else null.
  ScriptObject* getVectorClass(ScriptObject* elementClass) const;
  void putVectorClass(ScriptObject* elementClass, ScriptObject* vectorClass);

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  Domain(AvmCore* core, uint32_t chainLength) : core_(core), chainLength_(chainLength) {}
  QZgc::GCMember<Domain>* chain() const {
    return reinterpret_cast<QZgc::GCMember<Domain>*>(const_cast<Domain*>(this) + 1);
  }

  AvmCore* core_;
  QZgc::GCMember<MultinameTraitsTable> namedTraits_;
  QZgc::GCMember<MultinameTraitsTable> traitsCache_;
  QZgc::GCMember<MultinameScriptTable> namedScripts_;
  QZgc::GCMember<MultinameScriptTable> scriptsCache_;
  QZgc::GCMember<WeakValueHashtable> vectorClasses_;
  uint32_t chainLength_;
};

}  // namespace korvex
