// The native halves of the touch and gesture events: the local point every one of them carries, the tap
// point of a press-and-tap, and a touch's samples and tool buttons. Their natives (stage coordinates, the
// samples through byte arrays, updateAfterEvent) are touch_natives.cpp's; the builders hand a new
// TouchEvent the samples of its touch record.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "natives/events/event_object.h"

namespace coreplayer {

class TouchEventObject : public EventObject {
 public:
  TouchEventObject(korvex::VTable* vtable, korvex::ScriptObject* delegate) : EventObject(vtable, delegate) {}

  // Samples in stage twips, as a touch record holds them; converted to pixels on their first read.
  void takeStageSamples(std::vector<float>&& stageSamples) {
    samples = std::move(stageSamples);
    samplesInStageSpace = !samples.empty();
  }

  size_t bytesUsed() const override { return EventObject::bytesUsed() + samples.capacity() * sizeof(float); }

  double localX = 0;
  double localY = 0;
  // Triples (x, y, pressure).
  std::vector<float> samples;
  bool samplesInStageSpace = false;
  // One bit per tool button.
  uint8_t buttonsDown = 0;
};

// The native half of GestureEvent and its subclasses. A subclass's native object cannot add members of its
// own (GestureEvent's script fields follow this object), so the tap point of a press-and-tap lives here.
class GestureEventObject : public EventObject {
 public:
  GestureEventObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : EventObject(vtable, delegate) {}

  double localX = 0;
  double localY = 0;
  // PressAndTapGestureEvent's tapLocalX and tapLocalY.
  double tapLocalX = 0;
  double tapLocalY = 0;
};

using PressAndTapGestureEventObject = GestureEventObject;
using TransformGestureEventObject = GestureEventObject;

}  // namespace coreplayer
