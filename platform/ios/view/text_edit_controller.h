// TextEditController: the stage's native text-edit controller, which the view client forwards text editing
// to. Native text input has no implementation on this platform yet, so it is an inert stand-in: it keeps
// nothing, never shows a soft keyboard (`isKeyboardActive` answers NO) and no point lies in a keyboard.
#pragma once

#include <memory>

#include "platform/ios/view/client_stage_view.h"

namespace coreplayer {
struct SRECT;
}

namespace ios {

class TextEditController {
 public:
  // `initWithStageView:` (not owned; null once the view is gone).
  explicit TextEditController(ClientStageView* stageView)
      : stageView_(stageView ? stageView->handle() : std::weak_ptr<ClientStageView>()) {}

  void onFocusEditText(void* field) {}
  void onEditTextGlobalBoundsChanged(void* field, const coreplayer::SRECT& bounds) {}
  bool editTextNeedsNewGlobalBounds(void* field) const { return false; }
  void onEditTextSelectionChanged(void* field) {}
  bool isKeyboardActive() const { return false; }
  void showSoftKeyboard(bool show) {}
  bool isTouchPointInsideSoftKeyboardViewArea(double x, double y) const { return false; }
  void scrollEditTextIntoView() {}

  ClientStageView* stageView() const { return stageView_.lock().get(); }

 private:
  std::weak_ptr<ClientStageView> stageView_;
};

}  // namespace ios
