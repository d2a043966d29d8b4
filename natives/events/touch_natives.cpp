// The natives of TouchEvent, GestureEvent and PressAndTapGestureEvent: the local and tap points, the stage
// coordinates of a point through the target's display node, the touch samples through byte arrays (a
// builder's samples are in stage twips until their first read turns them into pixels), the tool buttons and
// updateAfterEvent.
#include <utility>
#include <vector>

#include "natives/display/display_geometry.h"
#include "natives/display/display_units.h"
#include "natives/display/interactive_object.h"
#include "natives/events/event_dispatch.h"
#include "natives/events/pointer_key_events.h"
#include "natives/events/touch_events.h"
#include "natives/field_accessors.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_display_list.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/lib/bytearray_object.h"

namespace coreplayer {

double stageCoordinate(EventObject* event, double x, double y, bool wantY) {
  auto* target = dynamic_cast<InteractiveObject*>(event->target());
  SObject* node = target ? target->node() : nullptr;
  if (!node) return 0;
  const SPOINT p = localToGlobalMatrix(node).transformPoint(
      SPOINT{pixelsToTwipsBy(x, Rounding::kTowardZero), pixelsToTwipsBy(y, Rounding::kTowardZero)});
  return (wantY ? p.y : p.x) / 20.0;
}

namespace {

void requireBytes(EventObject* self, korvex::ByteArrayObject* bytes) {
  PlayerToplevel::checkNull(self, bytes, "bytes");
}

// Samples a builder handed over in stage twips become pixels relative to the main display list's root,
// once. Only whole triples are converted: a buffer whose length is no multiple of 3 keeps its tail.
void convertStageSamples(TouchEventObject* self) {
  if (!self->samplesInStageSpace) return;
  self->samplesInStageSpace = false;
  CorePlayer* player = playerCoreOf(self)->player();
  auto* window = player ? dynamic_cast<PlayerDisplayList*>(player->mainDisplayList.get()) : nullptr;
  MATRIX toRoot = MATRIX::identity(true);
  if (SObject* root = window ? window->rootNode() : nullptr) {
    MATRIX inverse;
    if (localToGlobalMatrix(root).invert(&inverse, true)) toRoot = inverse;
  }
  std::vector<float>& s = self->samples;
  for (size_t i = 0; i + 3 <= s.size(); i += 3) {
    float x, y;
    toRoot.transformPointFloat(s[i], s[i + 1], &x, &y);
    s[i] = x / 20;
    s[i + 1] = y / 20;
  }
}

// Writes the samples (in pixels) as 32-bit floats: from the start of the emptied array, or after its bytes
// when appending; the number of whole samples.
uint32_t writeSamples(TouchEventObject* self, korvex::ByteArrayObject* bytes, bool append) {
  requireBytes(self, bytes);
  korvex::ByteArray& array = bytes->array();
  if (append) {
    array.setPosition(array.length());
  } else {
    array.setLength(0);
    array.setPosition(0);
  }
  convertStageSamples(self);
  for (float f : self->samples) array.writeFloat(f);
  return uint32_t(self->samples.size() / 3);
}

// The array's whole content from its first byte, as whole 32-bit floats in pixels; the array's position is
// kept. The samples change only once every float was read (another worker may shorten a shared array
// meanwhile, and the read then fails with the array's own error).
void readSamples(TouchEventObject* self, korvex::ByteArrayObject* bytes) {
  requireBytes(self, bytes);
  korvex::ByteArray& array = bytes->array();
  const uint32_t position = array.position();
  const uint32_t count = array.length() / 4;
  std::vector<float> samples;
  samples.reserve(count);
  array.setPosition(0);
  try {
    for (uint32_t i = 0; i < count; i++) samples.push_back(array.readFloat());
  } catch (...) {
    array.setPosition(position);
    throw;
  }
  array.setPosition(position);
  self->samples = std::move(samples);
  self->samplesInStageSpace = false;
}

}  // namespace

}  // namespace coreplayer

