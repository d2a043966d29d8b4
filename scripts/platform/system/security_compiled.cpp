// The compiled members of the vexil.system security and loading-context classes: the loader context's
// constructor (its defaults, and whether code may be imported, from the sandbox type), and the sandbox-bridge
// proxy, a function closure over an activation that keeps its four values; each call duplicates the
// arguments through the input bridge, calls the target and duplicates the result through the output bridge.
#include "scripts/platform/system/sandbox_bridge.h"

#include "scripts/core/object_compiled.h"
#include "scripts/platform/events/event_copy.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/binding_calls.h"
#include "vm/core/class_closure.h"
#include "vm/core/error_messages.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
#include "vm/core/multiname.h"
#include "vm/core/scope_chain.h"
#include "vm/core/toplevel.h"
#include "vm/core/vtable.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform {

namespace ids = scripts_platform_ids;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;

namespace {

korvex::ScriptObject* objectOf(Atom a) {
  return reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(a));
}

// A static member of the Security class at dispatchId, called with args.
Atom callSecurity(MethodFrame* frame, uint32_t dispatchId, std::initializer_list<Atom> args) {
  Atom security = events::definitionOf(frame, ids::kName_Security);
  return scripts_core::callVirtual(frame, dispatchId, security, args);
}

}  // namespace

