// Tap counting: a finger that comes down again within 0.3 s and 10 points of where and when it last lifted
// continues that finger's tap sequence (tapCount 2, 3, ...); anything farther, later, or after a cancelled
// touch starts again at 1. Every record of one touch carries the count its began record got.
#pragma once

#include <map>

#include "platform/host/drivers/pointer_event.h"

namespace host::drivers {

class TapCounter {
 public:
  static constexpr double kTapSeconds = 0.3;
  static constexpr double kTapPoints = 10.0;

  // Sets event.tapCount from the finger's history and updates it.
  void stamp(PointerEvent& event);
  void reset() { fingers_.clear(); }

 private:
  struct Finger {
    bool down = false;
    int count = 0;
    bool lifted = false;  // the last touch ended (not cancelled)
    double liftTime = 0;
    double liftX = 0;
    double liftY = 0;
  };
  std::map<int, Finger> fingers_;
};

}  // namespace host::drivers
