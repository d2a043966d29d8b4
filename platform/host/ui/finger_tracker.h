// The system's side of touches: turns the fingers a driver reports into touches on a window. Each finger
// keeps one Touch from its touch-down to its end; every event carries all fingers that are down (those that
// did not change as stationary) and goes to the window, the key window unless another is given.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "platform/host/ui/touch.h"

namespace host::ui {

class FingerTracker {
 public:
  struct FingerChange {
    int finger = 0;
    TouchPhase phase = TouchPhase::began;  // began, moved, ended or cancelled
    CGPoint location;                      // window points
    double timestamp = 0;                  // seconds of the monotonic clock
    int tapCount = 1;                      // counted at touch-down; later changes keep it
  };

  // One input moment: the fingers that changed together. A touch-down of a finger that is already down
  // first cancels its old touch (in an event of its own); a change of a finger that is not down, and a
  // stationary change, are ignored. Without a window nothing is delivered and nothing is kept.
  void deliver(const std::vector<FingerChange>& changes, Window* window = nullptr);

  size_t fingersDown() const { return down_.size(); }
  // The touch of a finger that is down, or null.
  std::shared_ptr<Touch> touchFor(int finger) const;

 private:
  void send(Window& window, double timestamp);

  std::vector<std::pair<int, std::shared_ptr<Touch>>> down_;  // in the order the fingers went down
};

}  // namespace host::ui
