// The natives of the script class Array: its class creation procedure, the instance natives (length,
// push, pop, unshift, insertAt, removeAt) and the private statics, which hand their receiver, whatever it
// is, to the generic operations of the Array class object (vm/lib/array_generic.cpp).
#include "scripts/core/array_compiled.h"
#include "scripts/core/builtin_glue.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/exec/class_glue.h"

namespace scripts_core {

namespace glue {

// The Array class object registers the Array instance creators itself; the plain one is its own.
korvex::ClassClosure* create_Array(korvex::VTable* classVTable) {
  return korvex::createNativeClass<korvex::ArrayClass, korvex::ArrayClass::createPlainArray>(classVTable);
}

}  // namespace glue

namespace natives {

using korvex::ArrayClass;
using korvex::ArrayObject;
using korvex::FunctionObject;

using array_support::callable;

// ---- instance natives

uint32_t Array_get_length(ArrayObject* self) {
  return self->getLength();
}

void Array_set_length(ArrayObject* self, uint32_t newLength) {
  self->setLength(newLength);
}

void Array_AS3_insertAt(ArrayObject* self, int32_t index, Atom element) {
  self->insertAt(index, element);
}

Atom Array_AS3_removeAt(ArrayObject* self, int32_t index) {
  return self->removeAt(index);
}

Atom Array_AS3_pop(ArrayObject* self) {
  return self->pop();
}

uint32_t Array_AS3_push(ArrayObject* self, Atom* args, uint32_t argsCount) {
  return self->push(args, int32_t(argsCount));
}

uint32_t Array_AS3_unshift(ArrayObject* self, Atom* args, uint32_t argsCount) {
  return self->unshift(args, int32_t(argsCount));
}

// ---- private statics: any receiver o

Atom Array_static_private__pop(ArrayClass* self, Atom o) {
  return self->genericPop(o);
}

Atom Array_static_private__reverse(ArrayClass* self, Atom o) {
  return self->genericReverse(o);
}

ArrayObject* Array_static_private__concat(ArrayClass* self, Atom o, ArrayObject* args) {
  return self->genericConcat(o, args);
}

Atom Array_static_private__shift(ArrayClass* self, Atom o) {
  return self->genericShift(o);
}

ArrayObject* Array_static_private__slice(ArrayClass* self, Atom o, double A, double B) {
  return self->genericSlice(o, A, B);
}

uint32_t Array_static_private__unshift(ArrayClass* self, Atom o, ArrayObject* args) {
  return self->genericUnshift(o, args);
}

ArrayObject* Array_static_private__splice(ArrayClass* self, Atom o, ArrayObject* args) {
  return self->genericSplice(o, args);
}

Atom Array_static_private__sort(ArrayClass* self, Atom o, ArrayObject* args) {
  return self->genericSort(o, args);
}

Atom Array_static_private__sortOn(ArrayClass* self, Atom o, Atom names, Atom options) {
  return self->genericSortOn(o, names, options);
}

int32_t Array_static_private__indexOf(ArrayClass* self, Atom o, Atom searchElement, int32_t fromIndex) {
  return self->genericIndexOf(o, searchElement, fromIndex);
}

int32_t Array_static_private__lastIndexOf(ArrayClass* self, Atom o, Atom searchElement, int32_t fromIndex) {
  return self->genericLastIndexOf(o, searchElement, fromIndex);
}

bool Array_static_private__every(ArrayClass* self, Atom o, FunctionObject* callback, Atom thisObject) {
  return self->genericEvery(o, callable(callback), thisObject);
}

ArrayObject* Array_static_private__filter(ArrayClass* self, Atom o, FunctionObject* callback,
                                          Atom thisObject) {
  return self->genericFilter(o, callable(callback), thisObject);
}

void Array_static_private__forEach(ArrayClass* self, Atom o, FunctionObject* callback, Atom thisObject) {
  self->genericForEach(o, callable(callback), thisObject);
}

ArrayObject* Array_static_private__map(ArrayClass* self, Atom o, FunctionObject* callback, Atom thisObject) {
  return self->genericMap(o, callable(callback), thisObject);
}

bool Array_static_private__some(ArrayClass* self, Atom o, FunctionObject* callback, Atom thisObject) {
  return self->genericSome(o, callable(callback), thisObject);
}

}  // namespace natives

}  // namespace scripts_core
