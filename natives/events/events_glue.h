// The class glue of the event natives, as the platform library's generated tables see it. The instance
// procedures of EventObject, EventDispatcherObject, the mouse, keyboard, touch and gesture events and the
// text events (and of every class whose native type is still one of them) are declared weak here and defined
// by events_glue.cpp: an executable that links the event natives gets instances of the real types; one that
// runs the platform library without them (the tests of the core player alone) links, and its classes make
// plain instances as the generic glue did, because a missing instance procedure leaves the class object with
// the generic one.
#pragma once

#include "natives/events/clipboard_object.h"
#include "natives/events/event_dispatcher_object.h"
#include "natives/events/event_object.h"
#include "natives/events/menu_objects.h"
#include "natives/events/pointer_key_events.h"
#include "natives/events/print_job_object.h"
#include "natives/events/security_domain_object.h"
#include "natives/events/text_event.h"
#include "natives/events/timer_object.h"
#include "natives/events/touch_events.h"
#include "vm/exec/class_glue.h"

namespace coreplayer {
class StageTextObject;  // platform/services/stagetext/stage_text_objects.h
}

namespace korvex {

template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::EventObject>(ScriptObject* classObject);
template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::EventDispatcherObject>(
    ScriptObject* classObject);
template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::TouchEventObject>(ScriptObject* classObject);
template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::GestureEventObject>(ScriptObject* classObject);
template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::TextEventObject>(ScriptObject* classObject);
template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::MouseEventObject>(ScriptObject* classObject);
template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::KeyboardEventObject>(ScriptObject* classObject);
// A Timer records the security context of the code that makes it (SecurityError 2000 outside script).
template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::TimerObject>(ScriptObject* classObject);
// Running code makes a SecurityDomain only when its domain record permits it (ArgumentError 2012 otherwise);
// the object registers with that record.
template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::SecurityDomainObject>(ScriptObject* classObject);
// A NativeMenu (and so a ContextMenu) and a ContextMenuItem are made only in the primordial player
// (IllegalOperationError 3731 elsewhere, a worker's player for one); a NativeMenuItem anywhere.
template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::MenuObject>(ScriptObject* classObject);
template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::MenuItemObject>(ScriptObject* classObject);
template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::ContextMenuItemObject>(
    ScriptObject* classObject);
// A Clipboard gets its platform clipboard when it is made; a PrintJob is made only in the primordial
// player (IllegalOperationError 3731 elsewhere).
template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::ClipboardObject>(ScriptObject* classObject);
template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::PrintJobObject>(ScriptObject* classObject);
// A StageText too is made only in the primordial player.
template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::StageTextObject>(ScriptObject* classObject);

// The abstract classes over these types (DisplayObject, InteractiveObject, ...) refuse construction of the
// class itself in either kind of executable; their subclasses get the real type when the natives are linked,
// plain instances otherwise.
template <class I>
ScriptObject* createAbstractEventInstance(ScriptObject* classObject) {
  ClassClosure* cls = static_cast<ClassClosure*>(classObject);
  if (cls->ivtable()->traits()->flags() & kTraitsAbstractBase)
    return ClassClosure::cannotInstantiate(classObject);
  CreateInstanceProc real = &createNativeInstance<I>;
  return real ? real(classObject) : createNativeInstance<ScriptObject>(classObject);
}
template <>
inline ScriptObject* createAbstractInstance<coreplayer::EventObject>(ScriptObject* classObject) {
  return createAbstractEventInstance<coreplayer::EventObject>(classObject);
}
template <>
inline ScriptObject* createAbstractInstance<coreplayer::EventDispatcherObject>(ScriptObject* classObject) {
  return createAbstractEventInstance<coreplayer::EventDispatcherObject>(classObject);
}

}  // namespace korvex
