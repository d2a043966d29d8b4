// The content elements' tree operations (content_objects.h) and the natives of ContentElement, TextElement
// and GraphicElement: formats, mirrors and rotations, text edits and the graphic's size, each edit
// followed by the invalidation it causes in the element's block.
#include <atomic>

#include "player/core/avm/player_avm_core.h"
#include "player/core/player/core_player.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "text/engine/natives/classes/content_objects.h"
#include "text/engine/natives/classes/engine_natives.h"
#include "text/engine/natives/classes/text_block_object.h"
#include "vm/core/toplevel.h"

namespace coreplayer {

namespace {

std::atomic<const ContentBlockHooks*> installedBlockHooks{nullptr};

}  // namespace

void setContentBlockHooks(const ContentBlockHooks* hooks) {
  installedBlockHooks.store(hooks);
}

const ContentBlockHooks* contentBlockHooks() {
  return installedBlockHooks.load();
}

int32_t ContentElementObject::textBlockBeginIndex() {
  core()->stackCheck(toplevel());  // a script can nest groups deeper than the stack
  GroupElementObject* parent = groupElement;
  if (!parent) return textBlock ? 0 : -1;
  const int32_t start = parent->textBlockBeginIndex();
  if (start < 0) return -1;
  int32_t position = start;
  for (uint32_t i = 0; i < parent->count(); i++) {
    ContentElementObject* sibling = parent->child(i);
    if (sibling == this) break;
    if (sibling) position += sibling->rawTextLength();
  }
  return position;
}

bool ContentElementObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  korvex::ScriptObject::gcTrace(gc, cursor);
  textBlock.trace(gc);
  elementFormat.trace(gc);
  eventMirror.trace(gc);
  groupElement.trace(gc);
  textString.trace(gc);
  graphic.trace(gc);
  elements.trace(gc);
  return false;
}

korvex::String* GraphicElementObject::rawText() {
  const char16_t unit = kGraphicElementCharacter;
  return core()->newStringUTF16(&unit, 1);
}

korvex::String* GraphicElementObject::text() {
  return core()->emptyString();
}

}  // namespace coreplayer

namespace {

using coreplayer::ContentElementObject;
using coreplayer::engine_natives::CodeTable;
namespace en = coreplayer::engine_natives;

int32_t contentVersionOf(korvex::ScriptObject* self) {
  coreplayer::CorePlayer* player = static_cast<coreplayer::PlayerAvmCore*>(self->core())->player();
  return player ? player->contentVersion() : 0;
}

}  // namespace

namespace coreplayer::engine_natives {

void invalidateElementRange(ContentElementObject* element, int32_t length) {
  const ContentBlockHooks* hooks = contentBlockHooks();
  if (!element->textBlock || !hooks) return;
  if (length < 0) length = element->rawTextLength();
  if (length <= 0) return;
  hooks->invalidateRange(element->textBlock, element->textBlockBeginIndex(), length);
}

void invalidateFromPosition(ContentElementObject* element, int32_t position) {
  const ContentBlockHooks* hooks = contentBlockHooks();
  if (!element->textBlock || !hooks) return;
  hooks->invalidateFrom(element->textBlock, position);
}

bool holdsRotatedText(ContentElementObject* element) {
  element->core()->stackCheck(element->toplevel());
  if (auto* text = dynamic_cast<TextElementObject*>(element)) return text->textRotation != 0;
  auto* group = dynamic_cast<GroupElementObject*>(element);
  if (!group) return false;
  for (uint32_t i = 0; i < group->count(); i++)
    if (holdsRotatedText(group->child(i))) return true;
  return false;
}

void replaceElementText(TextElementObject* element, int32_t begin, int32_t end, korvex::String* newText) {
  korvex::String* text = element->textString;
  korvex::String* head = text->substring(0, begin);
  korvex::String* tail = text->substring(end, text->length());
  korvex::String* middle = newText ? newText : element->core()->emptyString();
  element->textString = korvex::String::concat(korvex::String::concat(head, middle), tail);
}

}  // namespace coreplayer::engine_natives

