// The compiled methods of JSON and Walker: parse (with the reviver's walk), stringify (the replacer's
// form and the gap), the replacer array's property list, and the walker itself. Each links a method
// frame while it runs; errors are the script-visible ones of these methods.
#include <cmath>
#include <unordered_set>

#include "scripts/core/builtin_glue.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/binding_calls.h"
#include "vm/core/constant_strings.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/multiname.h"
#include "vm/core/pool_object.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/array_class.h"

namespace scripts_core {

namespace {

using korvex::ArrayClass;
using korvex::ArrayObject;
using korvex::Atom;
using korvex::AvmCore;
using korvex::MethodEnv;
using korvex::MethodFrame;
using korvex::ScriptObject;
using korvex::String;

constexpr int32_t kJsonInvalidParseInput = 1132;
constexpr int32_t kJsonInvalidReplacer = 1131;
constexpr int32_t kMaxGap = 10;

ScriptObject* objectOf(Atom a) {
  return reinterpret_cast<ScriptObject*>(korvex::atomPointer(a));
}

bool isFunction(korvex::Toplevel* toplevel, Atom a) {
  korvex::Traits* function = toplevel->core()->builtinTraits(korvex::kBuiltinFunction);
  return korvex::isObject(a) && function && objectOf(a)->traits()->subtypeof(function);
}

// The gap: a string cut to ten characters, a number of spaces up to ten, or nothing.
String* gapOf(AvmCore* core, Atom space) {
  if (korvex::isString(space) && !korvex::isNull(space)) {
    auto* s = reinterpret_cast<String*>(korvex::atomPointer(space));
    return s->length() > kMaxGap ? s->substring(0, kMaxGap) : s;
  }
  if (korvex::isNumber(space)) {
    double n = AvmCore::toNumber(space);
    int32_t count = std::isnan(n) || n <= 0 ? 0 : n >= kMaxGap ? kMaxGap : int32_t(n);
    return core->newStringLatin1("          ", count);
  }
  return core->constant(korvex::ConstantString::empty);
}

}  // namespace

namespace compiled {

Atom JSON_static_parse(korvex::JSONClass* self, String* text, korvex::FunctionObject* reviver,
                       MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::Toplevel* toplevel = env->toplevel();
  if (!text) toplevel->throwError(korvex::kSyntaxErrorClass, kJsonInvalidParseInput);
  Atom value = natives::JSON_static_private_parseCore(self, text);
  if (!reviver) return value;
  korvex::ClassClosure* walkerClass = toplevel->builtinClass(scripts_core_ids::kClass_Walker);
  Atom argv[2] = {walkerClass->toAtom(), reviver->toAtom()};
  Atom walker = walkerClass->construct(1, argv);
  ScriptObject* holder =
      ScriptObject::create(toplevel->objectVTable(), toplevel->objectClass()->prototypePtr());
  String* empty = env->core()->constant(korvex::ConstantString::empty);
  holder->setAtomProperty(empty->toAtom(), value);
  MethodEnv* walk = korvex::aotGetVTableMethod(&frame, scripts_core_ids::kDisp_Walker_internal_walk, walker);
  Atom result = Walker_internal_walk(objectOf(walker), holder->toAtom(), empty, walk);
  return korvex::aotCoerceToObject(nullptr, result);
}

String* JSON_static_stringify(korvex::JSONClass* self, Atom value, Atom replacer, Atom space,
                              MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::Toplevel* toplevel = env->toplevel();
  ArrayObject* list = nullptr;
  korvex::FunctionObject* function = nullptr;
  if (!korvex::isNull(replacer)) {
    ArrayClass* arrays = ArrayClass::of(toplevel);
    if (isFunction(toplevel, replacer))
      function = reinterpret_cast<korvex::FunctionObject*>(objectOf(replacer));
    else if (korvex::isObject(replacer) && arrays->isType(replacer))
      list = JSON_static_private_computePropertyList(self, objectOf(replacer)->asArray(), env);
    else
      toplevel->throwTypeError(kJsonInvalidReplacer);
  }
  String* gap = gapOf(env->core(), space);
  return natives::JSON_static_private_stringifySpecializedToString(self, value, list, function, gap);
}

// The names a replacer array lists, in its order, each once: strings as they are, numbers as their text;
// other elements and holes are skipped.
ArrayObject* JSON_static_private_computePropertyList(korvex::JSONClass*, ArrayObject* r, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  AvmCore* core = env->core();
  ArrayObject* result = ArrayClass::of(env->toplevel())->newArray();
  if (!r) return result;
  std::unordered_set<String*> taken;
  uint32_t n = r->getLengthProperty();
  for (uint32_t i = 0; i < n; i++) {
    if (!r->hasUintProperty(i)) continue;
    Atom e = r->getUintProperty(i);
    String* name = nullptr;
    if (korvex::isString(e) && !korvex::isNull(e))
      name = reinterpret_cast<String*>(korvex::atomPointer(e));
    else if (korvex::isNumber(e))
      name = core->atomToString(e);
    else
      continue;
    name = core->internString(name);
    if (!taken.insert(name).second) continue;
    result->push(name->toAtom());
  }
  return result;
}

void Walker_construct(ScriptObject* self, korvex::FunctionObject* reviver, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  self->coerceAndSetSlot(scripts_core_ids::kSlot_Walker_internal_reviver,
                         reviver ? reviver->toAtom() : korvex::kNullObjectAtom);
}

// Revives depth first: every element or own property of the value is walked (and removed when the
// reviver answers undefined), then the reviver sees the value itself.
Atom Walker_internal_walk(ScriptObject* self, Atom holder, String* name, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  AvmCore* core = env->core();
  korvex::Toplevel* toplevel = env->toplevel();
  core->stackCheck(toplevel);
  if (korvex::isNullOrUndefined(holder)) korvex::aotThrowNullReceiver(env, holder);
  if (!name) name = core->constant(korvex::ConstantString::null);
  name = core->internString(name);
  korvex::Multiname m(core->findPublicNamespace(), name);
  Atom val = toplevel->getProperty(holder, m, korvex::toVTable(toplevel, holder));
  if (korvex::isObject(val)) {
    ScriptObject* o = objectOf(val);
    if (ArrayClass::of(toplevel)->isType(val)) {
      uint32_t n = o->getLengthProperty();
      for (uint32_t i = 0; i < n; i++) {
        Atom r = Walker_internal_walk(self, val, core->uintToString(i), env);
        if (r == korvex::kUndefinedAtom)
          o->delUintProperty(i);
        else
          o->setUintProperty(i, r);
      }
    } else {
      for (int32_t i = o->nextNameIndex(0); i > 0; i = o->nextNameIndex(i)) {
        Atom key = o->nextName(i);
        if (!o->hasAtomProperty(key)) break;
        Atom r = Walker_internal_walk(self, val, core->atomToString(key), env);
        if (r == korvex::kUndefinedAtom)
          o->deleteAtomProperty(key);
        else
          o->setAtomProperty(key, r);
      }
    }
  }
  Atom reviver = self->getSlotAtom(scripts_core_ids::kSlot_Walker_internal_reviver);
  if (!korvex::isObject(reviver)) korvex::aotThrowNullReference(env);
  Atom argv[3] = {holder, name->toAtom(), val};
  return objectOf(reviver)->call(2, argv);
}

}  // namespace compiled

}  // namespace scripts_core
