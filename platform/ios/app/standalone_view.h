// The root stage controller and its view: `CTStandaloneViewController` makes, once, a `CTStandaloneView`
// the size of the key window, which holds the stage view; the view stays hidden until the stage view
// reports that it has loaded ("CTStageViewDidLoadNotification"), when the layout is made with the stage's
// size and the view is shown on the next run-loop turn. The controller keeps the stage's orientation: it
// decides which interface orientations are allowed (aspect ratio, automatic orientation, device kind),
// carries out the rotations the system drives and those the script world asks for (`setOrientation`, with
// its own rotation context), keeps the status bar's visibility as the stage's full-screen state, and tells
// the stage "orientationChanging" and "orientationChange".
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/host/ui/image.h"
#include "platform/host/ui/view.h"
#include "platform/host/ui/view_controller.h"
#include "platform/ios/view/ct_stage_view.h"
#include "platform/ios/view/orientation_chaining.h"
#include "platform/ios/view/stage_view_controller.h"
#include "platform/ios/view/touch_input.h"

namespace ios {

class CTStandaloneViewController;

class CTStandaloneView : public host::ui::View, public CTStageViewDelegate, public StageHostView {
 public:
  // initWithFrame:controller: — the stage view fills it (no content auto-scaling), multiple touch on, a dark
  // grey background, the screen's content scale, flexible width and height, top-left content mode.
  CTStandaloneView(const host::ui::CGRect& frame, CTStandaloneViewController* controller);
  ~CTStandaloneView() override;

  // The view of the stage view controller, which this view makes.
  CTStageView* stageView() const { return stageView_.get(); }
  CTStageViewController* stageViewController() const { return stageViewController_.get(); }
  // The stage view as the player sees it.
  PlayerStageView* stageViewFace() const { return stageView_.get(); }
  CTStandaloneViewController* controller() const { return controller_; }

  void layoutSubviews() override;
  // The stage view keeps its top-left content mode through the change, except while a full-screen source
  // rectangle is shown full screen on a pad or during a rotation: then it scales to fill and its full-screen
  // rectangle is recomputed. The layout follows at once.
  void setBounds(const host::ui::CGRect& bounds) override;
  // Before a rotation is animated: the background colours follow the stage.
  void willReorient() { syncBackgroundColor(); }
  // With a player's main window, this view's and its superview's background colour become the stage's
  // colour.
  void syncBackgroundColor();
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
  std::unique_ptr<CTStageViewController> stageViewController_;
  std::shared_ptr<CTStageView> stageView_;
};

// The turn of one rotation the script world asked for: the angle between the two orientations (2 is 180,
// 3 is 90, 4 is 270 degrees, others 0), its time (the status bar's animation time for a quarter turn, twice
// it for a half turn), the view's bounds and transform afterwards.
class CTViewRotationContext {
 public:
  CTViewRotationContext(const host::ui::View& view, long beforeOrientation, long afterOrientation,
                        const host::ui::CGRect& beforeStatusBarFrame,
                        const host::ui::CGRect& afterStatusBarFrame);

  static int angle(long orientation);
  // Degrees as a double times pi, then divided by 180.
  static double degreesToRadians(int degrees);

  long beforeOrientation() const { return beforeOrientation_; }
  long afterOrientation() const { return afterOrientation_; }
  const host::ui::CGAffineTransform& oldTransform() const { return oldTransform_; }
  const host::ui::CGAffineTransform& newTransform() const { return newTransform_; }
  const host::ui::CGRect& newBounds() const { return newBounds_; }
  int rotationDelta() const { return rotationDelta_; }
  double rotationTime() const { return rotationTime_; }

 private:
  long beforeOrientation_;
  long afterOrientation_;
  host::ui::CGAffineTransform oldTransform_;
  host::ui::CGAffineTransform newTransform_;
  host::ui::CGRect newBounds_;
  host::ui::CGRect beforeStatusBarFrame_;
  host::ui::CGRect afterStatusBarFrame_;
  int rotationDelta_ = 0;
  double rotationTime_ = 0;
};

// How the launch image turns (a rotation code: 0 none, 1 half a turn, 2 and 3 a quarter turn) when the
// interface rotates from orientation `from` to `to` before the stage has loaded.
long launchImageTurn(long from, long to, bool pad);

class CTStandaloneViewController : public host::ui::ViewController, public OrientationResponder {
 public:
  CTStandaloneViewController() = default;
  ~CTStandaloneViewController() override;

  // Once: observes the stage's load, makes the standalone view over the key window's bounds (hidden until
  // the stage has loaded) and keeps it.
  void loadView() override;
  // The launch's last orientation becomes the current one and the pending one.
  void viewDidLoad() override;
  // No launch storyboard is ever present here.
  bool isLaunchScreenPresent() const { return false; }

