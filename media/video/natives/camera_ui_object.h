// The native halves of vexil.media::CameraUI: each instance has its platform half, which takes a picture
// with the system's camera interface and reports "complete" with a media promise, "cancel" or "error".
// Instances are made only in the application's main player and for code of the application sandboxes.
// Header only apart from the natives' library, so that the platform library's generated tables see the
// types.
#pragma once

#include <memory>

#include "natives/events/event_dispatcher_object.h"
#include "natives/instance_glue.h"
#include "vm/core/class_closure.h"
#include "vm/exec/class_glue.h"

namespace coreplayer {

// What the object keeps of its platform half (the natives' library defines it).
class CameraUIPlatformBase {
 public:
  virtual ~CameraUIPlatformBase() = default;
};

class CameraUIObject : public EventDispatcherObject {
 public:
  CameraUIObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : EventDispatcherObject(vtable, delegate) {}

  std::unique_ptr<CameraUIPlatformBase> platform;
};

}  // namespace coreplayer

namespace coreplayer {
// Whether the code's player is the application's main player.
bool calledFromMainPlayer(korvex::ScriptObject* self);
// Defined by the natives when they are linked: IllegalOperationError 3731 outside the main player,
// SecurityError 3205 for code outside the application sandboxes (the camera interface's and the camera
// roll's construction check).
[[gnu::weak]] void requireMainPlayerApplication(korvex::ScriptObject* classObject);
// Defined by the natives when they are linked: a new instance, made only in the main player
// (IllegalOperationError 3731 elsewhere) for code of the application sandboxes (SecurityError 3205
// otherwise), with its platform half.
[[gnu::weak]] korvex::ScriptObject* newCameraUIObject(korvex::ScriptObject* classObject);
}  // namespace coreplayer

namespace korvex {
template <>
inline ScriptObject* createNativeInstance<coreplayer::CameraUIObject>(ScriptObject* classObject) {
  if (coreplayer::newCameraUIObject) return coreplayer::newCameraUIObject(classObject);
  return createInstanceOf<coreplayer::CameraUIObject>(classObject);
}
}  // namespace korvex
