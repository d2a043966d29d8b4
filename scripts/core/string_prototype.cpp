// String's class initialiser, the functions it installs on the class object and the prototype, and the
// compiled constructor. The prototype functions take any receiver: each turns it into its string first, so
// they also work when called on other objects; toString and valueOf accept only strings.
#include "scripts/core/builtin_glue.h"
#include "scripts/core/object_compiled.h"
#include "scripts/core/wrapper_support.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/core/method_env.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"

namespace scripts_core {

namespace {

namespace ids = scripts_core_ids;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;
using korvex::String;

korvex::StringClass* stringClass(MethodEnv* env) {
  return static_cast<korvex::StringClass*>(env->toplevel()->stringClass());
}

// The prototype functions in the order the class initialiser installs them; two names share the case
// mappings' functions.
struct PrototypeFunction {
  const char* name;
  int32_t method;
};
constexpr PrototypeFunction kPrototypeFunctions[] = {
    {"indexOf", ids::kMethod_String_closure_indexOf},
    {"lastIndexOf", ids::kMethod_String_closure_lastIndexOf},
    {"charAt", ids::kMethod_String_closure_charAt},
    {"charCodeAt", ids::kMethod_String_closure_charCodeAt},
    {"concat", ids::kMethod_String_closure_concat},
    {"localeCompare", ids::kMethod_String_closure_localeCompare},
    {"match", ids::kMethod_String_closure_match},
    {"replace", ids::kMethod_String_closure_replace},
    {"search", ids::kMethod_String_closure_search},
    {"slice", ids::kMethod_String_closure_slice},
    {"split", ids::kMethod_String_closure_split},
    {"substring", ids::kMethod_String_closure_substring},
    {"substr", ids::kMethod_String_closure_substr},
};

// The prototype's toString and valueOf: the prototype itself gives the empty string, another receiver
// must be a string (TypeError 1004 naming the function).
String* ownString(MethodFrame* frame, Atom self, const char* name) {
  if (isOwnPrototype(frame, ids::kClass_String, self)) return frame->core()->emptyString();
  if (!korvex::isString(self)) throwIncompatible(frame, name);
  return korvex::aotCoerceToString(frame, self);
}

}  // namespace

namespace compiled {

// Only Object's (empty) constructor runs: StringClass makes the string of the argument itself.
void String_construct(String*, Atom, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
}

void String_classInit(korvex::StringClass* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  installClosure(&frame, env, self->toAtom(), "fromCharCode", ids::kMethod_String_closure_fromCharCode);
  // The prototype is read again before each store, as a script initialiser would.
  for (const PrototypeFunction& f : kPrototypeFunctions)
    installClosure(&frame, env, prototypeOf(&frame, self), f.name, f.method);
  Atom lower = installClosure(&frame, env, prototypeOf(&frame, self), "toLowerCase",
                              ids::kMethod_String_closure_toLowerCase);
  setPublic(&frame, prototypeOf(&frame, self), "toLocaleLowerCase", lower);
  Atom upper = installClosure(&frame, env, prototypeOf(&frame, self), "toUpperCase",
                              ids::kMethod_String_closure_toUpperCase);
  setPublic(&frame, prototypeOf(&frame, self), "toLocaleUpperCase", upper);
  installClosure(&frame, env, prototypeOf(&frame, self), "toString", ids::kMethod_String_closure_toString);
  installClosure(&frame, env, prototypeOf(&frame, self), "valueOf", ids::kMethod_String_closure_valueOf);
  hidePrototype(&frame, prototypeOf(&frame, self));
}

// One argument gives the native's result itself; otherwise the codes are appended one call at a time.
String* String_closure_fromCharCode(Atom, Atom* codes, uint32_t codesCount, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::StringClass* cls = stringClass(env);
  if (codesCount == 1) return natives::String_static_AS3_fromCharCode(cls, codes, 1);
  String* result = env->core()->emptyString();
  for (uint32_t i = 0; i < codesCount; i++)
    result =
        korvex::aotConcatStrings(&frame, result, natives::String_static_AS3_fromCharCode(cls, codes + i, 1));
  return result;
}

int32_t String_closure_indexOf(Atom self, String* s, double i, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return natives::String_AS3_indexOf(korvex::aotToString(&frame, self), s, i);
}

int32_t String_closure_lastIndexOf(Atom self, String* s, double i, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return natives::String_AS3_lastIndexOf(korvex::aotToString(&frame, self), s, i);
}

String* String_closure_charAt(Atom self, double i, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return natives::String_AS3_charAt(korvex::aotToString(&frame, self), i);
}

double String_closure_charCodeAt(Atom self, double i, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return natives::String_AS3_charCodeAt(korvex::aotToString(&frame, self), i);
}

String* String_closure_concat(Atom self, Atom* rest, uint32_t restCount, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return String_AS3_concat(korvex::aotToString(&frame, self), rest, restCount, env);
}

int32_t String_closure_localeCompare(Atom self, Atom other, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return natives::String_AS3_localeCompare(korvex::aotToString(&frame, self), other);
}

korvex::ArrayObject* String_closure_match(Atom self, Atom pattern, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return natives::String_static_private__match(stringClass(env), korvex::aotToString(&frame, self), pattern);
}

String* String_closure_replace(Atom self, Atom pattern, Atom replacement, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return natives::String_static_private__replace(stringClass(env), korvex::aotToString(&frame, self), pattern,
                                                 replacement);
}

int32_t String_closure_search(Atom self, Atom pattern, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return natives::String_static_private__search(stringClass(env), korvex::aotToString(&frame, self), pattern);
}

String* String_closure_slice(Atom self, double start, double end, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return natives::String_AS3_slice(korvex::aotToString(&frame, self), start, end);
}

// The same limit rule as AS3::split.
korvex::ArrayObject* String_closure_split(Atom self, Atom delimiter, Atom limit, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return String_AS3_split(korvex::aotToString(&frame, self), delimiter, limit, env);
}

String* String_closure_substring(Atom self, double start, double end, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return natives::String_AS3_substring(korvex::aotToString(&frame, self), start, end);
}

String* String_closure_substr(Atom self, double start, double length, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return natives::String_AS3_substr(korvex::aotToString(&frame, self), start, length);
}

String* String_closure_toLowerCase(Atom self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return natives::String_AS3_toLowerCase(korvex::aotToString(&frame, self));
}

String* String_closure_toUpperCase(Atom self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return natives::String_AS3_toUpperCase(korvex::aotToString(&frame, self));
}

String* String_closure_toString(Atom self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return ownString(&frame, self, "String.prototype.toString");
}

String* String_closure_valueOf(Atom self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return ownString(&frame, self, "String.prototype.valueOf");
}

}  // namespace compiled

}  // namespace scripts_core
