// Responder's native constructor step and `ResponderCall` (responder_object.h).
#include "natives/instance_glue.h"
#include "natives/net/responder_object.h"
#include "scripts_platform/scripts_platform_natives.h"

namespace coreplayer {

bool ResponderObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  ScriptObject::gcTrace(gc, cursor);
  result.trace(gc);
  status.trace(gc);
  return false;
}

void ResponderCall(ResponderObject* responder, ResponderFunction which, korvex::Atom argument) {
  if (!responder) return;
  korvex::ScriptObject* function =
      which == ResponderFunction::kResult ? responder->result.get() : responder->status.get();
  if (!function) return;
  korvex::Atom argv[2] = {korvex::kNullObjectAtom, argument};
  function->call(1, argv);
}

korvex::ScriptObject* createResponderObjectInstance(korvex::ScriptObject* classObject) {
  return korvex::createInstanceOf<ResponderObject>(classObject);
}

}  // namespace coreplayer

namespace scripts_platform::natives {

void Responder_private_ctor(coreplayer::ResponderObject* self, korvex::FunctionObject* result,
                            korvex::FunctionObject* status) {
  // The declared type is Function, which a method closure is too: the pointers are taken as script objects.
  self->result = reinterpret_cast<korvex::ScriptObject*>(result);
  self->status = reinterpret_cast<korvex::ScriptObject*>(status);
}

}  // namespace scripts_platform::natives
