// FunctionObject: the object of a function closure, an instance of the script class Function. It is shaped
// like a class object (so `new f()` makes a plain object whose prototype is f's) and adds the environment
// its calls enter. A call coerces the receiver first: null and undefined become the global object of the
// function's scope.
#pragma once

#include <cstdint>

#include "vm/core/class_closure.h"
#include "vm/gc/gc_member.h"

namespace korvex {

class MethodEnv;

class FunctionObject : public ClassClosure {
 public:
  // A function entering env, an instance of functionVTable (the Function class's instance table, whose own
  // instance table is Object's), sized for the Function instance type.
  static FunctionObject* create(VTable* functionVTable, MethodEnv* env);
  FunctionObject(VTable* vtable, MethodEnv* env);

  // argv[0] is coerced (coerceReceiver), then the environment's method runs with argv[1..argc].
  Atom call(int32_t argc, Atom* argv) override;
  MethodEnv* callEnvironment() override { return env_; }
  // Null and undefined give the scope's global object; other receivers are coerced to the method's
  // receiver type (none for plain functions: unchanged).
  virtual Atom coerceReceiver(Atom receiver);

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  QZgc::GCMember<MethodEnv> env_;
};

}  // namespace korvex
