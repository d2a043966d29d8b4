// Tap counting: a finger that comes back within 0.3 s and 10 points of its last lift counts up; farther,
// later, another finger or a cancelled touch starts again.
#include "platform/host/drivers/tap_counter.h"

#include <gtest/gtest.h>

#include <vector>

namespace host::drivers {
namespace {

struct Step {
  int finger;
  PointerPhase phase;
  double t;
  double x;
  double y;
  int tapCount;
};

void play(const char* name, const std::vector<Step>& steps) {
  SCOPED_TRACE(name);
  TapCounter counter;
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    PointerEvent e;
    e.finger = s.finger;
    e.phase = s.phase;
    e.timestamp = s.t;
    e.x = s.x;
    e.y = s.y;
    counter.stamp(e);
    EXPECT_EQ(e.tapCount, s.tapCount) << "step " << i;
  }
}

constexpr PointerPhase B = PointerPhase::kBegan;
constexpr PointerPhase M = PointerPhase::kMoved;
constexpr PointerPhase E = PointerPhase::kEnded;
constexpr PointerPhase C = PointerPhase::kCancelled;

TEST(TapCounting, SameFingerSoonAndCloseCountsUpAndEveryRecordCarriesTheCount) {
  play("three quick taps", {{1, B, 0.0, 50, 50, 1},
                            {1, E, 0.1, 50, 50, 1},
                            {1, B, 0.38, 55, 58, 2},  // 0.28 s after the lift, 9.4 points away
                            {1, M, 0.45, 80, 80, 2},
                            {1, E, 0.5, 52, 52, 2},
                            {1, B, 0.6, 52, 52, 3},
                            {1, E, 0.7, 52, 52, 3}});
}

TEST(TapCounting, LaterFartherCancelledOrAnotherFingerStartsAgain) {
  play("later", {{1, B, 0.0, 50, 50, 1}, {1, E, 0.1, 50, 50, 1}, {1, B, 0.41, 50, 50, 1}});
  play("farther", {{1, B, 0.0, 50, 50, 1}, {1, E, 0.1, 50, 50, 1}, {1, B, 0.2, 50, 60.5, 1}});
  // The distance counts from where the finger lifted, not where it came down.
  play("moved away before lifting",
       {{1, B, 0.0, 50, 50, 1}, {1, M, 0.05, 90, 50, 1}, {1, E, 0.1, 90, 50, 1}, {1, B, 0.2, 50, 50, 1}});
  play("cancelled", {{1, B, 0.0, 50, 50, 1}, {1, C, 0.1, 50, 50, 1}, {1, B, 0.2, 50, 50, 1}});
  play("another finger", {{1, B, 0.0, 50, 50, 1}, {1, E, 0.1, 50, 50, 1}, {2, B, 0.2, 50, 50, 1}});
  play("a sequence restarts after a slow tap", {{1, B, 0.0, 50, 50, 1},
                                                {1, E, 0.1, 50, 50, 1},
                                                {1, B, 0.2, 50, 50, 2},
                                                {1, E, 0.3, 50, 50, 2},
                                                {1, B, 1.0, 50, 50, 1},
                                                {1, E, 1.1, 50, 50, 1},
                                                {1, B, 1.2, 50, 50, 2}});
}

}  // namespace
}  // namespace host::drivers