namespace scripts_platform::natives {

using coreplayer::GraphicElementObject;
using coreplayer::TextElementObject;

coreplayer::TextBlockObject* ContentElement_get_textBlock(ContentElementObject* self) {
  return static_cast<coreplayer::TextBlockObject*>(self->textBlock.get());
}
int32_t ContentElement_get_textBlockBeginIndex(ContentElementObject* self) {
  return self->textBlockBeginIndex();
}
coreplayer::GroupElementObject* ContentElement_get_groupElement(ContentElementObject* self) {
  return self->groupElement;
}
korvex::String* ContentElement_get_rawText(ContentElementObject* self) {
  return self->rawText();
}
korvex::String* ContentElement_get_text(ContentElementObject* self) {
  return self->text();
}
coreplayer::ElementFormatObject* ContentElement_get_elementFormat(ContentElementObject* self) {
  return self->elementFormat;
}
void ContentElement_set_elementFormat(ContentElementObject* self, coreplayer::ElementFormatObject* value) {
  en::invalidateElementRange(self);
  self->elementFormat = value;
  if (value) value->locked = true;
}
coreplayer::EventDispatcherObject* ContentElement_get_eventMirror(ContentElementObject* self) {
  return self->eventMirror;
}
void ContentElement_set_eventMirror(ContentElementObject* self, coreplayer::EventDispatcherObject* value) {
  self->eventMirror = value;
}
korvex::String* ContentElement_get_textRotation(ContentElementObject* self) {
  return en::nameOfCode(self, self->textRotation, en::kRotationNames);
}
void ContentElement_set_textRotation(ContentElementObject* self, korvex::String* value) {
  en::requireValue(self, value, "textRotation");
  for (ContentElementObject* up = self->groupElement; up; up = up->groupElement)
    if (up->textRotation != 0) en::throwInvalidParameter(self);
  if (dynamic_cast<coreplayer::GroupElementObject*>(self) && en::holdsRotatedText(self))
    en::throwInvalidParameter(self);
  self->textRotation = en::codeOfName(self, value, en::kRotationNames, "textRotation");
  en::invalidateElementRange(self);
}

void TextElement_set_text(TextElementObject* self, korvex::String* value) {
  self->textString = value;
  if (self->textBlock) en::invalidateFromPosition(self, self->textBlockBeginIndex());
}

void TextElement_replaceText(TextElementObject* self, int32_t beginIndex, int32_t endIndex,
                             korvex::String* newText) {
  korvex::String* text = self->textString;
  if (!text) {
    if (beginIndex != 0 || endIndex != 0) self->toplevel()->throwRangeError(en::kIndexOutOfRange);
    self->textString = newText;
    return;
  }
  if (beginIndex == endIndex && (!newText || newText->length() == 0)) return;
  const int32_t length = text->length();
  // An end before the begin would repeat the text between them; it is refused as the list edits refuse one.
  if (beginIndex < 0 || beginIndex > endIndex || endIndex > length)
    self->toplevel()->throwRangeError(en::kIndexOutOfRange);
  en::replaceElementText(self, beginIndex, endIndex, newText);
  if (!self->textBlock) return;
  // Content made for the earlier versions invalidates from the line of the change, later content from the
  // first line.
  if (contentVersionOf(self) < 26) {
    en::invalidateFromPosition(self, beginIndex + self->textBlockBeginIndex());
  } else if (const coreplayer::ContentBlockHooks* hooks = coreplayer::contentBlockHooks()) {
    hooks->invalidateAll(self->textBlock);
  }
}

coreplayer::DisplayObject* GraphicElement_get_graphic(GraphicElementObject* self) {
  return self->graphic;
}
void GraphicElement_set_graphic(GraphicElementObject* self, coreplayer::DisplayObject* value) {
  self->graphic = value;
}
double GraphicElement_get_elementHeight(GraphicElementObject* self) {
  return self->elementHeight;
}
void GraphicElement_set_elementHeight(GraphicElementObject* self, double value) {
  self->elementHeight = value;
  en::invalidateElementRange(self, 1);
}
double GraphicElement_get_elementWidth(GraphicElementObject* self) {
  return self->elementWidth;
}
void GraphicElement_set_elementWidth(GraphicElementObject* self, double value) {
  self->elementWidth = value;
  en::invalidateElementRange(self, 1);
}

}  // namespace scripts_platform::natives
