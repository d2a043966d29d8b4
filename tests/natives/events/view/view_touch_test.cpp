// Touch and gesture input through the View's entry points on the input world's sprites: the gates (no
// listener anywhere, no phase bit, a stationary finger, a paused or unplayed player, the debugger's hold on
// pure moves), the capture released by a begin and an end, a cancel reported like an end, and the gesture
// target kept for an update but hit-tested again once its begin target left the display list.
#include <gtest/gtest.h>

#include "natives/events/view/touch_to_mouse.h"
#include "tests/natives/events/view/input_world.h"

namespace natives_testing {
namespace {

using coreplayer::GestureEventData;
using coreplayer::TouchEventData;

class HeldDebugger : public coreplayer::PlayerDebugger {
 public:
  bool isSuspended() const override { return true; }
};

class ViewTouchTest : public InputWorld {
 protected:
  static TouchEventData touch(uint8_t stage, float x, float y, int32_t id = 7) {
    TouchEventData t;
    t.id = id;
    t.primaryPoint = true;
    t.stage = stage;
    t.x = x;
    t.y = y;
    return t;
  }
  static GestureEventData gesture(uint8_t phase, int32_t x, int32_t y) {
    GestureEventData g;
    g.type = "gestureZoom";
    g.phase = phase;
    g.x = x;
    g.y = y;
    return g;
  }
  // Notes each delivery of `type` to the node as "<name> <type>".
  void note(SObject* node, const char* name, const char* type, size_t slot) {
    const std::string key = std::string(name) + " " + type;
    actions[key] = [this, key](coreplayer::EventObject*) { calls.push_back(key); };
    listen(node, type, key.c_str(), slot);
  }
};

TEST_F(ViewTouchTest, WithoutATouchListenerATouchCostsNothing) {
  EXPECT_FALSE(view->handleTouch(touch(3, kCx, kCy)));
  EXPECT_EQ(dispatcher().touchPointCount(), 0u);
  EXPECT_TRUE(calls.empty()) << "not even the capture is released";
  note(c, "c", "touchBegin", 4);
  EXPECT_TRUE(view->handleTouch(touch(3, kCx, kCy)));
  EXPECT_NE(dispatcher().touchPoint(7), nullptr);
}

TEST_F(ViewTouchTest, TouchesNeedAPhaseBitAPlayingPlayerAndPureMovesWaitForTheDebugger) {
  note(c, "c", "touchBegin", 4);
  struct Gate {
    const char* name;
    uint8_t stage;
    void (*set)(coreplayer::CorePlayer*, bool on);
  };
  const Gate gates[] = {
      {"stationary", 0, [](coreplayer::CorePlayer*, bool) {}},
      {"no phase bit", 0x40, [](coreplayer::CorePlayer*, bool) {}},
      {"paused", 3, [](coreplayer::CorePlayer* q, bool on) { q->paused = on; }},
      {"not yet playing", 3, [](coreplayer::CorePlayer* q, bool on) { q->playing = !on; }},
      {"input switched off", 3, [](coreplayer::CorePlayer* q, bool on) { q->inputEnabled = !on; }},
  };
  for (const Gate& g : gates) {
    SCOPED_TRACE(g.name);
    g.set(player, true);
    EXPECT_FALSE(view->handleTouch(touch(g.stage, kCx, kCy)));
    EXPECT_EQ(dispatcher().touchPointCount(), 0u);
    g.set(player, false);
  }
  ASSERT_TRUE(view->handleTouch(touch(3, kCx, kCy)));
  player->debugger = std::make_unique<HeldDebugger>();
  view->handleTouch(touch(1, kCx + 2, kCy));
  EXPECT_EQ(dispatcher().touchPoint(7)->data.x, float(kCx));
  player->debugger.reset();
  view->handleTouch(touch(1, kCx + 2, kCy));
  EXPECT_EQ(dispatcher().touchPoint(7)->data.x, float(kCx + 2));
}

TEST_F(ViewTouchTest, ABeginAndAnEndReleaseTheCaptureAndACancelIsReportedLikeAnEnd) {
  note(c, "c", "touchBegin", 4);
  note(c, "c", "touchEnd", 5);
  view->handleTouch(touch(3, kCx, kCy));
  view->handleTouch(touch(1, kCx + 1, kCy));
  // The shell gives a cancelled finger the end bit alone.
  view->handleTouch(touch(4, kCx + 1, kCy));
  EXPECT_EQ(calls, (std::vector<std::string>{"c touchBegin", "release", "c touchEnd", "release"}));
  EXPECT_EQ(dispatcher().touchPointCount(), 0u);
}

TEST_F(ViewTouchTest, AGestureUpdateKeepsItsTargetUntilTheTargetLeavesTheDisplayList) {
  EXPECT_FALSE(view->handleGesture(gesture(2, kCx, kCy))) << "no gesture listener";
  note(c, "c", "gestureZoom", 4);
  note(d, "d", "gestureZoom", 5);
  EXPECT_TRUE(view->handleGesture(gesture(2, kCx, kCy)));
  // An update over D still goes to C, where the gesture began.
  view->handleGesture(gesture(1, kDx, kDy));
  EXPECT_EQ(calls, (std::vector<std::string>{"c gestureZoom", "release", "c gestureZoom", "release"}));
  calls.clear();
  withCode([&] { call(atomOf(b), "removeChild", {atomOf(c)}); });
  view->handleGesture(gesture(1, kDx, kDy));
  EXPECT_EQ(calls, (std::vector<std::string>{"d gestureZoom", "release"}));
  calls.clear();
  // A lone all is hit-tested like a begin.
  view->handleGesture(gesture(8, kDx, kDy));
  EXPECT_EQ(calls.front(), "d gestureZoom");
}

// ---- end to end: the sprite's listeners hear the platform's touches

TEST_F(ViewTouchTest, AMappedTouchBeginIsAForcedMoveThenAPressAtTheTouchedPoint) {
  note(c, "c", "mouseMove", 4);
  note(c, "c", "mouseDown", 5);
  double localX = -1, localY = -1;
  actions["c mouseDown"] = [&](coreplayer::EventObject* e) {
    calls.push_back("c mouseDown");
    localX = eventNumber(e, "localX");
    localY = eventNumber(e, "localY");
  };
  dispatcher().mapTouchToMouse = false;
  EXPECT_FALSE(coreplayer::mapTouchToMouse(*view, touch(3, kCx, kCy))) << "touches are not mapped";
  EXPECT_TRUE(calls.empty());
  dispatcher().mapTouchToMouse = true;
  // The pointer already rests on the point: only the force lets the move through.
  player->pointerPosition = {kCx, kCy};
  player->pointerDisplayList = list;
  EXPECT_TRUE(coreplayer::mapTouchToMouse(*view, touch(3, kCx + 0.75f, kCy)));
  EXPECT_EQ(calls, (std::vector<std::string>{"c mouseMove", "capture", "c mouseDown"}));
  // C's square lies at (35, 20): the point is (5, 5) inside it, in whole pixels.
  EXPECT_EQ(localX, 5);
  EXPECT_EQ(localY, 5);
  calls.clear();
  coreplayer::mapTouchToMouse(*view, touch(4, kCx, kCy));
  EXPECT_TRUE(player->mousePressed == false);
}

TEST_F(ViewTouchTest, ATapOnTheSpriteInTouchPointModeGivesBeginEndAndTap) {
  note(c, "c", "touchBegin", 4);
  note(c, "c", "touchEnd", 5);
  note(c, "c", "touchTap", 6);
  double local[2] = {-1, -1}, stage[2] = {-1, -1};
  actions["c touchBegin"] = [&](coreplayer::EventObject* e) {
    calls.push_back("c touchBegin");
    local[0] = eventNumber(e, "localX");
    local[1] = eventNumber(e, "localY");
    stage[0] = eventNumber(e, "stageX");
    stage[1] = eventNumber(e, "stageY");
  };
  view->handleTouch(touch(3, kCx, kCy));
  view->handleTouch(touch(4, kCx, kCy));
  EXPECT_EQ(calls,
            (std::vector<std::string>{"c touchBegin", "release", "c touchEnd", "c touchTap", "release"}));
  // The finger's view pixels arrive in C's pixels (its square lies at (35, 20)), and back on the stage.
  EXPECT_EQ(local[0], kCx - 35);
  EXPECT_EQ(local[1], kCy - 20);
  EXPECT_EQ(stage[0], kCx);
  EXPECT_EQ(stage[1], kCy);
}

}  // namespace
}  // namespace natives_testing
