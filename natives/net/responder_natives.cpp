// Responder's native constructor step, `ResponderCall` and `invokeResponder` (responder_object.h).
#include "diag/telemetry.h"
#include "natives/instance_glue.h"
#include "natives/net/responder_object.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/exceptions.h"

namespace coreplayer {

bool ResponderObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  ScriptObject::gcTrace(gc, cursor);
  result.trace(gc);
  status.trace(gc);
  securityContext.trace(gc);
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

bool invokeResponder(ResponderObject* responder, ResponderFunction which, korvex::Atom argument) {
  if (!responder) return false;
  korvex::AvmCore* core = responder->core();
  TelemetrySpanScope span(".as.respondercall", core->telemetry);
  korvex::ScriptObject* function =
      which == ResponderFunction::kResult ? responder->result.get() : responder->status.get();
  if (!function) return false;
  korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kHandle);
  try {
    korvex::Atom argv[2] = {korvex::kNullObjectAtom, argument};
    function->call(1, argv);
    frame.endTry();
    return true;
  } catch (const korvex::ScriptThrow& thrown) {
    frame.beginCatch();
    if (!thrown.exception->isCatchableByScript()) throw;
    static_cast<PlayerAvmCore*>(core)->reportUncaughtExceptionInContext(
        thrown.exception, responder->securityContext.get(), responder->toplevel());
    return false;
  }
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
  if (coreplayer::PlayerCodeContext* context = coreplayer::currentCodeContext(self->core()))
    self->securityContext = context->securityContext();
}

}  // namespace scripts_platform::natives
