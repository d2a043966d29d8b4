// The native half of the script Microphone: a handle on one of the player's microphone instances, through
// the legacy Microphone object it is bound to (null for an object made with `new`, which answers the
// defaults). It keeps the ByteArray its sample-data events carry, and a "sampleData" listener starting or
// stopping changes what the engine captures for.
#pragma once

#include <memory>

#include "natives/events/event_dispatcher_object.h"
#include "player/core/player/device_permissions.h"
#include "vm/gc/gc_member.h"

namespace korvex {
class ByteArrayObject;
class ClassClosure;
}  // namespace korvex

namespace coreplayer {

class MicrophoneClassImpl;
class PlayerMicrophone;
class ScriptObject;

class MicrophoneObject : public EventDispatcherObject {
 public:
  MicrophoneObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : EventDispatcherObject(vtable, delegate) {}

  // The instance of the player's the object is bound to; null when unbound or once the instance went.
  PlayerMicrophone* instance();

  void onListenerAdded(korvex::String* type) override;
  void onListenerRemoved(korvex::String* type) override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  QZgc::GCMember<coreplayer::ScriptObject> legacy;
  QZgc::RCMember<korvex::ByteArrayObject> sampleBytes;
  // The platform's permission request while it waits (platform_permission.h).
  std::unique_ptr<DevicePermissionWait> permissionWait;
};

// The support of the Microphone class object, its toplevel's (media_class_support.h).
MicrophoneClassImpl* microphoneSupport(korvex::ClassClosure* microphoneClass);

}  // namespace coreplayer
