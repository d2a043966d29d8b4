// The native halves of MouseEvent (which also serves NativeDragEvent and ScreenMouseEvent) and
// KeyboardEvent: the members their script accessors read and write. A mouse event's local point is in the
// pixels of its target; stageCoordinate maps a point of an event's target to the stage, as the stage
// natives of every pointer event (mouse, touch, gesture) do.
#pragma once

#include <cstdint>

#include "natives/events/event_object.h"

namespace coreplayer {

class MouseEventObject : public EventObject {
 public:
  MouseEventObject(korvex::VTable* vtable, korvex::ScriptObject* delegate) : EventObject(vtable, delegate) {}

  double localX = 0;
  double localY = 0;
  double movementX = 0;
  double movementY = 0;
};

class KeyboardEventObject : public EventObject {
 public:
  KeyboardEventObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : EventObject(vtable, delegate) {}

  uint32_t charCode = 0;
  uint8_t ctrlKey = 0;
  uint8_t altKey = 0;
  uint8_t shiftKey = 0;
  uint8_t commandKey = 0;
};

// A point of the event's target in its pixels, in stage pixels: each coordinate in whole twips (toward
// zero) through the target's node to global space. 0 when the target is no InteractiveObject or has no node.
double stageCoordinate(EventObject* event, double x, double y, bool wantY);

}  // namespace coreplayer
