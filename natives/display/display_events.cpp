// The event operations over display objects and their nodes (display_events.h), on the event natives'
// readiness tests and delivery.
#include "natives/display/display_events.h"

#include "natives/display/display_bridge.h"
#include "natives/display/display_links.h"
#include "natives/display/display_object.h"
#include "natives/events/event_dispatch.h"
#include "natives/events/event_object.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/movie/node/sobject.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "vm/core/class_closure.h"
#include "vm/core/exceptions.h"
#include "vm/core/toplevel.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

void dispatchSimpleEventInTree(EventDispatcherObject* dispatcher, korvex::String* type, bool bubbles,
                               bool cancelable, SObject* node) {
  dispatcher->core()->stackCheck(dispatcher->toplevel());
  dispatchSimpleEvent(dispatcher, type, bubbles, cancelable);
  for (SObject* child = node ? node->firstChild() : nullptr; child; child = child->nextSibling()) {
    auto* object =
        child->getScriptObject() ? dynamic_cast<EventDispatcherObject*>(child->getScriptObject()) : nullptr;
    if (object) dispatchSimpleEventInTree(object, type, bubbles, cancelable, child);
  }
}

bool isDisplayObjectOnStage(EventDispatcherObject* dispatcher) {
  DisplayObject* d = asDisplayObject(dispatcher->target());
  return d && stageObjectOf(d) != nullptr;
}

void setEventFlagProperty(EventDispatcherObject* dispatcher, korvex::ScriptObject* event, const char* name,
                          bool value) {
  if (!event) return;
  PlayerAvmCore* core = playerCoreOf(dispatcher);
  korvex::Toplevel* toplevel = event->toplevel();
  korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kHandle);
  try {
    korvex::String* key = core->internConstantString(name);
    if (toplevel->getPublicProperty(event, key) != korvex::kUndefinedAtom)
      toplevel->setPublicProperty(event, key, korvex::booleanAtom(value));
    frame.endTry();
  } catch (const korvex::ScriptThrow&) {
    frame.beginCatch();
  }
}

bool dispatchVsyncStateChangeAvailabilityEvent(EventDispatcherObject* dispatcher, korvex::String* type,
                                               bool bubbles, bool cancelable, bool available) {
  PlayerAvmCore* core = playerCoreOf(dispatcher);
  if (!canDispatchEvents(core) || !type) return false;
  type = core->internString(type);
  if (!willTriggerFor(dispatcher, type, false)) return false;
  auto* toplevel = static_cast<PlayerToplevel*>(dispatcher->toplevel());
  korvex::ClassClosure* cls =
      toplevel->platformClass(scripts_platform_ids::kClass_VsyncStateChangeAvailabilityEvent);
  if (!cls) return false;
  bool prevented = false;
  korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kReportUncaught);
  try {
    korvex::Atom argv[5] = {cls->toAtom(), type->toAtom(), korvex::booleanAtom(bubbles),
                            korvex::booleanAtom(cancelable), korvex::booleanAtom(available)};
    korvex::Atom made = cls->construct(4, argv);
    if (korvex::isObject(made)) {
      auto* event =
          static_cast<EventObject*>(reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(made)));
      prevented = !dispatchEventFunction(dispatcher, event);
    }
    frame.endTry();
  } catch (const korvex::ScriptThrow& thrown) {
    frame.beginCatch();
    core->reportUncaughtExceptionFrom(thrown.exception, dispatcher);
  }
  return prevented;
}

}  // namespace coreplayer
