// Mouse, touch and gesture dispatch over a recording fake of event delivery (type, target, related object,
// count) and a small stage of fake nodes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "player/core/player/mouse_dispatch.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

struct FakeNode {
  std::string name;
  FakeNode* parent = nullptr;
  bool live = true;
  bool trackAsMenu = false;
  bool staticText = false;
};

PointerNode* node(FakeNode* n) {
  return reinterpret_cast<PointerNode*>(n);
}
FakeNode* fake(PointerNode* n) {
  return reinterpret_cast<FakeNode*>(n);
}
FakeNode* fake(PointerObject* o) {
  return reinterpret_cast<FakeNode*>(o);
}

class FakeStage : public PointerScene, public PointerEvents {
 public:
  PointerNode* hitTest(int32_t, int32_t) override { return hit && hit->live ? node(hit) : nullptr; }
  PointerNode* stageRoot() override { return node(&stage); }
  bool isLive(PointerNode* n) override { return fake(n)->live; }
  PointerObject* scriptObject(PointerNode* n) override {
    return objects ? reinterpret_cast<PointerObject*>(n) : nullptr;
  }
  bool isStaticText(PointerNode* n) override { return fake(n)->staticText; }
  bool trackAsMenu(PointerNode* n) override { return fake(n)->trackAsMenu; }
  std::vector<PointerNode*> ancestorChain(PointerObject* o) override {
    std::vector<PointerNode*> chain;
    for (FakeNode* n = fake(o); n && n->live; n = n->parent) chain.push_back(node(n));
    return chain;
  }
  int32_t contentVersion() override { return version; }
  bool paused() override { return isPaused; }
  bool touchScreen() override { return touch; }

  bool dispatch(const PointerEvent& e) override {
    std::string line = std::string(e.type) + " " + fake(e.target)->name;
    if (e.related) line += " <" + fake(e.related)->name + ">";
    if (e.clickCount) line += " " + std::to_string(e.clickCount);
    log.push_back(line);
    if (onEvent) onEvent(e);
    return preventType == e.type;
  }

  FakeNode stage{"stage"};
  FakeNode mid{"mid", &stage};
  FakeNode a{"a", &mid};
  FakeNode b{"b", &mid};
  FakeNode a1{"a1", &a};
  FakeNode b1{"b1", &b};
  FakeNode* hit = nullptr;
  int32_t version = 16;
  bool isPaused = false;
  bool touch = true;
  bool objects = true;  // every node has a script object
  std::string preventType;
  std::vector<std::string> log;
  std::function<void(const PointerEvent&)> onEvent;
};

class PointerDispatchTest : public ::testing::Test {
 protected:
  TouchEventData touchAt(FakeNode* over, uint8_t stage, int32_t id = 7) {
    s.hit = over;
    TouchEventData d;
    d.id = id;
    d.primaryPoint = true;
    d.stage = stage;
    return d;
  }
  bool mouse(FakeNode* over, int32_t kind, int32_t count = 1) {
    s.hit = over;
    return dispatcher.dispatchMouseEvent(kind, 10, 10, count, nullptr);
  }
  FakeStage s;
  PointerDispatcher dispatcher{s, s};
};

TEST_F(PointerDispatchTest, TouchBeginOverAndLiftOnTheSameNode) {
  EXPECT_TRUE(dispatcher.dispatchTouchEvent(touchAt(&s.a, kTouchBegin | kTouchMove), nullptr));
  EXPECT_EQ(s.log, (std::vector<std::string>{"touchBegin a", "touchRollOver a", "touchRollOver mid",
                                             "touchRollOver stage", "touchOver a"}));
  s.log.clear();
  EXPECT_TRUE(dispatcher.dispatchTouchEvent(touchAt(&s.a, kTouchEnd), nullptr));
  EXPECT_EQ(s.log, (std::vector<std::string>{"touchEnd a", "touchTap a", "touchOut a", "touchRollOut a <a>",
                                             "touchRollOut mid <a>", "touchRollOut stage <a>"}));
  EXPECT_EQ(dispatcher.touchPointCount(), 0u);
}

