// The application's window: the root of a view tree, the holder of the root view controller, and the
// place where touch events enter the tree (hit test at touch-down, then the same view for every phase).
#pragma once

#include <memory>

#include "platform/host/ui/touch.h"
#include "platform/host/ui/view.h"

namespace host::ui {

class Window : public View {
 public:
  explicit Window(const CGRect& frame = {});
  ~Window() override;

  // Shows the window and makes it the shared application's key window.
  void makeKeyAndVisible();
  bool isKeyWindow() const;

  // Setting it puts the controller's view (loaded if needed) into the window, sized to the window's bounds,
  // in place of the previous controller's view.
  const std::shared_ptr<ViewController>& rootViewController() const { return rootViewController_; }
  void setRootViewController(std::shared_ptr<ViewController> controller);

  // Delivers a touch event: each touch that began and has no view yet gets the view that `hitTest` finds at
  // its location (the window itself when none); then, view by view in the order of their first touch, the
  // began, moved, ended and cancelled touches go to that view's matching call. Stationary touches are not
  // delivered.
  void sendEvent(const Event& event);

  Responder* nextResponder() const override;

 private:
  std::shared_ptr<ViewController> rootViewController_;
};

}  // namespace host::ui
