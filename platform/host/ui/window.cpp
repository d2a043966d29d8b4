// The window: key status with the shared application, the root controller's view, and the delivery of touch
// events to the views they began in.
#include "platform/host/ui/window.h"

#include <algorithm>

#include "platform/host/ui/application.h"
#include "platform/host/ui/view_controller.h"

namespace host::ui {

Window::Window(const CGRect& frame) : View(frame) {
  // Windows start hidden; makeKeyAndVisible shows them.
  setHidden(true);
}

Window::~Window() {
  Application* app = Application::sharedApplication();
  if (app && app->keyWindow_ == this) app->keyWindow_ = nullptr;
}

void Window::makeKeyAndVisible() {
  setHidden(false);
  if (Application* app = Application::sharedApplication()) app->keyWindow_ = this;
}

bool Window::isKeyWindow() const {
  Application* app = Application::sharedApplication();
  return app && app->keyWindow() == this;
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
  if (rootViewController_ && rootViewController_->isViewLoaded()) {
    const std::shared_ptr<View>& old = rootViewController_->view();
    if (old->superview() == this) old->removeFromSuperview();
  }
  rootViewController_ = std::move(controller);
  if (!rootViewController_) return;
  std::shared_ptr<View> view = rootViewController_->view();
  if (!view) return;
  view->setFrame(bounds());
  addSubview(std::move(view));
}

void Window::sendEvent(const Event& event) {
  for (const std::shared_ptr<Touch>& touch : event.allTouches()) {
    if (!touch || touch->phase() != TouchPhase::began || touch->view()) continue;
    View* hit = hitTest(touch->locationInView(nullptr), &event);
    std::shared_ptr<View> target = (hit ? hit : this)->weak_from_this().lock();
    if (target) touch->setView(target);
  }
  // Views in the order of their first touch; each holds a reference while its calls run, since a call may
  // take the view out of the tree.
  std::vector<std::shared_ptr<View>> views;
  for (const std::shared_ptr<Touch>& touch : event.allTouches()) {
    std::shared_ptr<View> view = touch ? touch->view() : nullptr;
    if (view && std::find(views.begin(), views.end(), view) == views.end()) views.push_back(view);
  }
  for (const std::shared_ptr<View>& view : views) {
    TouchSet began, moved, ended, cancelled;
    for (const std::shared_ptr<Touch>& touch : event.allTouches()) {
      if (!touch || touch->view() != view) continue;
      switch (touch->phase()) {
        case TouchPhase::began:
          began.push_back(touch);
          break;
        case TouchPhase::moved:
          moved.push_back(touch);
          break;
        case TouchPhase::ended:
          ended.push_back(touch);
          break;
        case TouchPhase::cancelled:
          cancelled.push_back(touch);
          break;
        case TouchPhase::stationary:
          break;
      }
    }
    if (!began.empty()) view->touchesBegan(began, event);
    if (!moved.empty()) view->touchesMoved(moved, event);
    if (!ended.empty()) view->touchesEnded(ended, event);
    if (!cancelled.empty()) view->touchesCancelled(cancelled, event);
  }
}

Responder* Window::nextResponder() const {
  return Application::sharedApplication();
}

}  // namespace host::ui
