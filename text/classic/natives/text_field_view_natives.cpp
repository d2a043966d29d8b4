// TextField's natives of scrolling, measuring, indices and points, and the selection. Script values are
// pixels and 1-based line numbers for scrollV; the field keeps layout units and 0-based lines. The
// measures that depend on the on-screen scale bring the text matrix up to date first.
#include <algorithm>

#include "player/core/player/player_display_list.h"
#include "player/movie/node/sobject.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "text/classic/natives/text_natives.h"

namespace {

using coreplayer::TextFieldObject;
using textclassic::RichEdit;
namespace tn = coreplayer::text_natives;
namespace ids = scripts_platform_ids;

// The field with its text matrix brought up to date from its node as it stands now (a script may have moved
// or scaled it, or one of its parents, since the last frame), and a pending layout carried out.
RichEdit* measured(TextFieldObject* self) {
  RichEdit* f = self->field();
  f->updateTextMatrix();
  return f;
}

RichEdit* settled(TextFieldObject* self) {
  return measured(self);
}

void requireLine(TextFieldObject* self, int32_t line) {
  if (line < 0 || line >= settled(self)->lineCount()) tn::throwOutOfBounds(self);
}

// The pair the selection getters report: the live selection while focused, else the saved one.
void reportedSelection(TextFieldObject* self, int64_t* start, int64_t* end) {
  const RichEdit* f = self->field();
  if (self->isFocused() || f->savedSelectionStart < 0) {
    *start = f->selectionStart;
    *end = f->selectionEnd;
  } else {
    *start = f->savedSelectionStart;
    *end = f->savedSelectionEnd;
  }
}

// The field is on a window and neither focused nor showing its selection: a script's selection is saved
// for later, not shown.
bool selectionHidden(TextFieldObject* self) {
  coreplayer::SObject* n = self->node();
  return n && n->getWindow() && !self->isFocused() && !self->field()->alwaysShowSelection;
}

}  // namespace

