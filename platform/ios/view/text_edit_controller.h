// The soft-keyboard editing of classic text fields as the view client sees it: the stage view's side of
// `softkeyboard::TextEditController` (its geometry, full-screen state, reorientation, the stage view
// controller's scrolling service, the screen scale, the system version, the application's resignation and
// descriptor), answered from the stage view the client was made with.
#pragma once

#include <memory>

#include "platform/ios/view/client_stage_view.h"
#include "platform/services/softkeyboard/text_edit_controller.h"

namespace coreplayer {
class View;
}

namespace ios {

class StageTextEditHost final : public softkeyboard::TextEditHost {
 public:
  // `stageView` is not owned (null once the view is gone); `view` is the player's main View.
  StageTextEditHost(coreplayer::View* view, ClientStageView* stageView);

  ClientStageView* clientStageView() const { return stageView_.lock().get(); }
  host::ui::View* stageView() const override;
  host::ui::CGSize contentSize() const override;
  coreplayer::View* playerView() const override { return view_; }
  double fullScreenScaleFactor(bool* scaling) const override;
  bool isReorienting() const override;
  void scrollRectIntoView(const host::ui::CGRect& rect, const host::ui::CGRect& viewRect) override;
  double screenScale() const override;
  bool systemVersionBelow8() const override;
  bool inResignation() const override;
  bool softKeyboardPanningDisabled() const override;
  // The content's compatibility set has neither switch: no content version turns them on.
  bool wholeTextSelection() const override { return false; }
  bool panAfterKeyboardHides() const override { return false; }

 private:
  coreplayer::View* view_;
  std::weak_ptr<ClientStageView> stageView_;
};

}  // namespace ios
