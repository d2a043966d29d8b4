// Dictionary objects: the table in the dynamic-property slot, object keys by identity and enumeration
// that sees through weak keys.
#include "vm/lib/dictionary_object.h"

#include "vm/core/inline_hashtable.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/gc/alloc_observer.h"
#include "vm/gc/gc.h"
#include "vm/gc/weak_ref.h"

namespace korvex {

namespace {

bool isObjectKey(Atom a) {
  return isObject(a) && !isNull(a);
}

// Weak keys are stored as the weak reference's address tagged 7.
bool isWeakKey(Atom a) {
  return (a & 7) == 7 && a > 7;
}

}  // namespace

DictionaryClass::DictionaryClass(VTable* cvtable) : ClassClosure(cvtable) {
  createVanillaPrototype();
  if (VTable* ivt = ivtable()) ivt->traits()->setFlag(kTraitsTableByPointer);
}

ScriptObject* DictionaryObject::createInstance(ScriptObject* classObject) {
  ClassClosure* cls = classObject->asClassClosure();
  return ScriptObject::createOf<DictionaryObject>(cls->ivtable(), cls->prototypePtr());
}

HeapHashtable** DictionaryObject::slot() {
  return reinterpret_cast<HeapHashtable**>(reinterpret_cast<uint8_t*>(this) + traits()->dynamicTableOffset());
}

void DictionaryObject::init(bool weakKeys) {
  QZgc::GC* gc = QZgc::gcOf(this);
  // No don't-enumerate marks: they live in the key's low bit, which an object key's tag needs.
  HeapHashtable* t = weakKeys ? WeakKeyHashtable::create(gc, 2) : HeapHashtable::create(gc, 2);
  QZgc::GC::writeBarrierSlot(slot(), t);
}

HeapHashtable* DictionaryObject::table() {
  if (!*slot()) {
    init(false);
    QZgc::notifyAllocation(*slot(), sizeof(HeapHashtable));
  }
  return *slot();
}

bool DictionaryObject::weakKeys() {
  return table()->weakKeys();
}

Atom DictionaryObject::getAtomProperty(Atom name) {
  if (!isObjectKey(name)) return ScriptObject::getAtomProperty(name);
  HeapHashtable* t = table();
  return t->contains(name) ? t->get(name) : kUndefinedAtom;
}

void DictionaryObject::setAtomProperty(Atom name, Atom value) {
  if (!isObjectKey(name)) return ScriptObject::setAtomProperty(name, value);
  table()->add(name, value, toplevel());
}

bool DictionaryObject::deleteAtomProperty(Atom name) {
  if (!isObjectKey(name)) return ScriptObject::deleteAtomProperty(name);
  table()->remove(name);
  return true;
}

bool DictionaryObject::hasAtomProperty(Atom name) {
  if (!isObjectKey(name)) return ScriptObject::hasAtomProperty(name);
  return table()->contains(name);
}

Atom DictionaryObject::keyValue(Atom stored) {
  if (!isWeakKey(stored)) return stored;
  void* target = reinterpret_cast<QZgc::GCWeakRef*>(atomPointer(stored))->get();
  if (!target) return kUndefinedAtom;
  return reinterpret_cast<uintptr_t>(target) | QZgc::kAtomObject;
}

int32_t DictionaryObject::nextNameIndex(int32_t index) {
  return table()->next(index);
}

Atom DictionaryObject::nextName(int32_t index) {
  Atom k = table()->keyAt(index);
  if (k == 0 || isNullOrUndefined(k)) return kNullStringAtom;
  return keyValue(k);
}

Atom DictionaryObject::nextValue(int32_t index) {
  HeapHashtable* t = table();
  Atom k = t->keyAt(index);
  if (k == 0 || isNullOrUndefined(k)) return kNullStringAtom;
  return t->valueAt(index);
}

}  // namespace korvex
