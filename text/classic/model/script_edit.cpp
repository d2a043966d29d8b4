// What script code reads and changes of a field beyond the store's own operations: its text as code
// units, its format runs, the saved selection, the text colour and the attached style sheet.
#include <algorithm>

#include "text/classic/model/rich_edit.h"
#include "text/classic/model/style_sheet_impl.h"
#include "text/classic/model/text_host.h"

namespace textclassic {

std::u16string RichEdit::getTextRange16(int64_t first, int64_t end, char16_t separator) const {
  std::u16string out;
  first = std::max<int64_t>(first, 0);
  end = std::min(end, length);
  if (first >= end) return out;
  out.reserve(static_cast<size_t>(end - first));
  TextPosition p = locate(first);
  int64_t at = first;
  for (int32_t li = p.line; li < lineCount() && at < end; li++) {
    const ELine* l = lines[li].get();
    for (int32_t o = li == p.line ? p.offset : 0; o < l->count() && at < end; o++, at++) {
      uint16_t code = l->chars[o].code;
      if (code == 13) continue;
      out.push_back(code == 10 && separator ? separator : char16_t(code));
    }
  }
  return out;
}

std::vector<RichEdit::FormatRun> RichEdit::getFormatRuns(int64_t first, int64_t end) const {
  std::vector<FormatRun> runs;
  first = std::max<int64_t>(first, 0);
  end = std::min(end, length);
  if (first >= end) return runs;
  TextPosition p = locate(first);
  int64_t at = first;
  int32_t charIndex = -1, paraIndex = -1;
  for (int32_t li = p.line; li < lineCount() && at < end; li++) {
    const ELine* l = lines[li].get();
    for (int32_t o = li == p.line ? p.offset : 0; o < l->count() && at < end; o++, at++) {
      const EChar& c = l->chars[o];
      if (runs.empty() || c.charFormat != charIndex || c.paraFormat != paraIndex) {
        if (!runs.empty()) runs.back().end = at;
        runs.push_back({at, at});
        charIndex = c.charFormat;
        paraIndex = c.paraFormat;
      }
    }
  }
  runs.back().end = at;
  return runs;
}

void RichEdit::updateBoundVariable() {
  if (variablePath.empty() || !host || !node) return;
  host->setVariableText(node, variableNameText, currentText());
}

void RichEdit::saveSelection() {
  savedSelectionStart = selectionStart;
  savedSelectionEnd = selectionEnd;
}

void RichEdit::restoreSavedSelection() {
  if (savedSelectionStart < 0 && savedSelectionEnd < 0)
    setSelection(0, length);
  else
    setSelection(savedSelectionStart, savedSelectionEnd);
}

void RichEdit::setTextColor(uint32_t argb) {
  charFormat.color = argb;
  for (ECharFormat& f : charFormats) f.color = argb;
  charFormatsIndexed_ = 0;  // the formats' hashes changed
}

StyleSheetImpl* RichEdit::styleSheet() const {
  return dynamic_cast<StyleSheetImpl*>(styleSheet_.get());
}

void RichEdit::setStyleSheet(QZgc::RCObject* holder) {
  styleSheet_ = holder;
  if (!holder) {
    styleSheetSource.reset();
    return;
  }
  reapplyStyleSheet();
}

void RichEdit::reapplyStyleSheet() {
  if (!styleSheetHolder()) return;
  std::string source = styleSheetSource ? std::move(*styleSheetSource) : exportHtml(0, length);
  styleSheetSource.reset();
  setText(source.c_str(), 1);
}

bool RichEdit::gcTrace(QZgc::GC* gc, size_t) {
  styleSheet_.trace(gc);
  for (const ImageTag& image : images) {
    gc->markItem(image.content);
    gc->markItem(image.clip);
  }
  return false;
}

}  // namespace textclassic
