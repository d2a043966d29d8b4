// Error objects and the class objects of Error and its native subclasses. An ErrorObject keeps the stack
// trace of its construction (when the running content captures traces or a debugger is attached), which a
// throw of the object reuses. Calling an error class creates an instance exactly as constructing it does.
#pragma once

#include <cstdint>

#include "vm/core/class_closure.h"
#include "vm/core/script_object.h"
#include "vm/gc/gc_member.h"

namespace korvex {

class StackTrace;

class ErrorObject : public ScriptObject {
 public:
  // message and name are null; the trace is captured when traces are on.
  ErrorObject(VTable* ivtable, ScriptObject* delegate);
  // The instance creator of error classes: an ErrorObject with the class's prototype as delegate.
  static ScriptObject* createInstance(ScriptObject* classObject);

  StackTrace* stackTrace() const { return stackTrace_; }
  // Error.getStackTrace: null without traces and debugger; else the error's text, "\n" and its trace.
  String* getStackTrace();
  // Error.getErrorMessage: "Error #<id>" and, with a debugger, ": " and the template.
  static String* getErrorMessage(AvmCore* core, int32_t id);

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  QZgc::GCMember<StackTrace> stackTrace_;
};

// The class object of Error: its prototype is itself an Error instance.
class ErrorClass : public ClassClosure {
 public:
  explicit ErrorClass(VTable* cvtable);
  // A call constructs.
  Atom call(int32_t argc, Atom* argv) override;

 protected:
  struct PlainPrototype {};
  ErrorClass(VTable* cvtable, PlainPrototype);
};

// The class objects of DefinitionError, EvalError, RangeError, ReferenceError, SecurityError, SyntaxError,
// TypeError, URIError, VerifyError, UninitializedError and ArgumentError: a plain Object prototype.
class ErrorSubclassClass : public ErrorClass {
 public:
  explicit ErrorSubclassClass(VTable* cvtable);
};

}  // namespace korvex
