// The text focus of a field, the marked text of an input method and the field's notices of change: losing
// the focus saves and collapses the selection; a composition replaces its marked text on every update and is
// typed once on confirmation (a script field first asks its "textInput" listeners); a change of the scroll
// state is told once per distinct state, to the script's "scroll" listeners or the legacy "onScroller".
#include <string>

#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_player.h"
#include "text/classic/model/rich_edit.h"
#include "text/classic/model/text_conversion.h"
#include "text/classic/model/text_host.h"

namespace textclassic {

namespace {

// A field with a script object of the script generation (a legacy movie's node holds a wrapper of its own,
// whose events are the legacy handler events).
bool hasScriptFieldObject(const RichEdit& f) {
  return f.node && f.node->getScriptObject() && !f.isLegacyEditText();
}

}  // namespace

bool RichEdit::isLegacyEditText() const {
  const coreplayer::ScriptPlayer* m = movie();
  return node && node->kind() == coreplayer::kEditTextChar && m && !m->actionScript3;
}

void RichEdit::setFocus(bool gained) {
  if (!gained) focusLost();
  setTextInteractionMode(0);
  // A platform input that masks password text itself measures it its own way.
  if ((flags & kPassword) && host && host->textInputMasksPasswords()) invalidateMetrics();
}

void RichEdit::focusLost() {
  if (node && node->getScriptObject()) saveSelection();
  if (!alwaysShowSelection) setSelection(0, 0, true, false, false, true);
}

void RichEdit::setTextInteractionMode(int32_t mode) {
  if (!node || !node->getScriptObject() || mode == textInteractionMode) return;
  textInteractionMode = mode;
  if (host) host->dispatchFieldEvent(this, "textInteractionModeChange");
  dragSelecting = mode == 1;
}

void RichEdit::selectComposition() {
  if (composition.begin < composition.end) setSelection(composition.begin, composition.end);
}

void RichEdit::replaceComposition(const std::u16string& text, bool fromUser) {
  selectComposition();
  // An empty text takes the marked text away (typed input of nothing stores nothing).
  if (text.empty())
    deleteSelection(false);
  else
    insertUnits(text, fromUser);
}

void RichEdit::updateComposition(const std::u16string& text, int32_t caretBegin, int32_t caretEnd) {
  if (!isEditable()) return;
  composing = true;
  replaceComposition(text, false);
  const int64_t caret = selectionEnd;
  composition = {std::max<int64_t>(0, caret - static_cast<int64_t>(text.size())), caret};
  setSelection(composition.begin + caretBegin, composition.begin + caretEnd, true, false, false, true);
  composing = false;
}

void RichEdit::commitComposition(const std::u16string& text) {
  composing = true;
  replaceComposition(text, true);
  updateBoundVariable();
  composition = {};
  setSelection(selectionStart, selectionEnd, true, false, true, true);
  composing = false;
}

void RichEdit::confirmComposition(const std::u16string& text) {
  if (!isEditable() || composition.begin >= composition.end) return;
  if (!hasScriptFieldObject(*this)) {
    commitComposition(text);
    if (isLegacyEditText() && host) host->queueLegacyEvent(this, TextHost::kLegacyChanged);
    return;
  }
  std::string utf8;
  encodeUtf8Units(text.data(), static_cast<int32_t>(text.size()), &utf8);
  if (host && !host->dispatchTextInput(this, utf8)) {
    commitComposition(std::u16string());
    return;
  }
  commitComposition(text);
  if (host) host->dispatchFieldEvent(this, "change");
}

void RichEdit::dispatchScrollEventIfChanged(uint32_t changeKind, bool* reported) {
  if (reported) *reported = false;
  if (!node || !node->character() || swfVersion < 6 || reportingScroll_) return;
  const bool scriptField = hasScriptFieldObject(*this);
  // A plain position change of a script field is looked at only when someone wants to know.
  if (scriptField && changeKind == coreplayer::SObject::kChangeKind20 && !reported && images.empty() &&
      !(host && host->fieldListens(this, "scroll")))
    return;
  const ScrollState now{scrollV, maxScrollV(), scrollH, maxScrollH()};
  if (reportedScroll && *reportedScroll == now) return;
  reportedScroll = now;
  // A listener that scrolls the field again is told of that at the next marking.
  reportingScroll_ = true;
  if (scriptField && host) host->dispatchFieldEvent(this, "scroll");
  if (isLegacyEditText() && !legacyScrollTold) {
    legacyScrollTold = true;
    if (host) host->queueLegacyEvent(this, TextHost::kLegacyScroller);
  }
  reportingScroll_ = false;
  // The images follow the text's new scroll position.
  const int32_t above = images.empty() ? 0 : heightAboveScroll();
  for (ImageTag& image : images) placeImageY(image, above);
  if (reported) *reported = true;
}

}  // namespace textclassic
