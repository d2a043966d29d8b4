// The one-member natives of Event, as rows over the accessor templates.
#include "natives/events/event_object.h"
#include "natives/field_accessors.h"
#include "scripts_platform/scripts_platform_natives.h"

namespace scripts_platform::natives {

using coreplayer::BooleanField;
using coreplayer::EventObject;
using coreplayer::IntField;
using coreplayer::ReferenceField;

bool Event_get_bubbles(EventObject* self) {
  return BooleanField<&EventObject::bubbles_>::get(self);
}
bool Event_get_cancelable(EventObject* self) {
  return BooleanField<&EventObject::cancelable_>::get(self);
}
uint32_t Event_get_eventPhase(EventObject* self) {
  return IntField<&EventObject::eventPhase_>::get(self);
}
korvex::Atom Event_get_target(EventObject* self) {
  return ReferenceField<&EventObject::target_>::getAtom(self);
}
korvex::Atom Event_get_currentTarget(EventObject* self) {
  return ReferenceField<&EventObject::currentTarget_>::getAtom(self);
}
void Event_stopPropagation(EventObject* self) {
  BooleanField<&EventObject::stopPropagation_>::raise(self);
}
void Event_stopImmediatePropagation(EventObject* self) {
  BooleanField<&EventObject::stopImmediatePropagation_>::raise(self);
}
// Only a cancelable event records it (the rule is the event object's own, which the builders call too).
void Event_preventDefault(EventObject* self) {
  self->preventDefault();
}
bool Event_isDefaultPrevented(EventObject* self) {
  return BooleanField<&EventObject::defaultPrevented_>::get(self);
}

}  // namespace scripts_platform::natives