TEST_F(PointerDispatchTest, TouchMovedToASiblingAndLiftedThereGivesNoTap) {
  dispatcher.dispatchTouchEvent(touchAt(&s.a1, kTouchBegin | kTouchMove), nullptr);
  s.log.clear();
  dispatcher.dispatchTouchEvent(touchAt(&s.b1, kTouchMove), nullptr);
  // Only the parts of the chains below the shared parent change.
  EXPECT_EQ(s.log, (std::vector<std::string>{"touchMove b1", "touchOut a1 <b1>", "touchRollOut a1 <b1>",
                                             "touchRollOut a <b1>", "touchRollOver b1 <a1>",
                                             "touchRollOver b <a1>", "touchOver b1 <a1>"}));
  s.log.clear();
  dispatcher.dispatchTouchEvent(touchAt(&s.b1, kTouchEnd), nullptr);
  EXPECT_EQ(s.log.front(), "touchEnd b1");
  EXPECT_EQ(s.log[1], "touchOut b1");
  // trackAsMenu on the node under the finger gives the tap after all.
  dispatcher.dispatchTouchEvent(touchAt(&s.a, kTouchBegin), nullptr);
  s.b.trackAsMenu = true;
  s.log.clear();
  dispatcher.dispatchTouchEvent(touchAt(&s.b, kTouchEnd), nullptr);
  EXPECT_EQ(s.log[1], "touchTap b");
}

TEST_F(PointerDispatchTest, UnknownTouchPointsAndAPausedPlayer) {
  bool handled = true;
  EXPECT_TRUE(dispatcher.dispatchTouchEvent(touchAt(&s.a, kTouchMove, 99), &handled));
  EXPECT_TRUE(dispatcher.dispatchTouchEvent(touchAt(&s.a, kTouchEnd, 99), &handled));
  EXPECT_TRUE(dispatcher.dispatchTouchEvent(touchAt(&s.a, kProximityMove), &handled));
  EXPECT_FALSE(handled);
  EXPECT_TRUE(s.log.empty());
  s.isPaused = true;
  EXPECT_FALSE(dispatcher.dispatchTouchEvent(touchAt(&s.a, kTouchBegin), nullptr));
  EXPECT_FALSE(mouse(&s.a, kMouseDown));
  EXPECT_EQ(dispatcher.touchPointCount(), 0u);
}

TEST_F(PointerDispatchTest, StaticTextDropsTheSample) {
  s.a.staticText = true;
  EXPECT_FALSE(mouse(&s.a, kMouseDown));
  EXPECT_FALSE(dispatcher.dispatchTouchEvent(touchAt(&s.a, kTouchBegin), nullptr));
  EXPECT_TRUE(s.log.empty());
}

TEST_F(PointerDispatchTest, PressAndReleaseOnOneNodeClicks) {
  mouse(&s.a, kMouseDown);
  mouse(&s.a, kMouseUp);
  EXPECT_EQ(s.log, (std::vector<std::string>{"mouseDown a 1", "mouseUp a 1", "click a"}));
  s.log.clear();
  mouse(&s.a, kMouseDoubleTap, 2);
  EXPECT_EQ(s.log, (std::vector<std::string>{"doubleClick a 2"}));
}

TEST_F(PointerDispatchTest, DownOnOneNodeUpOnAnotherReleasesOutsideFromVersion16) {
  for (int32_t version : {15, 16}) {
    s.version = version;
    s.log.clear();
    mouse(&s.a, kMouseDown);
    mouse(&s.b, kMouseUp);
    std::vector<std::string> expected{"mouseDown a 1", "mouseUp b"};
    if (version >= 16) expected.push_back("releaseOutside a");
    EXPECT_EQ(s.log, expected) << version;
  }
}

TEST_F(PointerDispatchTest, StoredTargetsAreReReadAfterEachListener) {
  mouse(&s.a, kMouseDown);
  s.onEvent = [&](const PointerEvent& e) {
    if (std::string(e.type) == "mouseUp") s.a.live = false;
  };
  mouse(&s.b, kMouseUp);
  EXPECT_EQ(s.log.back(), "mouseUp b");  // the pressed node died in the listener: no releaseOutside

  s.log.clear();
  s.onEvent = [&](const PointerEvent& e) {
    if (std::string(e.type) == "touchEnd") s.b.live = false;
  };
  dispatcher.dispatchTouchEvent(touchAt(&s.b, kTouchBegin), nullptr);
  // The finger lifts where it began, but the listener of touchEnd destroyed that node: no tap.
  dispatcher.dispatchTouchEvent(touchAt(&s.b, kTouchEnd), nullptr);
  EXPECT_EQ(s.log.back(), "touchEnd b");
  EXPECT_EQ(dispatcher.touchPointCount(), 0u);
}