namespace compiled {

void LoaderContext_construct(korvex::ScriptObject* self, bool checkPolicyFile,
                             coreplayer::ApplicationDomainObject* applicationDomain,
                             coreplayer::SecurityDomainObject* securityDomain, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  self->coerceAndSetSlot(ids::kSlot_LoaderContext_parameters, korvex::kNullObjectAtom);
  scripts_core::constructBase(env, self->toAtom());
  self->coerceAndSetSlot(ids::kSlot_LoaderContext_checkPolicyFile, korvex::booleanAtom(checkPolicyFile));
  self->coerceAndSetSlot(ids::kSlot_LoaderContext_applicationDomain,
                         applicationDomain ? applicationDomain->toAtom() : korvex::kNullObjectAtom);
  self->coerceAndSetSlot(ids::kSlot_LoaderContext_securityDomain,
                         securityDomain ? securityDomain->toAtom() : korvex::kNullObjectAtom);
  self->coerceAndSetSlot(ids::kSlot_LoaderContext_requestedContentParent, korvex::kNullObjectAtom);
  self->coerceAndSetSlot(ids::kSlot_LoaderContext_parameters, korvex::kNullObjectAtom);
  korvex::ScriptObject* policy = objectOf(events::definitionOf(&frame, ids::kName_ImageDecodingPolicy));
  self->coerceAndSetSlot(ids::kSlot_LoaderContext_imageDecodingPolicy,
                         policy->getSlotAtom(ids::kSlot_ImageDecodingPolicy_static_ON_DEMAND));
  Atom sandbox = callSecurity(&frame, ids::kDisp_Security_static_get_sandboxType, {});
  Atom application = objectOf(events::definitionOf(&frame, ids::kName_Security))
                         ->getSlotAtom(ids::kSlot_Security_static_APPLICATION);
  bool inApplication = env->core()->equals(sandbox, application) == korvex::kTrueAtom;
  self->coerceAndSetSlot(ids::kSlot_LoaderContext_allowCodeImport, korvex::booleanAtom(!inApplication));
}

Atom Security_static_private_createSandboxBridgeProxyFunction(coreplayer::SecurityClass* self, Atom target,
                                                              Atom receiver, Atom inputBridge,
                                                              Atom outputBridge, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::ScriptObject* activation = korvex::aotNewActivation(env);
  activation->coerceAndSetSlot(
      ids::kActivationSlot_Security_static_private_createSandboxBridgeProxyFunction_target, target);
  activation->coerceAndSetSlot(
      ids::kActivationSlot_Security_static_private_createSandboxBridgeProxyFunction_receiver, receiver);
  activation->coerceAndSetSlot(
      ids::kActivationSlot_Security_static_private_createSandboxBridgeProxyFunction_inputBridge, inputBridge);
  activation->coerceAndSetSlot(
      ids::kActivationSlot_Security_static_private_createSandboxBridgeProxyFunction_outputBridge,
      outputBridge);
  korvex::Traits* scopeTraits[2] = {env->method()->declaringTraits(), activation->traits()};
  Atom scopeValues[2] = {self->toAtom(), activation->toAtom()};
  korvex::FunctionObject* proxy = korvex::aotNewFunction(
      env, ids::kMethod_Security_closure_sandboxBridgeProxy, scopeTraits, 0, 2, scopeValues);
  return reinterpret_cast<korvex::ScriptObject*>(proxy)->toAtom();
}

// The proxy: its captured activation is the last entry of its scope chain.
Atom Security_closure_sandboxBridgeProxy(Atom, Atom* args, uint32_t argsCount, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::ScopeChain* scope = env->scope();
  korvex::ScriptObject* activation = objectOf(scope->getScope(scope->size() - 1));
  auto captured = [&](uint32_t slot) { return activation->getSlotAtom(slot); };
  Atom target =
      captured(ids::kActivationSlot_Security_static_private_createSandboxBridgeProxyFunction_target);
  Atom receiver =
      captured(ids::kActivationSlot_Security_static_private_createSandboxBridgeProxyFunction_receiver);
  Atom input =
      captured(ids::kActivationSlot_Security_static_private_createSandboxBridgeProxyFunction_inputBridge);
  Atom output =
      captured(ids::kActivationSlot_Security_static_private_createSandboxBridgeProxyFunction_outputBridge);
  korvex::ArrayObject* arguments =
      korvex::ArrayClass::of(env->toplevel())->newArrayFromValues(args, argsCount);
  Atom duplicated =
      callSecurity(&frame, ids::kDisp_Security_static_internal_duplicateSandboxBridgeInputArguments,
                   {input, arguments->toAtom()});
  if (korvex::isNullOrUndefined(target)) env->toplevel()->throwTypeError(korvex::kConvertNullToObjectError);
  korvex::Multiname apply(env->core()->findPublicNamespace(), env->core()->internConstantString("apply"));
  Atom argv[3] = {target, receiver, duplicated};
  Atom result = env->toplevel()->callProperty(target, apply, 2, argv);
  return callSecurity(&frame, ids::kDisp_Security_static_internal_duplicateSandboxBridgeOutputArgument,
                      {output, result});
}

void NativeWindowInitOptions_construct(coreplayer::WindowInitOptionsObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  Atom options = self->toAtom();
  korvex::ScriptObject* chrome = objectOf(events::definitionOf(&frame, ids::kName_NativeWindowSystemChrome));
  scripts_core::callVirtual(&frame, ids::kDisp_NativeWindowInitOptions_set_systemChrome, options,
                            {chrome->getSlotAtom(ids::kSlot_NativeWindowSystemChrome_static_STANDARD)});
  scripts_core::callVirtual(&frame, ids::kDisp_NativeWindowInitOptions_set_transparent, options,
                            {korvex::kFalseAtom});
  scripts_core::callVirtual(&frame, ids::kDisp_NativeWindowInitOptions_set_resizable, options,
                            {korvex::kTrueAtom});
  scripts_core::callVirtual(&frame, ids::kDisp_NativeWindowInitOptions_set_maximizable, options,
                            {korvex::kTrueAtom});
  scripts_core::callVirtual(&frame, ids::kDisp_NativeWindowInitOptions_set_minimizable, options,
                            {korvex::kTrueAtom});
}

}  // namespace compiled

namespace system {

Atom createSandboxBridgeProxy(korvex::ClassClosure* security, Atom target, Atom receiver, Atom inputBridge,
                              Atom outputBridge) {
  Atom argv[5] = {security->toAtom(), target, receiver, inputBridge, outputBridge};
  return security->vtable()
      ->method(ids::kDisp_Security_static_private_createSandboxBridgeProxyFunction)
      ->coerceEnter(4, argv);
}

}  // namespace system

}  // namespace scripts_platform