namespace scripts_platform::natives {

// ---- scrolling and measuring

int32_t TextField_get_scrollV(TextFieldObject* self) {
  return self->field()->scrollV + 1;
}

void TextField_set_scrollV(TextFieldObject* self, int32_t value) {
  self->field()->setScrollV(value - 1);
  self->markChanged();
}

int32_t TextField_get_maxScrollV(TextFieldObject* self) {
  return settled(self)->maxScrollV() + 1;
}

int32_t TextField_get_bottomScrollV(TextFieldObject* self) {
  RichEdit* f = settled(self);
  return f->scrollV + f->visibleLineCount();
}

int32_t TextField_get_numLines(TextFieldObject* self) {
  return settled(self)->lineCount();
}

int32_t TextField_get_scrollH(TextFieldObject* self) {
  return static_cast<int32_t>(self->layoutToPixels(measured(self)->scrollH));
}

void TextField_set_scrollH(TextFieldObject* self, int32_t value) {
  RichEdit* f = self->field();
  f->flags |= RichEdit::kScriptScrollH;
  f->updateTextMatrix();
  f->setScrollH(self->pixelsToLayout(value));
  self->markChanged();
}

int32_t TextField_get_maxScrollH(TextFieldObject* self) {
  return static_cast<int32_t>(self->layoutToPixels(measured(self)->maxScrollH()));
}

double TextField_get_textWidth(TextFieldObject* self) {
  return self->layoutToPixels(measured(self)->textWidth());
}

double TextField_get_textHeight(TextFieldObject* self) {
  return self->layoutToPixels(measured(self)->textHeight());
}

// ---- indices and points

coreplayer::RectangleObject* TextField_getCharBoundaries(TextFieldObject* self, int32_t charIndex) {
  std::optional<textclassic::PixelRect> box = measured(self)->getCharBoundaries(charIndex, false);
  if (!box) return nullptr;
  korvex::ClassClosure* cls = tn::toplevelOf(self)->platformClass(ids::kClass_Rectangle);
  return scripts_platform::geom::newInstanceOf(
      cls, {box->left / 20, box->top / 20, (box->right - box->left) / 20, (box->bottom - box->top) / 20});
}

int32_t TextField_getCharIndexAtPoint(TextFieldObject* self, double x, double y) {
  return static_cast<int32_t>(measured(self)->charIndexAtPoint(x, y));
}

int32_t TextField_getCharIndexNearestPoint(TextFieldObject* self, double x, double y) {
  return static_cast<int32_t>(measured(self)->charIndexNearestPoint(x, y));
}

int32_t TextField_getLineIndexAtPoint(TextFieldObject* self, double x, double y) {
  return measured(self)->lineIndexAtPoint(x, y);
}

int32_t TextField_getLineIndexOfChar(TextFieldObject* self, int32_t charIndex) {
  return settled(self)->lineIndexOfChar(charIndex);
}

int32_t TextField_getFirstCharInParagraph(TextFieldObject* self, int32_t charIndex) {
  return static_cast<int32_t>(self->field()->firstCharInParagraph(charIndex));
}

int32_t TextField_getParagraphLength(TextFieldObject* self, int32_t charIndex) {
  return static_cast<int32_t>(self->field()->paragraphLength(charIndex));
}

int32_t TextField_getLineOffset(TextFieldObject* self, int32_t lineIndex) {
  const int64_t offset = settled(self)->lineOffset(lineIndex);
  if (offset < 0) tn::throwOutOfBounds(self);
  return static_cast<int32_t>(offset);
}

int32_t TextField_getLineLength(TextFieldObject* self, int32_t lineIndex) {
  requireLine(self, lineIndex);
  return self->field()->lineLength(lineIndex);
}

korvex::String* TextField_getLineText(TextFieldObject* self, int32_t lineIndex) {
  std::optional<std::u16string> text = settled(self)->lineText(lineIndex);
  if (!text) tn::throwOutOfBounds(self);
  return tn::stringOf(self, *text);
}

korvex::ScriptObject* TextField_getLineMetrics(TextFieldObject* self, int32_t lineIndex) {
  requireLine(self, lineIndex);
  std::optional<textclassic::PixelLineMetrics> m = self->field()->getLineMetrics(lineIndex);
  if (!m) tn::throwOutOfBounds(self);
  korvex::ClassClosure* cls = tn::toplevelOf(self)->platformClass(ids::kClass_TextLineMetrics);
  return scripts_platform::geom::newInstanceOf(
      cls, {m->x, m->width, m->height, m->ascent, m->descent, m->leading});
}

// ---- selection

int32_t TextField_get_selectionBeginIndex(TextFieldObject* self) {
  int64_t start = 0, end = 0;
  reportedSelection(self, &start, &end);
  return static_cast<int32_t>(std::min(start, end));
}

int32_t TextField_get_selectionEndIndex(TextFieldObject* self) {
  int64_t start = 0, end = 0;
  reportedSelection(self, &start, &end);
  return static_cast<int32_t>(std::max(start, end));
}

int32_t TextField_get_caretIndex(TextFieldObject* self) {
  int64_t start = 0, end = 0;
  reportedSelection(self, &start, &end);
  return static_cast<int32_t>(end);
}

void TextField_setSelection(TextFieldObject* self, int32_t beginIndex, int32_t endIndex) {
  RichEdit* f = self->field();
  const bool hidden = selectionHidden(self);
  if (tn::hasCompatibilityBit(self, tn::kSelectWhileUnfocused)) {
    f->setSelection(beginIndex, endIndex, false, hidden, true);
    return;
  }
  if (!hidden) {
    f->setSelection(beginIndex, endIndex, false, false, true);
    return;
  }
  const int64_t start = f->selectionStart, end = f->selectionEnd;
  f->setSelection(beginIndex, endIndex, false, false, true);
  f->saveSelection();
  f->setSelection(std::min(start, end), std::max(start, end), false, false, true);
}

bool TextField_get_alwaysShowSelection(TextFieldObject* self) {
  return self->field()->alwaysShowSelection;
}

void TextField_set_alwaysShowSelection(TextFieldObject* self, bool value) {
  RichEdit* f = self->field();
  if (value != f->alwaysShowSelection) {
    if (!tn::coreOf(self)->player() || !self->isFocused()) {
      if (value) {
        f->restoreSavedSelection();
      } else {
        f->saveSelection();
        f->setSelection(0, 0, true, false, false, true);
      }
    }
    self->markChanged();
  }
  f->alwaysShowSelection = value;
}

korvex::String* TextField_get_textInteractionMode(TextFieldObject* self) {
  const int32_t mode = self->field()->textInteractionMode;
  if (mode != 0 && mode != 1) return nullptr;
  return tn::coreOf(self)->internConstantString(mode == 0 ? "normal" : "selection");
}

}  // namespace scripts_platform::natives