TEST_F(PointerDispatchTest, RollOverOrderByVersion) {
  for (int32_t version : {9, 10}) {
    PointerDispatcher d{s, s};
    s.version = version;
    s.hit = &s.a1;
    d.dispatchMouseEvent(kMouseMove, 1, 1, 1, nullptr);
    s.log.clear();
    s.hit = &s.b1;
    d.dispatchMouseEvent(kMouseRecheck, 1, 1, 1, nullptr);
    std::vector<std::string> expected{"mouseOut a1 <b1>", "rollOut a1 <b1>", "rollOut a <b1>"};
    if (version < 10) {
      expected.insert(expected.end(), {"rollOver b <a1>", "rollOver b1 <a1>"});
    } else {
      expected.insert(expected.end(), {"rollOver b1 <a1>", "rollOver b <a1>"});
    }
    expected.push_back("mouseOver b1 <a1>");
    EXPECT_EQ(s.log, expected) << version;
  }
}

TEST_F(PointerDispatchTest, GesturesFollowTheirTargetUntilItDies) {
  GestureEventData g;
  g.init();
  g.type = "gestureZoom";
  s.hit = &s.a;
  EXPECT_TRUE(dispatcher.dispatchGestureEvent(g, nullptr));
  g.continuation = true;
  s.hit = &s.b;
  dispatcher.dispatchGestureEvent(g, nullptr);
  s.a.live = false;
  dispatcher.dispatchGestureEvent(g, nullptr);
  EXPECT_EQ(s.log, (std::vector<std::string>{"gestureZoom a", "gestureZoom a", "gestureZoom b"}));
}

// The button tracking hears of the mouse and of the primary finger, each as its pointer kind.
class ButtonLog : public DisplayListPart {
 public:
  void updateButtonPoint(int32_t x, int32_t y, bool pressed, int32_t pointer) override {
    log.push_back(std::string(pointer == kPointerTouch ? "finger " : "mouse ") + (pressed ? "down " : "up ") +
                  std::to_string(x));
  }
  void leaveButtonPoint(int32_t pointer) override {
    log.push_back(pointer == kPointerTouch ? "finger left" : "mouse left");
  }
  std::vector<std::string> log;
};

TEST_F(PointerDispatchTest, ThePrimaryFingerReachesTheButtonTrackingAsATouchPointer) {
  ButtonLog buttons;
  PointerDispatcher d{s, s, &buttons};
  auto sample = [&](int32_t id, bool primary, uint8_t stage, float x) {
    TouchEventData t;
    t.id = id;
    t.primaryPoint = primary;
    t.stage = stage;
    t.x = x;
    s.hit = &s.a;
    d.dispatchTouchEvent(t, nullptr);
  };
  sample(3, true, kTouchBegin | kTouchMove, 20.7f);
  sample(4, false, kTouchBegin | kTouchMove, 90);  // a second finger: not tracked
  sample(3, true, kTouchMove, 30);
  sample(4, false, kTouchEnd, 90);
  sample(5, true, kTouchMove, 60);  // a finger that never began
  sample(3, true, kTouchEnd, 40);
  sample(3, true, kTouchMove, 50);  // after its end
  EXPECT_EQ(buttons.log, (std::vector<std::string>{"finger up 20", "finger down 20", "finger down 30",
                                                   "finger up 40", "finger left"}));
  buttons.log.clear();
  d.dispatchMouseEvent(kMouseMove, 7, 0, 1, nullptr);
  d.dispatchMouseEvent(kMouseDown, 7, 0, 1, nullptr);
  d.dispatchMouseEvent(kMouseRecheck, 7, 0, 1, nullptr);  // the frame pass tracks it itself
  d.dispatchMouseEvent(kMouseUp, 7, 0, 1, nullptr);
  EXPECT_EQ(buttons.log, (std::vector<std::string>{"mouse up 7", "mouse down 7", "mouse up 7"}));
}

