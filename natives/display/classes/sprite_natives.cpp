// The Sprite and Shape natives: their Graphics, the sprite's button mode, hand cursor and hit area, its mouse
// and touch drags through the core player's drag (player/core/player/drag.cpp) with the drop target the
// drag leaves on the node, the construction of its timeline children and the sound transform of its
// timeline's stream sound.
#include <cmath>

#include "media/sound/natives/sound_objects.h"
#include "natives/display/classes/sound_transform_record.h"
#include "natives/display/graphics_object.h"
#include "natives/display/leaf_objects.h"
#include "natives/display/sprite_object.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/script_owners.h"
#include "player/core/player/core_player.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_thread.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/toplevel.h"

namespace coreplayer {

namespace {

ScriptThread* timelineOf(DisplayObject* object) {
  SObject* node = object->node();
  return node ? node->timeline() : nullptr;
}

// A drag's bounds in whole pixels (left, top, right, bottom), each edge saturated; NaN gives 0.
void dragBounds(korvex::ScriptObject* rectangle, int32_t out[4]) {
  const double* r = scripts_platform::geom::fields(rectangle);
  auto whole = [](double v) {
    if (std::isnan(v)) return int32_t{0};
    return int32_t(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
  };
  out[0] = whole(r[0]);
  out[1] = whole(r[1]);
  out[2] = whole(r[0] + r[2]);
  out[3] = whole(r[1] + r[3]);
}

[[noreturn]] void throwNullArgument(korvex::ScriptObject* self, const char* name) {
  PlayerAvmCore* core = coreOf(self);
  core->throwErrorWithArgs(self->toplevel()->builtinClass(korvex::kTypeErrorClassIndex), 2007,
                           {core->internConstantString(name)});
}

}  // namespace

// The record of a SoundTransform: each value x 100, truncated toward zero (saturating).
void soundTransformToRecord(const SoundTransformObject& t, int32_t record[5]) {
  const double values[5] = {t.volume, t.leftToLeft, t.rightToLeft, t.leftToRight, t.rightToRight};
  for (int i = 0; i < 5; i++) {
    const double v = values[i] * 100;
    record[i] = std::isnan(v) ? 0 : int32_t(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
  }
}

void soundTransformFromRecord(const int32_t record[5], SoundTransformObject* t) {
  t->volume = record[0] / 100.0;
  t->leftToLeft = record[1] / 100.0;
  t->rightToLeft = record[2] / 100.0;
  t->leftToRight = record[3] / 100.0;
  t->rightToRight = record[4] / 100.0;
}

}  // namespace coreplayer

namespace scripts_platform::natives {

using namespace coreplayer;

GraphicsObject* Shape_get_graphics(ShapeObject* self) {
  return self->graphics();
}

GraphicsObject* Sprite_get_graphics(SpriteObject* self) {
  return self->graphics();
}

bool Sprite_get_buttonMode(SpriteObject* self) {
  return self->hasFlag(DisplayObject::kButtonMode);
}

void Sprite_set_buttonMode(SpriteObject* self, bool value) {
  self->setFlag(DisplayObject::kButtonMode, value);
}

bool Sprite_get_useHandCursor(SpriteObject* self) {
  SObject* node = self->node();
  return node && node->getAvm1Property("useHandCursor", true);
}

void Sprite_set_useHandCursor(SpriteObject* self, bool value) {
  InteractiveObject::setLegacyFlag(self, InteractiveObject::kUseHandCursor, value);
}

SpriteObject* Sprite_get_hitArea(SpriteObject* self) {
  return static_cast<SpriteObject*>(self->hitArea());
}

void Sprite_set_hitArea(SpriteObject* self, SpriteObject* value) {
  self->setHitAreaMember(value);
}

void Sprite_startDrag(SpriteObject* self, bool lockCenter, korvex::ScriptObject* bounds) {
  CorePlayer* player = coreOf(self)->player();
  ScriptThread* t = timelineOf(self);
  if (!player || !t) return;
  int32_t r[4] = {};
  if (bounds) dragBounds(bounds, r);
  player->startDrag(t, lockCenter, bounds != nullptr, r[0], r[1], r[2], r[3]);
}

void Sprite_stopDrag(SpriteObject* self) {
  if (CorePlayer* player = coreOf(self)->player()) player->stopDrag();
}

void Sprite_startTouchDrag(SpriteObject* self, int32_t touchPointID, bool lockCenter,
                           korvex::ScriptObject* bounds) {
  CorePlayer* player = coreOf(self)->player();
  ScriptThread* t = timelineOf(self);
  if (!player || !t) return;
  int32_t r[4] = {};
  if (bounds) dragBounds(bounds, r);
  player->startTouchDrag(touchPointID, t, lockCenter, bounds != nullptr, r[0], r[1], r[2], r[3]);
}

void Sprite_stopTouchDrag(SpriteObject* self, int32_t touchPointID) {
  if (CorePlayer* player = coreOf(self)->player()) player->stopTouchDrag(touchPointID);
}

DisplayObject* Sprite_get_dropTarget(SpriteObject* self) {
  SObject* node = self->node();
  auto* target = node ? static_cast<korvex::ScriptObject*>(node->dropTarget()) : nullptr;
  return target ? dynamic_cast<DisplayObject*>(target) : nullptr;
}

void Sprite_private_constructChildren(SpriteObject* self) {
  self->constructChildren();
}

SoundTransformObject* Sprite_get_soundTransform(SpriteObject* self) {
  SoundTransformObject* out = newSoundTransform(self);
  // The timeline's stream-sound state is made on first use.
  ScriptThread* t = timelineOf(self);
  if (StreamSoundState* stream = out && t ? t->getStreamSoundState() : nullptr)
    soundTransformFromRecord(stream->volumes, out);
  return out;
}

void Sprite_set_soundTransform(SpriteObject* self, SoundTransformObject* sndTransform) {
  if (!sndTransform) throwNullArgument(self, "soundTransform");
  ScriptThread* t = timelineOf(self);
  if (StreamSoundState* stream = t ? t->getStreamSoundState() : nullptr)
    soundTransformToRecord(*sndTransform, stream->volumes);
}

}  // namespace scripts_platform::natives
