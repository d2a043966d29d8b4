// Domain creation, its chain and the vector class cache.
#include "vm/core/domain.h"

#include <new>

#include "vm/core/avm_core.h"
#include "vm/core/inline_hashtable.h"
#include "vm/core/script_object.h"

namespace korvex {

Domain* Domain::create(AvmCore* core, Domain* parent) {
  QZgc::GC* gc = core->gc();
  uint32_t length = parent ? parent->chainLength() + 1 : 1;
  void* mem = gc->allocExtra(sizeof(Domain), size_t(length) * sizeof(void*),
                             QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced);
  auto* d = new (mem) Domain(core, length);
  d->chain()[0] = d;
  for (uint32_t i = 1; i < length; i++) d->chain()[i] = parent->chainAt(i - 1);
  d->namedTraits_ = MultinameTraitsTable::create(gc, 8);
  d->traitsCache_ = MultinameTraitsTable::create(gc, 8);
  d->namedScripts_ = MultinameScriptTable::create(gc, 8);
  d->scriptsCache_ = MultinameScriptTable::create(gc, 8);
  d->vectorClasses_ = WeakValueHashtable::create(gc, 2);
  return d;
}

ScriptObject* Domain::getVectorClass(ScriptObject* elementClass) const {
  Atom found = vectorClasses_->get(elementClass->toAtom());
  return isObject(found) && !isNull(found) ? reinterpret_cast<ScriptObject*>(atomPointer(found)) : nullptr;
}

void Domain::putVectorClass(ScriptObject* elementClass, ScriptObject* vectorClass) {
  vectorClasses_->add(elementClass->toAtom(), vectorClass->toAtom());
}

bool Domain::gcTrace(QZgc::GC* gc, size_t) {
  namedTraits_.trace(gc);
  traitsCache_.trace(gc);
  namedScripts_.trace(gc);
  scriptsCache_.trace(gc);
  vectorClasses_.trace(gc);
  for (uint32_t i = 1; i < chainLength_; i++) chain()[i].trace(gc);
  return false;
}

}  // namespace korvex
