// Function objects (creation, the receiver coercion, call and construct) and the class objects of Function
// and of bound methods.
#include "vm/lib/function_object.h"

#include <string>

#include "vm/core/avm_core.h"
#include "vm/core/binding_calls.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
#include "vm/core/scope_chain.h"
#include "vm/core/toplevel.h"

namespace korvex {

FunctionObject::FunctionObject(VTable* vtable, MethodEnv* env) : ClassClosure(vtable, createInstance) {
  env_ = env;
}

FunctionObject* FunctionObject::create(VTable* functionVTable, MethodEnv* env) {
  return ScriptObject::createOf<FunctionObject>(functionVTable, env);
}

Atom FunctionObject::coerceReceiver(Atom receiver) {
  if (isNullOrUndefined(receiver)) {
    ScopeChain* scope = env_->scope();
    return scope && scope->size() > 0 ? scope->getScope(0) : receiver;
  }
  Traits* type = env_->method()->getMethodSignature()->paramType(0);
  return type ? toplevel()->coerce(receiver, type) : receiver;
}

Atom FunctionObject::call(int32_t argc, Atom* argv) {
  argv[0] = coerceReceiver(argv[0]);
  return env_->coerceEnter(argc, argv);
}

Atom FunctionObject::construct(int32_t argc, Atom* argv) {
  // A prototype cleared by a write of null or undefined is made afresh for the next instance.
  if (!prototypePtr()) createVanillaPrototype();
  ScriptObject* instance = ClassClosure::createInstance(this);
  argv[0] = instance->toAtom();
  Atom result = env_->coerceEnter(argc, argv);
  return result < kUndefinedAtom || isObject(result) ? result : instance->toAtom();
}

String* FunctionObject::formatDefaultString() {
  std::string text = "[object Function-" + std::to_string(env_->method()->methodId()) + "]";
  return core()->newStringLatin1(text.c_str());
}

bool FunctionObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  env_.trace(gc);
  return ClassClosure::gcTrace(gc, cursor);
}

// ---- the class objects

namespace {

constexpr int32_t kFunctionFromTextError = 1066;

}  // namespace

FunctionClass::FunctionClass(VTable* cvtable, uint32_t createEmptyFunctionId)
    : ClassClosure(cvtable), createEmptyFunctionId_(createEmptyFunctionId) {
  Toplevel* top = toplevel();
  top->setFunctionClass(this);
  Atom prototype = createEmptyFunction();
  ScriptObject* object = reinterpret_cast<ScriptObject*>(atomPointer(prototype));
  setPrototypePtr(object);
  if (ClassClosure* objectClass = top->objectClass()) object->setDelegate(objectClass->prototypePtr());
}

Atom FunctionClass::createEmptyFunction() {
  MethodEnv* env = methodEnvAt(toplevel(), vtable(), createEmptyFunctionId_);
  Atom argv[1] = {toAtom()};
  return env->coerceEnter(0, argv);
}

Atom FunctionClass::call(int32_t argc, Atom* argv) {
  return construct(argc, argv);
}

Atom FunctionClass::construct(int32_t argc, Atom*) {
  if (argc > 0) toplevel()->throwError(kEvalErrorClass, kFunctionFromTextError);
  return createEmptyFunction();
}

MethodClosureClass::MethodClosureClass(VTable* cvtable) : ClassClosure(cvtable) {
  auto* functionClass = static_cast<FunctionClass*>(toplevel()->functionClass());
  Atom prototype = functionClass->createEmptyFunction();
  setPrototypePtr(reinterpret_cast<ScriptObject*>(atomPointer(prototype)));
}

Atom MethodClosureClass::call(int32_t argc, Atom* argv) {
  return construct(argc, argv);
}

Atom MethodClosureClass::construct(int32_t, Atom*) {
  return kNullObjectAtom;
}

}  // namespace korvex
