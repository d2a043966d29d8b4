// The InteractiveObject natives: the legacy flags (kept on the legacy object of the node's timeline, where
// the tab order and the button logic read them), tab order, the focus rectangle, mouse and soft-keyboard
// settings and the accessibility implementation. The soft-keyboard members talk to the platform through
// the View's client. The edit-menu natives wait for the text fields.
#include "natives/display/container_object.h"
#include "natives/display/interactive_object.h"
#include "natives/display/leaf_objects.h"
#include "natives/display/sprite_object.h"
#include "natives/events/event_dispatch.h"
#include "natives/events/view/view.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/avm/script_owners.h"
#include "player/core/player/core_player.h"
#include "player/core/player/movie_clip_object.h"
#include "player/core/player/player_display_list.h"
#include "player/movie/node/node_neighbours.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_thread.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/error_messages.h"
#include "vm/core/toplevel.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

namespace ids = scripts_platform_ids;

constexpr int32_t kMustBeNonNegative = 2027;
// Names of the soft-keyboard type codes 0..7; "phone" and "decimalpad" need API version 68.
constexpr const char* kSoftKeyboardNames[] = {"default",     "contact", "email", "number",
                                              "punctuation", "url",     "phone", "decimalpad"};
constexpr int32_t kSoftKeyboardCodes[] = {0, 4, 5, 3, 1, 2, 6, 7};
constexpr int32_t kFirstCodeOfApi68 = 6;
constexpr int32_t kApiVersionOfPhoneKeyboards = 68;
constexpr const char* kLegacyFlagNames[] = {"useHandCursor", "enabled", "trackAsMenu", "tabEnabled"};

PlayerDisplayList* windowOf(DisplayObject* object) {
  SObject* node = object->node();
  return node ? dynamic_cast<PlayerDisplayList*>(node->getWindow()) : nullptr;
}

PlayerDisplayList* mainWindowOf(korvex::ScriptObject* object) {
  CorePlayer* player = coreOf(object)->player();
  return player ? dynamic_cast<PlayerDisplayList*>(player->mainDisplayList.get()) : nullptr;
}

View* viewOf(PlayerDisplayList* window) {
  return window ? dynamic_cast<View*>(window->view()) : nullptr;
}

NodeTextField* textFieldOf(DisplayObject* object) {
  SObject* node = object->node();
  return node && node->kind() == kEditTextChar ? node->editText() : nullptr;
}

bool isInstanceOfPlatformClass(korvex::ScriptObject* object, int32_t classIndex) {
  return isInstanceOf(static_cast<PlayerToplevel*>(object->toplevel()), classIndex, object);
}

const char* softKeyboardName(int32_t code) {
  for (size_t i = 0; i < std::size(kSoftKeyboardCodes); i++)
    if (kSoftKeyboardCodes[i] == code && code >= 1) return kSoftKeyboardNames[i];
  return "default";
}

}  // namespace

void InteractiveObject::setLegacyFlag(InteractiveObject* object, LegacyFlag which, bool value) {
  SObject* node = object->node();
  ScriptThread* timeline = node ? node->timeline() : nullptr;
  CorePlayer* player = coreOf(object)->player();
  if (!timeline || !player) return;
  if (!timeline->legacyObject) timeline->legacyObject = player->createLegacyObject(timeline);
  if (!timeline->legacyObject) return;
  timeline->legacyObject->setSlot(player->internName(kLegacyFlagNames[which]), boolAtom(value), 0);
}

View* InteractiveObject::view() {
  PlayerDisplayList* window = windowOf(this);
  return viewOf(window ? window : mainWindowOf(this));
}

}  // namespace coreplayer