namespace scripts_platform::natives {

using coreplayer::GestureEventObject;
using coreplayer::NumberField;
using coreplayer::PressAndTapGestureEventObject;
using coreplayer::TouchEventObject;

double TouchEvent_get_localX(TouchEventObject* self) {
  return NumberField<&TouchEventObject::localX>::get(self);
}
void TouchEvent_set_localX(TouchEventObject* self, double value) {
  NumberField<&TouchEventObject::localX>::set(self, value);
}
double TouchEvent_get_localY(TouchEventObject* self) {
  return NumberField<&TouchEventObject::localY>::get(self);
}
void TouchEvent_set_localY(TouchEventObject* self, double value) {
  NumberField<&TouchEventObject::localY>::set(self, value);
}
double GestureEvent_get_localX(GestureEventObject* self) {
  return NumberField<&GestureEventObject::localX>::get(self);
}
void GestureEvent_set_localX(GestureEventObject* self, double value) {
  NumberField<&GestureEventObject::localX>::set(self, value);
}
double GestureEvent_get_localY(GestureEventObject* self) {
  return NumberField<&GestureEventObject::localY>::get(self);
}
void GestureEvent_set_localY(GestureEventObject* self, double value) {
  NumberField<&GestureEventObject::localY>::set(self, value);
}
double PressAndTapGestureEvent_get_tapLocalX(PressAndTapGestureEventObject* self) {
  return NumberField<&PressAndTapGestureEventObject::tapLocalX>::get(self);
}
void PressAndTapGestureEvent_set_tapLocalX(PressAndTapGestureEventObject* self, double value) {
  NumberField<&PressAndTapGestureEventObject::tapLocalX>::set(self, value);
}
double PressAndTapGestureEvent_get_tapLocalY(PressAndTapGestureEventObject* self) {
  return NumberField<&PressAndTapGestureEventObject::tapLocalY>::get(self);
}
void PressAndTapGestureEvent_set_tapLocalY(PressAndTapGestureEventObject* self, double value) {
  NumberField<&PressAndTapGestureEventObject::tapLocalY>::set(self, value);
}

double TouchEvent_private_getStageX(TouchEventObject* self) {
  return coreplayer::stageCoordinate(self, self->localX, self->localY, false);
}
double TouchEvent_private_getStageY(TouchEventObject* self) {
  return coreplayer::stageCoordinate(self, self->localX, self->localY, true);
}
double GestureEvent_private_getStageX(GestureEventObject* self) {
  return coreplayer::stageCoordinate(self, self->localX, self->localY, false);
}
double GestureEvent_private_getStageY(GestureEventObject* self) {
  return coreplayer::stageCoordinate(self, self->localX, self->localY, true);
}
double PressAndTapGestureEvent_private_getTapStageX(PressAndTapGestureEventObject* self) {
  return coreplayer::stageCoordinate(self, self->tapLocalX, self->tapLocalY, false);
}
double PressAndTapGestureEvent_private_getTapStageY(PressAndTapGestureEventObject* self) {
  return coreplayer::stageCoordinate(self, self->tapLocalX, self->tapLocalY, true);
}

void TouchEvent_updateAfterEvent(TouchEventObject* self) {
  coreplayer::requestUpdateAfterEvent(self);
}
void GestureEvent_updateAfterEvent(GestureEventObject* self) {
  coreplayer::requestUpdateAfterEvent(self);
}

bool TouchEvent_isToolButtonDown(TouchEventObject* self, int32_t index) {
  return ((uint32_t(self->buttonsDown) >> (uint32_t(index) & 31)) & 1) != 0;
}

uint32_t TouchEvent_getSamples(TouchEventObject* self, korvex::ByteArrayObject* bytes, bool append) {
  return coreplayer::writeSamples(self, bytes, append);
}
uint32_t TouchEvent_private_privateGetSamples(TouchEventObject* self, korvex::ByteArrayObject* bytes) {
  return coreplayer::writeSamples(self, bytes, false);
}
void TouchEvent_private_setSamples(TouchEventObject* self, korvex::ByteArrayObject* bytes) {
  coreplayer::readSamples(self, bytes);
}

}  // namespace scripts_platform::natives
