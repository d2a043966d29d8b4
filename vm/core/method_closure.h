// MethodClosure: the function object that binds a method environment to a receiver (what reading a method
// property of an object yields). Calling it places the saved receiver in argument 0; two closures of one
// environment and receiver are equal and hash alike. WeakMethodClosure holds both through weak references
// and reports whether its receiver is still alive.
#pragma once

#include <cstdint>

#include "vm/core/script_object.h"
#include "vm/gc/gc_member.h"

namespace korvex {

class MethodClosure : public ScriptObject {
 public:
  // A closure of env over receiver, an instance of closureVTable with the given prototype.
  static MethodClosure* create(VTable* closureVTable, ScriptObject* prototype, MethodEnv* env, Atom receiver);
  // The bound method of env and receiver as property reads hand it out: the closure made before for this
  // receiver while it is alive (the environment's table holds its closures weakly), else a new one.
  static MethodClosure* createCached(VTable* closureVTable, ScriptObject* prototype, MethodEnv* env,
                                     Atom receiver);

  MethodClosure(VTable* vtable, ScriptObject* prototype, MethodEnv* env, Atom receiver);

  Atom call(int32_t argc, Atom* argv) override;
  // TypeError 1064: a bound method is no constructor.
  Atom construct(int32_t argc, Atom* argv) override;
  MethodClosure* asMethodClosure() override { return this; }
  // "MC{<receiver> <method>}@<atom in hexadecimal>".
  void printIdentity(PrintWriter& out) override;
  MethodEnv* callEnvironment() override;
  // Function objects coerce the receiver of a call; a closure always answers its own.
  virtual Atom coerceReceiver(Atom) { return savedReceiver(); }
  virtual bool isAlive() { return true; }
  // The weak variant of this closure (itself when the receiver is no object, or already weak).
  virtual MethodClosure* makeWeak();
  virtual Atom savedReceiver();
  virtual ScriptObject* savedReceiverObject();

  // Same environment and same saved receiver.
  bool equals(MethodClosure* other);
  uintptr_t hashCode();

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 protected:
  QZgc::GCMember<MethodEnv> env_;
  QZgc::AtomMember savedThis_;
  // The weak variant's references. They live here so that both variants have the one instance size the
  // closure class declares: the class's script part (its dynamic table) follows it.
  QZgc::GCWeak<MethodEnv> weakEnv_;
  QZgc::GCWeak<ScriptObject> weakThis_;
};

class WeakMethodClosure : public MethodClosure {
 public:
  WeakMethodClosure(VTable* vtable, ScriptObject* prototype, MethodEnv* env, ScriptObject* receiver);

  MethodEnv* callEnvironment() override { return weakEnv_.get(); }
  bool isAlive() override { return weakThis_.get() != nullptr; }
  MethodClosure* makeWeak() override { return this; }
  Atom savedReceiver() override;
  ScriptObject* savedReceiverObject() override { return weakThis_.get(); }
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
};
static_assert(sizeof(WeakMethodClosure) == sizeof(MethodClosure), "the weak variant adds no member");

}  // namespace korvex
