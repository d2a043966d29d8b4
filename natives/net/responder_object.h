// The native half of Responder: the result and status functions of a remote call or a database request,
// and `ResponderCall`, the one way the layers that answer such calls (the connection's remote calls, the
// SQL operations) reach them.
#pragma once

#include "vm/core/atom.h"
#include "vm/core/script_object.h"
#include "vm/gc/gc_member.h"

namespace coreplayer {

class ResponderObject final : public korvex::ScriptObject {
 public:
  ResponderObject(korvex::VTable* vtable, korvex::ScriptObject* delegate) : ScriptObject(vtable, delegate) {}
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  // Either may be null. A Function value is a function object or a method closure: both are called
  // through the script object's call.
  QZgc::RCMember<korvex::ScriptObject> result;
  QZgc::RCMember<korvex::ScriptObject> status;
};

enum class ResponderFunction { kResult, kStatus };

// Calls the responder's result or status function with `argument` (and a null receiver); nothing when
// that function is null. What the function throws reaches the caller.
void ResponderCall(ResponderObject* responder, ResponderFunction which, korvex::Atom argument);

korvex::ScriptObject* createResponderObjectInstance(korvex::ScriptObject* classObject);

}  // namespace coreplayer
