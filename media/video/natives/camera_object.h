// The native half of the script Camera: a handle on one of the player's camera instances through the legacy
// Camera object it is bound to (null for an object made with `new`, which behaves as having no camera).
// Header only apart from the natives' library, so that the platform library's generated tables see the type.
#pragma once

#include <memory>

#include "natives/events/event_dispatcher_object.h"
#include "player/core/player/device_permissions.h"
#include "vm/gc/gc_member.h"

namespace korvex {
class ClassClosure;
}

namespace coreplayer {

class CameraClassImpl;
class PlayerCamera;
class ScriptObject;

class CameraObject : public EventDispatcherObject {
 public:
  CameraObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : EventDispatcherObject(vtable, delegate) {}

  // The instance of the player's the object is bound to; null when unbound or once the instance went.
  PlayerCamera* instance();

  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    EventDispatcherObject::gcTrace(gc, cursor);
    legacy.trace(gc);
    return false;
  }

  QZgc::GCMember<coreplayer::ScriptObject> legacy;
  // The platform's permission request while it waits (platform_permission.h).
  std::unique_ptr<DevicePermissionWait> permissionWait;
};

// PermissionError 3800 naming `name` unless the platform grants the camera (the Camera, Video and
// CameraUI natives).
void cameraPermissionGuard(korvex::ScriptObject* self, const char* name = "Camera");
// The support of the Camera class object, its toplevel's (media_class_support.h).
CameraClassImpl* cameraSupport(korvex::ClassClosure* cameraClass);

}  // namespace coreplayer
