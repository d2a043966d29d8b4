// The class initialisers of the four vector specialisations and the 19 functions each puts on its
// prototype (a Vector.<T> shares Vector.<*>'s prototype). Every function first makes its receiver a vector
// of the specialisation (TypeError 1034 for another type, 1009 for null), converts its untyped arguments
// as the AS3 method of the same name expects them and runs that method's body (vector_compiled.h).
#include "scripts/core/object_compiled.h"
#include "scripts/core/vector_compiled.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/core/method_env.h"
#include "vm/exec/aot_method_frame.h"

namespace scripts_core {

namespace {

namespace ids = scripts_core_ids;
using korvex::MethodEnv;
using korvex::MethodFrame;
using namespace vector_support;

// The names the class initialiser installs, in its order; kMethods gives each specialisation's bodies.
constexpr const char* kPrototypeNames[] = {
    "push",    "toString", "toLocaleString", "join",   "concat",  "every",   "filter",
    "forEach", "indexOf",  "lastIndexOf",    "map",    "pop",     "reverse", "shift",
    "slice",   "some",     "sort",           "splice", "unshift",
};
constexpr size_t kPrototypeCount = sizeof(kPrototypeNames) / sizeof(kPrototypeNames[0]);

// The value a search looks for, converted as the specialisation's AS3 indexOf takes it (for object
// vectors undefined becomes null).
double searchValue(korvex::DoubleVectorObject*, Atom a) {
  return korvex::DoubleElements::fromAtom(a);
}
int32_t searchValue(korvex::IntVectorObject*, Atom a) {
  return korvex::IntElements::fromAtom(a);
}
uint32_t searchValue(korvex::UIntVectorObject*, Atom a) {
  return korvex::UintElements::fromAtom(a);
}
Atom searchValue(korvex::ObjectVectorObject*, Atom a) {
  return a == korvex::kUndefinedAtom ? korvex::kNullObjectAtom : a;
}

// An argument that stands for its default when undefined or null, else converted with ToNumber.
double numberOr(Atom a, double absent) {
  return korvex::isNullOrUndefined(a) ? absent : korvex::AvmCore::toNumber(a);
}

template <class Obj, class Cls, int32_t kClassIndex>
struct Prototype {
  using Half = VectorHalf<Obj, Cls, kClassIndex>;

  static void install(Cls* self, MethodEnv* env, const int32_t (&methods)[kPrototypeCount]) {
    MethodFrame frame(env->core(), env);
    // The prototype is read again before each store, as a script initialiser would.
    for (size_t i = 0; i < kPrototypeCount; i++)
      installClosure(&frame, env, prototypeOf(&frame, self), kPrototypeNames[i], methods[i]);
    auto* objectClass = static_cast<korvex::ObjectClass*>(env->toplevel()->objectClass());
    compiled::Object_static_protected__dontEnumPrototype(objectClass, prototypeOf(&frame, self), env);
  }

  static Obj* receiver(MethodEnv* env, Atom self) {
    Obj* v = Half::castToThisType(env->toplevel(), self);
    if (!v) korvex::aotThrowNullReference(env);
    return v;
  }

  // A callback coerced to Function (TypeError 1034 for anything else; null passes).
  static korvex::ScriptObject* callback(MethodEnv* env, Atom fn) {
    return Half::checkerOf(env->toplevel(), fn);
  }

  // A fixed vector refuses before anything is stored; otherwise each value is stored at the length, which
  // appends it.
  static uint32_t push(Obj* v, const Atom* args, uint32_t count) {
    if (v->isFixed()) v->throwFixedError();
    uint32_t n = v->length();
    for (uint32_t i = 0; i < count; i++) v->setUintProperty(n + i, args[i]);
    v->setLength(n + count);
    return n + count;
  }

  static String* join(Obj* v, Atom sep) {
    korvex::AvmCore* core = v->core();
    return Half::join(v,
                      korvex::isNullOrUndefined(sep) ? core->newStringLatin1(",") : core->atomToString(sep));
  }

  static double indexOf(Obj* v, Atom value, Atom from) {
    return Half::indexOf(v, searchValue(v, value), korvex::AvmCore::toNumber(from));
  }

  static double lastIndexOf(Obj* v, Atom value, Atom from) {
    return Half::lastIndexOf(v, searchValue(v, value), numberOr(from, HUGE_VAL));
  }

  static Atom slice(Obj* v, Atom start, Atom end) {
    return Half::slice(v, numberOr(start, 0), numberOr(end, 2147483647))->toAtom();
  }

