// TextEditController: the soft-keyboard editing of classic text fields. When the player gives an editable
// field the text focus and asks for the soft keyboard, the controller lays a native host input exactly over
// the field (a single-line or a multi-line one), copies the field's text, font, colour, alignment, password
// mode, keyboard type and selection into it and makes it first responder. Every edit is checked against the
// field's maxChars and restrict set before the input takes it, and the input's whole text is written back
// into the field after each change, with the field's "change" event. The keyboard's notices become the
// View's soft-keyboard events and the stage keyboard rectangle, and the stage is panned so that the field
// stays above the keyboard. One controller serves one stage view; every player-side step runs inside the
// player's entry guard in its refusing form.
//
// The desktop has no soft keyboard: there `showSoftKeyboard` answers false and changes nothing, and keys
// keep going to the field through the View's key events.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/ui/notification_center.h"
#include "platform/host/ui/text_input.h"
#include "player/movie/geom/srect.h"

namespace coreplayer {
class View;
}
namespace QZgc {
class GCRoot;
class GCWeakRef;
}  // namespace QZgc
namespace textclassic {
class RichEdit;
}

namespace softkeyboard {

// What the controller needs of the stage view it sits on and of the shell around it.
class TextEditHost {
 public:
  virtual ~TextEditHost() = default;
  // The stage view the native inputs go on (null: none) and the stage size it shows, in points.
  virtual host::ui::View* stageView() const = 0;
  virtual host::ui::CGSize contentSize() const = 0;
  // The player's main View (null: no player).
  virtual coreplayer::View* playerView() const = 0;
  // The full-screen factor of the field's geometry: 1 with `scaling` false unless the stage view is full
  // screen over a full-screen source rectangle that the renderer does not scale itself; else the smaller
  // of the key window's size over the source rectangle's, with `scaling` true.
  virtual double fullScreenScaleFactor(bool* scaling) const = 0;
  virtual bool isReorienting() const = 0;
  // The stage view's empty hook before an editing session.
  virtual void willBeginEditing() {}
  // The stage view controller's scrolling service (stage-view points).
  virtual void scrollRectIntoView(const host::ui::CGRect& rect, const host::ui::CGRect& viewRect) = 0;
  virtual double screenScale() const = 0;
  virtual bool systemVersionBelow8() const = 0;
  // The application is resigning active.
  virtual bool inResignation() const = 0;
  // The application descriptor's "CTSoftKeyboardBehavior" is "none".
  virtual bool softKeyboardPanningDisabled() const = 0;
  // The content's compatibility switches: the native input of a single-line field whose whole text is
  // selected selects its whole text; the keyboard-hidden step runs even when no field was being edited.
  virtual bool wholeTextSelection() const = 0;
  virtual bool panAfterKeyboardHides() const = 0;
};

class TextEditController : private host::ui::TextInputDelegate {
 public:
  // Field keyboard types (the script's "default" .. "decimalpad", 0 .. 7) to the host input's types.
  static int keyboardTypeOf(int32_t fieldType);

  explicit TextEditController(TextEditHost* host);
  ~TextEditController() override;
  TextEditController(const TextEditController&) = delete;
  TextEditController& operator=(const TextEditController&) = delete;

  // ---- what the view client forwards
  // Show (true) or hide the soft keyboard for the focused field; false only when the keyboard cannot
  // appear (the desktop, or full screen without keyboard input), and then nothing changed.
  bool showSoftKeyboard(bool show);
  void onFocusEditText(bool focused) {}
  // The field moved or changed size (global twips).
  void onEditTextGlobalBoundsChanged(textclassic::RichEdit* field, const coreplayer::SRECT& globalBounds);
  bool editTextNeedsNewGlobalBounds(const textclassic::RichEdit* field) const {
    return field && field == focusedRichEdit_;
  }
  // The field's selection changed on the player side.
  void onEditTextSelectionChanged(bool flag);
  bool isKeyboardActive() const { return keyboardActive_; }
  void scrollEditTextIntoView();
  // A stage-view point lies in the keyboard's area.
  bool isTouchPointInsideSoftKeyboardViewArea(host::ui::CGPoint point) const;
  const host::ui::TextFont& textFont() const { return textFont_; }
  bool isEnvironmentPreventingChange() const { return host_->inResignation(); }

