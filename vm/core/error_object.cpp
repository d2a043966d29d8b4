// Error objects, their traces and the error class objects.
#include "vm/core/error_object.h"

#include "vm/core/avm_core.h"
#include "vm/core/call_stack.h"
#include "vm/core/pool_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/lib/error_natives.h"
#include "vm/lib/vm_string.h"

namespace korvex {

ErrorObject::ErrorObject(VTable* ivtable, ScriptObject* delegate) : ScriptObject(ivtable, delegate) {
  AvmCore* c = core();
  Traits* t = traits();
  for (const char* slotName : {"message", "name"}) {
    Binding b = t->findBinding(c->internStringLatin1(slotName), c->publicNamespace());
    if (isSlotBinding(b)) coerceAndSetSlot(bindingId(b), kNullObjectAtom);
  }
  if (c->debugger() || toplevel()->stackTracesWithoutDebugger()) stackTrace_ = c->newStackTrace();
}

ScriptObject* ErrorObject::createInstance(ScriptObject* classObject) {
  ClassClosure* cc = classObject->asClassClosure();
  return ScriptObject::createOf<ErrorObject>(cc->ivtable(), cc->prototypePtr());
}

String* ErrorObject::getStackTrace() {
  AvmCore* c = core();
  bool flag = toplevel()->stackTracesWithoutDebugger();
  if (!flag && !c->debugger()) return nullptr;
  return errorGetStackTrace(c, c->atomToString(toAtom()), stackTrace_, flag);
}

String* ErrorObject::getErrorMessage(AvmCore* core, int32_t id) {
  return errorGetErrorMessage(core, id);
}

bool ErrorObject::gcTrace(QZgc::GC* gc, size_t) {
  traceInstance(gc);
  stackTrace_.trace(gc);
  return false;
}

StackTrace* AvmCore::capturedStackTrace(Atom value) {
  if (!isObject(value)) return nullptr;
  auto* o = reinterpret_cast<ScriptObject*>(atomPointer(value));
  Traits* error = builtinTraits(kBuiltinError);
  if (!error || !o->traits() || !o->traits()->subtypeof(error)) return nullptr;
  return static_cast<ErrorObject*>(o)->stackTrace();
}

ErrorClass::ErrorClass(VTable* cvtable) : ClassClosure(cvtable) {
  ClassClosure* objectClass = toplevel()->objectClass();
  setPrototypePtr(objectClass ? objectClass->prototypePtr() : nullptr);
  if (VTable* ivt = ivtable()) setPrototypePtr(ivt->createInstanceProc(this));
}

ErrorClass::ErrorClass(VTable* cvtable, PlainPrototype) : ClassClosure(cvtable) {
  createVanillaPrototype();
}

Atom ErrorClass::call(int32_t argc, Atom* argv) {
  return construct(argc, argv);
}

ErrorSubclassClass::ErrorSubclassClass(VTable* cvtable) : ErrorClass(cvtable, PlainPrototype{}) {}

}  // namespace korvex
