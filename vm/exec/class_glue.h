// Class glue: the creation procedures the generated manifests name for native classes. A native class
// object type C is constructed as C(class vtable) and a native instance type I as I(instance vtable,
// prototype); both live in collected memory sized by their traits (the native part plus the script slots),
// so script slots follow the native members.
#pragma once

#include "vm/core/class_closure.h"
#include "vm/core/error_messages.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"

namespace korvex {

// Instances made by constructing the class.
template <class I>
ScriptObject* createNativeInstance(ScriptObject* classObject) {
  ClassClosure* cls = static_cast<ClassClosure*>(classObject);
  return ScriptObject::createOf<I>(cls->ivtable(), cls->prototypePtr());
}

// Instances of an abstract native class's subclasses: constructing the class itself (its instance traits
// marked kTraitsAbstractBase by the manifest) is ArgumentError 2012; a subclass gets an instance of type I.
template <class I>
ScriptObject* createAbstractInstance(ScriptObject* classObject) {
  ClassClosure* cls = static_cast<ClassClosure*>(classObject);
  if (cls->ivtable()->traits()->flags() & kTraitsAbstractBase)
    return ClassClosure::cannotInstantiate(classObject);
  return createNativeInstance<I>(classObject);
}

// Instances that only native code makes: constructing the class is ArgumentError 2012.
inline ScriptObject* createNoInstance(ScriptObject* classObject) {
  return ClassClosure::cannotInstantiate(classObject);
}

// Classes that construct through their own construct operation never reach the creation procedure; if one
// does, that is TypeError 1107.
inline ScriptObject* createUnreachableInstance(ScriptObject* classObject) {
  classObject->toplevel()->throwTypeError(kCorruptABCError);
}

// The class creation procedure: installs the instance procedure in the instance table, then constructs
// the class object of type C.
template <class C, CreateInstanceProc instanceProc>
ClassClosure* createNativeClass(VTable* classVTable) {
  classVTable->instanceVTable()->createInstanceProc = instanceProc;
  return ScriptObject::createOf<C>(classVTable);
}

}  // namespace korvex
