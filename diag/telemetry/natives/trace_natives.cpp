// The natives of the script class Trace: the method-trace levels and the trace listener, kept by the VM's
// debugger. Without a debugger the levels read 0, the listener null, and nothing is stored.
#include "natives/events/trace_class.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/debugger.h"
#include "vm/core/toplevel.h"

namespace scripts_platform::natives {

korvex::Atom Trace_static_setLevel(coreplayer::TraceClass* self, int32_t l, int32_t target) {
  if (korvex::Debugger* debugger = self->core()->debugger()) debugger->setTraceLevel(l, target);
  return korvex::kUndefinedAtom;
}

int32_t Trace_static_getLevel(coreplayer::TraceClass* self, int32_t target) {
  korvex::Debugger* debugger = self->core()->debugger();
  return debugger ? debugger->traceLevel(target) : 0;
}

korvex::Atom Trace_static_setListener(coreplayer::TraceClass* self, korvex::FunctionObject* f) {
  if (korvex::Debugger* debugger = self->core()->debugger())
    debugger->setTraceListener(
        self->toplevel(), f ? reinterpret_cast<korvex::ScriptObject*>(f)->toAtom() : korvex::kNullObjectAtom);
  return korvex::kUndefinedAtom;
}

korvex::FunctionObject* Trace_static_getListener(coreplayer::TraceClass* self) {
  korvex::Debugger* debugger = self->core()->debugger();
  korvex::Atom listener = debugger ? debugger->traceListener() : korvex::kNullObjectAtom;
  return korvex::isObject(listener) ? reinterpret_cast<korvex::FunctionObject*>(korvex::atomPointer(listener))
                                    : nullptr;
}

}  // namespace scripts_platform::natives
