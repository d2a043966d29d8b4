// View controllers: the view made on first request, and the default orientations by device kind.
#include "platform/host/ui/view_controller.h"

#include "platform/host/runloop/run_loop.h"
#include "platform/host/ui/device.h"
#include "platform/host/ui/orientation.h"
#include "platform/host/ui/screen.h"

namespace host::ui {

void ViewControllerTransitionCoordinator::animateAlongsideTransition(std::function<void()> animation,
                                                                     std::function<void()> completion) {
  if (animation) animations_.push_back(std::move(animation));
  if (completion) completions_.push_back(std::move(completion));
}

void ViewControllerTransitionCoordinator::finish() {
  for (auto& animation : animations_) animation();
  animations_.clear();
  for (auto& completion : completions_) RunLoop::current().post(std::move(completion));
  completions_.clear();
}

ViewController::~ViewController() {
  if (view_ && view_->viewController_ == this) view_->viewController_ = nullptr;
}

const std::shared_ptr<View>& ViewController::view() {
  if (!view_) {
    loadView();
    if (view_) viewDidLoad();
  }
  return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
  if (view_ && view_->viewController_ == this) view_->viewController_ = nullptr;
  view_ = std::move(view);
  if (view_) view_->viewController_ = this;
}

void ViewController::loadView() {
  setView(std::make_shared<View>(Screen::mainScreen().bounds()));
}

long ViewController::supportedInterfaceOrientations() const {
  return Device::currentDevice().userInterfaceIdiom() == UserInterfaceIdiom::pad
             ? kInterfaceOrientationMaskAll
             : kInterfaceOrientationMaskAllButUpsideDown;
}

Responder* ViewController::nextResponder() const {
  return view_ ? view_->superview() : nullptr;
}

}  // namespace host::ui
