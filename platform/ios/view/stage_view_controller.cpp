#include "platform/ios/view/stage_view_controller.h"

#include <algorithm>

#include "platform/host/ui/view_animation.h"
#include "platform/ios/view/ct_stage_view.h"

namespace ios {

CTStageViewController::CTStageViewController(const host::ui::CGRect& frame) : frame_(frame) {}

CTStageViewController::~CTStageViewController() {
  if (textFieldIsTransforming_) host::ui::cancelViewAnimation(animation_);
}

void CTStageViewController::loadView() {
  textFieldIsTransforming_ = false;
  stageWebViewScrolled_ = false;
  pendingTransform_ = host::ui::CGAffineTransform::identity();
  videoView_ = nullptr;
  setView(std::make_shared<CTStageView>(frame_, this));
}

CTStageView* CTStageViewController::stageView() {
  return static_cast<CTStageView*>(view().get());
}

void CTStageViewController::scrollRectIntoView(const host::ui::CGRect& rect,
                                               const host::ui::CGRect& viewRect) {
  if (stageWebViewScrolled_) return;
  double offset = 0;
  double top = rect.origin.y, bottom = rect.origin.y + rect.size.height;
  if (!(top >= viewRect.origin.y && bottom <= viewRect.origin.y + viewRect.size.height)) {
    // Centres the rectangle in the visible band, never further than the keyboard's height.
    double desired = (top - viewRect.origin.y) - (viewRect.size.height - rect.size.height) * 0.5;
    offset = std::min(std::max(desired, 0.0), view()->bounds().size.height - viewRect.size.height);
  }
  const host::ui::CGAffineTransform& current = view()->transform();
  setPendingTransform(current.translated(0, -current.ty - offset));
  if (isTextFieldTransforming()) return;
  animateTransform(pendingTransform_);
}

void CTStageViewController::animateTransform(const host::ui::CGAffineTransform& t) {
  if (t == view()->transform()) return;
  textFieldIsTransforming_ = true;
  animation_ = host::ui::animateViews(
      kScrollDuration,
      [&] {
        view()->setTransform(t);
        if (videoView_) videoView_->setTransform(t);
      },
      [this] { textFieldTransformationDidStop(); });
}

void CTStageViewController::textFieldTransformationDidStop() {
  textFieldIsTransforming_ = false;
  animateTransform(pendingTransform_);
}

}  // namespace ios
