// Calls through bindings, virtual tables of values, type application and the delayed native calls.
#include "vm/core/binding_calls.h"

#include <chrono>
#include <string>

#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/error_messages.h"
#include "vm/core/method_env.h"
#include "vm/core/multiname.h"
#include "vm/core/pool_object.h"
#include "vm/core/scope_chain.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/vtable.h"
#include "vm/gc/platform.h"
// Only the pool environment's inline accessors are used: the core does not link the execution layer.
#include "vm/exec/pool_env.h"

namespace korvex {

namespace {

constexpr int32_t kTypeApplicationOfNonParameterized = 1127;

ScriptObject* objectOf(Atom a) {
  return reinterpret_cast<ScriptObject*>(atomPointer(a));
}

}  // namespace

Atom callFoundValue(Toplevel* toplevel, Atom f, int32_t argc, Atom* argv) {
  if (!isObject(f)) throwNotAFunction(toplevel);
  return objectOf(f)->call(argc, argv);
}

Binding getBindingFromEnv(MethodEnv* env, Traits* traits, const Multiname& name) {
  return env->toplevel()->getBinding(traits, name);
}

Atom callProperty(Toplevel* toplevel, Atom receiver, const Multiname& name, int32_t argc, Atom* argv,
                  VTable* vtable, Binding binding) {
  switch (binding == kBindingAmbiguous ? kBindNone : bindingKind(binding)) {
    case kBindMethod:
      argv[0] = receiver;
      return methodEnvAt(toplevel, vtable, bindingId(binding))->coerceEnter(argc, argv);
    case kBindVar:
    case kBindConst:
      return callFoundValue(toplevel, objectOf(receiver)->getSlotAtom(bindingId(binding)), argc, argv);
    case kBindGet:
    case kBindGetSet: {
      Atom self[1] = {receiver};
      Atom f = methodEnvAt(toplevel, vtable, bindingId(binding))->coerceEnter(0, self);
      return callFoundValue(toplevel, f, argc, argv);
    }
    case kBindSet:
      toplevel->throwReferenceErrorOnType(kWriteOnlyError, name, vtable->traits());
    default:
      break;
  }
  if (isObject(receiver)) return objectOf(receiver)->callProperty(&name, argc, argv);
  ScriptObject* proto = toplevel->toPrototype(receiver);
  Atom f = proto ? proto->getMultinameProperty(&name) : kUndefinedAtom;
  return callFoundValue(toplevel, f, argc, argv);
}

VTable* toVTable(Toplevel* toplevel, Atom value) {
  if (isNull(value)) toplevel->throwTypeError(kConvertNullToObjectError);
  if (value == kUndefinedAtom) toplevel->throwTypeError(kConvertUndefinedToObjectError);
  if (isObject(value)) return objectOf(value)->vtable();
  int32_t index = isString(value)      ? kStringClassIndex
                  : isNamespace(value) ? kNamespaceClassIndex
                  : isBoolean(value)   ? kBooleanClassIndex
                                       : kNumberClassIndex;
  ClassClosure* cls = toplevel->builtinClass(index);
  if (!cls) toplevel->throwVerifyError(kCorruptABCError);
  return cls->ivtable();
}

VTable* toVTableFromEnv(MethodEnv* env, Atom value) {
  return toVTable(env->toplevel(), value);
}

Atom applyType(Toplevel* toplevel, Atom factory, int32_t argc, Atom* argv) {
  if (!isObject(factory)) toplevel->throwTypeError(kTypeApplicationOfNonParameterized);
  return objectOf(factory)->applyTypeArgs(argc, argv);
}

Atom applyTypeFromEnv(MethodEnv* env, Atom factory, int32_t argc, Atom* argv) {
  return applyType(env->toplevel(), factory, argc, argv);
}

void waitRandomDelay(AvmCore* core) {
  int32_t bound = core->randomDelayMicros();
  if (bound <= 0) return;
  uint32_t r = 0;
  QZgc::getRandomBytes(&r, sizeof r);
  auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(r % uint32_t(bound));
  while (std::chrono::steady_clock::now() < until) {
  }
}

Atom callFunctionWithDelay(Toplevel* toplevel, Atom function, int32_t argc, Atom* argv) {
  waitRandomDelay(toplevel->core());
  if (!isObject(function)) throwNotAFunction(toplevel);
  return objectOf(function)->call(argc, argv);
}

Atom callWithDelay(ScriptObject* function, int32_t argc, Atom* argv) {
  waitRandomDelay(function->core());
  return function->call(argc, argv);
}

Atom callNoArgsWithDelay(ScriptObject* function) {
  waitRandomDelay(function->core());
  Atom argv[1] = {kNullObjectAtom};
  return function->call(0, argv);
}

bool isFunctionObject(AvmCore* core, ScriptObject* object) {
  Traits* function = core->builtinTraits(kBuiltinFunction);
  return function && object->traits()->subtypeof(function);
}

CodeContext* callableCodeContext(AvmCore* core, ScriptObject* object) {
  if (!isFunctionObject(core, object)) return functionCodeContext(core, object);
  MethodEnv* env = object->callEnvironment();
  PoolEnv* poolEnv = env && env->scope() ? env->scope()->poolEnv() : nullptr;
  return poolEnv ? poolEnv->codeContext() : nullptr;
}

CodeContext* functionCodeContext(AvmCore* core, ScriptObject* object) {
  TraitsPosKind kind = object->traits()->posKind();
  if (isFunctionObject(core, object) || kind == kCatchTraits || kind == kActivationTraits) return nullptr;
  MethodEnv* init = object->vtable()->init();
  PoolEnv* poolEnv = init && init->scope() ? init->scope()->poolEnv() : nullptr;
  return poolEnv ? poolEnv->codeContext() : nullptr;
}

void throwNotAFunction(Toplevel* toplevel) {
  toplevel->throwTypeError(kCallOfNonFunctionError, toplevel->core()->constant(ConstantString::value));
}

void throwNotAFunction(MethodEnv* env) {
  throwNotAFunction(env->toplevel());
}

}  // namespace korvex
