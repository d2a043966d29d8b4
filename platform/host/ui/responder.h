// The responder chain: every view, view controller, window and the application is a responder with a next
// one (a view's next is its view controller when it is that controller's root view, else its superview; a
// controller's next is its view's superview; a window's next is the application). Touches that a responder
// does not take go up the chain, as on the platform.
#pragma once

#include <memory>
#include <vector>

namespace host::ui {

class Touch;
class Event;

// The touches of one call, in the order their fingers went down; a finger keeps one Touch object from
// its touch-down to its end, so identity compares fingers.
using TouchSet = std::vector<std::shared_ptr<Touch>>;

class Responder {
 public:
  Responder() = default;
  virtual ~Responder();
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  virtual Responder* nextResponder() const { return nullptr; }
  virtual bool canBecomeFirstResponder() const { return false; }

  // Each hands the touches to the next responder unless overridden.
  virtual void touchesBegan(const TouchSet& touches, const Event& event);
  virtual void touchesMoved(const TouchSet& touches, const Event& event);
  virtual void touchesEnded(const TouchSet& touches, const Event& event);
  virtual void touchesCancelled(const TouchSet& touches, const Event& event);
};

}  // namespace host::ui
