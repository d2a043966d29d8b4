// The package functions of vexil.utils and vexil.sampler that are script layers: describeType and the
// qualified class names over the core library's functions of the same names (describeType with the core's
// VEXIL10_FLAGS and the registered alias as an attribute), and the sampler functions over their internal
// natives. setSamplerCallback hands the sampler a new wrapper per call: a closure whose scope holds the
// callback, which it calls with a null receiver, answering false when the callback threw.
#include <initializer_list>

#include "scripts/core/object_compiled.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/error_messages.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
#include "vm/core/multiname.h"
#include "vm/core/scope_chain.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/function_object.h"
#include "vm/lib/qname_object.h"
#include "vm/lib/vm_string.h"
#include "vm/lib/xml_object.h"

namespace scripts_platform::compiled {

namespace ids = scripts_platform_ids;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;

namespace {

// A name of the core library's package korvex.
korvex::Multiname coreName(MethodEnv* env, const char* name) {
  korvex::AvmCore* core = env->core();
  korvex::Namespace* ns = core->internNamespace(
      core->newNamespace(core->internStringLatin1("korvex")->toAtom(), korvex::kPublicNamespace));
  return korvex::Multiname(ns, core->internStringLatin1(name));
}

// The core library's package function `name` called with args, found as script code finds it.
Atom callCore(MethodFrame* frame, const char* name, std::initializer_list<Atom> args) {
  korvex::Multiname function = coreName(frame->env(), name);
  Atom argv[4];
  argv[0] = korvex::aotFindPropStrict(frame, &function, frame->env(), -1, 0, nullptr);
  int32_t count = 1;
  for (Atom a : args) argv[count++] = a;
  return korvex::aotCallPropertyArgs(frame, &function, count, argv);
}

double invocationCount(korvex::ScriptObject* global, Atom obj, korvex::QNameObject* qname, uint32_t kind,
                       MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom count = scripts_core::callVirtual(
      &frame, ids::kDisp_global_internal__getInvocationCount, global->toAtom(),
      {obj, qname ? qname->toAtom() : korvex::kNullObjectAtom, env->core()->uintToAtom(kind)});
  return korvex::AvmCore::toNumber(count);
}

}  // namespace

korvex::XMLObject* global_describeType(korvex::ScriptObject* self, Atom value, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::Multiname flagsName = coreName(env, "VEXIL10_FLAGS");
  Atom flags = korvex::aotGetProperty(&frame, &flagsName,
                                      korvex::aotFindPropStrict(&frame, &flagsName, env, -1, 0, nullptr));
  Atom description = callCore(&frame, "describeType", {value, flags});
  Atom alias =
      scripts_core::callVirtual(&frame, ids::kDisp_global_internal_getAliasName, self->toAtom(), {value});
  if (!korvex::isNull(alias)) {
    if (korvex::isNullOrUndefined(description)) korvex::aotThrowNullReceiver(env, description);
    korvex::Multiname attribute(env->core()->findPublicNamespace(), env->core()->internStringLatin1("alias"));
    attribute.setFlags(attribute.flags() | korvex::Multiname::kAttribute);
    korvex::aotSetProperty(&frame, &attribute, description, alias);
  }
  return korvex::isNullOrUndefined(description)
             ? nullptr
             : reinterpret_cast<korvex::XMLObject*>(korvex::atomPointer(description));
}

korvex::String* global_getQualifiedClassName(korvex::ScriptObject*, Atom value, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return korvex::aotCoerceToString(&frame, callCore(&frame, "getQualifiedClassName", {value}));
}

korvex::String* global_getQualifiedSuperclassName(korvex::ScriptObject*, Atom value, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return korvex::aotCoerceToString(&frame, callCore(&frame, "getQualifiedSuperclassName", {value}));
}

// ---- the sampler

void global_setSamplerCallback(korvex::ScriptObject* self, korvex::FunctionObject* f, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom handed = korvex::kNullObjectAtom;
  if (f) {
    Atom callback = reinterpret_cast<korvex::ScriptObject*>(f)->toAtom();
    korvex::Traits* scopeTraits[2] = {env->method()->declaringTraits(),
                                      reinterpret_cast<korvex::ScriptObject*>(f)->traits()};
    Atom scopeValues[2] = {self->toAtom(), callback};
    korvex::FunctionObject* wrapper = korvex::aotNewFunction(
        env, ids::kMethod_ClassFactory_closure_samplerCallbackWrapper, scopeTraits, 0, 2, scopeValues);
    handed = reinterpret_cast<korvex::ScriptObject*>(wrapper)->toAtom();
  }
  scripts_core::callVirtual(&frame, ids::kDisp_global_internal__setSamplerCallback, self->toAtom(), {handed});
}

// The wrapper: the callback is the last entry of its scope chain.
Atom ClassFactory_closure_samplerCallbackWrapper(Atom, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::ScopeChain* scope = env->scope();
  Atom callback = scope->getScope(scope->size() - 1);
  korvex::ExceptionFrame handler(env->core(), korvex::ExceptionFrame::kHandle);
  try {
    Atom argv[1] = {korvex::kNullObjectAtom};
    korvex::aotCallValue(&frame, callback, 1, argv);
    handler.endTry();
  } catch (const korvex::ScriptThrow&) {
    handler.beginCatch();
    return korvex::kFalseAtom;
  }
  return korvex::kTrueAtom;
}

Atom global_getSamples(korvex::ScriptObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom factory = self->getSlotAtom(ids::kSlot_global_ClassFactory);
  return scripts_core::callVirtual(&frame, ids::kDisp_global_internal__getSamples, self->toAtom(), {factory});
}

double global_getInvocationCount(korvex::ScriptObject* self, Atom obj, korvex::QNameObject* qname,
                                 MethodEnv* env) {
  return invocationCount(self, obj, qname, 0, env);
}

double global_getGetterInvocationCount(korvex::ScriptObject* self, Atom obj, korvex::QNameObject* qname,
                                       MethodEnv* env) {
  return invocationCount(self, obj, qname, 1, env);
}

double global_getSetterInvocationCount(korvex::ScriptObject* self, Atom obj, korvex::QNameObject* qname,
                                       MethodEnv* env) {
  return invocationCount(self, obj, qname, 2, env);
}

}  // namespace scripts_platform::compiled
