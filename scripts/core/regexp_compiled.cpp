// The compiled half of RegExp: the constructor, test (through the receiver's own exec, so a subclass's
// override runs), the class initialiser and the prototype functions it installs.
#include "scripts/core/builtin_glue.h"
#include "scripts/core/object_compiled.h"
#include "scripts/core/wrapper_support.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/core/method_env.h"
#include "vm/core/traits.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"

namespace scripts_core {

namespace {

namespace ids = scripts_core_ids;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;

// TypeError 1034 unless value is a RegExp (null and undefined pass, and fail on their first use).
Atom coerceToRegExp(MethodEnv* env, Atom value) {
  korvex::aotCoerceToType(env, value, korvex::RegExpClass::of(env->toplevel())->ivtable()->traits());
  return value;
}

}  // namespace

namespace compiled {

// RegExpClass builds its own instances without running this body; only a subclass's constructor reaches
// it, with an instance of the empty source that gets the pattern here.
void RegExp_construct(korvex::RegExpObject* self, Atom pattern, Atom options, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::RegExpClass::initialize(self, pattern, options);
}

bool RegExp_AS3_test(korvex::RegExpObject* self, korvex::String* s, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom text = s ? s->toAtom() : korvex::kNullStringAtom;
  return !korvex::isNullOrUndefined(callVirtual(&frame, ids::kDisp_RegExp_AS3_exec, self->toAtom(), {text}));
}

void RegExp_classInit(korvex::RegExpClass* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  installClosure(&frame, env, prototypeOf(&frame, self), "toString", ids::kMethod_RegExp_closure_toString);
  installClosure(&frame, env, prototypeOf(&frame, self), "exec", ids::kMethod_RegExp_closure_exec);
  installClosure(&frame, env, prototypeOf(&frame, self), "test", ids::kMethod_RegExp_closure_test);
  hidePrototype(&frame, prototypeOf(&frame, self));
}

// "/" source "/" and the flag letters g, i, m, s, x, each read through the receiver's getters.
korvex::String* RegExp_closure_toString(Atom self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom re = coerceToRegExp(env, self);
  korvex::AvmCore* core = env->core();
  korvex::String* slash = core->internConstantString("/");
  korvex::String* source =
      korvex::aotToString(&frame, callVirtual(&frame, ids::kDisp_RegExp_get_source, re, {}));
  korvex::String* text =
      korvex::aotConcatStrings(&frame, korvex::aotConcatStrings(&frame, slash, source), slash);
  struct Flag {
    uint32_t getter;
    const char* letter;
  };
  static constexpr Flag kFlags[] = {{ids::kDisp_RegExp_get_global, "g"},
                                    {ids::kDisp_RegExp_get_ignoreCase, "i"},
                                    {ids::kDisp_RegExp_get_multiline, "m"},
                                    {ids::kDisp_RegExp_get_dotall, "s"},
                                    {ids::kDisp_RegExp_get_extended, "x"}};
  for (const Flag& f : kFlags)
    if (korvex::aotToBoolean(&frame, callVirtual(&frame, f.getter, re, {})))
      text = korvex::aotConcatStrings(&frame, text, core->internConstantString(f.letter));
  return text;
}

// s is any value: an explicit undefined reads "undefined", a missing argument the empty string.
Atom RegExp_closure_exec(Atom self, Atom s, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom re = coerceToRegExp(env, self);
  Atom text = korvex::aotToString(&frame, s)->toAtom();
  return callVirtual(&frame, ids::kDisp_RegExp_AS3_exec, re, {text});
}

bool RegExp_closure_test(Atom self, Atom s, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom re = coerceToRegExp(env, self);
  Atom text = korvex::aotToString(&frame, s)->toAtom();
  return korvex::aotToBoolean(&frame, callVirtual(&frame, ids::kDisp_RegExp_AS3_test, re, {text}));
}

}  // namespace compiled

}  // namespace scripts_core
