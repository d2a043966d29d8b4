// One finger on the screen (Touch) and the touch event that carries a set of them (Event). The driver that
// reads the fingers (headless input script or window events) makes one Touch per finger at touch-down and
// updates it in place for every later phase, stamping it with the process's monotonic clock (virtual when
// headless); the window hit-tests it at touch-down and then always delivers it to the same view.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/host/ui/geometry.h"
#include "platform/host/ui/responder.h"

namespace host::ui {

class View;
class Window;

enum class TouchPhase : int { began = 0, moved = 1, stationary = 2, ended = 3, cancelled = 4 };

class Touch {
 public:
  // A finger down at `location` in the window's coordinates at `timestamp` (seconds of the monotonic
  // clock, `mediaTime`), with its tap count (1 for a first tap; the driver counts repeated taps).
  // The window is held weakly (through the shared_ptr that owns it, when one does).
  Touch(Window* window, CGPoint location, double timestamp, int tapCount = 1);

  // The time of the latest phase, in seconds of the monotonic clock.
  static double now();

  TouchPhase phase() const { return phase_; }
  double timestamp() const { return timestamp_; }
  int tapCount() const { return tapCount_; }
  // Unique in the process and the same for every phase of the finger.
  uint64_t identity() const { return identity_; }
  // The view the touch was delivered to at touch-down (null before, or once that view is gone) and the
  // window it is on.
  std::shared_ptr<View> view() const { return view_.lock(); }
  std::shared_ptr<Window> window() const { return window_.lock(); }

  // Where the finger is, and where it was at the previous phase, in `view`'s coordinates (null: the
  // window's).
  CGPoint locationInView(const View* view) const;
  CGPoint previousLocationInView(const View* view) const;

  // The driver's side: the next phase at `location` (window coordinates) and time.
  void update(TouchPhase phase, CGPoint location, double timestamp);
  void setTapCount(int count) { tapCount_ = count; }
  // Unchanged in this event: the previous location becomes the current one.
  void markStationary() {
    phase_ = TouchPhase::stationary;
    previousLocation_ = location_;
  }
  // The window's side, at touch-down.
  void setView(const std::shared_ptr<View>& view) { view_ = view; }

 private:
  std::weak_ptr<Window> window_;
  std::weak_ptr<View> view_;
  CGPoint location_;
  CGPoint previousLocation_;
  double timestamp_;
  int tapCount_;
  TouchPhase phase_ = TouchPhase::began;
  uint64_t identity_;
};

class Event {
 public:
  Event(TouchSet touches, double timestamp) : touches_(std::move(touches)), timestamp_(timestamp) {}
  // Every finger on the screen, also the ones that did not change (stationary).
  const TouchSet& allTouches() const { return touches_; }
  TouchSet touchesForView(const View* view) const;
  double timestamp() const { return timestamp_; }

 private:
  TouchSet touches_;
  double timestamp_;
};

}  // namespace host::ui
