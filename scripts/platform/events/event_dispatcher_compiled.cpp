// The compiled members of vexil.events::EventDispatcher: the constructor, dispatchEvent (which hands a
// copy of an event that was delivered before to the native dispatch) and toString; and the entry point
// through which native code dispatches (dispatch_event.h). Listener lists, the substitute target and the
// walk over the display list belong to the native half.
#include "scripts/core/object_compiled.h"
#include "scripts/platform/events/dispatch_event.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/binding_calls.h"
#include "vm/core/method_env.h"
#include "vm/core/multiname.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/vtable.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"

namespace scripts_platform {

namespace ids = scripts_platform_ids;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;

namespace events {

bool dispatchEvent(coreplayer::EventDispatcherObject* dispatcher, coreplayer::EventObject* event) {
  Atom argv[2] = {dispatcher->toAtom(), event ? event->toAtom() : korvex::kNullObjectAtom};
  Atom result = dispatcher->vtable()->method(ids::kDisp_EventDispatcher_dispatchEvent)->coerceEnter(1, argv);
  return result == korvex::kTrueAtom;
}

}  // namespace events

namespace compiled {

void EventDispatcher_construct(coreplayer::EventDispatcherObject* self, korvex::ScriptObject* target,
                               MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  scripts_core::callVirtual(&frame, ids::kDisp_EventDispatcher_private_ctor, self->toAtom(),
                            {target ? target->toAtom() : korvex::kNullObjectAtom});
}

// An event whose target is set was delivered before (or is being delivered): its clone goes out in its
// place, unchecked, and the event passed in keeps its state. The native refuses a targeted event, so
// without the copy a second dispatch would deliver nothing.
bool EventDispatcher_dispatchEvent(coreplayer::EventDispatcherObject* self, coreplayer::EventObject* event,
                                   MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!event) korvex::aotThrowNullReference(env);
  Atom delivered = event->toAtom();
  if (korvex::aotToBoolean(&frame,
                           scripts_core::callVirtual(&frame, ids::kDisp_Event_get_target, delivered, {})))
    delivered = scripts_core::callVirtual(&frame, ids::kDisp_Event_clone, delivered, {});
  return korvex::aotToBoolean(
      &frame, scripts_core::callVirtual(&frame, ids::kDisp_EventDispatcher_private_dispatchEventFunction,
                                        self->toAtom(), {delivered}));
}

// Object.prototype.toString as it stands on Object's prototype, applied to this dispatcher.
korvex::String* EventDispatcher_toString(coreplayer::EventDispatcherObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::Toplevel* toplevel = env->toplevel();
  Atom proto = scripts_core::prototypeOf(&frame, toplevel->objectClass());
  korvex::Multiname toString(env->core()->findPublicNamespace(), env->core()->internStringLatin1("toString"));
  Atom function = toplevel->getProperty(proto, toString, korvex::toVTable(toplevel, proto));
  Atom argv[1] = {self->toAtom()};
  return korvex::aotCoerceToString(&frame, korvex::aotCallValue(&frame, function, 1, argv));
}

}  // namespace compiled

}  // namespace scripts_platform