// Nodes without script objects receive no events, yet the pointers' state follows them: a touch point is
// tracked from its begin to its end, and the pressed and roll-over nodes are kept.
TEST_F(PointerDispatchTest, NodesWithoutScriptObjectsKeepThePointerState) {
  s.objects = false;
  EXPECT_FALSE(dispatcher.dispatchTouchEvent(touchAt(&s.a, kTouchBegin | kTouchMove), nullptr));
  EXPECT_EQ(dispatcher.touchPointCount(), 1u);
  ASSERT_NE(dispatcher.touchPoint(7), nullptr);
  EXPECT_EQ(dispatcher.touchPoint(7)->over, node(&s.a));
  EXPECT_TRUE(dispatcher.dispatchTouchEvent(touchAt(&s.a, kTouchMove, 99), nullptr)) << "an unknown point";
  EXPECT_FALSE(dispatcher.dispatchTouchEvent(touchAt(&s.b, kTouchEnd), nullptr));
  EXPECT_EQ(dispatcher.touchPointCount(), 0u);
  EXPECT_FALSE(mouse(&s.a, kMouseMove));
  EXPECT_FALSE(mouse(&s.a, kMouseDown));
  EXPECT_TRUE(s.log.empty());
  // Once the nodes have objects, the node the mouse is over and the pressed node were remembered.
  s.objects = true;
  mouse(&s.a, kMouseUp);
  EXPECT_EQ(s.log, (std::vector<std::string>{"mouseUp a 1", "click a"}));
  s.log.clear();
  mouse(&s.b, kMouseMove);
  EXPECT_EQ(s.log.front(), "mouseMove b");
  EXPECT_EQ(s.log[1], "mouseOut a <b>");
}

// A node that goes leaves every slot: the pointer that was over it rolls over anew, the touch point forgets
// it (its drag ends), and a continued gesture is targeted again.
TEST_F(PointerDispatchTest, AForgottenNodeLeavesEverySlot) {
  mouse(&s.a, kMouseMove);
  dispatcher.dispatchTouchEvent(touchAt(&s.a, kTouchBegin | kTouchMove), nullptr);
  PointerDispatcher::TouchPointState* point = dispatcher.touchPoint(7);
  ASSERT_NE(point, nullptr);
  point->dragNode = node(&s.a);
  point->dragging = true;
  GestureEventData g;
  g.type = "gesturePan";
  s.hit = &s.a;
  dispatcher.dispatchGestureEvent(g, nullptr);
  s.log.clear();

  dispatcher.forgetNode(node(&s.a));
  EXPECT_EQ(point->over, nullptr);
  EXPECT_EQ(point->beginTarget, nullptr);
  EXPECT_EQ(point->dragNode, nullptr);
  EXPECT_FALSE(point->dragging);
  g.continuation = true;
  s.hit = &s.b;
  dispatcher.dispatchGestureEvent(g, nullptr);
  mouse(&s.a, kMouseMove);
  EXPECT_EQ(s.log, (std::vector<std::string>{"gesturePan b", "mouseMove a", "rollOver a", "rollOver mid",
                                             "rollOver stage", "mouseOver a"}));
}

TEST_F(PointerDispatchTest, Multitouch) {
  EXPECT_EQ(dispatcher.maxTouchPoints(), 5);
  auto gestures = dispatcher.supportedGestures();
  ASSERT_EQ(gestures.size(), 6u);
  EXPECT_STREQ(gestures.front(), "gestureSwipe");
  EXPECT_STREQ(gestures.back(), "gesturePressAndTap");
  s.touch = false;
  EXPECT_EQ(dispatcher.maxTouchPoints(), 0);
  EXPECT_TRUE(dispatcher.supportedGestures().empty());
  EXPECT_FALSE(dispatcher.setInputMode(2));
  dispatcher.supportedInputKinds = 2;
  EXPECT_TRUE(dispatcher.setInputMode(2));
  EXPECT_EQ(dispatcher.inputMode(), 0);  // no touch screen: always 0
}

}  // namespace
}  // namespace tarro::testing
