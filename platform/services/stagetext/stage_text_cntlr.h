// CTStageTextCntlr: the controller of the native input behind one stage text. It owns the single-line or
// multi-line host input, is its delegate and hears every keyboard notice (each handler first checks that its
// own input is or was the one being edited). It filters edits (maximum length, restrict map), places and
// clips the input on the stage view, pans the stage so the edited input stays above the keyboard, and
// reports focus, change, keyboard and return-key activity to its owner's Callback inside the player's entry
// guard, so platform callbacks never re-enter the player.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/host/ui/notification_center.h"
#include "platform/host/ui/text_input.h"
#include "platform/services/stagetext/callback.h"
#include "platform/services/stagetext/restrict_map.h"

namespace stagetext {

// What the controller needs of its owner and of the stage view it sits on.
class StageTextOwner {
 public:
  virtual ~StageTextOwner() = default;
  virtual Callback* callback() = 0;
  // Runs `work` inside the player's entry guard in its refusing form: false (nothing ran) when the thread
  // is already inside the player or the player was closed instead.
  virtual bool enterPlayer(const std::function<void()>& work) = 0;
  // The content's compatibility switches.
  virtual bool strictLengthLimit() const = 0;
  virtual bool wholeFieldSelection() const = 0;
  virtual bool unconditionalKeyboardDeactivate() const = 0;
  // Whether the application descriptor keeps the stage from panning ("none").
  virtual bool softKeyboardPanningDisabled() const = 0;
  // Below "7.0", numerically.
  virtual bool systemVersionBelow7() const = 0;

  // The stage view (null when the input is not on one) and what it answers.
  virtual host::ui::View* stageView() const = 0;
  virtual bool fullScreenWithoutKeyboard() const = 0;
  virtual bool isReorienting() const = 0;
  // Whether the keyboard of the classic text fields is up.
  virtual bool classicKeyboardActive() const = 0;
  virtual double screenScale() const = 0;
  // The stage view controller's scrolling service.
  virtual void scrollRectIntoView(const host::ui::CGRect& rect, const host::ui::CGRect& viewRect) = 0;
};

class CTStageTextCntlr : private host::ui::TextInputDelegate {
 public:
  CTStageTextCntlr(StageTextOwner* owner, bool multiline);
  ~CTStageTextCntlr() override;
  CTStageTextCntlr(const CTStageTextCntlr&) = delete;
  CTStageTextCntlr& operator=(const CTStageTextCntlr&) = delete;

  // Created on first use.
  host::ui::TextInput& textView();
  bool multiline() const { return multiline_; }

  void setText(std::u16string text);
  const std::u16string& text() { return textView().text(); }
  void setEditable(bool editable);
  bool editable() const;
  // "never" 0, "whileEditing" 1, "unlessEditing" 2, "always" 3, any other text 1.
  static int convertToViewModeEnum(std::string_view mode);
  void setClearButton(std::string mode);
  const std::string& clearButton() const { return clearButton_; }
  void setDisableInteraction(bool disable);
  bool disableInteraction() const { return disableInteraction_; }
  void setBorder(bool border);
  bool border() const { return border_; }
  void setBorderColor(const host::ui::Color& color);
  const host::ui::Color& borderColor() const { return borderColor_; }
  void setAutoCorrect(bool on) { textView().setAutocorrectionType(on ? 2 : 1); }
  void setVisible(bool visible) { textView().setHidden(!visible); }
  // The owner's maxChars, which the edit filter reads (0: no limit).
  void setMaxChars(int32_t maxChars) { maxChars_ = maxChars; }
  void setRestrictMap(std::unique_ptr<RestrictMap> map) { restrictMap_ = std::move(map); }
  const RestrictMap* restrictMap() const { return restrictMap_.get(); }

  void beginEditing() { textView().becomeFirstResponder(); }
  void endEditing() { textView().endEditing(); }

  int64_t selectionStartIndex();
  int64_t selectionEndIndex();
  void setSelectionFrom(int32_t from, int32_t to);

  // The stage view (null removes the input from it).
  void setStage(host::ui::View* stageView);
  host::ui::CGRect convertRectFromGlobal(const host::ui::CGRect& r) const;
  host::ui::CGRect convertRectToGlobal(const host::ui::CGRect& r) const;
  void updateViewPort(const host::ui::CGRect& r) { textView().setFrame(convertRectFromGlobal(r)); }
  void clipToRect(const host::ui::CGRect& r);
  void removeClip();
  bool clipped() const { return clippingView_ != nullptr; }

  bool willDispatchSoftKeyboardDeactivateEvent() const { return dispatchDeactivate_; }
  int softKeyboardDeactivateTriggerType() const { return deactivateTriggerType_; }

  // The edit filter the input's delegate asks.
  bool shouldChangeText(host::ui::TextRange range, std::u16string_view replacement);

 private:
  bool shouldBeginEditing(host::ui::TextInput& input) override;
  void didBeginEditing(host::ui::TextInput& input) override;
  void didEndEditing(host::ui::TextInput& input) override;
  bool shouldChangeText(host::ui::TextInput& input, host::ui::TextRange range,
                        std::u16string_view replacement) override {
    return shouldChangeText(range, replacement);
  }
  void didChange(host::ui::TextInput& input) override { textChanged(); }
  bool shouldReturn(host::ui::TextInput& input) override;

  void keyboardDidShow(const host::ui::Notification& notice);
  void keyboardWillHide();
  void keyboardDidHide();
  void panStageForVisibility(const host::ui::CGRect& keyboard);
  void textChanged();
  // The guarded calls: each skipped call answers false.
  bool guarded(const std::function<bool(Callback&)>& report);
  host::ui::View* movedView() const;

  StageTextOwner* owner_;
  std::shared_ptr<host::ui::View> clippingView_;
  std::shared_ptr<host::ui::TextInput> textView_;
  bool multiline_;
  bool editable_ = true;
  bool border_ = false;
  host::ui::Color borderColor_{0.5, 0.5, 0.5, 1};
  bool softKeyboardPanningEnabled_;
  bool orientationChanging_ = false;
  int deactivateTriggerType_ = 0;
  bool dispatchDeactivate_ = true;
  bool disableInteraction_ = false;
  std::unique_ptr<RestrictMap> restrictMap_;
  int32_t maxChars_ = 0;
  std::string clearButton_;
};

}  // namespace stagetext
