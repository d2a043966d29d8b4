// The one-member natives of Event, MouseEvent and KeyboardEvent, as rows over the accessor templates.
#include "natives/events/event_object.h"
#include "natives/events/pointer_key_events.h"
#include "natives/field_accessors.h"
#include "scripts_platform/scripts_platform_natives.h"

namespace scripts_platform::natives {

using coreplayer::BooleanField;
using coreplayer::EventObject;
using coreplayer::IntField;
using coreplayer::KeyboardEventObject;
using coreplayer::MouseEventObject;
using coreplayer::NumberField;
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

#define TARRO_NUMBER_ROW(Class, name)                                      \
  double Class##_get_##name(coreplayer::Class##Object* self) {             \
    return NumberField<&coreplayer::Class##Object::name>::get(self);       \
  }                                                                        \
  void Class##_set_##name(coreplayer::Class##Object* self, double value) { \
    NumberField<&coreplayer::Class##Object::name>::set(self, value);       \
  }
TARRO_NUMBER_ROW(MouseEvent, localX)
TARRO_NUMBER_ROW(MouseEvent, localY)
TARRO_NUMBER_ROW(MouseEvent, movementX)
TARRO_NUMBER_ROW(MouseEvent, movementY)
#undef TARRO_NUMBER_ROW

uint32_t KeyboardEvent_get_charCode(KeyboardEventObject* self) {
  return IntField<&KeyboardEventObject::charCode>::get(self);
}
void KeyboardEvent_set_charCode(KeyboardEventObject* self, uint32_t value) {
  IntField<&KeyboardEventObject::charCode>::set(self, value);
}
#define TARRO_KEY_ROW(name)                                              \
  bool KeyboardEvent_get_##name(KeyboardEventObject* self) {             \
    return BooleanField<&KeyboardEventObject::name>::get(self);          \
  }                                                                      \
  void KeyboardEvent_set_##name(KeyboardEventObject* self, bool value) { \
    BooleanField<&KeyboardEventObject::name>::set(self, value);          \
  }
TARRO_KEY_ROW(ctrlKey)
TARRO_KEY_ROW(altKey)
TARRO_KEY_ROW(shiftKey)
TARRO_KEY_ROW(commandKey)
#undef TARRO_KEY_ROW

}  // namespace scripts_platform::natives
