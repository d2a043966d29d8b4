// The text field's side of the platform's input method: the input method composes into, asks about and
// selects in whichever text field has the player's focus, through any text field object.
#include <algorithm>

#include "player/core/player/core_player.h"
#include "player/core/player/player_display_list.h"
#include "player/movie/node/sobject.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "text/classic/model/text_host.h"
#include "text/classic/natives/text_natives.h"

namespace coreplayer {

using textclassic::RichEdit;

TextFieldObject* TextFieldObject::focusedField() const {
  CorePlayer* player = text_natives::coreOf(const_cast<TextFieldObject*>(this))->player();
  auto* window = player ? dynamic_cast<PlayerDisplayList*>(player->mainDisplayList.get()) : nullptr;
  SObject* focus = window ? window->focus : nullptr;
  if (!focus || focus->kind() != kEditTextChar || !focus->editText()) return nullptr;
  return dynamic_cast<TextFieldObject*>(static_cast<korvex::ScriptObject*>(focus->getScriptObject()));
}

bool TextFieldObject::inputMethodInsertText(const std::u16string& text) {
  TextFieldObject* focused = focusedField();
  if (!focused || focused->field()->isReadOnly()) return false;
  focused->field()->insertUnits(text, true);
  focused->dispatchChangeEvent();
  focused->markChanged();
  return true;
}

bool TextFieldObject::inputMethodUpdateComposition(const std::u16string& text, int32_t caretBegin,
                                                   int32_t caretEnd) {
  TextFieldObject* focused = focusedField();
  if (!focused) return false;
  focused->field()->updateComposition(text, caretBegin, caretEnd);
  focused->markChanged();
  return true;
}

bool TextFieldObject::inputMethodConfirmComposition(const std::u16string& text) {
  TextFieldObject* focused = focusedField();
  if (!focused) return false;
  focused->field()->confirmComposition(text);
  focused->markChanged();
  return true;
}

bool TextFieldObject::inputMethodTextBounds(int32_t index, PixelBox* out) {
  TextFieldObject* focused = focusedField();
  if (!focused) return false;
  RichEdit* f = focused->field();
  std::optional<textclassic::PixelRect> box = f->getCharBoundaries(index, false);
  if (!box) return false;
  const int32_t raise = f->host && f->host->contentVersion() <= 12 ? f->heightAboveScroll() : 0;
  *out = {static_cast<int32_t>(box->left) / 20 - f->scrollH,
          static_cast<int32_t>(box->right) / 20 - f->scrollH, static_cast<int32_t>(box->top) / 20 - raise,
          static_cast<int32_t>(box->bottom) / 20 - raise};
  return true;
}

bool TextFieldObject::inputMethodCompositionRange(int32_t* begin, int32_t* end) {
  TextFieldObject* focused = focusedField();
  if (!focused) return false;
  const RichEdit::CompositionRange range = focused->field()->compositionRange();
  *begin = static_cast<int32_t>(range.begin);
  *end = static_cast<int32_t>(range.end);
  return range.begin < range.end;
}

bool TextFieldObject::inputMethodSelection(int32_t* anchor, int32_t* active, bool* editable) {
  TextFieldObject* focused = focusedField();
  if (!focused) return false;
  const RichEdit* f = focused->field();
  *anchor = static_cast<int32_t>(std::min(f->selectionStart, f->selectionEnd));
  *active = static_cast<int32_t>(std::max(f->selectionStart, f->selectionEnd));
  *editable = f->isEditable();
  return true;
}

bool TextFieldObject::inputMethodSelectRange(int32_t anchor, int32_t active) {
  TextFieldObject* focused = focusedField();
  if (!focused) return false;
  scripts_platform::natives::TextField_setSelection(focused, anchor, active);
  return true;
}

bool TextFieldObject::inputMethodTextInRange(int32_t begin, int32_t end, std::u16string* out) {
  TextFieldObject* focused = focusedField();
  if (!focused || end < begin) return false;
  *out = focused->field()->getTextRange16(begin, end, 0);
  return true;
}

}  // namespace coreplayer
