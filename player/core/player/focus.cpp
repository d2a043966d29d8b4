// The focus node of a display list: moving it tells the first engine ("onKillFocus", "onSetFocus" and the
// "Selection" broadcast), the script VM ("focusOut", "focusIn") and the platform text input. Listeners may
// destroy either node on the way; the destruction reaches forgetNode, which clears every slot that names the
// node, so each step re-reads what is left.
#include "player/core/player/core_player.h"
#include "player/core/player/player_display_list.h"
#include "player/core/player/player_surfaces.h"
#include "player/movie/node/sobject.h"

namespace coreplayer {

void PlayerDisplayList::forgetNode(SObject* node, bool) {
  if (PlayerCachedSurface* cs = PlayerCachedSurface::of(node)) {
    cs->invalidateShown();
    cs->releaseFilterGpuObjects();
  }
  if (node && node == focusRectNode) {
    focusRect.setEmpty();
    redrawFocusRect();
  }
  for (SObject** slot : {&focus, &savedFocus, &textFocus, &buttonFocus, &focusRectNode, &incomingFocus_,
                         &softKeyboardRelated, &softKeyboardFocus, &linkHoverNode, &root})
    if (*slot == node) *slot = nullptr;
  if (player_->focusedObject == node) player_->focusedObject = nullptr;
  if (player_->pointerInput) player_->pointerInput->forgetNode(node);
  forgetShownRoot(node);
}

void PlayerDisplayList::setFocus(SObject* n, SObject* related) {
  SObject* o = focus;
  if (n == o) return;
  const bool oldLegacy = o && isLegacyClip(o);
  const bool newLegacy = n && isLegacyClip(n) && n->getWindow() == this;
  SObject* const keyboardBefore = player_->focusedObject;
  // A caller that watches the same node (the text focus) keeps watching it after this change.
  SObject* const watched = incomingFocus_;
  SObject* const requested = n;
  incomingFocus_ = n;
  if (oldLegacy) callLegacyMethod(o, "onKillFocus", newLegacy ? n : nullptr);
  // The kill-focus listener may have destroyed the new focus, or cleared the keyboard focus.
  const bool newGone = !incomingFocus_;
  if (newGone || (keyboardBefore && !player_->focusedObject)) n = nullptr;
  incomingFocus_ = newGone && watched == requested ? nullptr : watched;
  o = focus;  // null when the old focus was destroyed meanwhile
  if (o && textInput) textInput->focusChanged(0);
  focus = n;
  if (n && newLegacy) callLegacyMethod(n, "onSetFocus", oldLegacy ? o : nullptr);
  n = focus;
  SObject* args[2] = {oldLegacy ? o : nullptr, newLegacy ? n : nullptr};
  auto* oldWindow = o ? dynamic_cast<PlayerDisplayList*>(o->getWindow()) : nullptr;
  auto* newWindow = n ? dynamic_cast<PlayerDisplayList*>(n->getWindow()) : nullptr;
  player_->broadcastLegacyEvent("Selection", "onSetFocus", 2, args, oldWindow);
  if (oldWindow && newWindow && oldWindow != newWindow)
    player_->broadcastLegacyEvent("Selection", "onSetFocus", 2, args, newWindow);
  if (o && o->getScriptObject()) {
    dispatchFocusEvent(o, "focusOut", n);
    softKeyboardRelated = o;
  }
  if (textInput && textInput->keyboardShown()) {
    if (textInput->keyboardTracking()) {
      if (o && needsSoftKeyboard(o) && (!n || !needsSoftKeyboard(n))) player_->lowerKeyboardRequested = true;
    } else if (!n) {
      textInput->lowerKeyboard();
      player_->lowerKeyboardRequested = false;
    }
  }
  if (n && n->getScriptObject()) {
    dispatchFocusEvent(n, "focusIn", o ? o : related);
    softKeyboardRelated = o;
  }
}

bool PlayerDisplayList::setTextInputFocus(SObject* n, bool notify) {
  SObject* t = textFocus;
  if (n == t) return false;
  if (textInput && !(textInput->firstState() &&
                     (!player_->allowFullScreenInteractive || player_->fullScreenKeyboardBlocked)))
    textInput->setInputSwitch(true);
  incomingFocus_ = n;
  if (notify) {
    setFocus(n, nullptr);
  } else if (t && textInput) {
    textInput->focusChanged(0);
  }
  const bool newGone = n && !incomingFocus_;
  incomingFocus_ = nullptr;
  if (newGone) return false;
  t = textFocus;
  bool result = false;
  if (t) {
    setTextFocusMark(t, false);
    result = !isEditableText(t);
  }
  textFocus = n;
  if (!n) {
    if (textInput) textInput->clear(0);
    focusRect.setEmpty();
  } else {
    if (isEditableText(n)) {
      if (textInput) textInput->start();
    } else {
      result = true;
    }
    setTextFocusMark(n, true);
    focusRect = stageBoundsOf(n);
  }
  if (textInput && !(textInput->secondState() && (!n || textInputFlag(n)))) textInput->setInputSwitch(false);
  return result;
}

bool PlayerDisplayList::isReadOnlyText(SObject* node) {
  NodeTextField* field = node ? node->editText() : nullptr;
  return field && field->isReadOnlyField();
}

bool PlayerDisplayList::isEditableText(SObject* node) {
  NodeTextField* field = node ? node->editText() : nullptr;
  return field && field->isEditableField();
}

bool PlayerDisplayList::textInputFlag(SObject* node) {
  NodeTextField* field = node ? node->editText() : nullptr;
  return field && field->isInputField();
}

void PlayerDisplayList::setTextFocusMark(SObject* node, bool on) {
  if (NodeTextField* field = node ? node->editText() : nullptr) field->setFocus(on);
}

void PlayerDisplayList::autoScrollTextFocus() {
  NodeTextField* field = textFocus ? textFocus->editText() : nullptr;
  if (field && field->autoScrollWhileDragging()) textFocus->setDirty(SObject::kChanged);
}

void PlayerDisplayList::refreshFocusRectFor(SObject* node) {
  if (!focus || !node) return;
  if (focus == node || node->isAncestorOf(focus)) refreshFocusRect();
}

}  // namespace coreplayer
