// What the natives' glue files define for their weak instance procedures: a new instance of the native
// type I made over the class object's instance table and prototype.
#pragma once

#include "vm/core/class_closure.h"
#include "vm/core/script_object.h"

namespace korvex {

template <class I>
ScriptObject* createInstanceOf(ScriptObject* classObject) {
  ClassClosure* cls = static_cast<ClassClosure*>(classObject);
  return ScriptObject::createOf<I>(cls->ivtable(), cls->prototypePtr());
}

}  // namespace korvex
