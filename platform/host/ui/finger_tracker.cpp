// Finger reports to touch events: the table of fingers that are down, stationary marking, and the removal of
// ended fingers once their event has been delivered.
#include "platform/host/ui/finger_tracker.h"

#include <algorithm>

#include "platform/host/ui/application.h"
#include "platform/host/ui/window.h"

namespace host::ui {

std::shared_ptr<Touch> FingerTracker::touchFor(int finger) const {
  for (const auto& [f, touch] : down_) {
    if (f == finger) return touch;
  }
  return nullptr;
}

void FingerTracker::send(Window& window, double timestamp) {
  TouchSet all;
  for (const auto& entry : down_) all.push_back(entry.second);
  window.sendEvent(Event(std::move(all), timestamp));
  // Fingers that ended leave the table only after their last delivery.
  std::erase_if(down_, [](const auto& entry) {
    TouchPhase p = entry.second->phase();
    return p == TouchPhase::ended || p == TouchPhase::cancelled;
  });
  for (const auto& entry : down_) entry.second->markStationary();
}

void FingerTracker::deliver(const std::vector<FingerChange>& changes, Window* window) {
  if (!window) {
    Application* app = Application::sharedApplication();
    window = app ? app->keyWindow() : nullptr;
  }
  if (!window || changes.empty()) return;
  // A touch-down of a finger that is down means the driver lost that finger's end: its old touch is
  // cancelled first, in an event of its own, so that the new touch starts from a clean table.
  bool lostEnds = false;
  for (const FingerChange& c : changes) {
    std::shared_ptr<Touch> touch = c.phase == TouchPhase::began ? touchFor(c.finger) : nullptr;
    if (!touch) continue;
    touch->update(TouchPhase::cancelled, touch->locationInView(nullptr), c.timestamp);
    lostEnds = true;
  }
  if (lostEnds) send(*window, changes.front().timestamp);

  double timestamp = 0;
  bool changed = false;
  for (const FingerChange& c : changes) {
    timestamp = std::max(timestamp, c.timestamp);
    if (c.phase == TouchPhase::began) {
      if (touchFor(c.finger)) continue;  // a second touch-down of one finger in one moment
      down_.emplace_back(c.finger, std::make_shared<Touch>(window, c.location, c.timestamp, c.tapCount));
      changed = true;
    } else if (std::shared_ptr<Touch> touch = touchFor(c.finger);
               touch && c.phase != TouchPhase::stationary) {
      // The tap count is the touch-down's, for the whole life of the touch.
      touch->update(c.phase, c.location, c.timestamp);
      changed = true;
    }
  }
  if (changed) send(*window, timestamp);
}

}  // namespace host::ui
