// Tap counting per finger, measured from the previous touch's lift to the new touch's press.
#include "platform/host/drivers/tap_counter.h"

#include <cmath>

namespace host::drivers {

void TapCounter::stamp(PointerEvent& event) {
  Finger& f = fingers_[event.finger];
  switch (event.phase) {
    case PointerPhase::kBegan: {
      bool continues = f.lifted && event.timestamp - f.liftTime <= kTapSeconds &&
                       std::hypot(event.x - f.liftX, event.y - f.liftY) <= kTapPoints;
      f.count = continues ? f.count + 1 : 1;
      f.down = true;
      f.lifted = false;
      break;
    }
    case PointerPhase::kMoved:
      break;
    case PointerPhase::kEnded:
      f.down = false;
      f.lifted = true;
      f.liftTime = event.timestamp;
      f.liftX = event.x;
      f.liftY = event.y;
      break;
    case PointerPhase::kCancelled:
      f.down = false;
      f.lifted = false;
      break;
  }
  event.tapCount = f.count > 0 ? f.count : 1;
}

}  // namespace host::drivers
