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
  // new f(...): a plain object delegating to f's prototype (a fresh one when none is set) is the receiver;
  // a result that is an object or a typed null replaces it.
  Atom construct(int32_t argc, Atom* argv) override;
  // "[object Function-<method id>]".
  String* formatDefaultString() override;
  MethodEnv* callEnvironment() override { return env_; }
  // Null and undefined give the scope's global object; other receivers are coerced to the method's
  // receiver type (none for plain functions: unchanged).
  virtual Atom coerceReceiver(Atom receiver);

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  QZgc::GCMember<MethodEnv> env_;
};

// The class object of Function. Its prototype is an empty function delegating to the Object prototype;
// calling or constructing it makes a new empty function (EvalError 1066 when given any argument: function
// bodies as text are not supported). The empty functions come from the class's static createEmptyFunction,
// found at its dispatch id.
class FunctionClass : public ClassClosure {
 public:
  FunctionClass(VTable* cvtable, uint32_t createEmptyFunctionId);
  Atom call(int32_t argc, Atom* argv) override;
  Atom construct(int32_t argc, Atom* argv) override;
  Atom createEmptyFunction();

 private:
  uint32_t createEmptyFunctionId_;
};

// The class object of the bound methods. Their prototype is an empty function; calling or constructing the
// class yields null (bound methods are only made by reading a method as a value).
class MethodClosureClass : public ClassClosure {
 public:
  explicit MethodClosureClass(VTable* cvtable);
  Atom call(int32_t argc, Atom* argv) override;
  Atom construct(int32_t argc, Atom* argv) override;
};

}  // namespace korvex
