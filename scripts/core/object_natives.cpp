// The natives and class creation procedures of Object, Class, Function and MethodClosure.
#include "vm/lib/object_natives.h"
#include "scripts/core/builtin_glue.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/core/toplevel.h"
#include "vm/exec/class_glue.h"

namespace scripts_core {

namespace {

// Function instances are made by the VM's closure operations and by createEmptyFunction only.
korvex::ScriptObject* createFunctionInstance(korvex::ScriptObject* classObject) {
  classObject->toplevel()->throwTypeError(korvex::kCorruptABCError);
}

}  // namespace

namespace glue {

korvex::ClassClosure* create_Object(korvex::VTable* classVTable) {
  return korvex::createNativeClass<korvex::ObjectClass, korvex::ClassClosure::createInstance>(classVTable);
}

korvex::ClassClosure* create_Class(korvex::VTable* classVTable) {
  return korvex::createNativeClass<korvex::ClassClass, korvex::createNoInstance>(classVTable);
}

korvex::ClassClosure* create_Function(korvex::VTable* classVTable) {
  classVTable->instanceVTable()->createInstanceProc = createFunctionInstance;
  return korvex::ScriptObject::createOf<korvex::FunctionClass>(
      classVTable, scripts_core_ids::kDisp_Function_static_private_createEmptyFunction);
}

korvex::ClassClosure* create_MethodClosure(korvex::VTable* classVTable) {
  return korvex::createNativeClass<korvex::MethodClosureClass, createFunctionInstance>(classVTable);
}

}  // namespace glue

namespace natives {

bool Object_static_private__hasOwnProperty(korvex::ObjectClass* self, Atom o, korvex::String* name) {
  return korvex::objectHasOwnProperty(self->toplevel(), o, name);
}

bool Object_static_private__propertyIsEnumerable(korvex::ObjectClass* self, Atom o, korvex::String* name) {
  return korvex::objectPropertyIsEnumerable(self->toplevel(), o, name);
}

void Object_static_protected__setPropertyIsEnumerable(korvex::ObjectClass* self, Atom o, korvex::String* name,
                                                      bool enumerable) {
  korvex::objectSetPropertyIsEnumerable(self->toplevel(), o, name, enumerable);
}

bool Object_static_private__isPrototypeOf(korvex::ObjectClass* self, Atom o, Atom V) {
  return korvex::objectIsPrototypeOf(self->toplevel(), o, V);
}

korvex::String* Object_static_private__toString(korvex::ObjectClass* self, Atom o) {
  return korvex::objectToString(self->toplevel(), o);
}

Atom Class_get_prototype(korvex::ClassClosure* self) {
  return self->getPrototype();
}

Atom Function_get_prototype(korvex::FunctionObject* self) {
  return self->getPrototype();
}

void Function_set_prototype(korvex::FunctionObject* self, Atom p) {
  self->setPrototype(p);
}

// The function natives also run on bound methods (whose class overrides only the prototype accessors).
int32_t Function_get_length(korvex::FunctionObject* self) {
  return korvex::functionLength(static_cast<korvex::ScriptObject*>(self));
}

Atom Function_AS3_call(korvex::FunctionObject* self, Atom thisArg, Atom* rest, uint32_t restCount) {
  return korvex::functionCall(static_cast<korvex::ScriptObject*>(self), thisArg, rest, restCount);
}

Atom Function_AS3_apply(korvex::FunctionObject* self, Atom thisArg, Atom argArray) {
  return korvex::functionApply(static_cast<korvex::ScriptObject*>(self), thisArg, argArray);
}

}  // namespace natives

}  // namespace scripts_core
