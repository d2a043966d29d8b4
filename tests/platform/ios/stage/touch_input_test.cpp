// Touches on the stage view, through its touch calls with the platform's touch objects, into the real
// platform player: the tap (mouse press and release, touch records of stage 3 and 4, the shell trace), the
// two-finger tap, the swipe, the transform gestures (zoom stages, pan excluding zoom and rotate), the double
// click, cancelled touches, a nested end call, and the hover decision. The view is 320 x 240 points at
// screen scale 2 with a content as large as its bounds, so a view point (x, y) is stage pixel (2x, 2y).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ios/app/shell_trace.h"
#include "player/core/player/player_pointer.h"
#include "tests/platform/ios/stage/stage_fixture.h"

namespace ios::testing {
namespace {

using Lines = std::vector<std::string>;

class TouchTest : public StageViewTest {
 protected:
  void SetUp() override {
    StageViewTest::SetUp();
    if (HasFatalFailure()) return;
    makeView();
    loadAndPlay();
    // The layout gives the stage the view's size, as the standalone view does.
    view->setContentSize(view->bounds().size);
  }
  void later(int64_t ms) { host::VirtualClock::advanceBy(ms * kMs); }
  // The real player's per-pointer state.
  coreplayer::PointerDispatcher& dispatcher() {
    return dynamic_cast<coreplayer::PlayerPointer&>(*player->pointerInput).dispatcher();
  }
  int32_t lastTouchId() const { return view->touches.back().id; }
};

TEST_F(TouchTest, ATapPressesAndReleasesTheMouseAndGivesTouchRecordsOfBeganAndEnded) {
  player->setInputMode(1);  // touch records reach the player's pointer dispatch
  const std::string tracePath = ::testing::TempDir() + "stage_touch_trace.txt";
  ASSERT_TRUE(ShellTrace::open(tracePath));

  auto finger = down(100, 50);
  began({finger});
  EXPECT_EQ(view->log, (Lines{"down 200 100", "touch 3"}));
  EXPECT_TRUE(player->mouseButtonDown);
  EXPECT_EQ(player->pointerPosition.x, 200);
  EXPECT_EQ(player->pointerPosition.y, 100);
  const int32_t id = lastTouchId();
  // Nothing listens for touches: the View keeps the record out of the touch-point table.
  EXPECT_EQ(dispatcher().touchPoint(id), nullptr);

  later(100);
  to(finger, TouchPhase::ended, 100, 50);
  ended({finger});
  ShellTrace::close();
  EXPECT_EQ(view->log, (Lines{"down 200 100", "touch 3", "up 200 100", "touch 4"}));
  EXPECT_FALSE(player->mouseButtonDown);
  EXPECT_EQ(dispatcher().touchPoint(id), nullptr);

  ASSERT_EQ(view->touches.size(), 2u);
  for (const coreplayer::TouchEventData& record : view->touches) {
    EXPECT_EQ(record.id, id);
    EXPECT_TRUE(record.primaryPoint);
    EXPECT_EQ(record.x, 200);
    EXPECT_EQ(record.y, 100);
    EXPECT_EQ(record.pressure, 1);
    EXPECT_TRUE(record.samples.empty());
  }
  // Stamped in milliseconds of the monotonic clock the toplevel's start time reads (here the virtual clock).
  EXPECT_EQ(view->touches[1].timestamp, uint64_t(host::monotonicNanos() / kMs));
  EXPECT_EQ(view->touches[1].timestamp - view->touches[0].timestamp, 100u);
  EXPECT_TRUE(view->gestures.empty());
  EXPECT_EQ(view->touchInput().trackedTouchCount(), 0u);

  std::ifstream trace(tracePath);
  Lines lines;
  for (std::string line; std::getline(trace, line);) lines.push_back(line);
  const std::string ids = " id=" + std::to_string(id);
  EXPECT_EQ(lines, (Lines{"touch phase=3" + ids + " x=200 y=100", "touch phase=4" + ids + " x=200 y=100"}));
  std::remove(tracePath.c_str());
}

TEST_F(TouchTest, TwoFingersThatTouchAndLeaveWithinTheWindowGiveOneTwoFingerTap) {
  struct Case {
    const char* name;
    bool liftTogether;
    int64_t secondLiftAfterMs;
    bool tap;
  };
  const Case cases[] = {
      {"one after the other", false, 200, true},
      {"together", true, 0, true},
      {"the second finger too late", false, 600, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view->gestures.clear();
    auto first = down(100, 50);
    began({first});
    later(100);
    auto second = down(140, 90);
    began({second});
    later(100);
    to(first, TouchPhase::ended, 101, 51);
    if (c.liftTogether) {
      to(second, TouchPhase::ended, 141, 91);
      ended({first, second});
    } else {
      ended({first});
      runFor(c.secondLiftAfterMs);
      to(second, TouchPhase::ended, 141, 91);
      ended({second});
    }
    const auto taps = view->gesturesOfType("gestureTwoFingerTap");
    if (!c.tap) {
      EXPECT_TRUE(taps.empty());
      continue;
    }
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(view->gestures.size(), 1u);
    // The midpoint of the touch-down points (120, 70), in stage pixels.
    EXPECT_EQ(taps[0]->x, 240);
    EXPECT_EQ(taps[0]->y, 140);
    EXPECT_EQ(taps[0]->phase, 8);
    EXPECT_EQ(taps[0]->transformFlag, 0);
  }
}

TEST_F(TouchTest, AQuickStrokeIsOneSwipe) {
  struct Case {
    const char* name;
    double dx, dy;
    int64_t afterMs;
    bool swipe;
    float offsetX, offsetY;
    double velocity;  // points per second
  };
  const Case cases[] = {
      {"right", 64, 32, 100, true, 1, 0, 640},
      {"left", -80, 10, 200, true, -1, 0, 400},
      {"down", 20, 70, 100, true, 0, 1, 700},
      {"up", 0, -64, 100, true, 0, -1, 640},
      {"too much drift", 64, 33, 100, false, 0, 0, 0},
      {"too short", 63, 0, 100, false, 0, 0, 0},
      // No time between touch-down and the stroke: the time counts as 1 ms.
      {"no time", 64, 0, 0, true, 1, 0, 64000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view->gestures.clear();
    auto finger = down(100, 100);
    began({finger});
    later(c.afterMs);
    to(finger, TouchPhase::moved, 100 + c.dx, 100 + c.dy);
    moved({finger});
    const auto swipes = view->gesturesOfType("gestureSwipe");
    if (c.swipe) {
      ASSERT_EQ(swipes.size(), 1u);
      EXPECT_EQ(swipes[0]->offsetX, c.offsetX);
      EXPECT_EQ(swipes[0]->offsetY, c.offsetY);
      EXPECT_NEAR(swipes[0]->swipeValue, c.velocity, c.velocity * 1e-9);
      EXPECT_EQ(swipes[0]->phase, 8);
      EXPECT_EQ(swipes[0]->transformFlag, 1);
      EXPECT_EQ(swipes[0]->scaleX, 1);
      // At the touch-down point.
      EXPECT_EQ(swipes[0]->x, 200);
      EXPECT_EQ(swipes[0]->y, 200);
    } else {
      EXPECT_TRUE(swipes.empty());
    }
    // A further move of a swiping finger sends no second swipe.
    later(50);
    const double x = 100 + (c.swipe ? 2 : 1) * c.dx;
    to(finger, TouchPhase::moved, x, 100 + c.dy);
    moved({finger});
    EXPECT_EQ(view->gesturesOfType("gestureSwipe").size(), c.swipe ? 1u : 0u);
    to(finger, TouchPhase::ended, x, 100 + c.dy);
    ended({finger});
    EXPECT_TRUE(view->gesturesOfType("gestureTwoFingerTap").empty());
  }
}

// What the gestures of a log were, as "type phase" lines.
Lines gestureLines(const RecordingStageView& view) {
  Lines out;
  for (const std::string& line : view.log) {
    if (line.rfind("gesture", 0) == 0) out.push_back(line);
  }
  return out;
}

TEST_F(TouchTest, SpreadingFingersZoomFromBeginThroughUpdatesToEnd) {
  const std::string tracePath = ::testing::TempDir() + "stage_gesture_trace.txt";
  ASSERT_TRUE(ShellTrace::open(tracePath));
  auto first = down(100, 100);
  auto second = down(140, 100);
  began({first});
  began({second});
  // The second finger moves 30 points: past 20 the gesture begins; the distance grew by 30 > 16.
  to(second, TouchPhase::moved, 170, 100);
  moved({second});
  // Further apart: an update; the same place again: the scale did not change, no update.
  to(second, TouchPhase::moved, 190, 100);
  moved({second});
  to(second, TouchPhase::moved, 190, 100);
  moved({second});
  to(first, TouchPhase::ended, 100, 100);
  ended({first});
  ShellTrace::close();

  EXPECT_EQ(gestureLines(*view),
            (Lines{"gesture gestureZoom 2", "gesture gestureZoom 1", "gesture gestureZoom 4"}));
  const auto zooms = view->gesturesOfType("gestureZoom");
  ASSERT_EQ(zooms.size(), 3u);
  // Each reports the change since the previous step: 70/40, then 90/40 - 70/40, plus 1.
  EXPECT_FLOAT_EQ(zooms[0]->scaleX, 1.75f);
  EXPECT_FLOAT_EQ(zooms[1]->scaleX, 1.5f);
  EXPECT_FLOAT_EQ(zooms[2]->scaleX, 1.0f);
  EXPECT_FLOAT_EQ(zooms[2]->scaleY, 1.0f);
  for (const auto* zoom : zooms) {
    EXPECT_EQ(zoom->transformFlag, 1);
    // The midpoint of the touch-down points (120, 100) in stage pixels.
    EXPECT_EQ(zoom->x, 240);
    EXPECT_EQ(zoom->y, 200);
  }
  Lines traced;
  std::ifstream trace(tracePath);
  for (std::string line; std::getline(trace, line);) {
    if (line.rfind("gesture", 0) == 0) traced.push_back(line);
  }
  EXPECT_EQ(traced,
            (Lines{"gesture gestureZoom phase=2 x=240 y=200", "gesture gestureZoom phase=1 x=240 y=200",
                   "gesture gestureZoom phase=4 x=240 y=200"}));
  std::remove(tracePath.c_str());
}

TEST_F(TouchTest, APanExcludesZoomAndRotation) {
  auto first = down(100, 100);
  auto second = down(140, 100);
  began({first, second});
  // Both move 30 points right: neither turned nor spread, so a pan.
  to(first, TouchPhase::moved, 130, 100);
  to(second, TouchPhase::moved, 170, 100);
  moved({first, second});
  // Now they turn and spread far past the thresholds: still the pan alone.
  to(first, TouchPhase::moved, 130, 40);
  to(second, TouchPhase::moved, 260, 200);
  moved({first, second});
  to(second, TouchPhase::ended, 260, 200);
  ended({second});

  EXPECT_EQ(gestureLines(*view),
            (Lines{"gesture gesturePan 2", "gesture gesturePan 1", "gesture gesturePan 4"}));
  const auto pans = view->gesturesOfType("gesturePan");
  ASSERT_EQ(pans.size(), 3u);
  EXPECT_FLOAT_EQ(pans[0]->offsetX, 30);
  EXPECT_FLOAT_EQ(pans[0]->offsetY, 0);
}

TEST_F(TouchTest, TurningFingersRotate) {
  auto first = down(100, 100);
  auto second = down(140, 100);
  began({first, second});
  // The second finger swings 30 degrees up about the first, at the same distance.
  to(second, TouchPhase::moved, 134.64, 80);
  moved({second});
  to(second, TouchPhase::ended, 134.64, 80);
  ended({second});
  const Lines lines = gestureLines(*view);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "gesture gestureRotate 2");
  EXPECT_EQ(lines.back(), "gesture gestureRotate 4");
  EXPECT_TRUE(view->gesturesOfType("gestureZoom").empty());
  EXPECT_TRUE(view->gesturesOfType("gesturePan").empty());
  // Degrees from the upward vertical towards positive x: turning up (towards negative x) is negative.
  EXPECT_NEAR(view->gesturesOfType("gestureRotate").front()->rotation, -30, 0.01);
}

TEST_F(TouchTest, ZoomAndRotationOfOneStepShareOneRecord) {
  auto first = down(100, 100);
  auto second = down(140, 100);
  began({first, second});
  // The pair spreads from 40 to 64.03 points and turns by atan(40 / 50) = 38.66 degrees in one move.
  to(second, TouchPhase::moved, 150, 60);
  moved({second});
  EXPECT_EQ(gestureLines(*view), (Lines{"gesture gestureZoom 2", "gesture gestureRotate 2"}));
  ASSERT_EQ(view->gestures.size(), 2u);
  EXPECT_NEAR(view->gestures[0].scaleX, 1.6008, 1e-4);
  EXPECT_NEAR(view->gestures[1].rotation, -38.66, 0.01);
  // The rotation's record still carries the zoom's scale.
  EXPECT_EQ(view->gestures[1].scaleX, view->gestures[0].scaleX);
}

TEST_F(TouchTest, ASecondTapReleasesThenDoubleClicksAndCancelledEndsAsEnded) {
  for (TouchPhase phase : {TouchPhase::ended, TouchPhase::cancelled}) {
    SCOPED_TRACE(int(phase));
    view->log.clear();
    auto finger = down(10, 20, 2);
    began({finger});
    to(finger, phase, 10, 20);
    if (phase == TouchPhase::ended) {
      ended({finger});
    } else {
      cancelled({finger});
    }
    EXPECT_EQ(view->log, (Lines{"down 20 40", "touch 3", "up 20 40", "double 20 40", "touch 4"}));
    EXPECT_FALSE(player->mouseButtonDown);
    EXPECT_EQ(view->touchInput().trackedTouchCount(), 0u);
    EXPECT_EQ(view->touchInput().activeTouchCount(), 0);
  }
}

TEST_F(TouchTest, ANestedEndCallWithNoTouchActiveLeavesTheDepthAsItFoundIt) {
  const TouchInput& input = view->touchInput();
  auto finger = down(10, 20, 2);
  began({finger});
  to(finger, TouchPhase::ended, 10, 20);
  // The double click reaches scripts, which end the same touches again while the outer call is inside.
  int64_t depthInside = -2;
  bool flagInside = true;
  int64_t depthAfterNested = -2;
  bool flagAfterNested = false;
  view->onDoubleClick = [&] {
    depthInside = input.touchesEndedRecursionDepth();
    flagInside = input.didRecurseTouchesEnded();
    ended({finger});
    depthAfterNested = input.touchesEndedRecursionDepth();
    flagAfterNested = input.didRecurseTouchesEnded();
  };
  ended({finger});
  EXPECT_EQ(depthInside, 0);
  EXPECT_FALSE(flagInside);
  // The nested call finds no active touch: it puts the depth back and leaves the flag that makes the outer
  // call stop its loop.
  EXPECT_EQ(depthAfterNested, 0);
  EXPECT_TRUE(flagAfterNested);
  // The outermost call restores both.
  EXPECT_EQ(input.touchesEndedRecursionDepth(), -1);
  EXPECT_FALSE(input.didRecurseTouchesEnded());
  EXPECT_EQ(input.activeTouchCount(), 0);
  EXPECT_EQ(input.trackedTouchCount(), 0u);
  // An end call outside any touch changes nothing.
  ended({finger});
  EXPECT_EQ(input.touchesEndedRecursionDepth(), -1);
  EXPECT_FALSE(input.didRecurseTouchesEnded());
}

TEST_F(TouchTest, APendingCloseSkipsTheWholeHandler) {
  auto finger = down(10, 20);
  player->requestClose();
  began({finger});
  // The guard closed the player in place of the work: no press, no record, no bookkeeping.
  EXPECT_FALSE(coreplayer::PlatformGlobals::isLivePlayer(player));
  EXPECT_EQ(view->player(), nullptr);
  EXPECT_TRUE(view->log.empty());
  EXPECT_EQ(view->touchInput().trackedTouchCount(), 0u);
  EXPECT_EQ(view->touchInput().activeTouchCount(), 0);
  to(finger, TouchPhase::ended, 10, 20);
  ended({finger});
  EXPECT_TRUE(view->log.empty());
}

class HoverDelegate : public CTStageViewDelegate {
 public:
  bool touchMayHover(const Touch&) override { return true; }
  void touchDidHover(const Touch&) override { hovers++; }
  int hovers = 0;
};

TEST_F(TouchTest, APressThatMayHoverArrivesAtTheLiftOrNeverOnceItHovered) {
  HoverDelegate delegate;
  view->setDelegate(&delegate);
  // Lifted before 0.75 s: the press comes with the release.
  auto quick = down(10, 20);
  began({quick});
  EXPECT_EQ(view->pressesAndGestures(), Lines{});
  runFor(500);
  to(quick, TouchPhase::ended, 10, 20);
  ended({quick});
  EXPECT_EQ(view->pressesAndGestures(), (Lines{"down 20 40", "up 20 40"}));
  EXPECT_EQ(delegate.hovers, 0);
  EXPECT_FALSE(player->mouseButtonDown);

  // Held past 0.75 s: the finger hovered and its press never comes; moves and the release still do.
  view->log.clear();
  auto slow = down(10, 20);
  began({slow});
  runFor(800);
  EXPECT_EQ(delegate.hovers, 1);
  to(slow, TouchPhase::moved, 15, 20);
  moved({slow});
  to(slow, TouchPhase::ended, 15, 20);
  ended({slow});
  EXPECT_EQ(view->pressesAndGestures(), (Lines{"up 30 40"}));
  EXPECT_EQ(view->log.front(), "touch 3");
  EXPECT_FALSE(view->touchInput().hoverPending());
  view->setDelegate(nullptr);
}

}  // namespace
}  // namespace ios::testing
