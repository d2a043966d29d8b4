// Object and Function natives (see the header).
#include "vm/lib/object_natives.h"

#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/constant_strings.h"
#include "vm/core/method_closure.h"
#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
#include "vm/core/namespace.h"
#include "vm/core/pool_object.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/gc/alloca_array.h"
#include "vm/gc/enter_frame.h"
#include "vm/lib/function_object.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {

constexpr int32_t kWriteSealedError = 1056;
constexpr int32_t kApplyNotArrayError = 1116;
constexpr int32_t kCallOfNonFunctionError = 1006;

ScriptObject* objectOf(Atom a) {
  return reinterpret_cast<ScriptObject*>(atomPointer(a));
}

String* internedName(AvmCore* core, String* name) {
  return name ? core->internString(name) : core->internString(core->constant(ConstantString::null));
}

bool boundPublicly(AvmCore* core, Traits* traits, String* name) {
  Binding b = traits->findBinding(name, core->findPublicNamespace());
  return b != kBindingAmbiguous && bindingKind(b) != kBindNone;
}

// The receiver a call of f passes on: a bound method's own, else the function's coercion of thisArg.
Atom callReceiver(ScriptObject* f, Atom thisArg) {
  if (MethodClosure* closure = f->asMethodClosure()) return closure->coerceReceiver(thisArg);
  return static_cast<FunctionObject*>(f)->coerceReceiver(thisArg);
}

// The environment a call of f enters; a bound method whose receiver died has none (TypeError 1006).
MethodEnv* callEnv(ScriptObject* f) {
  MethodEnv* env = f->callEnvironment();
  if (!env) f->toplevel()->throwTypeError(kCallOfNonFunctionError);
  return env;
}

}  // namespace

ObjectClass::ObjectClass(VTable* cvtable) : ClassClosure(cvtable, createInstance) {
  toplevel()->setObjectClass(this);
  // Made while the class has no prototype, so the Object prototype delegates to nothing.
  setPrototypePtr(createInstance(this));
}

Atom ObjectClass::call(int32_t argc, Atom* argv) {
  return construct(argc, argv);
}

Atom ObjectClass::construct(int32_t argc, Atom* argv) {
  if (argc >= 1 && !isNullOrUndefined(argv[1])) return argv[1];
  return createInstance(this)->toAtom();
}

bool objectHasOwnProperty(Toplevel* toplevel, Atom o, String* name) {
  if (o == kUndefinedAtom) return false;
  AvmCore* core = toplevel->core();
  String* n = internedName(core, name);
  // Null values of any kind reach toTraits, which raises their error.
  Traits* traits = toplevel->toTraits(o);
  if (boundPublicly(core, traits, n)) return true;
  return isObject(o) && objectOf(o)->hasAtomProperty(n->toAtom());
}

bool objectPropertyIsEnumerable(Toplevel* toplevel, Atom o, String* name) {
  AvmCore* core = toplevel->core();
  String* n = internedName(core, name);
  if (isNamespace(o)) return n->equalsLatin1("uri") || n->equalsLatin1("prefix");
  return isObject(o) && objectOf(o)->getAtomPropertyIsEnumerable(n->toAtom());
}

void objectSetPropertyIsEnumerable(Toplevel* toplevel, Atom o, String* name, bool enumerable) {
  AvmCore* core = toplevel->core();
  String* n = internedName(core, name);
  if (isObject(o)) {
    objectOf(o)->setAtomPropertyIsEnumerable(n->toAtom(), enumerable);
    return;
  }
  // The type named is the Object class's own, not the value's.
  ClassClosure* objectClass = toplevel->objectClass();
  toplevel->throwReferenceErrorForName(kWriteSealedError, n, objectClass ? objectClass->traits() : nullptr);
}

bool objectIsPrototypeOf(Toplevel* toplevel, Atom o, Atom v) {
  if (isNullOrUndefined(v)) return false;
  for (ScriptObject* p = toplevel->toPrototype(v); p; p = p->getDelegate())
    if (p->toAtom() == o) return true;
  return false;
}

String* objectToString(Toplevel* toplevel, Atom o) {
  if (isObject(o)) return objectOf(o)->formatDefaultString();
  AvmCore* core = toplevel->core();
  Traits* traits = toplevel->toTraits(o);
  String* s = core->concatStrings(core->newStringLatin1("[object "), traits->name());
  return core->concatStrings(s, core->newStringLatin1("]"));
}

int32_t functionLength(ScriptObject* self) {
  return callEnv(self)->method()->getMethodSignature()->paramCount();
}

Atom functionCall(ScriptObject* self, Atom thisArg, const Atom* rest, uint32_t restCount) {
  MethodEnv* env = callEnv(self);
  Atom receiver = callReceiver(self, thisArg);
  if (ExecutionHooks* execution = self->core()->execution)
    return execution->callArguments(env, receiver, static_cast<int32_t>(restCount), rest);
  // Without an execution manager: the environment's own entry, receiver first.
  QZgc::AllocaArray<Atom> argv(self->core()->gc(), size_t{restCount} + 1);
  argv[0] = receiver;
  for (uint32_t i = 0; i < restCount; i++) argv[i + 1] = rest[i];
  return env->coerceEnter(static_cast<int32_t>(restCount), argv.data());
}

Atom functionApply(ScriptObject* self, Atom thisArg, Atom argArray) {
  MethodEnv* env = callEnv(self);
  Atom receiver = callReceiver(self, thisArg);
  if (isNullOrUndefined(argArray)) {
    Atom argv[1] = {receiver};
    return env->coerceEnter(0, argv);
  }
  AvmCore* core = self->core();
  Traits* arrayTraits = core->builtinTraits(kBuiltinArray);
  if (!arrayTraits || !AvmCore::istype(argArray, arrayTraits))
    self->toplevel()->throwTypeError(kApplyNotArrayError);
  ScriptObject* array = objectOf(argArray);
  if (ExecutionHooks* execution = core->execution) return execution->applyArray(env, receiver, array);
  uint32_t count = array->getLengthProperty();
  // The lists' implementation limit: longer argument lists end the process as any too-large list does.
  if (count > (1u << 27) - 1) QZgc::abortTooLargeAllocation();
  // The values wait where collections see them, whatever the callee then does with the array.
  QZgc::AllocaArray<Atom> argv(core->gc(), size_t{count} + 1);
  argv[0] = receiver;
  for (uint32_t i = 0; i < count; i++) argv[i + 1] = array->getUintProperty(i);
  return env->coerceEnter(static_cast<int32_t>(count), argv.data());
}

}  // namespace korvex