  bool isStageLoaded() const { return stageLoaded_; }
  bool isStageLoadCodeReady() const { return stageLoadCodeReady_; }
  bool isuserInitiatedRotation() const { return userInitiatedRotation_; }
  void setReorienting(bool reorienting) { reorienting_ = reorienting; }
  void setAppDidBecomeActive(bool active) { appDidBecomeActive_ = active; }
  CTStandaloneView* standaloneView() const { return viewCache_.get(); }
  const CTViewRotationContext* context() const { return context_.get(); }

  // ---- OrientationResponder
  long orientation() const override { return orientation_; }
  // The launch image view the window glue hands over (held by the window, not here): it turns with a
  // rotation before the stage has loaded.
  void storeImageView(std::shared_ptr<host::ui::ImageView> view) { defaultImageView_ = view; }
  long pendingOrientation() const override { return pendingOrientation_; }
  void setPendingOrientation(long orientation) { pendingOrientation_ = orientation; }
  // The script world's rotation: the pending orientation is always `orientation`; the view turns only once
  // the stage has loaded, outside a rotation, to an orientation other than 0 and the current one.
  void setOrientation(long orientation) override;
  bool autoOrients() const override { return autoOrients_; }
  void setAutoOrients(bool autoOrients) override { autoOrients_ = autoOrients; }
  long aspectRatio() const override { return aspectRatio_; }
  void setAspectRatio(long aspectRatio) override { aspectRatio_ = int(aspectRatio); }
  bool isReorienting() const override { return reorienting_; }
  // The status bar hidden. A change during a rotation waits for its end.
  bool isFullScreen() const override;
  void setFullScreen(bool fullScreen) override;
  // All four edges (15) defer the system's gestures while full screen, none otherwise.
  long preferredScreenEdgesDeferringSystemGestures() const { return isFullScreen() ? 15 : 0; }

  // The device orientation last reported (the device-orientation notification stores it).
  static long deviceOrientation();
  static void setLastDeviceOrientation(long orientation);
  // 0 unknown, 1 a notched phone's portrait layout was full screen, 2 it was not.
  static int notchedPortraitFullScreenMemory();
  static void setNotchedPortraitFullScreenMemory(int memory);
  void startListeningForRotation();
  void stopListeningForRotation();
  bool isListeningForRotation() const { return listeningForRotation_; }

  // ---- allowed orientations
  bool shouldAutorotate() const override;
  long supportedInterfaceOrientations() const override;
  // A YES also tells the stage view the orientation.
  bool shouldAutorotateToInterfaceOrientation(long orientation);
  bool shouldAutorotateAsPerAspectRatio(long orientation) const;

  // ---- the system's rotation
  void viewWillTransitionToSize(const host::ui::CGSize& size,
                                host::ui::ViewControllerTransitionCoordinator& coordinator) override;
  void willRotateToInterfaceOrientation(long orientation, double duration);
  void willAnimateRotationToInterfaceOrientation(long orientation, double duration);
  void didRotateFromInterfaceOrientation(long from);
  // The end of the script world's rotation: the view takes the new bounds (and the status bar hides).
  void finalizeAnimation(const CTViewRotationContext& context);
  void rotationDidStop(const CTViewRotationContext& context);

  // "CTStageViewDidLoadNotification": the layout with the stage's size, then the view is shown on the next
  // turn of the run loop.
  void stageViewDidLoad();

 private:
  void unhideView();
  void didReorientFromOrientation(long from);
  void hideTheStatusBar(bool hidden);
  // Runs `work` on the next turn of the run loop while the controller lives.
  void later(std::function<void()> work);

  std::shared_ptr<CTStandaloneView> viewCache_;
  bool stageLoaded_ = false;
  bool stageLoadCodeReady_ = false;
  long orientation_ = 0;
  bool reorienting_ = false;
  bool userInitiatedRotation_ = false;
  bool fullScreenChangePending_ = false;
  long pendingOrientation_ = 0;
  std::weak_ptr<host::ui::ImageView> defaultImageView_;
  std::unique_ptr<CTViewRotationContext> context_;
  int aspectRatio_ = 0;
  bool autoOrients_ = false;
  bool listeningForRotation_ = false;
  bool appDidBecomeActive_ = false;
  bool willReorientStatusBar_ = false;
  bool fullScreenBeforeLandscape_ = false;
  bool restorePortraitFullScreenMode_ = false;
  host::ui::CGRect oldBounds_;
  host::ui::CGAffineTransform oldTransform_;
  bool willHideStatusBar_ = false;
  bool observing_ = false;
  // Cleared by the destructor, so that a queued unhiding finds the controller gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ios
