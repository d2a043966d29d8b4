// The natives of the vector classes (Vector, Vector$int, Vector$uint, Vector$double, Vector$object): the
// class creation procedures and the members the declarations mark native. Each is one call into the
// vector objects (vm/lib/vector_object.h) or the generic Array operations; the four specialisations
// share them through one macro, differing only in the element's native form.
#include <cstdint>

#include "scripts/core/builtin_glue.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/core/toplevel.h"
#include "vm/exec/class_glue.h"
#include "vm/exec/class_table.h"
#include "vm/lib/array_class.h"
#include "vm/lib/vector_class.h"

namespace scripts_core {

namespace {

korvex::ScriptObject* callbackOf(korvex::FunctionObject* f) {
  return f;
}

// The element's native form for each specialisation.
int32_t toElement(korvex::IntVectorObject*, korvex::Atom a) {
  return korvex::IntElements::fromAtom(a);
}
uint32_t toElement(korvex::UIntVectorObject*, korvex::Atom a) {
  return korvex::UintElements::fromAtom(a);
}
double toElement(korvex::DoubleVectorObject*, korvex::Atom a) {
  return korvex::DoubleElements::fromAtom(a);
}
korvex::Atom toElement(korvex::ObjectVectorObject*, korvex::Atom a) {
  return a;
}
korvex::Atom fromElement(korvex::VectorObject* v, int32_t e) {
  return korvex::IntElements::toAtom(v, e);
}
korvex::Atom fromElement(korvex::VectorObject* v, uint32_t e) {
  return korvex::UintElements::toAtom(v, e);
}
korvex::Atom fromElement(korvex::VectorObject* v, double e) {
  return korvex::DoubleElements::toAtom(v, e);
}
korvex::Atom fromElement(korvex::VectorObject*, korvex::Atom e) {
  return e;
}

// removeAt's index: a negative int counts from the end; Vector$uint's unsigned index never does.
korvex::Atom removeAtIndex(korvex::VectorObject* v, int32_t index) {
  return v->removeAt(index);
}
korvex::Atom removeAtIndex(korvex::VectorObject* v, uint32_t index) {
  if (index > uint32_t(INT32_MAX)) {
    if (v->isFixed()) v->throwFixedError();
    v->throwIndexError(index);
  }
  return v->removeAt(int32_t(index));
}

}  // namespace

namespace glue {

korvex::ClassClosure* create_Vector(korvex::VTable* classVTable) {
  return korvex::createNativeClass<korvex::VectorClass, korvex::createUnreachableInstance>(classVTable);
}

// The specialisations register themselves in the class table: their traits carry the names scripts see
// ("Vector.<int>"), not the names their script defines them under, so the table cannot find them by name.
#define TARRO_VECTOR_CLASS(C, Cls)                                                              \
  korvex::ClassClosure* create_##C(korvex::VTable* classVTable) {                               \
    korvex::ClassClosure* cls =                                                                 \
        korvex::createNativeClass<korvex::Cls, korvex::createUnreachableInstance>(classVTable); \
    if (auto* table = dynamic_cast<korvex::ClassTable*>(cls->toplevel()->builtinClasses()))     \
      table->setIfEmpty(scripts_core_ids::kClass_##C, cls);                                     \
    return cls;                                                                                 \
  }
TARRO_VECTOR_CLASS(Vector_object, ObjectVectorClass)
TARRO_VECTOR_CLASS(Vector_int, IntVectorClass)
TARRO_VECTOR_CLASS(Vector_uint, UIntVectorClass)
TARRO_VECTOR_CLASS(Vector_double, DoubleVectorClass)
#undef TARRO_VECTOR_CLASS

}  // namespace glue

namespace natives {

#define TARRO_VECTOR_NATIVES(C, Obj, Cls, Element, RemoveIndex)                                         \
  korvex::Obj* C##_private_newThisType(korvex::Obj* self) {                                             \
    return static_cast<korvex::Obj*>(self->newThisType());                                              \
  }                                                                                                     \
  uint32_t C##_get_length(korvex::Obj* self) {                                                          \
    return self->length();                                                                              \
  }                                                                                                     \
  void C##_set_length(korvex::Obj* self, uint32_t value) {                                              \
    self->setLength(value);                                                                             \
  }                                                                                                     \
  void C##_set_fixed(korvex::Obj* self, bool f) {                                                       \
    self->setFixed(f);                                                                                  \
  }                                                                                                     \
  bool C##_get_fixed(korvex::Obj* self) {                                                               \
    return self->isFixed();                                                                             \
  }                                                                                                     \
  uint32_t C##_AS3_push(korvex::Obj* self, korvex::Atom* rest, uint32_t restCount) {                    \
    return self->push(rest, restCount);                                                                 \
  }                                                                                                     \
  void C##_private__reverse(korvex::Obj* self) {                                                        \
    self->reverse();                                                                                    \
  }                                                                                                     \
  void C##_private__spliceHelper(korvex::Obj* self, uint32_t insertPoint, uint32_t insertCount,         \
                                 uint32_t deleteCount, korvex::Atom args, uint32_t offset) {            \
    self->spliceHelper(insertPoint, insertCount, deleteCount, args, offset);                            \
  }                                                                                                     \
  uint32_t C##_AS3_unshift(korvex::Obj* self, korvex::Atom* rest, uint32_t restCount) {                 \
    return self->unshift(rest, restCount);                                                              \
  }                                                                                                     \
  korvex::Atom C##_private__filter(korvex::Obj* self, korvex::FunctionObject* callback,                 \
                                   korvex::Atom thisObject) {                                           \
    return self->filter(callbackOf(callback), thisObject)->toAtom();                                    \
  }                                                                                                     \
  korvex::Atom C##_private__map(korvex::Obj* self, korvex::FunctionObject* callback,                    \
                                korvex::Atom thisObject) {                                              \
    return self->map(callbackOf(callback), thisObject)->toAtom();                                       \
  }                                                                                                     \
  Element C##_AS3_pop(korvex::Obj* self) {                                                              \
    return toElement(self, self->pop());                                                                \
  }                                                                                                     \
  Element C##_AS3_shift(korvex::Obj* self) {                                                            \
    return toElement(self, self->shift());                                                              \
  }                                                                                                     \
  void C##_AS3_insertAt(korvex::Obj* self, int32_t index, Element element) {                            \
    self->insertAt(index, fromElement(self, element));                                                  \
  }                                                                                                     \
  Element C##_AS3_removeAt(korvex::Obj* self, RemoveIndex index) {                                      \
    return toElement(self, removeAtIndex(self, index));                                                 \
  }                                                                                                     \
  bool C##_static_private__every(korvex::Cls* self, korvex::Atom o, korvex::FunctionObject* callback,   \
                                 korvex::Atom thisObject) {                                             \
    return korvex::ArrayClass::of(self->toplevel())->genericEvery(o, callbackOf(callback), thisObject); \
  }                                                                                                     \
  void C##_static_private__forEach(korvex::Cls* self, korvex::Atom o, korvex::FunctionObject* callback, \
                                   korvex::Atom thisObject) {                                           \
    korvex::ArrayClass::of(self->toplevel())->genericForEach(o, callbackOf(callback), thisObject);      \
  }                                                                                                     \
  bool C##_static_private__some(korvex::Cls* self, korvex::Atom o, korvex::FunctionObject* callback,    \
                                korvex::Atom thisObject) {                                              \
    return korvex::ArrayClass::of(self->toplevel())->genericSome(o, callbackOf(callback), thisObject);  \
  }                                                                                                     \
  korvex::Atom C##_static_private__sort(korvex::Cls* self, korvex::Atom o, korvex::ArrayObject* args) { \
    return korvex::ArrayClass::of(self->toplevel())->genericSort(o, args);                              \
  }

TARRO_VECTOR_NATIVES(Vector_object, ObjectVectorObject, ObjectVectorClass, korvex::Atom, int32_t)
TARRO_VECTOR_NATIVES(Vector_int, IntVectorObject, IntVectorClass, int32_t, int32_t)
TARRO_VECTOR_NATIVES(Vector_uint, UIntVectorObject, UIntVectorClass, uint32_t, uint32_t)
TARRO_VECTOR_NATIVES(Vector_double, DoubleVectorObject, DoubleVectorClass, double, int32_t)
#undef TARRO_VECTOR_NATIVES

}  // namespace natives

}  // namespace scripts_core
