// Array's prototype functions and its class initialiser, which installs them. The functions take any
// receiver, so that they work on array-like objects: most pass it to the private statics' generic
// operations; push and unshift on other objects, toString and toLocaleString follow their own steps.
#include "scripts/core/array_compiled.h"
#include "scripts/core/builtin_glue.h"
#include "scripts/core/object_compiled.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/core/method_env.h"
#include "vm/core/multiname.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"

namespace scripts_core {

namespace {

namespace ids = scripts_core_ids;
using korvex::ArrayObject;
using korvex::AvmCore;
using korvex::FunctionObject;
using korvex::MethodEnv;
using korvex::MethodFrame;
using namespace array_support;

// The prototype functions in the order the class initialiser installs them.
struct PrototypeFunction {
  const char* name;
  uint32_t method;
};
constexpr PrototypeFunction kPrototypeFunctions[] = {
    {"join", ids::kMethod_Array_closure_join},
    {"pop", ids::kMethod_Array_closure_pop},
    {"toString", ids::kMethod_Array_closure_toString},
    {"toLocaleString", ids::kMethod_Array_closure_toLocaleString},
    {"push", ids::kMethod_Array_closure_push},
    {"reverse", ids::kMethod_Array_closure_reverse},
    {"concat", ids::kMethod_Array_closure_concat},
    {"shift", ids::kMethod_Array_closure_shift},
    {"slice", ids::kMethod_Array_closure_slice},
    {"unshift", ids::kMethod_Array_closure_unshift},
    {"splice", ids::kMethod_Array_closure_splice},
    {"sort", ids::kMethod_Array_closure_sort},
    {"sortOn", ids::kMethod_Array_closure_sortOn},
    {"indexOf", ids::kMethod_Array_closure_indexOf},
    {"lastIndexOf", ids::kMethod_Array_closure_lastIndexOf},
    {"every", ids::kMethod_Array_closure_every},
    {"filter", ids::kMethod_Array_closure_filter},
    {"forEach", ids::kMethod_Array_closure_forEach},
    {"map", ids::kMethod_Array_closure_map},
    {"some", ids::kMethod_Array_closure_some},
};

korvex::Multiname publicName(AvmCore* core, korvex::String* name) {
  return korvex::Multiname(core->findPublicNamespace(), name);
}

// o[index] = value for an index that may lie beyond the 32-bit range (then it is a name like any other).
void storeAt(MethodFrame* frame, Atom o, double index, Atom value) {
  if (index < 4294967296.0) {
    korvex::aotSetUintIndex(frame, uint32_t(index), o, value);
    return;
  }
  AvmCore* core = frame->core();
  korvex::Multiname name = publicName(core, core->internString(core->doubleToString(index)));
  korvex::aotSetProperty(frame, &name, o, value);
}

void setLength(MethodFrame* frame, Atom o, double length) {
  AvmCore* core = frame->core();
  korvex::Multiname name = publicName(core, core->constant(korvex::ConstantString::length));
  korvex::aotSetProperty(frame, &name, o, core->doubleToAtom(length));
}

// TypeError 1034 unless o is an Array (or null or undefined).
void coerceToArray(MethodEnv* env, Atom o) {
  korvex::aotCoerceToType(env, o, arrayClass(env)->ivtable()->traits());
}

}  // namespace

namespace compiled {

void Array_classInit(korvex::ArrayClass* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  // The prototype is read again before each store, as a script initialiser would.
  for (const PrototypeFunction& f : kPrototypeFunctions)
    installClosure(&frame, env, prototypeOf(&frame, self), f.name, int32_t(f.method));
  Atom proto = prototypeOf(&frame, self);
  auto* objectClass = static_cast<korvex::ObjectClass*>(env->toplevel()->objectClass());
  Object_static_protected__dontEnumPrototype(objectClass, proto, env);
}

korvex::String* Array_closure_join(Atom self, Atom sep, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return join(&frame, self, sep);
}

Atom Array_closure_pop(Atom self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return arrayClass(env)->genericPop(self);
}

korvex::String* Array_closure_toString(Atom self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  coerceToArray(env, self);
  return join(&frame, self, env->core()->internConstantString(",")->toAtom());
}

korvex::String* Array_closure_toLocaleString(Atom self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  coerceToArray(env, self);
  AvmCore* core = env->core();
  korvex::Multiname toLocaleString = publicName(core, core->internConstantString("toLocaleString"));
  korvex::String* comma = core->internConstantString(",");
  korvex::String* result = core->constant(korvex::ConstantString::empty);
  uint32_t n = lengthOf(&frame, self);
  for (uint32_t i = 0; i < n; i++) {
    Atom element = korvex::aotGetUintIndex(&frame, i, self);
    if (!korvex::isNullOrUndefined(element)) {
      Atom argv[1] = {element};
      Atom text = korvex::aotCallPropertyArgs(&frame, &toLocaleString, 1, argv);
      result = korvex::String::append(result, korvex::aotToString(&frame, text));
    }
    if (i + 1 < n) result = korvex::String::append(result, comma);
  }
  return result;
}

uint32_t Array_closure_push(Atom self, Atom* args, uint32_t argsCount, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  double n = lengthOf(&frame, self);
  for (uint32_t i = 0; i < argsCount; i++) storeAt(&frame, self, n + i, args[i]);
  setLength(&frame, self, n + argsCount);
  return AvmCore::toUint32(env->core()->doubleToAtom(n + argsCount));
}

Atom Array_closure_reverse(Atom self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return arrayClass(env)->genericReverse(self);
}

ArrayObject* Array_closure_concat(Atom self, Atom* args, uint32_t argsCount, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return concat(env, self, args, argsCount);
}

Atom Array_closure_shift(Atom self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return arrayClass(env)->genericShift(self);
}

ArrayObject* Array_closure_slice(Atom self, Atom A, Atom B, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return slice(env, self, A, B);
}

// On an object that is no Array the elements move up by the argument count, one by one from the end; a
// target whose source is missing is deleted.
uint32_t Array_closure_unshift(Atom self, Atom* args, uint32_t argsCount, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (ArrayObject* a = asArray(self))
    return arrayClass(env)->genericUnshift(a->toAtom(), restArray(env, args, argsCount));
  AvmCore* core = env->core();
  double len = lengthOf(&frame, self);
  for (double k = len; k >= 1; k--) {
    double from = k - 1, to = k - 1 + argsCount;
    if (korvex::aotIn(&frame, core->doubleToAtom(from), self)) {
      storeAt(&frame, self, to, korvex::aotGetUintIndex(&frame, uint32_t(from), self));
    } else {
      korvex::Multiname name =
          publicName(core, core->internString(core->atomToString(core->doubleToAtom(to))));
      korvex::aotDeletePropertyLate(&frame, &name, core->doubleToAtom(to), self);
    }
  }
  for (uint32_t i = 0; i < argsCount; i++) storeAt(&frame, self, i, args[i]);
  setLength(&frame, self, len + argsCount);
  return AvmCore::toUint32(core->doubleToAtom(len + argsCount));
}

Atom Array_closure_splice(Atom self, Atom* args, uint32_t argsCount, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return splice(env, self, args, argsCount);
}

Atom Array_closure_sort(Atom self, Atom* args, uint32_t argsCount, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return arrayClass(env)->genericSort(self, restArray(env, args, argsCount));
}

Atom Array_closure_sortOn(Atom self, Atom names, Atom options, Atom*, uint32_t, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return arrayClass(env)->genericSortOn(self, names, options);
}

int32_t Array_closure_indexOf(Atom self, Atom searchElement, Atom fromIndex, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return arrayClass(env)->genericIndexOf(self, searchElement, korvex::aotToInt32(nullptr, fromIndex));
}

int32_t Array_closure_lastIndexOf(Atom self, Atom searchElement, Atom fromIndex, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return arrayClass(env)->genericLastIndexOf(self, searchElement, korvex::aotToInt32(nullptr, fromIndex));
}

bool Array_closure_every(Atom self, FunctionObject* callback, Atom thisObject, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return arrayClass(env)->genericEvery(self, callable(callback), thisObject);
}

ArrayObject* Array_closure_filter(Atom self, FunctionObject* callback, Atom thisObject, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return arrayClass(env)->genericFilter(self, callable(callback), thisObject);
}

void Array_closure_forEach(Atom self, FunctionObject* callback, Atom thisObject, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  arrayClass(env)->genericForEach(self, callable(callback), thisObject);
}

ArrayObject* Array_closure_map(Atom self, FunctionObject* callback, Atom thisObject, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return arrayClass(env)->genericMap(self, callable(callback), thisObject);
}

bool Array_closure_some(Atom self, FunctionObject* callback, Atom thisObject, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return arrayClass(env)->genericSome(self, callable(callback), thisObject);
}

}  // namespace compiled

}  // namespace scripts_core
