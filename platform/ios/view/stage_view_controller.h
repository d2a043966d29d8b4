// CTStageViewController: the controller that owns the stage view. Beside loading it, it offers the text
// inputs one service: slide the whole stage view up (an animation of its transform) so that a rectangle,
// the edited field, is visible above the keyboard, and back when asked with an unobstructed view rectangle.
// Requests made while an animation runs are merged: only the last one is animated, once the running one
// ends. The stage's video view keeps the stage view's transform.
#pragma once

#include "platform/host/runloop/run_loop.h"
#include "platform/host/ui/view_controller.h"

namespace ios {

class CTStageView;

class CTStageViewController : public host::ui::ViewController {
 public:
  static constexpr double kScrollDuration = 0.25;

  // `frame` is the stage view's frame (the key window's bounds).
  explicit CTStageViewController(const host::ui::CGRect& frame);
  ~CTStageViewController() override;

  void loadView() override;
  CTStageView* stageView();

  // Both in the stage view's coordinates (points).
  void scrollRectIntoView(const host::ui::CGRect& rect, const host::ui::CGRect& viewRect);

  host::ui::CGAffineTransform pendingTransform() const { return pendingTransform_; }
  void setPendingTransform(const host::ui::CGAffineTransform& t) { pendingTransform_ = t; }
  bool isTextFieldTransforming() const { return textFieldIsTransforming_; }
  // Set by the stage web view while it has the stage panned for its own keyboard.
  bool stageWebViewScrolled() const { return stageWebViewScrolled_; }
  void setStageWebViewScrolled(bool scrolled) { stageWebViewScrolled_ = scrolled; }
  // Not owned; cleared by its owner before it goes.
  host::ui::View* videoView() const { return videoView_; }
  void setVideoView(host::ui::View* view) { videoView_ = view; }

 private:
  void animateTransform(const host::ui::CGAffineTransform& t);
  void textFieldTransformationDidStop();

  host::ui::CGRect frame_;
  bool textFieldIsTransforming_ = false;
  host::ui::CGAffineTransform pendingTransform_;
  bool stageWebViewScrolled_ = false;
  host::ui::View* videoView_ = nullptr;
  host::TimerId animation_ = 0;
};

}  // namespace ios
