// The edit menu's questions of InteractiveObject: whether an object's text field offers the menu, and which
// commands the field with its window's text focus allows now; and the owner of the menu about to open.
#include <algorithm>
#include <cmath>

#include "natives/display/interactive_object.h"
#include "natives/events/pointer_key_events.h"
#include "natives/events/view/view.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_display_list.h"
#include "player/core/player/player_globals.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "text/classic/model/rich_edit.h"
#include "vm/lib/vm_string.h"

namespace {

using coreplayer::InteractiveObject;
using coreplayer::SObject;
using textclassic::RichEdit;

RichEdit* fieldOfNode(SObject* node) {
  return node && node->kind() == coreplayer::kEditTextChar ? dynamic_cast<RichEdit*>(node->editText())
                                                           : nullptr;
}

// The field of the text focus of the object's window; null when the object is on no window or the focus
// is no text field (the window forgets a focus whose node goes).
RichEdit* focusedField(InteractiveObject* object) {
  SObject* node = object->node();
  auto* window = node ? dynamic_cast<coreplayer::PlayerDisplayList*>(node->getWindow()) : nullptr;
  return window ? fieldOfNode(window->textFocus) : nullptr;
}

}  // namespace

namespace scripts_platform::natives {

void InteractiveObject_private__setContextMenuOwner(InteractiveObject* self) {
  if (coreplayer::CorePlayer* player = static_cast<coreplayer::PlayerAvmCore*>(self->core())->player())
    player->contextMenuOwner = self;
}

// The runtime's text for an editing-menu key ("EDIT__CUT" ...), empty when it has none.
korvex::String* InteractiveObject_private__getEditString(InteractiveObject* self, korvex::String* key) {
  auto* core = static_cast<coreplayer::PlayerAvmCore*>(self->core());
  coreplayer::CorePlayer* player = core->player();
  std::string text;
  if (key && player && player->globals) {
    korvex::StringUtf8Buffer name(key);
    text = player->globals->parts().runtimeString(player, name.c_str());
  }
  return core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()),
                             static_cast<int32_t>(text.size()));
}

void InteractiveObject_private__doCommand(InteractiveObject* self, korvex::String* command) {
  if (!command) return;
  korvex::StringUtf8Buffer name(command);
  coreplayer::sendApplicationEditCommand(static_cast<coreplayer::PlayerAvmCore*>(self->core())->player(),
                                         name.c_str());
}

// The link of the text-focus field under the event's stage position (pixels), through the view's matrix to
// the device point the field maps.
korvex::String* InteractiveObject_private__getTextLinkAtMouse(InteractiveObject* self,
                                                              coreplayer::MouseEventObject* event) {
  RichEdit* field = focusedField(self);
  if (!field || !event) return nullptr;
  auto* window = static_cast<coreplayer::PlayerDisplayList*>(self->node()->getWindow());
  auto twips = [](double pixels) {
    return std::isnan(pixels) ? 0 : static_cast<int32_t>(std::clamp(std::round(pixels * 20), -1e9, 1e9));
  };
  const coreplayer::SPOINT device = window->viewMatrix().transformPoint(
      {twips(MouseEvent_private_getStageX(event)), twips(MouseEvent_private_getStageY(event))});
  std::optional<std::string> url = field->linkAtDevicePoint(device);
  if (!url) return nullptr;
  return static_cast<coreplayer::PlayerAvmCore*>(self->core())
      ->newStringUTF8(reinterpret_cast<const uint8_t*>(url->data()), static_cast<int32_t>(url->size()));
}

bool InteractiveObject_private__isRichTextEditor(InteractiveObject* self) {
  RichEdit* field = fieldOfNode(self->node());
  return field && field->isRichTextEditor();
}

bool InteractiveObject_private__textCanCut(InteractiveObject* self) {
  RichEdit* field = focusedField(self);
  return field && field->canCut();
}

bool InteractiveObject_private__textCanCopy(InteractiveObject* self) {
  RichEdit* field = focusedField(self);
  return field && field->canCopy();
}

bool InteractiveObject_private__textCanPaste(InteractiveObject* self) {
  RichEdit* field = focusedField(self);
  return field && field->canPaste();
}

bool InteractiveObject_private__textCanClear(InteractiveObject* self) {
  RichEdit* field = focusedField(self);
  return field && field->canClear();
}

}  // namespace scripts_platform::natives
