// The Array class object: its prototype, the factories through which the VM makes Arrays, and the
// instance creators that class objects of Array and its subclasses choose among.
#include "vm/lib/array_class.h"

#include "vm/core/error_messages.h"
#include "vm/core/toplevel.h"
#include "vm/core/vtable.h"

namespace korvex {

namespace {

// The creators are registered once for the process: every core's Array class would otherwise write them
// again while other threads' cores read them.
CreateInstanceProc registeredPlainCreator() {
  static const bool registered = [] {
    setArrayInstanceCreators(
        {ArrayClass::createGeneralArray, ArrayClass::createSealedArray, ArrayClass::createPlainArray});
    return true;
  }();
  (void)registered;
  return ArrayClass::createPlainArray;
}

ClassClosure* classOf(ScriptObject* classObject) {
  return classObject->asClassClosure();
}

}  // namespace

ArrayClass::ArrayClass(VTable* cvtable) : ClassClosure(cvtable, registeredPlainCreator()) {
  ClassClosure* objectClass = toplevel()->objectClass();
  ScriptObject* objectPrototype = objectClass ? objectClass->prototypePtr() : nullptr;
  setPrototypePtr(ScriptObject::createOf<ArrayObject>(ivtable(), objectPrototype, 0u, false));
}

ArrayClass* ArrayClass::of(Toplevel* toplevel) {
  auto* c = dynamic_cast<ArrayClass*>(toplevel->builtinClass(kArrayClassIndex));
  if (!c) toplevel->throwVerifyError(kCorruptABCError);
  return c;
}

ArrayObject* ArrayClass::newArray(uint32_t capacity) {
  return ScriptObject::createOf<ArrayObject>(ivtable(), prototypePtr(), capacity);
}

ArrayObject* ArrayClass::newArrayFromValues(const Atom* values, uint32_t count) {
  if (count == 0) return newArray(0);
  return ScriptObject::createOf<ArrayObject>(ivtable(), prototypePtr(), values, count);
}

ScriptObject* ArrayClass::createPlainArray(ScriptObject* classObject) {
  ClassClosure* cc = classOf(classObject);
  return ScriptObject::createOf<ArrayObject>(cc->ivtable(), cc->prototypePtr(), 0u);
}

// A distinct procedure (class objects tell the creators apart), making the same object for the subclass's
// instance table.
ScriptObject* ArrayClass::createGeneralArray(ScriptObject* classObject) {
  return createPlainArray(classObject);
}

ScriptObject* ArrayClass::createSealedArray(ScriptObject* classObject) {
  ClassClosure* cc = classOf(classObject);
  return ScriptObject::createOf<SealedArrayObject>(cc->ivtable(), cc->prototypePtr(), 0u);
}

}  // namespace korvex
