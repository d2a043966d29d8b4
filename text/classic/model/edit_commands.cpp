// The keys of a focused field: a special key with its modifier mask names an edit command through the fixed
// key table, the command runs when its test enables it, and any other key with a character is typed. The
// caret moves, deletions, word boundaries and clipboard commands live here too; every caret position they
// compute is kept off the middle of a surrogate pair.
#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

#include "text/classic/model/break_rules.h"
#include "text/classic/model/rich_edit.h"
#include "text/classic/model/text_host.h"

namespace textclassic {

namespace {

uint16_t codeAt(const RichEdit& r, int64_t index) {
  EChar c;
  return r.charAt(index, &c) ? c.code : 0;
}

// ---- the command table

struct EditCommand {
  const char* name;
  bool (*isEnabled)(RichEdit&);
  bool (*execute)(RichEdit&);
};

bool editable(RichEdit& r) {
  return r.isEditable();
}
bool selectable(RichEdit& r) {
  return r.isSelectable();
}
bool hasSelectionToClear(RichEdit& r) {
  return r.canClear();
}
bool copyable(RichEdit& r) {
  return r.canCopy();
}
bool cuttable(RichEdit& r) {
  return r.canCut();
}
bool pastable(RichEdit& r) {
  return r.canPaste();
}

// clang-format off
constexpr EditCommand kCommands[] = {
    {"InsertSpace", editable, [](RichEdit& r) { r.typeChar(0x20); return true; }},
    {"InsertNonBreakingSpace", editable, [](RichEdit& r) { r.typeChar(0xA0); return true; }},
    {"InsertNewline", editable, [](RichEdit& r) { return (r.flags & RichEdit::kMultiline) != 0 && r.typeChar(0x0A); }},
    {"Clear", hasSelectionToClear, [](RichEdit& r) { r.deleteSelection(false); return true; }},
    {"ToggleInsert", editable, [](RichEdit& r) {
       if (r.host) r.host->setInsertMode(!r.host->insertMode());
       return false;
     }},
    {"Copy", copyable, [](RichEdit& r) { r.copy(); return true; }},
    {"Cut", cuttable, [](RichEdit& r) { r.cut(); return true; }},
    {"Paste", pastable, [](RichEdit& r) { r.paste(); return true; }},
    {"SelectAll", selectable, [](RichEdit& r) { r.selectAll(); return true; }},
    {"ForwardDelete", editable, [](RichEdit& r) { r.forwardDelete(); return true; }},
    {"BackwardDelete", editable, [](RichEdit& r) { r.backwardDelete(); return true; }},
    {"DeleteWordForward", editable, [](RichEdit& r) { r.deleteWordForward(); return true; }},
    {"DeleteWordBackward", editable, [](RichEdit& r) { r.deleteWordBackward(); return true; }},
    {"MoveLeft", selectable, [](RichEdit& r) { r.moveLeft(false, false); return true; }},
    {"MoveLeftAndModifySelection", selectable, [](RichEdit& r) { r.moveLeft(false, true); return true; }},
    {"MoveRight", selectable, [](RichEdit& r) { r.moveRight(false, false); return true; }},
    {"MoveRightAndModifySelection", selectable, [](RichEdit& r) { r.moveRight(false, true); return true; }},
    {"MoveUp", selectable, [](RichEdit& r) { r.moveUp(false); return true; }},
    {"MoveUpAndModifySelection", selectable, [](RichEdit& r) { r.moveUp(true); return true; }},
    {"MoveDown", selectable, [](RichEdit& r) { r.moveDown(false); return true; }},
    {"MoveDownAndModifySelection", selectable, [](RichEdit& r) { r.moveDown(true); return true; }},
    {"MoveWordLeft", selectable, [](RichEdit& r) { r.moveLeft(true, false); return true; }},
    {"MoveWordLeftAndModifySelection", selectable, [](RichEdit& r) { r.moveLeft(true, true); return true; }},
    {"MoveWordRight", selectable, [](RichEdit& r) { r.moveRight(true, false); return true; }},
    {"MoveWordRightAndModifySelection", selectable, [](RichEdit& r) { r.moveRight(true, true); return true; }},
    {"MoveToBeginningOfLine", selectable, [](RichEdit& r) { r.moveToLineStart(false); return true; }},
    {"MoveToBeginningOfLineAndModifySelection", selectable, [](RichEdit& r) { r.moveToLineStart(true); return true; }},
    {"MoveToEndOfLine", selectable, [](RichEdit& r) { r.moveToLineEnd(false); return true; }},
    {"MoveToEndOfLineAndModifySelection", selectable, [](RichEdit& r) { r.moveToLineEnd(true); return true; }},
    {"MoveUpByPageAndModifyCaret", selectable, [](RichEdit& r) { r.pageUp(false); return true; }},
    {"MoveDownByPageAndModifyCaret", selectable, [](RichEdit& r) { r.pageDown(false); return true; }},
    {"MovePageUpAndModifySelection", selectable, [](RichEdit& r) { r.pageUp(true); return true; }},
    {"MovePageDownAndModifySelection", selectable, [](RichEdit& r) { r.pageDown(true); return true; }},
    {"MoveBackwardAndToBeginningOfParagraph", selectable, [](RichEdit& r) {
       r.moveLeft(false, false);
       r.moveToParagraphStart();
       return true;
     }},
    {"MoveBackwardAndToBeginningOfParagraphAndModifySelection", selectable, [](RichEdit& r) {
       r.moveLeft(false, false);
       r.extendToParagraphStart();
       return true;
     }},
    {"MoveForwardAndToEndOfParagraph", selectable, [](RichEdit& r) {
       r.moveRight(false, false);
       r.moveToParagraphEnd();
       return true;
     }},
    {"MoveForwardAndToEndOfParagraphAndModifySelection", selectable, [](RichEdit& r) {
       r.moveRight(false, false);
       r.extendToParagraphEnd();
       return true;
     }},
    {"MoveToBeginningOfParagraph", selectable, [](RichEdit& r) { r.moveToParagraphStart(); return true; }},
    {"MoveToBeginningOfParagraphAndModifySelection", selectable, [](RichEdit& r) { r.extendToParagraphStart(); return true; }},
    {"MoveToEndOfParagraph", selectable, [](RichEdit& r) { r.moveToParagraphEnd(); return true; }},
    {"MoveToEndOfParagraphAndModifySelection", selectable, [](RichEdit& r) { r.extendToParagraphEnd(); return true; }},
    {"MoveToBeginningOfDocument", selectable, [](RichEdit& r) { r.setSelection(0, 0, false, false, true); return true; }},
    {"MoveToBeginningOfDocumentAndModifySelection", selectable, [](RichEdit& r) {
       r.setSelection(0, r.selectionEnd, false, false, true);
       return true;
     }},
    {"MoveToEndOfDocument", selectable, [](RichEdit& r) { r.setSelection(r.length, r.length, false, false, true); return true; }},
    {"MoveToEndOfDocumentAndModifySelection", selectable, [](RichEdit& r) { r.extendToDocumentEnd(); return true; }},
};
// clang-format on
static_assert(std::size(kCommands) == 45);

struct KeyBinding {
  int32_t code;
  uint32_t mask;
  const char* command;
};

constexpr KeyBinding kBindings[] = {
    {32, 0, "InsertSpace"},
    {32, 4, "InsertSpace"},
    {13, 0, "InsertNewline"},
    {7, 0, "Clear"},
    {5, 0, "ToggleInsert"},
    {9, 0, "Cut"},
    {10, 0, "Copy"},
    {11, 0, "Paste"},
    {12, 0, "SelectAll"},
    {6, 0, "ForwardDelete"},
    {6, 4, "ForwardDelete"},
    {8, 0, "BackwardDelete"},
    {8, 4, "BackwardDelete"},
    {1, 0, "MoveLeft"},
    {1, 4, "MoveLeftAndModifySelection"},
    {2, 0, "MoveRight"},
    {2, 4, "MoveRightAndModifySelection"},
    {14, 0, "MoveUp"},
    {14, 4, "MoveUpAndModifySelection"},
    {15, 0, "MoveDown"},
    {15, 4, "MoveDownAndModifySelection"},
    {16, 0, "MoveUpByPageAndModifyCaret"},
    {17, 0, "MoveDownByPageAndModifyCaret"},
    {16, 4, "MovePageUpAndModifySelection"},
    {17, 4, "MovePageDownAndModifySelection"},
    {32, 2, "InsertNonBreakingSpace"},
    {32, 6, "InsertNonBreakingSpace"},
    {6, 2, "DeleteWordForward"},
    {8, 2, "DeleteWordBackward"},
    {1, 2, "MoveWordLeft"},
    {1, 6, "MoveWordLeftAndModifySelection"},
    {2, 2, "MoveWordRight"},
    {2, 6, "MoveWordRightAndModifySelection"},
    {1, 8, "MoveToBeginningOfLine"},
    {1, 12, "MoveToBeginningOfLineAndModifySelection"},
    {2, 8, "MoveToEndOfLine"},
    {2, 12, "MoveToEndOfLineAndModifySelection"},
    {1, 1, "MoveToBeginningOfLine"},
    {1, 5, "MoveToBeginningOfLineAndModifySelection"},
    {2, 1, "MoveToEndOfLine"},
    {2, 5, "MoveToEndOfLineAndModifySelection"},
    {14, 2, "MoveBackwardAndToBeginningOfParagraph"},
    {14, 6, "MoveToBeginningOfParagraphAndModifySelection"},
    {15, 2, "MoveForwardAndToEndOfParagraph"},
    {15, 6, "MoveToEndOfParagraphAndModifySelection"},
    {14, 8, "MoveToBeginningOfDocument"},
    {14, 12, "MoveToBeginningOfDocumentAndModifySelection"},
    {15, 8, "MoveToEndOfDocument"},
    {15, 12, "MoveToEndOfDocumentAndModifySelection"},
    {3, 0, "MoveToBeginningOfDocument"},
    {3, 4, "MoveToBeginningOfDocumentAndModifySelection"},
    {4, 0, "MoveToEndOfDocument"},
    {4, 4, "MoveToEndOfDocumentAndModifySelection"},
};
static_assert(std::size(kBindings) == 53);

// The commands by name, made once and shared by every field of the process.
const EditCommand* findCommand(std::string_view name) {
  static const auto* const map = [] {
    auto* m = new std::unordered_map<std::string_view, const EditCommand*>();
    for (const EditCommand& c : kCommands) m->emplace(c.name, &c);
    return m;
  }();
  auto it = map->find(name);
  return it == map->end() ? nullptr : it->second;
}

}  // namespace

// ---- keys and commands

const char* RichEdit::commandForKey(int32_t code, uint32_t modifiers) {
  for (const KeyBinding& b : kBindings)
    if (b.code == code && b.mask == modifiers) return b.command;
  return nullptr;
}

bool RichEdit::handleKey(const EditKey& key) {
  if (key.special) {
    const char* command = commandForKey(key.code, key.modifiers);
    return command && executeCommand(command);
  }
  if (key.modifiers & EditKey::kCommand) return false;
  const bool typed = isEditable() && typeChar(static_cast<uint16_t>(key.code));
  scrollToCaret();
  return typed;
}

bool RichEdit::pressKey(int32_t code, bool special, uint32_t modifiers, bool* changed) {
  const std::string before = currentText();
  const bool took = handleKey({code, special, modifiers});
  *changed = currentText() != before;
  if (*changed) updateBoundVariable();
  return took;
}

bool RichEdit::executeCommand(const char* name) {
  const EditCommand* command = name ? findCommand(name) : nullptr;
  return command && command->isEnabled(*this) && command->execute(*this);
}

// ---- enabling tests

bool RichEdit::isEditable() const {
  return !isReadOnly() && !styleSheetHolder();
}

bool RichEdit::canCut() const {
  return !(flags & kPassword) && isEditable() && selectionStart != selectionEnd;
}

bool RichEdit::canCopy() const {
  return !(flags & kPassword) && selectionStart != selectionEnd;
}

bool RichEdit::canPaste() const {
  return isEditable() && host && host->clipboardHasText();
}

bool RichEdit::canClear() const {
  return selectionStart != selectionEnd && isEditable();
}

// ---- the surrogate rule

bool RichEdit::splitsSurrogatePair(int64_t index) const {
  return index > 0 && isHighSurrogate(codeAt(*this, index - 1)) && isLowSurrogate(codeAt(*this, index));
}

int64_t RichEdit::offPairLeft(int64_t index) const {
  return splitsSurrogatePair(index) ? index - 1 : index;
}

int64_t RichEdit::offPairRight(int64_t index) const {
  return splitsSurrogatePair(index) ? index + 1 : index;
}

// ---- caret moves

void RichEdit::moveLeft(bool word, bool extend) {
  int64_t b = selectionStart, e = selectionEnd;
  const bool selectionMode = textInteractionMode == 1;
  if (word) {
    e = previousWordStart(e);
  } else if (b == e || extend || selectionMode) {
    if (e > 0) e--;
  } else {
    e = std::min(b, e);
  }
  e = offPairLeft(e);
  if (!extend && !selectionMode) b = e;
  setSelection(b, e, false, false, true);
}

void RichEdit::moveRight(bool word, bool extend) {
  int64_t b = selectionStart, e = selectionEnd;
  const bool selectionMode = textInteractionMode == 1;
  if (word) {
    e = nextWordEnd(e);
    while (e < length) {
      const uint16_t c = codeAt(*this, e);
      if (c != '\t' && c != '\n' && c != '\r' && c != ' ') break;
      e++;
    }
  } else if (b == e || extend || selectionMode) {
    if (e < length) e++;
  } else {
    e = std::max(b, e);
  }
  e = offPairRight(e);
  if (!extend && !selectionMode) b = e;
  setSelection(b, e, false, false, true);
}

int32_t RichEdit::offsetNearestX(int32_t line, int32_t x) {
  if (line < 0 || line >= lineCount()) return 0;
  const int32_t n = lines[line]->count();
  if (n == 0) return 0;
  int32_t lo = 0, hi = n;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const double at = charX(line, mid);
    if (at == x) return mid;
    if (at < x)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  const int32_t i = std::min(lo, n);
  if (i == 0) return 0;
  const double right = charX(line, i);
  const auto advance = static_cast<int64_t>(right - charX(line, i - 1));
  return right - x > static_cast<double>(advance / 2) ? i - 1 : i;
}

void RichEdit::moveVertically(int32_t step, bool extend) {
  const TextPosition p = locate(selectionEnd);
  int64_t caret = selectionEnd;
  const int32_t target = p.line + step;
  if (target >= 0 && target < lineCount()) {
    caretXValid = true;
    caret = indexOf(target, offsetNearestX(target, caretX));
  }
  caret = offPairRight(caret);
  setSelection(extend || textInteractionMode == 1 ? selectionStart : caret, caret, false, false, true);
}

void RichEdit::moveUp(bool extend) {
  moveVertically(-1, extend);
}

void RichEdit::moveDown(bool extend) {
  moveVertically(1, extend);
}

void RichEdit::moveToLineStart(bool extend) {
  const int64_t caret = indexOf(locate(selectionEnd).line, 0);
  setSelection(extend ? selectionStart : caret, caret, false, false, true);
}

void RichEdit::moveToLineEnd(bool extend) {
  const int32_t line = locate(selectionEnd).line;
  const int64_t caret = indexOf(line, line < lineCount() ? lines[line]->count() : 0);
  setSelection(extend ? selectionStart : caret, caret, false, false, true);
}

void RichEdit::pageUp(bool extend) {
  setScrollV(std::max(0, std::min(maxScrollV(), scrollV - visibleLineCount())));
  const TextPosition p = locate(selectionEnd);
  const int32_t target = p.line - visibleLineCount();
  // The same offset on another line may fall between the halves of a pair: the caret goes behind it.
  const int64_t caret = offPairRight(target < 0 ? indexOf(0, 0) : indexOf(target, p.offset));
  setSelection(extend ? selectionStart : caret, caret, false, false, true);
}

void RichEdit::pageDown(bool extend) {
  setScrollV(std::max(0, std::min(maxScrollV(), scrollV + visibleLineCount())));
  const TextPosition p = locate(selectionEnd);
  const int32_t last = lineCount() - 1;
  const int32_t target = p.line + visibleLineCount();
  // indexOf clamps the offset to its line, the last one's included.
  const int64_t caret =
      offPairRight(target > last ? indexOf(last, lines[last]->count()) : indexOf(target, p.offset));
  setSelection(extend ? selectionStart : caret, caret, false, false, true);
}

void RichEdit::moveToParagraphStart() {
  const int64_t caret = firstCharInParagraph(selectionEnd);
  setSelection(caret, caret, false, false, true);
}

void RichEdit::extendToParagraphStart() {
  setSelection(firstCharInParagraph(selectionStart), selectionEnd, false, false, true);
}

void RichEdit::moveToParagraphEnd() {
  const int64_t caret = paragraphEnd(selectionEnd);
  setSelection(caret, caret, false, false, true);
}

void RichEdit::extendToParagraphEnd() {
  setSelection(selectionStart, paragraphEnd(selectionEnd), false, false, true);
}

void RichEdit::extendToDocumentEnd() {
  setSelection(selectionStart, length, false, false, true);
}

// ---- word boundaries

int64_t RichEdit::previousWordStart(int64_t p) const {
  while (p > 0 && isWordBoundary(p - 1)) {
    const bool stop = !isSpaceOrHyphen(codeAt(*this, p - 1)) || p <= 1;
    p--;
    if (stop) break;
  }
  while (p > 0 && !isWordBoundary(p - 1)) p--;
  return offPairLeft(p);
}

int64_t RichEdit::wordEndFrom(int64_t p) const {
  while (p < length && !isWordBoundary(p)) p++;
  // The word ends behind the boundary character, unless it is a space or a hyphen (or the text ended).
  if (p < length && !isSpaceOrHyphen(codeAt(*this, p))) p++;
  return offPairRight(p);
}

int64_t RichEdit::nextWordEnd(int64_t p) const {
  while (p < length && isSpaceOrHyphen(codeAt(*this, p))) p++;
  return wordEndFrom(p);
}

int64_t RichEdit::wordStartAt(int64_t p) const {
  while (p > 0 && !isWordBoundary(p - 1)) p--;
  return offPairLeft(p);
}

int64_t RichEdit::wordEndAt(int64_t p) const {
  return wordEndFrom(p);
}

// ---- deletion

void RichEdit::deleteRange(int64_t start, int64_t end) {
  start = std::clamp<int64_t>(start, 0, length);
  end = std::clamp<int64_t>(end, 0, length);
  if (start >= end || lines.empty()) return;
  selectionStart = start;
  selectionEnd = end;
  replaceSelection(std::u16string());
}

void RichEdit::deleteSelection(bool takeFormats) {
  if (selectionStart == selectionEnd) return;
  const int64_t start = std::min(selectionStart, selectionEnd);
  deleteRange(start, std::max(selectionStart, selectionEnd));
  setSelection(start, start, true, false, takeFormats, true);
  scrollToCaret();
}

void RichEdit::forwardDelete() {
  if (isEditable()) {
    if (selectionStart != selectionEnd) {
      deleteSelection(false);
    } else {
      const int64_t at = selectionStart;
      deleteRange(at, splitsSurrogatePair(at + 1) ? at + 2 : at + 1);
    }
  }
  scrollToCaret();
}

void RichEdit::backwardDelete() {
  if (isEditable()) {
    if (selectionStart != selectionEnd) {
      deleteSelection(false);
    } else if (const int64_t caret = selectionEnd; caret > 0) {
      const int64_t from = splitsSurrogatePair(caret - 1) ? caret - 2 : caret - 1;
      deleteRange(from, caret);
      setSelection(from, from, false, false, true);
    }
  }
  scrollToCaret();
}

void RichEdit::deleteWordBackward() {
  if (isEditable()) {
    const int64_t from = previousWordStart(selectionStart);
    deleteRange(from, selectionEnd);
    setSelection(from, from, false, false, true);
  }
  scrollToCaret();
}

void RichEdit::deleteWordForward() {
  if (isEditable()) deleteRange(selectionStart, nextWordEnd(selectionEnd));
  scrollToCaret();
}

// ---- clipboard

void RichEdit::copy() {
  if (selectionStart == selectionEnd || !host) return;
  host->setClipboardText(
      getTextRange(std::min(selectionStart, selectionEnd), std::max(selectionStart, selectionEnd)));
}

void RichEdit::cut() {
  if (!isEditable()) return;
  copy();
  deleteSelection(false);
}

void RichEdit::paste() {
  std::optional<std::string> text = isEditable() && host ? host->clipboardText() : std::nullopt;
  if (!text) return;
  std::string kept;
  const bool multiline = (flags & kMultiline) != 0;
  for (size_t i = 0; i < text->size(); i++) {
    const char c = (*text)[i];
    if (!multiline) {
      if (c != '\r' && c != '\n') kept.push_back(c);
    } else if (swfVersion >= 13 && c == '\r' && (i + 1 >= text->size() || (*text)[i + 1] != '\n')) {
      kept.push_back('\n');
    } else {
      kept.push_back(c);
    }
  }
  if (host->dispatchTextInput(this, kept)) insertBytes(kept.data(), static_cast<int32_t>(kept.size()), true);
  scrollToCaret();
}

void RichEdit::selectAll() {
  setSelection(0, length, false, false, true);
  scrollH = 0;
}

}  // namespace textclassic