  static Atom splice(Obj* v, Atom start, Atom deleteCount, const Atom* items, uint32_t count) {
    return Half::splice(v, korvex::AvmCore::toNumber(start), korvex::AvmCore::toNumber(deleteCount), items,
                        count)
        ->toAtom();
  }

  static korvex::ArrayClass* arrays(Obj* v) { return korvex::ArrayClass::of(v->toplevel()); }
};

}  // namespace

namespace compiled {

#define TARRO_VECTOR_PROTOTYPE(C, Obj, Cls, Index)                                                           \
  using C##_prototype = Prototype<korvex::Obj, korvex::Cls, Index>;                                          \
  void C##_classInit(korvex::Cls* self, MethodEnv* env) {                                                    \
    static constexpr int32_t kMethods[kPrototypeCount] = {                                                   \
        ids::kMethod_##C##_closure_push,                                                                     \
        ids::kMethod_##C##_closure_toString,                                                                 \
        ids::kMethod_##C##_closure_toLocaleString,                                                           \
        ids::kMethod_##C##_closure_join,                                                                     \
        ids::kMethod_##C##_closure_concat,                                                                   \
        ids::kMethod_##C##_closure_every,                                                                    \
        ids::kMethod_##C##_closure_filter,                                                                   \
        ids::kMethod_##C##_closure_forEach,                                                                  \
        ids::kMethod_##C##_closure_indexOf,                                                                  \
        ids::kMethod_##C##_closure_lastIndexOf,                                                              \
        ids::kMethod_##C##_closure_map,                                                                      \
        ids::kMethod_##C##_closure_pop,                                                                      \
        ids::kMethod_##C##_closure_reverse,                                                                  \
        ids::kMethod_##C##_closure_shift,                                                                    \
        ids::kMethod_##C##_closure_slice,                                                                    \
        ids::kMethod_##C##_closure_some,                                                                     \
        ids::kMethod_##C##_closure_sort,                                                                     \
        ids::kMethod_##C##_closure_splice,                                                                   \
        ids::kMethod_##C##_closure_unshift,                                                                  \
    };                                                                                                       \
    C##_prototype::install(self, env, kMethods);                                                             \
  }                                                                                                          \
  uint32_t C##_closure_push(Atom self, Atom* args, uint32_t argsCount, MethodEnv* env) {                     \
    MethodFrame frame(env->core(), env);                                                                     \
    return C##_prototype::push(C##_prototype::receiver(env, self), args, argsCount);                         \
  }                                                                                                          \
  String* C##_closure_toString(Atom self, MethodEnv* env) {                                                  \
    MethodFrame frame(env->core(), env);                                                                     \
    return C##_prototype::Half::join(C##_prototype::receiver(env, self), env->core()->newStringLatin1(",")); \
  }                                                                                                          \
  String* C##_closure_toLocaleString(Atom self, MethodEnv* env) {                                            \
    MethodFrame frame(env->core(), env);                                                                     \
    return C##_prototype::Half::toLocaleString(C##_prototype::receiver(env, self));                          \
  }                                                                                                          \
  String* C##_closure_join(Atom self, Atom sep, MethodEnv* env) {                                            \
    MethodFrame frame(env->core(), env);                                                                     \
    return C##_prototype::join(C##_prototype::receiver(env, self), sep);                                     \
  }                                                                                                          \
  Atom C##_closure_concat(Atom self, Atom* args, uint32_t argsCount, MethodEnv* env) {                       \
    MethodFrame frame(env->core(), env);                                                                     \
    return C##_prototype::Half::concat(C##_prototype::receiver(env, self), args, argsCount)->toAtom();       \
  }                                                                                                          \
  bool C##_closure_every(Atom self, Atom fn, Atom thisObj, MethodEnv* env) {                                 \
    MethodFrame frame(env->core(), env);                                                                     \
    korvex::Obj* v = C##_prototype::receiver(env, self);                                                     \
    return C##_prototype::arrays(v)->genericEvery(v->toAtom(), C##_prototype::callback(env, fn),             \
                                                  C##_prototype::Half::thisValue(thisObj));                  \
  }                                                                                                          \
  Atom C##_closure_filter(Atom self, Atom fn, Atom thisObj, MethodEnv* env) {                                \
    MethodFrame frame(env->core(), env);                                                                     \
    korvex::Obj* v = C##_prototype::receiver(env, self);                                                     \
    return v->filter(C##_prototype::callback(env, fn), C##_prototype::Half::thisValue(thisObj))->toAtom();   \
  }                                                                                                          \
  void C##_closure_forEach(Atom self, Atom fn, Atom thisObj, MethodEnv* env) {                               \
    MethodFrame frame(env->core(), env);                                                                     \
    korvex::Obj* v = C##_prototype::receiver(env, self);                                                     \
    C##_prototype::arrays(v)->genericForEach(v->toAtom(), C##_prototype::callback(env, fn),                  \
                                             C##_prototype::Half::thisValue(thisObj));                       \
  }                                                                                                          \
  double C##_closure_indexOf(Atom self, Atom value, Atom from, MethodEnv* env) {                             \
    MethodFrame frame(env->core(), env);                                                                     \
    return C##_prototype::indexOf(C##_prototype::receiver(env, self), value, from);                          \
  }                                                                                                          \
  double C##_closure_lastIndexOf(Atom self, Atom value, Atom from, MethodEnv* env) {                         \
    MethodFrame frame(env->core(), env);                                                                     \
    return C##_prototype::lastIndexOf(C##_prototype::receiver(env, self), value, from);                      \
  }                                                                                                          \
  Atom C##_closure_map(Atom self, Atom fn, Atom thisObj, MethodEnv* env) {                                   \
    MethodFrame frame(env->core(), env);                                                                     \
    korvex::Obj* v = C##_prototype::receiver(env, self);                                                     \
    return v->map(C##_prototype::callback(env, fn), C##_prototype::Half::thisValue(thisObj))->toAtom();      \
  }                                                                                                          \
  Atom C##_closure_pop(Atom self, MethodEnv* env) {                                                          \
    MethodFrame frame(env->core(), env);                                                                     \
    return C##_prototype::receiver(env, self)->pop();                                                        \
  }                                                                                                          \
  Atom C##_closure_reverse(Atom self, MethodEnv* env) {                                                      \
    MethodFrame frame(env->core(), env);                                                                     \
    korvex::Obj* v = C##_prototype::receiver(env, self);                                                     \
    v->reverse();                                                                                            \
    return v->toAtom();                                                                                      \
  }                                                                                                          \
  Atom C##_closure_shift(Atom self, MethodEnv* env) {                                                        \
    MethodFrame frame(env->core(), env);                                                                     \
    return C##_prototype::receiver(env, self)->shift();                                                      \
  }                                                                                                          \
  Atom C##_closure_slice(Atom self, Atom start, Atom end, MethodEnv* env) {                                  \
    MethodFrame frame(env->core(), env);                                                                     \
    return C##_prototype::slice(C##_prototype::receiver(env, self), start, end);                             \
  }                                                                                                          \
  bool C##_closure_some(Atom self, Atom fn, Atom thisObj, MethodEnv* env) {                                  \
    MethodFrame frame(env->core(), env);                                                                     \
    korvex::Obj* v = C##_prototype::receiver(env, self);                                                     \
    return C##_prototype::arrays(v)->genericSome(v->toAtom(), C##_prototype::callback(env, fn),              \
                                                 C##_prototype::Half::thisValue(thisObj));                   \
  }                                                                                                          \
  Atom C##_closure_sort(Atom self, Atom compare, MethodEnv* env) {                                           \
    MethodFrame frame(env->core(), env);                                                                     \
    return C##_prototype::Half::sort(C##_prototype::receiver(env, self), compare);                           \
  }                                                                                                          \
  Atom C##_closure_splice(Atom self, Atom start, Atom deleteCount, Atom* items, uint32_t itemsCount,         \
                          MethodEnv* env) {                                                                  \
    MethodFrame frame(env->core(), env);                                                                     \
    return C##_prototype::splice(C##_prototype::receiver(env, self), start, deleteCount, items, itemsCount); \
  }                                                                                                          \
  uint32_t C##_closure_unshift(Atom self, Atom* args, uint32_t argsCount, MethodEnv* env) {                  \
    MethodFrame frame(env->core(), env);                                                                     \
    return C##_prototype::receiver(env, self)->unshift(args, argsCount);                                     \
  }

TARRO_VECTOR_PROTOTYPE(Vector_object, ObjectVectorObject, ObjectVectorClass, korvex::kObjectVectorClassIndex)
TARRO_VECTOR_PROTOTYPE(Vector_int, IntVectorObject, IntVectorClass, korvex::kIntVectorClassIndex)
TARRO_VECTOR_PROTOTYPE(Vector_uint, UIntVectorObject, UIntVectorClass, korvex::kUIntVectorClassIndex)
TARRO_VECTOR_PROTOTYPE(Vector_double, DoubleVectorObject, DoubleVectorClass, korvex::kDoubleVectorClassIndex)
#undef TARRO_VECTOR_PROTOTYPE

}  // namespace compiled

}  // namespace scripts_core
