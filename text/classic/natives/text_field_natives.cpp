// TextField's natives of text and formats: the text and HTML text, the raw text and length, replacing a
// range or the selection, the formats of a range and the default format, the format runs, the style sheet,
// restrict, maxChars, condenseWhite, the rich-text clipboard flag and the inline images by name. Script
// edits dispatch no "change".
#include <algorithm>

#include "player/movie/node/sobject.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "text/classic/natives/text_natives.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"

namespace {

using coreplayer::SObject;
using coreplayer::TextFieldObject;
using coreplayer::TextFormatObject;
using textclassic::RichEdit;
namespace tn = coreplayer::text_natives;
namespace ids = scripts_platform_ids;

constexpr uint32_t kRichTextClipboard = 0x100000;

void refuseWithStyleSheet(TextFieldObject* self) {
  if (self->field()->styleSheetHolder())
    self->toplevel()->throwIllegalOperationError(tn::kStyleSheetAttached);
}

// The range of getTextFormat and setTextFormat: -1 and -1 the whole text, an end of -1 one character;
// false for a range outside the text.
bool formatRange(const RichEdit& field, int32_t begin, int32_t end, int64_t* first, int64_t* last) {
  const int64_t length = field.length;
  if (begin < -1 || begin >= length || (end != -1 && (end <= 0 || end > length))) return false;
  if (begin == -1 && end == -1) {
    *first = 0;
    *last = length;
  } else {
    *first = begin;
    *last = end == -1 ? int64_t(begin) + 1 : end;
  }
  return true;
}

}  // namespace

