// The event object's state and the natives of Event that are more than one field: the constructor, the
// type. The one-field rows are event_accessors.cpp's.
#include "natives/events/event_object.h"

#include "player/core/avm/player_toplevel.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/toplevel.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

EventObject::EventObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
    : korvex::ScriptObject(vtable, delegate) {}

EventObject::~EventObject() {
  type_ = korvex::kEmptyAtom;
  eventPhase_ = 0;
  bubbles_ = cancelable_ = stopPropagation_ = stopImmediatePropagation_ = defaultPrevented_ = 0;
  currentTarget_ = nullptr;
  target_ = nullptr;
}

void EventObject::construct(korvex::String* type, bool bubbles, bool cancelable) {
  static_cast<PlayerToplevel*>(toplevel())
      ->checkNull(type ? type->toAtom() : korvex::kNullStringAtom, "type");
  korvex::Atom interned = core()->internString(type)->toAtom();
  if (type_.get() != interned) type_ = interned;
  bubbles_ = bubbles;
  cancelable_ = cancelable;
}

korvex::String* EventObject::type() const {
  korvex::Atom a = type_.get();
  return a == korvex::kEmptyAtom ? nullptr : reinterpret_cast<korvex::String*>(korvex::atomPointer(a));
}

bool EventObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  korvex::ScriptObject::gcTrace(gc, cursor);
  type_.trace(gc);
  target_.trace(gc);
  currentTarget_.trace(gc);
  return false;
}

}  // namespace coreplayer

namespace scripts_platform::natives {

using coreplayer::EventObject;

void Event_private_ctor(EventObject* self, korvex::String* type, bool bubbles, bool cancelable) {
  self->construct(type, bubbles, cancelable);
}

korvex::String* Event_get_type(EventObject* self) {
  korvex::Atom type = self->type_.get();
  return type == korvex::kEmptyAtom ? nullptr : self->core()->atomToString(type);
}

}  // namespace scripts_platform::natives
