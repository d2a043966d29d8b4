// The compiled script half of the four vector specialisations: thin methods over the vector natives that
// clamp and convert arguments and shape results; the bodies are vector_compiled.h's, and a macro gives every
// specialisation its entry points.
#include "scripts/core/vector_compiled.h"

#include "scripts/core/object_compiled.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/core/method_env.h"
#include "vm/exec/aot_method_frame.h"

namespace scripts_core {

namespace {

using korvex::MethodEnv;
using korvex::MethodFrame;
using namespace vector_support;

}  // namespace

namespace compiled {

#define TARRO_VECTOR_COMPILED(C, Obj, Cls, Index, Value)                                                  \
  using C##_half = VectorHalf<korvex::Obj, korvex::Cls, Index>;                                           \
  void C##_construct(korvex::Obj* self, uint32_t, bool, MethodEnv* env) {                                 \
    MethodFrame frame(env->core(), env);                                                                  \
    constructBase(env, self->toAtom());                                                                   \
  }                                                                                                       \
  String* C##_AS3_toString(korvex::Obj* self, MethodEnv* env) {                                           \
    MethodFrame frame(env->core(), env);                                                                  \
    return C##_half::join(self, env->core()->newStringLatin1(","));                                       \
  }                                                                                                       \
  String* C##_AS3_toLocaleString(korvex::Obj* self, MethodEnv* env) {                                     \
    MethodFrame frame(env->core(), env);                                                                  \
    return C##_half::toLocaleString(self);                                                                \
  }                                                                                                       \
  String* C##_AS3_join(korvex::Obj* self, String* separator, MethodEnv* env) {                            \
    MethodFrame frame(env->core(), env);                                                                  \
    return C##_half::join(self, separator);                                                               \
  }                                                                                                       \
  Atom C##_private__concat(korvex::Obj* self, korvex::ArrayObject* items, MethodEnv* env) {               \
    MethodFrame frame(env->core(), env);                                                                  \
    return C##_half::concatArray(self, items)->toAtom();                                                  \
  }                                                                                                       \
  bool C##_AS3_every(korvex::Obj* self, korvex::FunctionObject* checker, Atom thisObj, MethodEnv* env) {  \
    MethodFrame frame(env->core(), env);                                                                  \
    return korvex::ArrayClass::of(self->toplevel())                                                       \
        ->genericEvery(self->toAtom(), checker, C##_half::thisValue(thisObj));                            \
  }                                                                                                       \
  void C##_AS3_forEach(korvex::Obj* self, korvex::FunctionObject* eacher, Atom thisObj, MethodEnv* env) { \
    MethodFrame frame(env->core(), env);                                                                  \
    korvex::ArrayClass::of(self->toplevel())                                                              \
        ->genericForEach(self->toAtom(), eacher, C##_half::thisValue(thisObj));                           \
  }                                                                                                       \
  Atom C##_AS3_map(korvex::Obj* self, korvex::FunctionObject* mapper, Atom thisObj, MethodEnv* env) {     \
    MethodFrame frame(env->core(), env);                                                                  \
    Atom r = self->map(mapper, C##_half::thisValue(thisObj))->toAtom();                                   \
    return korvex::globalBugzilla(self->toplevel(), kMapReturnsVectorBug) ? r : korvex::kUndefinedAtom;   \
  }                                                                                                       \
  bool C##_AS3_some(korvex::Obj* self, Atom checker, Atom thisObj, MethodEnv* env) {                      \
    MethodFrame frame(env->core(), env);                                                                  \
    korvex::ScriptObject* f = C##_half::checkerOf(self->toplevel(), checker);                             \
    return korvex::ArrayClass::of(self->toplevel())                                                       \
        ->genericSome(self->toAtom(), f, C##_half::thisValue(thisObj));                                   \
  }                                                                                                       \
  Atom C##_private__slice(korvex::Obj* self, double start, double end, MethodEnv* env) {                  \
    MethodFrame frame(env->core(), env);                                                                  \
    return C##_half::slice(self, start, end)->toAtom();                                                   \
  }                                                                                                       \
  Atom C##_private__splice(korvex::Obj* self, Atom start, Atom deleteCount, korvex::ArrayObject* items,   \
                           MethodEnv* env) {                                                              \
    MethodFrame frame(env->core(), env);                                                                  \
    return C##_half::splice(self, start, deleteCount, items)->toAtom();                                   \
  }                                                                                                       \
  uint32_t C##_private_clamp(korvex::Obj*, double val, uint32_t len, MethodEnv*) {                        \
    return C##_half::clamp(val, len);                                                                     \
  }                                                                                                       \
  korvex::Obj* C##_AS3_concat(korvex::Obj* self, Atom* rest, uint32_t restCount, MethodEnv* env) {        \
    MethodFrame frame(env->core(), env);                                                                  \
    return C##_half::concat(self, rest, restCount);                                                       \
  }                                                                                                       \
  korvex::Obj* C##_AS3_filter(korvex::Obj* self, korvex::FunctionObject* checker, Atom thisObj,           \
                              MethodEnv* env) {                                                           \
    MethodFrame frame(env->core(), env);                                                                  \
    return static_cast<korvex::Obj*>(self->filter(checker, thisObj));                                     \
  }                                                                                                       \
  korvex::Obj* C##_AS3_reverse(korvex::Obj* self, MethodEnv*) {                                           \
    self->reverse();                                                                                      \
    return self;                                                                                          \
  }                                                                                                       \
  korvex::Obj* C##_AS3_slice(korvex::Obj* self, double start, double end, MethodEnv* env) {               \
    MethodFrame frame(env->core(), env);                                                                  \
    return C##_half::slice(self, start, end);                                                             \
  }                                                                                                       \
  korvex::Obj* C##_AS3_sort(korvex::Obj* self, Atom comparefn, MethodEnv* env) {                          \
    MethodFrame frame(env->core(), env);                                                                  \
    C##_half::sort(self, comparefn);                                                                      \
    return self;                                                                                          \
  }                                                                                                       \
  korvex::Obj* C##_AS3_splice(korvex::Obj* self, double start, double deleteCount, Atom* items,           \
                              uint32_t itemsCount, MethodEnv* env) {                                      \
    MethodFrame frame(env->core(), env);                                                                  \
    return C##_half::splice(self, start, deleteCount, items, itemsCount);                                 \
  }                                                                                                       \
  double C##_AS3_indexOf(korvex::Obj* self, Value value, double from, MethodEnv* env) {                   \
    MethodFrame frame(env->core(), env);                                                                  \
    return C##_half::indexOf(self, value, from);                                                          \
  }                                                                                                       \
  double C##_AS3_lastIndexOf(korvex::Obj* self, Value value, double from, MethodEnv* env) {               \
    MethodFrame frame(env->core(), env);                                                                  \
    return C##_half::lastIndexOf(self, value, from);                                                      \
  }                                                                                                       \
  korvex::Obj* C##_static_castToThisType(korvex::Cls* self, Atom item, MethodEnv* env) {                  \
    MethodFrame frame(env->core(), env);                                                                  \
    return C##_half::castToThisType(self->toplevel(), item);                                              \
  }

TARRO_VECTOR_COMPILED(Vector_object, ObjectVectorObject, ObjectVectorClass, korvex::kObjectVectorClassIndex,
                      Atom)
TARRO_VECTOR_COMPILED(Vector_int, IntVectorObject, IntVectorClass, korvex::kIntVectorClassIndex, int32_t)
TARRO_VECTOR_COMPILED(Vector_uint, UIntVectorObject, UIntVectorClass, korvex::kUIntVectorClassIndex, uint32_t)
TARRO_VECTOR_COMPILED(Vector_double, DoubleVectorObject, DoubleVectorClass, korvex::kDoubleVectorClassIndex,
                      double)
#undef TARRO_VECTOR_COMPILED

}  // namespace compiled

}  // namespace scripts_core
