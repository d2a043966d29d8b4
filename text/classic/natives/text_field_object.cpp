// A TextField's native object: its construction over a timeline-placed edit-text node or a node of the
// movie's script text character, the field behind it, text in, units, the flag word with its effects, the
// tab-order default and the three events of text fields; and the class glue's instance procedure.
#include <cmath>

#include "natives/display/node_construction.h"
#include "natives/events/event_dispatch.h"
#include "natives/instance_glue.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_display_list.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"
#include "render/soft/window.h"
#include "text/classic/natives/text_glue.h"
#include "text/classic/natives/text_natives.h"

namespace coreplayer {

using namespace text_natives;
using textclassic::RichEdit;

korvex::ScriptObject* createTextFieldObjectInstance(korvex::ScriptObject* classObject) {
  return korvex::createInstanceOf<TextFieldObject>(classObject);
}

TextFieldObject::TextFieldObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
    : InteractiveObject(vtable, delegate) {
  installFieldImages();
  CorePlayer* player = coreOf(this)->player();
  if (player && player->quitRequested) rejectContent(this);
  if (!node()) {
    if (SObject* made = createDisplayNode()) setSObject(made);
  }
  SObject* n = node();
  if (!n) return;
  // A node of another kind, or one whose field was not made, is invalid content.
  if (n->kind() != kEditTextChar || !field()) rejectContent(this);
  field()->flags |= RichEdit::kHtml;
  DisplayObject::setFlag(kAcceptsTextInput, !field()->isReadOnly());
}

RichEdit* TextFieldObject::field() const {
  SObject* n = node();
  return n ? static_cast<RichEdit*>(n->editText()) : nullptr;
}

SObject* TextFieldObject::createDisplayNode() {
  CharacterDef* character = scriptCharacter(this, kScriptTextFieldId, kEditTextChar);
  if (!character) return nullptr;
  SObject* made = coreOf(this)->createNodeForScriptObject(this, character, nullptr);
  auto* f = made ? static_cast<RichEdit*>(made->editText()) : nullptr;
  if (!f) return made;
  f->flags |= RichEdit::kReadOnly;
  f->setBounds(SRECT{0, 2000, 0, 2000});
  f->layoutDirty = true;
  return made;
}

void TextFieldObject::markChanged() {
  if (SObject* n = node()) n->setDirty(SObject::kChanged);
}

void TextFieldObject::setText(korvex::String* text, bool html) {
  requireNonNull(this, text, "text");
  RichEdit* f = field();
  korvex::StringUtf8Buffer utf8(text);
  if (f->setText(utf8.c_str(), html ? 1 : 0)) markChanged();
  f->updateBoundVariable();
}

double TextFieldObject::layoutToPixels(int32_t value) {
  RichEdit* f = field();
  f->refreshFromVariable();
  return f->toPixels(value);
}

int32_t TextFieldObject::pixelsToLayout(int32_t pixels) {
  RichEdit* f = field();
  f->refreshFromVariable();
  const int64_t twips = int64_t(pixels) * 20;
  return std::abs(
      f->toLayoutUnits(static_cast<int32_t>(std::clamp<int64_t>(twips, INT32_MIN, INT32_MAX)), false));
}

bool TextFieldObject::getFlag(uint32_t bits) const {
  return (field()->flags & bits) == bits;
}

void TextFieldObject::setFlag(uint32_t bits, bool value) {
  RichEdit* f = field();
  if (bits == RichEdit::kWordWrap && value != ((f->flags & bits) != 0)) f->layoutDirty = true;
  if (value != getFlag(bits)) {
    f->flags = value ? f->flags | bits : f->flags & ~bits;
    markChanged();
  }
  if (bits != RichEdit::kEmbedFonts) return;
  CorePlayer* player = coreOf(this)->player();
  if (value) {
    if (player && player->contentVersion() > 17) f->layoutDirty = true;
    return;
  }
  markChanged();
  // Device glyphs cover other pixels than the outlines did: the window that shows the field is drawn whole.
  if (auto* list = dynamic_cast<PlayerDisplayList*>(node()->getWindow())) {
    if (Window* window = list->window()) window->invalidateWholeStage();
  }
  f->updateTextMatrix();
  f->layoutDirty = true;
}

bool TextFieldObject::defaultTabEnabled() {
  return !field()->isReadOnly();
}

bool TextFieldObject::isFocused() const {
  SObject* n = node();
  auto* window = n ? dynamic_cast<PlayerDisplayList*>(n->getWindow()) : nullptr;
  return window && window->focus == n;
}

void TextFieldObject::dispatchChangeEvent() {
  dispatchTextFieldEvent(this, "change");
}

void TextFieldObject::dispatchScrollEvent() {
  dispatchTextFieldEvent(this, "scroll");
}

void TextFieldObject::dispatchTextInteractionModeChange() {
  dispatchTextFieldEvent(this, "textInteractionModeChange");
}

}  // namespace coreplayer
