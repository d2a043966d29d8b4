// The SimpleButton natives: the four state objects (a setter of the shown state shows the new object at
// once), the legacy flags on the node's timeline object, and the sound transform that every button of the
// toplevel shares.
#include "media/sound/natives/sound_objects.h"
#include "natives/display/classes/sound_transform_record.h"
#include "natives/display/leaf_objects.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/movie/node/button_states.h"
#include "player/movie/node/sobject.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/toplevel.h"

namespace coreplayer {

namespace {

SimpleButtonClass* buttonClassOf(SimpleButtonObject* self) {
  auto* toplevel = static_cast<PlayerToplevel*>(self->toplevel());
  return static_cast<SimpleButtonClass*>(toplevel->platformClass(scripts_platform_ids::kClass_SimpleButton));
}

}  // namespace

}  // namespace coreplayer

namespace scripts_platform::natives {

using namespace coreplayer;

void SimpleButton_private__updateButton(SimpleButtonObject* self) {
  CorePlayer* player = static_cast<PlayerAvmCore*>(self->core())->player();
  if (player && self->node()) setButtonState(player->buttonHost(), self->node(), kButtonUp, true);
}

DisplayObject* SimpleButton_get_upState(SimpleButtonObject* self) {
  return self->state(SimpleButtonObject::kUpState);
}
void SimpleButton_set_upState(SimpleButtonObject* self, DisplayObject* value) {
  self->setState(SimpleButtonObject::kUpState, value);
}
DisplayObject* SimpleButton_get_overState(SimpleButtonObject* self) {
  return self->state(SimpleButtonObject::kOverState);
}
void SimpleButton_set_overState(SimpleButtonObject* self, DisplayObject* value) {
  self->setState(SimpleButtonObject::kOverState, value);
}
DisplayObject* SimpleButton_get_downState(SimpleButtonObject* self) {
  return self->state(SimpleButtonObject::kDownState);
}
void SimpleButton_set_downState(SimpleButtonObject* self, DisplayObject* value) {
  self->setState(SimpleButtonObject::kDownState, value);
}
DisplayObject* SimpleButton_get_hitTestState(SimpleButtonObject* self) {
  return self->state(SimpleButtonObject::kHitTestState);
}
void SimpleButton_set_hitTestState(SimpleButtonObject* self, DisplayObject* value) {
  self->setState(SimpleButtonObject::kHitTestState, value);
}

bool SimpleButton_get_useHandCursor(SimpleButtonObject* self) {
  SObject* node = self->node();
  return node && node->getAvm1Property("useHandCursor", true);
}
void SimpleButton_set_useHandCursor(SimpleButtonObject* self, bool value) {
  InteractiveObject::setLegacyFlag(self, InteractiveObject::kUseHandCursor, value);
}
bool SimpleButton_get_enabled(SimpleButtonObject* self) {
  SObject* node = self->node();
  return node && node->getAvm1Property("enabled", true);
}
void SimpleButton_set_enabled(SimpleButtonObject* self, bool value) {
  InteractiveObject::setLegacyFlag(self, InteractiveObject::kEnabled, value);
}
bool SimpleButton_get_trackAsMenu(SimpleButtonObject* self) {
  SObject* node = self->node();
  return node && node->getTrackAsMenu();
}
void SimpleButton_set_trackAsMenu(SimpleButtonObject* self, bool value) {
  InteractiveObject::setLegacyFlag(self, InteractiveObject::kTrackAsMenu, value);
}

SoundTransformObject* SimpleButton_get_soundTransform(SimpleButtonObject* self) {
  SoundTransformObject* out = newSoundTransform(self);
  if (SimpleButtonClass* cls = buttonClassOf(self); out && cls)
    soundTransformFromRecord(cls->soundRecord, out);
  return out;
}

void SimpleButton_set_soundTransform(SimpleButtonObject* self, SoundTransformObject* sndTransform) {
  if (!sndTransform) {
    auto* core = static_cast<PlayerAvmCore*>(self->core());
    core->throwErrorWithArgs(self->toplevel()->builtinClass(korvex::kTypeErrorClassIndex), 2007,
                             {core->internConstantString("sndTransform")});
  }
  if (SimpleButtonClass* cls = buttonClassOf(self)) soundTransformToRecord(*sndTransform, cls->soundRecord);
}

}  // namespace scripts_platform::natives
