// The native halves of vexil.media::CameraRoll and CameraRollBrowseOptions. A camera roll saves bitmaps
// into the device's photo album and lets the user pick a picture from it; each request is an operation
// answered later on the player thread with an event. Made only in the main player for code of the
// application sandboxes. Header only apart from the natives' library, so that the platform library's
// generated tables see the types.
#pragma once

#include <cstdint>

#include "media/video/natives/camera_ui_object.h"
#include "natives/events/event_dispatcher_object.h"
#include "natives/instance_glue.h"
#include "vm/core/script_object.h"
#include "vm/exec/class_glue.h"

namespace coreplayer {

class CameraRollObject : public EventDispatcherObject {
 public:
  CameraRollObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : EventDispatcherObject(vtable, delegate) {}
};

// The popover the picker is shown in on a tablet: its size and the rectangle it points at, in whole pixels.
class CameraRollBrowseOptionsObject : public korvex::ScriptObject {
 public:
  CameraRollBrowseOptionsObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : korvex::ScriptObject(vtable, delegate) {}

  double width = 0;
  double height = 0;
  int32_t left = 0, right = 0, top = 0, bottom = 0;
};

}  // namespace coreplayer

namespace korvex {
template <>
inline ScriptObject* createNativeInstance<coreplayer::CameraRollObject>(ScriptObject* classObject) {
  if (coreplayer::requireMainPlayerApplication) coreplayer::requireMainPlayerApplication(classObject);
  return createInstanceOf<coreplayer::CameraRollObject>(classObject);
}
}  // namespace korvex
