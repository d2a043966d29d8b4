// A function that runs another's method and records the receiver each call is given, for the callers that
// must call with a null receiver (timers, the sampler callback's wrapper).
#pragma once

#include "vm/core/atom.h"
#include "vm/core/class_closure.h"
#include "vm/core/method_env.h"
#include "vm/core/toplevel.h"
#include "vm/lib/function_object.h"

namespace tarro::support {

class ReceiverProbe final : public korvex::FunctionObject {
 public:
  using FunctionObject::FunctionObject;
  // A probe over the method of `function` (a method closure or a function); null for any other value.
  static ReceiverProbe* over(korvex::Toplevel* toplevel, korvex::Atom function) {
    korvex::MethodEnv* env =
        korvex::isObject(function)
            ? reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(function))->callEnvironment()
            : nullptr;
    if (!env) return nullptr;
    korvex::ClassClosure* functionClass = toplevel->functionClass();
    auto* probe = korvex::ScriptObject::createOf<ReceiverProbe>(functionClass->ivtable(), env);
    probe->setDelegate(functionClass->prototypePtr());
    calls = 0;
    lastReceiver = korvex::kUndefinedAtom;
    return probe;
  }
  korvex::Atom coerceReceiver(korvex::Atom receiver) override {
    calls++;
    lastReceiver = receiver;
    return FunctionObject::coerceReceiver(receiver);
  }
  static inline int calls = 0;
  static inline korvex::Atom lastReceiver = korvex::kUndefinedAtom;
};

}  // namespace tarro::support