namespace scripts_platform::natives {

korvex::String* TextField_get_text(TextFieldObject* self) {
  const RichEdit* f = self->field();
  return tn::stringOf(self, f->getTextRange16(0, f->length, u'\r'));
}

void TextField_set_text(TextFieldObject* self, korvex::String* value) {
  self->setText(value, false);
}

korvex::String* TextField_get_htmlText(TextFieldObject* self) {
  const RichEdit* f = self->field();
  if (f->flags & RichEdit::kHtml) return tn::stringOfUtf8(self, f->exportHtml(0, f->length));
  return tn::stringOfUtf8(self, f->currentText());
}

void TextField_set_htmlText(TextFieldObject* self, korvex::String* value) {
  self->setText(value, true);
}

korvex::String* TextField_getRawText(TextFieldObject* self) {
  const RichEdit* f = self->field();
  return tn::stringOf(self, f->getTextRange16(0, f->length, 0));
}

int32_t TextField_get_length(TextFieldObject* self) {
  return static_cast<int32_t>(self->field()->length);
}

void TextField_replaceText(TextFieldObject* self, int32_t beginIndex, int32_t endIndex,
                           korvex::String* text) {
  tn::requireNonNull(self, text, "text");
  refuseWithStyleSheet(self);
  if (endIndex < beginIndex || beginIndex < 0 || endIndex < 0) return;
  RichEdit* f = self->field();
  const int64_t start = f->selectionStart, end = f->selectionEnd;
  f->setSelection(beginIndex, endIndex, true, false, true);
  f->insertScriptString(tn::unitsOf(text));
  f->setSelection(std::min(start, end), std::max(start, end), true);
  self->markChanged();
}

void TextField_replaceSelectedText(TextFieldObject* self, korvex::String* text) {
  tn::requireNonNull(self, text, "text");
  refuseWithStyleSheet(self);
  RichEdit* f = self->field();
  if (tn::hasCompatibilityBit(self, tn::kReplaceSavedSelection) && !self->isFocused()) {
    const int64_t start = f->selectionStart, end = f->selectionEnd;
    const int64_t savedStart = f->savedSelectionStart, savedEnd = f->savedSelectionEnd;
    f->setSelection(savedStart, savedEnd, false, false, true);
    f->insertScriptString(tn::unitsOf(text));
    f->setSelection(savedStart, savedEnd, false, false, true);
    f->saveSelection();
    f->setSelection(std::min(start, end), std::max(start, end), false, false, true);
  } else {
    f->insertScriptString(tn::unitsOf(text));
  }
  self->markChanged();
}

korvex::String* TextField_get_restrict(TextFieldObject* self) {
  const RichEdit* f = self->field();
  return f->hasRestrict ? tn::stringOf(self, f->restrictText) : nullptr;
}

void TextField_set_restrict(TextFieldObject* self, korvex::String* value) {
  RichEdit* f = self->field();
  if (!value) {
    f->hasRestrict = false;
    f->restrictText.clear();
    return;
  }
  korvex::StringUtf8Buffer utf8(value);
  f->setRestrict(utf8.c_str());
}

int32_t TextField_get_maxChars(TextFieldObject* self) {
  return self->field()->maxChars;
}

void TextField_set_maxChars(TextFieldObject* self, int32_t value) {
  self->field()->maxChars = value;
}

bool TextField_get_condenseWhite(TextFieldObject* self) {
  return self->field()->condenseWhite;
}

void TextField_set_condenseWhite(TextFieldObject* self, bool value) {
  self->field()->condenseWhite = value;
}

bool TextField_get_useRichTextClipboard(TextFieldObject* self) {
  return self->getFlag(kRichTextClipboard);
}

void TextField_set_useRichTextClipboard(TextFieldObject* self, bool value) {
  RichEdit* f = self->field();
  f->flags = value ? f->flags | kRichTextClipboard : f->flags & ~kRichTextClipboard;
}

coreplayer::StyleSheetObject* TextField_get_styleSheet(TextFieldObject* self) {
  return static_cast<coreplayer::StyleSheetObject*>(self->field()->styleSheetHolder());
}

void TextField_set_styleSheet(TextFieldObject* self, coreplayer::StyleSheetObject* value) {
  self->field()->setStyleSheet(value);
}

// ---- formats

TextFormatObject* TextField_getTextFormat(TextFieldObject* self, int32_t beginIndex, int32_t endIndex) {
  const RichEdit* f = self->field();
  int64_t first = 0, last = 0;
  if (!formatRange(*f, beginIndex, endIndex, &first, &last)) tn::throwOutOfBounds(self);
  TextFormatObject* format = tn::newTextFormat(self);
  format->record.fromRange(*f, first, last);
  return format;
}

void TextField_setTextFormat(TextFieldObject* self, TextFormatObject* format, int32_t beginIndex,
                             int32_t endIndex) {
  tn::requireNonNull(self, format, "format");
  refuseWithStyleSheet(self);
  RichEdit* f = self->field();
  int64_t first = 0, last = 0;
  if (!formatRange(*f, beginIndex, endIndex, &first, &last)) tn::throwOutOfBounds(self);
  format->record.applyToRange(*f, first, last, tn::limitsTextSize(self));
  self->markChanged();
  if (f->scrollV != 0 && f->scrollV > f->maxScrollV()) f->scrollV = f->maxScrollV();
}

TextFormatObject* TextField_get_defaultTextFormat(TextFieldObject* self) {
  TextFormatObject* format = tn::newTextFormat(self);
  format->record.fromDefaults(*self->field());
  return format;
}

void TextField_set_defaultTextFormat(TextFieldObject* self, TextFormatObject* value) {
  tn::requireNonNull(self, value, "format");
  refuseWithStyleSheet(self);
  value->record.applyToDefaults(*self->field(), tn::limitsTextSize(self));
  self->markChanged();
}

korvex::ArrayObject* TextField_getTextRuns(TextFieldObject* self, int32_t beginIndex, int32_t endIndex) {
  const RichEdit* f = self->field();
  const int64_t end = std::min<int64_t>(endIndex, f->length);
  const int64_t begin = std::max<int64_t>(beginIndex, 0);
  if (end < begin) {
    coreplayer::PlayerAvmCore* core = tn::coreOf(self);
    self->toplevel()->throwArgumentError(tn::kIncorrectType, core->internConstantString("0"),
                                         core->internConstantString("TextField"));
  }
  korvex::ArrayObject* out = korvex::ArrayClass::of(self->toplevel())->newArray();
  korvex::ClassClosure* runClass = tn::toplevelOf(self)->platformClass(ids::kClass_TextRun);
  uint32_t i = 0;
  for (const RichEdit::FormatRun& run : f->getFormatRuns(begin, end)) {
    TextFormatObject* format = tn::newTextFormat(self);
    format->record.fromRange(*f, run.begin, run.end);
    korvex::ScriptObject* made = runClass->createInstanceProc()(runClass);
    made->coerceAndSetSlot(ids::kSlot_TextRun_beginIndex, korvex::intToAtom(static_cast<int32_t>(run.begin)));
    made->coerceAndSetSlot(ids::kSlot_TextRun_endIndex, korvex::intToAtom(static_cast<int32_t>(run.end)));
    made->coerceAndSetSlot(ids::kSlot_TextRun_textFormat, format->toAtom());
    out->setUintProperty(i++, made->toAtom());
  }
  return out;
}

// ---- inline images

coreplayer::DisplayObject* TextField_getImageReference(TextFieldObject* self, korvex::String* name) {
  tn::requireNonNull(self, name, "name");
  SObject* n = self->node();
  coreplayer::PlayerAvmCore* core = tn::coreOf(self);
  for (SObject* child = n ? n->firstChild() : nullptr; child; child = child->nextSibling()) {
    korvex::String* childName = core->nameOfNode(child);
    if (!childName || !childName->equals(name)) continue;
    auto* object = dynamic_cast<coreplayer::DisplayObject*>(child->getScriptObject());
    if (object) return object;
  }
  return nullptr;
}

}  // namespace scripts_platform::natives