  // ---- state, for the window glue and the tests
  // The native inputs (made on first use).
  host::ui::TextInput& textInputField();
  host::ui::TextInput& textInputView();
  bool hasNativeInputs() const { return textInputField_ || textInputView_; }
  // The field being edited (null: none) and the one prepared for editing (null once it went).
  textclassic::RichEdit* focusedRichEdit() const { return focusedRichEdit_; }
  textclassic::RichEdit* editField() const;
  const host::ui::CGRect& cachedEditFieldBounds() const { return cachedEditFieldBounds_; }
  double cachedKeyboardHeight() const { return cachedKeyboardHeight_; }
  // The field's text gutter: (2, 2) scaled by the field's node and its ancestors below the root.
  static host::ui::CGPoint textFieldGutterPoint(const textclassic::RichEdit& field);

 private:
  // ---- the native inputs' calls
  void didBeginEditing(host::ui::TextInput& input) override;
  void didEndEditing(host::ui::TextInput& input) override;
  bool shouldChangeText(host::ui::TextInput& input, host::ui::TextRange range,
                        std::u16string_view replacement) override;
  void didChange(host::ui::TextInput& input) override;
  void didChangeSelection(host::ui::TextInput& input) override;
  bool shouldReturn(host::ui::TextInput& input) override;

  void keyboardDidShow(const host::ui::Notification& notice);
  void keyboardWillHide() { controllerShouldPan_ = focusedRichEdit_ != nullptr; }
  void keyboardDidHide();

  // Runs `work` inside the player's refusing entry guard; false when it did not run.
  template <typename Work>
  bool guarded(Work&& work);
  textclassic::RichEdit* focusedEditText() const;
  void setEditField(textclassic::RichEdit* field);
  host::ui::CGSize scaleFactor() const;
  // The field's bounds (or given global bounds) in stage-view points.
  host::ui::CGRect pointsOfGlobalBounds(const coreplayer::SRECT& global, bool boundsFirst) const;
  host::ui::CGRect editFieldBounds(textclassic::RichEdit& field) const;
  host::ui::TextFont editFieldFont(textclassic::RichEdit& field, uint32_t* argb) const;
  void setNativeEditorFrame(const host::ui::CGRect& r, textclassic::RichEdit& field);
  bool setTextAndDispatchEvents(const std::u16string& text);
  void startEditingSession(bool multiline);
  void endEditingSession(bool multiline);
  void adjustVexilTextScroll(textclassic::RichEdit& field);
  bool wholeTextSelected(const textclassic::RichEdit& field, uint64_t length) const;

  TextEditHost* host_;
  std::shared_ptr<host::ui::TextInput> textInputField_;
  std::shared_ptr<host::ui::TextInput> textInputView_;
  bool keyboardActive_ = false;
  bool controllerShouldPan_ = false;
  bool suppressSelectionChange_ = false;
  double textInputViewLeftMargin_ = 0;
  double textInputViewTopMargin_ = 0;
  bool softKeyboardPanningEnabled_ = true;
  bool softKeyboardHidingPanningEnabled_ = true;
  double cachedKeyboardHeight_ = 0;
  double cachedKeyboardWidth_ = 0;
  int32_t editFieldMaxChars_ = 0;
  host::ui::CGRect cachedEditFieldBounds_;
  host::ui::TextRange selectionRange_;
  // Compared by identity only; read through `editField()`, which the collector empties.
  textclassic::RichEdit* focusedRichEdit_ = nullptr;
  bool editSessionEnded_ = true;
  host::ui::TextFont textFont_;
  // The weak reference to the field prepared for editing, held by a root of the field's collector.
  void* rootedRef_[1] = {};
  std::unique_ptr<QZgc::GCRoot> root_;
  bool keyboardHideOnOrientationChange_ = false;
  bool isOrientationChanged_ = false;
  int triggerType_ = 0;  // 0 content-, 1 user-triggered
};

}  // namespace softkeyboard
