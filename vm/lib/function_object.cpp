// Function objects: creation, the receiver coercion and the call.
#include "vm/lib/function_object.h"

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

bool FunctionObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  env_.trace(gc);
  return ClassClosure::gcTrace(gc, cursor);
}

}  // namespace korvex
