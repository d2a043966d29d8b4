// The compiled methods of Object, Class, Function and MethodClosure: Object's AS3 methods, the functions the
// class initialisers put on the Object and Function prototypes (hidden from enumeration afterwards), the
// constructors and the bound methods' prototype accessors.
#include <vector>

#include "scripts/core/builtin_glue.h"
#include "scripts/core/object_compiled.h"
#include "scripts/core/script_init.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/error_messages.h"
#include "vm/core/method_env.h"
#include "vm/core/pool_object.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/function_object.h"
#include "vm/lib/object_natives.h"
#include "vm/lib/vm_string.h"

namespace scripts_core {

namespace ids = scripts_core_ids;
using korvex::MethodEnv;
using korvex::MethodFrame;

namespace {

constexpr int32_t kIllegalWriteError = 1074;

korvex::ObjectClass* objectClass(MethodEnv* env) {
  return static_cast<korvex::ObjectClass*>(env->toplevel()->objectClass());
}

// this as a Function: TypeError 1034 for any other value. (A closure called with null or undefined as
// receiver runs on the global object of its scope, so neither arrives here.)
Atom asFunction(MethodEnv* env, Atom self) {
  korvex::aotCoerceToType(env, self, env->core()->builtinTraits(korvex::kBuiltinFunction));
  return self;
}

}  // namespace

namespace compiled {

// ---- Object

void Object_construct(Atom, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
}

bool Object_AS3_isPrototypeOf(Atom self, Atom V, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return natives::Object_static_private__isPrototypeOf(objectClass(env), self, V);
}

bool Object_AS3_hasOwnProperty(Atom self, Atom V, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return natives::Object_static_private__hasOwnProperty(objectClass(env), self,
                                                        korvex::aotCoerceToString(&frame, V));
}

bool Object_AS3_propertyIsEnumerable(Atom self, Atom V, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return natives::Object_static_private__propertyIsEnumerable(objectClass(env), self,
                                                              korvex::aotCoerceToString(&frame, V));
}

void Object_static_protected__dontEnumPrototype(korvex::ObjectClass* self, Atom proto, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!korvex::isObject(proto)) return;
  auto* object = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(proto));
  // The names first: clearing the flags must not disturb the walk.
  std::vector<korvex::String*> names;
  for (int32_t i = object->nextNameIndex(0); i > 0; i = object->nextNameIndex(i))
    names.push_back(korvex::aotToString(&frame, object->nextName(i)));
  for (korvex::String* name : names)
    natives::Object_static_protected__setPropertyIsEnumerable(self, proto, name, false);
}

Atom Object_static_internal_init(korvex::ObjectClass*, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return korvex::kUndefinedAtom;
}

Atom Object_static_private__init(korvex::ObjectClass* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom proto = prototypeOf(&frame, self);
  installClosure(&frame, env, proto, "hasOwnProperty", ids::kMethod_Object_closure_hasOwnProperty);
  installClosure(&frame, env, proto, "propertyIsEnumerable",
                 ids::kMethod_Object_closure_propertyIsEnumerable);
  installClosure(&frame, env, proto, "setPropertyIsEnumerable",
                 ids::kMethod_Object_closure_setPropertyIsEnumerable);
  installClosure(&frame, env, proto, "isPrototypeOf", ids::kMethod_Object_closure_isPrototypeOf);
  Atom toString = installClosure(&frame, env, proto, "toString", ids::kMethod_Object_closure_toString);
  korvex::Multiname toLocaleString(env->core()->findPublicNamespace(),
                                   env->core()->internStringLatin1("toLocaleString"));
  korvex::aotSetProperty(&frame, &toLocaleString, proto, toString);
  installClosure(&frame, env, proto, "valueOf", ids::kMethod_Object_closure_valueOf);
  Object_static_protected__dontEnumPrototype(self, proto, env);
  return korvex::kUndefinedAtom;
}

bool Object_closure_hasOwnProperty(Atom self, Atom V, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return callVirtual(&frame, ids::kDisp_Object_AS3_hasOwnProperty, self, {V}) == korvex::kTrueAtom;
}

bool Object_closure_propertyIsEnumerable(Atom self, Atom V, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return korvex::aotToBoolean(&frame,
                              callVirtual(&frame, ids::kDisp_Object_AS3_propertyIsEnumerable, self, {V}));
}

void Object_closure_setPropertyIsEnumerable(Atom self, korvex::String* name, bool enumerable,
                                            MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  natives::Object_static_protected__setPropertyIsEnumerable(objectClass(env), self, name, enumerable);
}

bool Object_closure_isPrototypeOf(Atom self, Atom V, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return callVirtual(&frame, ids::kDisp_Object_AS3_isPrototypeOf, self, {V}) == korvex::kTrueAtom;
}

korvex::String* Object_closure_toString(Atom self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return natives::Object_static_private__toString(objectClass(env), self);
}

Atom Object_closure_valueOf(Atom self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return self;
}

// ---- Class

void Class_construct(korvex::ClassClosure* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  constructBase(env, self->toAtom());
}

// ---- Function

void Function_construct(korvex::FunctionObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  constructBase(env, self->toAtom());
}

void Function_classInit(korvex::FunctionClass* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  rebindClassConstants(&frame, self, ids::kClass_Function);
  Atom proto = prototypeOf(&frame, self);
  Atom toString = installClosure(&frame, env, proto, "toString", ids::kMethod_Function_closure_toString);
  korvex::Multiname toLocaleString(env->core()->findPublicNamespace(),
                                   env->core()->internStringLatin1("toLocaleString"));
  korvex::aotSetProperty(&frame, &toLocaleString, proto, toString);
  installClosure(&frame, env, proto, "call", ids::kMethod_Function_closure_call);
  installClosure(&frame, env, proto, "apply", ids::kMethod_Function_closure_apply);
  compiled::Object_static_protected__dontEnumPrototype(objectClass(env),
                                                       korvex::aotCoerceToObject(&frame, proto), env);
}

korvex::String* Function_closure_toString(Atom, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return env->core()->newStringLatin1("function Function() {}");
}

Atom Function_closure_call(Atom self, Atom thisArg, Atom* args, uint32_t argsCount, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom function = asFunction(env, self);
  korvex::ArrayObject* array = korvex::aotNewArrayEnv(env, args, int32_t(argsCount));
  return callVirtual(&frame, ids::kDisp_Function_AS3_apply, function,
                     {thisArg, reinterpret_cast<korvex::ScriptObject*>(array)->toAtom()});
}

Atom Function_closure_apply(Atom self, Atom thisArg, Atom argArray, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom function = asFunction(env, self);
  return callVirtual(&frame, ids::kDisp_Function_AS3_apply, function, {thisArg, argArray});
}

Atom Function_closure_empty(Atom, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return korvex::kUndefinedAtom;
}

korvex::FunctionObject* Function_static_private_createEmptyFunction(korvex::FunctionClass*, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return korvex::aotNewFunction(env, ids::kMethod_Function_closure_empty, nullptr, 0, 0, nullptr);
}

// ---- MethodClosure

void MethodClosure_construct(korvex::MethodClosure* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  constructBase(env, self->toAtom());
}

Atom MethodClosure_get_prototype(korvex::MethodClosure*, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return korvex::kNullObjectAtom;
}

void MethodClosure_set_prototype(korvex::MethodClosure*, Atom, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::AvmCore* core = env->core();
  env->toplevel()->throwReferenceError(kIllegalWriteError, core->newStringLatin1("prototype"),
                                       core->newStringLatin1("MethodClosure"));
}

}  // namespace compiled

}  // namespace scripts_core
