// The native halves of vexil.notifications::RemoteNotifier and RemoteNotifierSubscribeOptions. A notifier
// is in the platform player's registry while it has a "token", "notification" or "status" listener; the
// options keep the styles they were given, filtered to the three the platform knows. Header only, with
// the registry's work behind the natives' weak definitions, so that the platform library's generated
// tables size the types in every executable.
#pragma once

#include <cstdint>

#include "natives/events/event_dispatcher_object.h"
#include "platform/ios/player/remote_notifier_registry.h"
#include "vm/core/class_closure.h"
#include "vm/gc/gc_member.h"

namespace coreplayer {

class RemoteNotifierObject;

// Defined by the notifier natives when they are linked.
[[gnu::weak]] void remoteNotifierListenerAdded(RemoteNotifierObject* notifier, korvex::String* type);
[[gnu::weak]] void remoteNotifierListenerRemoved(RemoteNotifierObject* notifier, korvex::String* type);

class RemoteNotifierObject : public EventDispatcherObject, public ios::RemoteNotifierEntry {
 public:
  RemoteNotifierObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : EventDispatcherObject(vtable, delegate) {}
  ~RemoteNotifierObject() override {
    if (registry) registry->remove(this);
  }
  void onListenerAdded(korvex::String* type) override {
    if (remoteNotifierListenerAdded) remoteNotifierListenerAdded(this, type);
  }
  void onListenerRemoved(korvex::String* type) override {
    if (remoteNotifierListenerRemoved) remoteNotifierListenerRemoved(this, type);
  }
  int32_t notificationListeners = 0;
  int32_t statusListeners = 0;
  int32_t tokenListeners = 0;
};

class RemoteNotifierSubscribeOptionsObject : public korvex::ScriptObject {
 public:
  RemoteNotifierSubscribeOptionsObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : korvex::ScriptObject(vtable, delegate) {}
  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    korvex::ScriptObject::gcTrace(gc, cursor);
    notificationStyles.trace(gc);
    return false;
  }
  // A Vector.<String>; null until set.
  QZgc::RCMember<korvex::ScriptObject> notificationStyles;
};

using RemoteNotifierClass = korvex::ClassClosure;
using RemoteNotifierSubscribeOptionsClass = korvex::ClassClosure;

}  // namespace coreplayer
