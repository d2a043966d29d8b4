// TextEditController: the stage's native text-edit controller, which the view client forwards text editing
// to. Native text input has no implementation on this platform yet, so it is an inert stand-in: it keeps
// nothing, never shows a soft keyboard (`isKeyboardActive` answers NO) and no point lies in a keyboard.
#pragma once

namespace coreplayer {
struct SRECT;
}

namespace ios {

class ClientStageView;

class TextEditController {
 public:
  // `initWithStageView:` (not owned).
  explicit TextEditController(ClientStageView* stageView) : stageView_(stageView) {}

  void onFocusEditText(void* field) {}
  void onEditTextGlobalBoundsChanged(void* field, const coreplayer::SRECT& bounds) {}
  bool editTextNeedsNewGlobalBounds(void* field) const { return false; }
  void onEditTextSelectionChanged(void* field) {}
  bool isKeyboardActive() const { return false; }
  void showSoftKeyboard(bool show) {}
  bool isTouchPointInsideSoftKeyboardViewArea(double x, double y) const { return false; }
  void scrollEditTextIntoView() {}

  ClientStageView* stageView() const { return stageView_; }

 private:
  ClientStageView* stageView_;
};

}  // namespace ios
