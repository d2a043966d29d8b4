// A view controller: owns its root view, made on first request by `loadView` and followed by
// `viewDidLoad`, and answers which interface orientations it supports.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/host/ui/responder.h"
#include "platform/host/ui/view.h"

namespace host::ui {

// What a controller is handed when the system changes its view's size: the transition's duration, and
// animations to run beside it with their completions. Here animations jump to their end: every animation
// runs when the system lays the new size out, and the completions run on the next turn of the run loop.
class ViewControllerTransitionCoordinator {
 public:
  explicit ViewControllerTransitionCoordinator(double duration) : duration_(duration) {}
  double transitionDuration() const { return duration_; }
  void animateAlongsideTransition(std::function<void()> animation, std::function<void()> completion);

  // The system's side: runs the animations, then posts the completions to the current run loop.
  void finish();

 private:
  double duration_;
  std::vector<std::function<void()>> animations_;
  std::vector<std::function<void()>> completions_;
};

class ViewController : public Responder {
 public:
  ViewController() = default;
  ~ViewController() override;

  // Loads the view when it is not loaded yet: `loadView`, then `viewDidLoad`.
  const std::shared_ptr<View>& view();
  bool isViewLoaded() const { return view_ != nullptr; }
  void setView(std::shared_ptr<View> view);

  // Makes the view and sets it with `setView`; by default a plain view of the main screen's bounds.
  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void didReceiveMemoryWarning() {}
  virtual bool shouldAutorotate() const { return true; }
  // An orientation mask (orientation.h): every orientation on a pad, all but upside down on a phone.
  virtual long supportedInterfaceOrientations() const;
  // The view is about to take `size`; by default nothing.
  virtual void viewWillTransitionToSize(const CGSize& size,
                                        ViewControllerTransitionCoordinator& coordinator) {}

  Responder* nextResponder() const override;

 private:
  std::shared_ptr<View> view_;
};

}  // namespace host::ui
