// Method closures: the call with the saved receiver, identity, equality and hashing, and the weak variant.
#include "vm/core/method_closure.h"

#include "vm/core/avm_core.h"
#include "vm/core/error_messages.h"
#include "vm/core/inline_hashtable.h"
#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
#include "vm/core/print_writer.h"
#include "vm/core/toplevel.h"

namespace korvex {

namespace {

constexpr int32_t kCannotCallMethodAsConstructor = 1064;

}  // namespace

MethodClosure* MethodClosure::create(VTable* closureVTable, ScriptObject* prototype, MethodEnv* env,
                                     Atom receiver) {
  return createOf<MethodClosure>(closureVTable, prototype, env, receiver);
}

MethodClosure* MethodClosure::createCached(VTable* closureVTable, ScriptObject* prototype, MethodEnv* env,
                                           Atom receiver) {
  HeapHashtable* cache = env->methodClosureTable();
  Atom found = cache->get(receiver);
  if (isObject(found))
    if (MethodClosure* c = reinterpret_cast<ScriptObject*>(atomPointer(found))->asMethodClosure()) return c;
  MethodClosure* c = create(closureVTable, prototype, env, receiver);
  cache->add(receiver, c->toAtom());
  return c;
}

MethodClosure::MethodClosure(VTable* vtable, ScriptObject* prototype, MethodEnv* env, Atom receiver)
    : ScriptObject(vtable, prototype) {
  env_ = env;
  savedThis_ = receiver;
}

MethodEnv* MethodClosure::callEnvironment() {
  return env_;
}

Atom MethodClosure::savedReceiver() {
  return savedThis_;
}

ScriptObject* MethodClosure::savedReceiverObject() {
  Atom a = savedThis_;
  return isObject(a) && !isNull(a) ? reinterpret_cast<ScriptObject*>(atomPointer(a)) : nullptr;
}

Atom MethodClosure::call(int32_t argc, Atom* argv) {
  argv[0] = savedReceiver();
  return callEnvironment()->coerceEnter(argc, argv);
}

Atom MethodClosure::construct(int32_t, Atom*) {
  MethodEnv* env = callEnvironment();
  toplevel()->throwTypeError(kCannotCallMethodAsConstructor, env ? env->method()->getMethodName() : nullptr);
}

void MethodClosure::printIdentity(PrintWriter& out) {
  MethodEnv* env = callEnvironment();
  out.write("MC{").writeAtom(savedReceiver()).write(" ");
  if (env) out.writeString(env->method()->getMethodName());
  out.write("}@").writeHex(toAtom());
}

bool MethodClosure::equals(MethodClosure* other) {
  return other && callEnvironment() == other->callEnvironment() && savedReceiver() == other->savedReceiver();
}

uintptr_t MethodClosure::hashCode() {
  return (uintptr_t(savedReceiver()) >> 3) | (reinterpret_cast<uintptr_t>(callEnvironment()) << 8);
}

MethodClosure* MethodClosure::makeWeak() {
  ScriptObject* receiver = savedReceiverObject();
  if (!receiver) return this;
  return createOf<WeakMethodClosure>(vtable(), getDelegate(), callEnvironment(), receiver);
}

bool MethodClosure::gcTrace(QZgc::GC* gc, size_t cursor) {
  ScriptObject::gcTrace(gc, cursor);
  env_.trace(gc);
  savedThis_.trace(gc);
  return false;
}

WeakMethodClosure::WeakMethodClosure(VTable* vtable, ScriptObject* prototype, MethodEnv* env,
                                     ScriptObject* receiver)
    : MethodClosure(vtable, prototype, nullptr, kUndefinedAtom) {
  weakEnv_ = env;
  weakThis_ = receiver;
}

Atom WeakMethodClosure::savedReceiver() {
  ScriptObject* o = weakThis_.get();
  return o ? o->toAtom() : kNullObjectAtom;
}

bool WeakMethodClosure::gcTrace(QZgc::GC* gc, size_t cursor) {
  MethodClosure::gcTrace(gc, cursor);
  weakEnv_.trace(gc);
  weakThis_.trace(gc);
  return false;
}

}  // namespace korvex