namespace scripts_platform::natives {

using namespace coreplayer;

// ---- tab order and focus

bool InteractiveObject_get_tabEnabled(InteractiveObject* self) {
  SObject* node = self->node();
  if (dynamic_cast<coreplayer::SimpleButtonObject*>(self))
    return node && node->getAvm1Property("tabEnabled", true);
  if (!node) return false;
  // A sprite that nobody set counts as tab-enabled in button mode.
  if (dynamic_cast<coreplayer::SpriteObject*>(self))
    return node->getAvm1Property("tabEnabled", self->hasFlag(DisplayObject::kButtonMode));
  return node->getAvm1Property("tabEnabled", self->defaultTabEnabled());
}

void InteractiveObject_set_tabEnabled(InteractiveObject* self, bool enabled) {
  const bool before = InteractiveObject_get_tabEnabled(self);
  InteractiveObject::setLegacyFlag(self, InteractiveObject::kTabEnabled, enabled);
  if (before != enabled)
    coreplayer::dispatchSimpleEvent(self, coreOf(self)->internConstantString("tabEnabledChange"), true,
                                    false);
}

int32_t InteractiveObject_get_tabIndex(InteractiveObject* self) {
  SObject* node = self->node();
  return node ? node->tabIndex() : -1;
}

void InteractiveObject_set_tabIndex(InteractiveObject* self, int32_t index) {
  coreplayer::PlayerAvmCore* core = coreOf(self);
  if (index < -1)
    core->throwErrorWithArgs(self->toplevel()->builtinClass(korvex::kRangeErrorClassIndex),
                             kMustBeNonNegative,
                             {core->internConstantString("tabIndex"), core->intToString(index)});
  SObject* node = self->node();
  if (!node || node->tabIndex() == index) return;
  node->setTabIndex(index);
  coreplayer::dispatchSimpleEvent(self, core->internConstantString("tabIndexChange"), true, false);
}

Atom InteractiveObject_get_focusRect(InteractiveObject* self) {
  SObject* node = self->node();
  const int state = node ? node->focusRect() : -1;
  if (state < 0) return korvex::kNullObjectAtom;
  return korvex::booleanAtom(state != 0);
}

void InteractiveObject_set_focusRect(InteractiveObject* self, Atom focusRect) {
  SObject* node = self->node();
  if (!node) return;
  if (korvex::isNullOrUndefined(focusRect))
    node->setFocusRect(-1);
  else
    node->setFocusRect(focusRect == korvex::kTrueAtom ? 1 : 0);
}

// ---- mouse, soft keyboard, accessibility

void InteractiveObject_set_mouseEnabled(InteractiveObject* self, bool enabled) {
  self->setFlag(DisplayObject::kMouseEnabled, enabled);
}

void InteractiveObject_set_needsSoftKeyboard(InteractiveObject* self, bool value) {
  if (isInstanceOfPlatformClass(self, scripts_platform_ids::kClass_TextField)) return;
  self->setFlag(DisplayObject::kNeedsSoftKeyboard, value);
}

korvex::ScriptObject* InteractiveObject_get_accessibilityImplementation(InteractiveObject* self) {
  return self->accessibilityImplementation();
}

void InteractiveObject_set_accessibilityImplementation(InteractiveObject* self, korvex::ScriptObject* value) {
  self->setAccessibilityImplementation(value);
}

korvex::String* InteractiveObject_get_softKeyboard(InteractiveObject* self) {
  coreplayer::View* view = viewOf(mainWindowOf(self));
  coreplayer::ViewClient* client = view ? view->client() : nullptr;
  if (!client) return nullptr;
  coreplayer::NodeTextField* field = textFieldOf(self);
  const char* name =
      client->supportsSoftKeyboard() && field ? softKeyboardName(field->softKeyboardType()) : "default";
  return coreOf(self)->internConstantString(name);
}

void InteractiveObject_set_softKeyboard(InteractiveObject* self, korvex::String* value) {
  coreplayer::View* view = viewOf(mainWindowOf(self));
  coreplayer::ViewClient* client = view ? view->client() : nullptr;
  if (!client || !client->supportsSoftKeyboard()) return;
  coreplayer::PlayerAvmCore* core = coreOf(self);
  const int32_t api = core->player() ? core->player()->maxSwfVersion : 0;
  int32_t code = -1;
  for (size_t i = 0; value && i < std::size(kSoftKeyboardNames); i++) {
    if (!value->equalsLatin1(kSoftKeyboardNames[i])) continue;
    if (kSoftKeyboardCodes[i] < kFirstCodeOfApi68 || api >= kApiVersionOfPhoneKeyboards)
      code = kSoftKeyboardCodes[i];
    break;
  }
  if (code < 0)
    core->throwErrorWithArgs(self->toplevel()->builtinClass(korvex::kArgumentErrorClassIndex),
                             korvex::kInvalidEnumError, {core->internConstantString("softKeyboardType")});
  if (coreplayer::NodeTextField* field = textFieldOf(self)) {
    field->setSoftKeyboardType(code);
    client->setSoftKeyboardType(code);
  }
}

bool InteractiveObject_requestSoftKeyboard(InteractiveObject* self) {
  if (!self->hasFlag(DisplayObject::kNeedsSoftKeyboard)) return false;
  coreplayer::PlayerDisplayList* window = windowOf(self);
  coreplayer::View* view = viewOf(window);
  coreplayer::ViewClient* client = view ? view->client() : nullptr;
  if (!client) return false;
  window->setFocus(self->node(), nullptr);
  const bool shown = client->supportsSoftKeyboard() && client->showSoftKeyboard(true);
  // Showing the keyboard may move the focus (the platform's own focus change); the request keeps it here.
  if (self->node() && self->node()->getWindow() == window) window->setFocus(self->node(), nullptr);
  return shown;
}

}  // namespace scripts_platform::natives
