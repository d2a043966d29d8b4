// The root stage controller and its view: `CTStandaloneViewController` makes, once, a `CTStandaloneView`
// the size of the key window, which holds the stage view; the view stays hidden until the stage view
// reports that it has loaded ("CTStageViewDidLoadNotification"), when the layout is made with the stage's
// size and the view is shown on the next run-loop turn. Rotation, the status bar's full-screen state and the
// orientation events come with the controller's rotation support.
#pragma once

#include <memory>

#include "platform/host/ui/view.h"
#include "platform/host/ui/view_controller.h"
#include "platform/ios/view/ct_stage_view.h"
#include "platform/ios/view/touch_input.h"

namespace ios {

class CTStandaloneViewController;

class CTStandaloneView : public host::ui::View, public CTStageViewDelegate, public StageHostView {
 public:
  // initWithFrame:controller: — the stage view fills it (no content auto-scaling), multiple touch on, a dark
  // grey background, the screen's content scale, flexible width and height, top-left content mode.
  CTStandaloneView(const host::ui::CGRect& frame, CTStandaloneViewController* controller);
  ~CTStandaloneView() override;

  CTStageView* stageView() const { return stageView_.get(); }
  // The stage view as the player sees it.
  PlayerStageView* stageViewFace() const { return stageView_.get(); }
  CTStandaloneViewController* controller() const { return controller_; }

  void layoutSubviews() override;
  // updateLayout: with YES when the stage is not loaded yet but its load notification came.
  void updateLayout();
  // Inside the player's entry guard: the stage view's content size becomes this view's bounds (whole
  // points), then the player's main window recomputes its view (1 redraws at once with `stageLoading`, 2
  // updates the surfaces).
  void updateLayout(bool stageLoading) override;

  // As the stage view's delegate: no hovering touches.
  bool touchMayHover(const host::ui::Touch&) override { return false; }
  void touchDidHover(const host::ui::Touch&) override {}
  bool canBecomeFirstResponder() const override { return true; }

 private:
  CTStandaloneViewController* controller_;
  std::shared_ptr<CTStageView> stageView_;
};

class CTStandaloneViewController : public host::ui::ViewController {
 public:
  CTStandaloneViewController() = default;
  ~CTStandaloneViewController() override;

  // Once: observes the stage's load, makes the standalone view over the key window's bounds (hidden until
  // the stage has loaded) and keeps it.
  void loadView() override;
  // No launch storyboard is ever present here.
  bool isLaunchScreenPresent() const { return false; }

  bool isStageLoaded() const { return stageLoaded_; }
  bool isStageLoadCodeReady() const { return stageLoadCodeReady_; }
  bool isReorienting() const { return reorienting_; }
  CTStandaloneView* standaloneView() const { return viewCache_.get(); }

  // "CTStageViewDidLoadNotification": the layout with the stage's size, then the view is shown on the next
  // turn of the run loop.
  void stageViewDidLoad();

 private:
  void unhideView();

  std::shared_ptr<CTStandaloneView> viewCache_;
  bool stageLoaded_ = false;
  bool stageLoadCodeReady_ = false;
  bool reorienting_ = false;
  bool willHideStatusBar_ = false;
  bool observing_ = false;
  // Cleared by the destructor, so that a queued unhiding finds the controller gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ios
