// The native half of Responder: the result and status functions of a remote call or a database request,
// with the security context of the code that made it; `ResponderCall`, the bare call of one of them, and
// `invokeResponder`, the call the connection's replies make, which keeps what the function throws from the
// caller.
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
  // The context of the code that constructed it; none when no script code was running.
  QZgc::GCMember<QZgc::GCObject> securityContext;
};

enum class ResponderFunction { kResult, kStatus };

// Calls the responder's result or status function with `argument` (and a null receiver); nothing when
// that function is null. What the function throws reaches the caller.
void ResponderCall(ResponderObject* responder, ResponderFunction which, korvex::Atom argument);

// The same call inside a ".as.respondercall" telemetry span: true when the function was called; false
// without a responder or with a null function. What the function throws is reported as uncaught for the
// content that made the Responder, and the answer is false.
bool invokeResponder(ResponderObject* responder, ResponderFunction which, korvex::Atom argument);

korvex::ScriptObject* createResponderObjectInstance(korvex::ScriptObject* classObject);

}  // namespace coreplayer
