// A view controller: owns its root view, made on first request by `loadView` and followed by
// `viewDidLoad`, and answers which interface orientations it supports.
#pragma once

#include <memory>

#include "platform/host/ui/responder.h"
#include "platform/host/ui/view.h"

namespace host::ui {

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

  Responder* nextResponder() const override;

 private:
  std::shared_ptr<View> view_;
};

}  // namespace host::ui
