// The event operations that need display objects: a simple event to a dispatcher and every scripted node of
// a subtree, the stage test of a dispatcher's target, the Boolean event property that a builder sets when
// the event has it, and the stage's vsync availability event.
#pragma once

#include "vm/core/atom.h"

namespace korvex {
class ScriptObject;
class String;
}  // namespace korvex

namespace coreplayer {

class EventDispatcherObject;
class SObject;

// dispatchSimpleEvent on the dispatcher, then, depth first in sibling order, on every child of `node` that
// has a script object (a child without one is skipped with its subtree).
void dispatchSimpleEventInTree(EventDispatcherObject* dispatcher, korvex::String* type, bool bubbles,
                               bool cancelable, SObject* node);
// The dispatcher's target is a DisplayObject that has a stage.
bool isDisplayObjectOnStage(EventDispatcherObject* dispatcher);
// The event's public Boolean property `name` becomes `value` when the event has the property (a read that
// fails or gives undefined leaves it).
void setEventFlagProperty(EventDispatcherObject* dispatcher, korvex::ScriptObject* event, const char* name,
                          bool value);
// A VsyncStateChangeAvailabilityEvent (type, bubbles, cancelable, available) along the dispatcher's path,
// built only when a listener is there; true when a listener prevented its default.
bool dispatchVsyncStateChangeAvailabilityEvent(EventDispatcherObject* dispatcher, korvex::String* type,
                                               bool bubbles, bool cancelable, bool available);

}  // namespace coreplayer
