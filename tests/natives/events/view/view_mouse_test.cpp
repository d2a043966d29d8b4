// Mouse input through the View's entry points, as the platform player calls them, on the sprites of the
// input world: the consumers' order, the move and release gates, the mouse lock, mouse focus (an ancestor
// that keeps its children out of the tab order, a prevented mouseFocusChange), the pan of zoomed content
// and its clamps, the cursor kinds and the double click.
#include <gtest/gtest.h>

#include "tests/natives/events/view/input_world.h"

namespace natives_testing {
namespace {

using coreplayer::SPOINT;
using coreplayer::SRECT;
using coreplayer::View;

class ViewMouseTest : public InputWorld {
 protected:
  // A Listener for `type` on C whose call is noted in `calls` as "script <type>".
  void noteOnC(const char* type, size_t slot) {
    const std::string name = std::string("c ") + type;
    actions[name] = [this, type](coreplayer::EventObject*) {
      calls.push_back(std::string("script ") + type);
      gestures.push_back(player->userGesture);
    };
    listen(c, type, name.c_str(), slot);
  }
  std::vector<bool> gestures;  // the user-gesture flag at each noted call
};

TEST_F(ViewMouseTest, EachPressAndReleaseReachesTheListenersThenTheTrackerThenTheScriptEvents) {
  RecordingListener hooks(calls);
  view->addListener(&hooks);
  player->legacyLog = &calls;
  noteOnC("mouseMove", 7);
  noteOnC("mouseDown", 4);
  noteOnC("mouseUp", 5);
  noteOnC("click", 6);
  // The View's hooks, the legacy clip event and the legacy Mouse listeners, the point tracker (the capture),
  // then the script event.
  EXPECT_TRUE(view->handleMouseMove(kCx, kCy, false));
  EXPECT_EQ(calls,
            (std::vector<std::string>{"hook move", "clip 0x08", "Mouse onMouseMove", "script mouseMove"}));
  calls.clear();
  EXPECT_TRUE(view->handleMouseDown(kCx, kCy, 1));
  EXPECT_EQ(calls, (std::vector<std::string>{"hook down", "clip 0x10", "Mouse onMouseDown", "capture",
                                             "script mouseDown"}));
  calls.clear();
  EXPECT_TRUE(view->handleMouseUp(kCx, kCy, 1));
  EXPECT_EQ(calls, (std::vector<std::string>{"release", "hook up", "clip 0x20", "Mouse onMouseUp", "release",
                                             "script mouseUp", "script click"}));
  player->legacyLog = nullptr;
  // The user-gesture flag is set exactly while the release runs.
  EXPECT_EQ(gestures, (std::vector<bool>{false, false, true, true}));
  EXPECT_FALSE(player->userGesture);
  view->removeListener(&hooks);
}

TEST_F(ViewMouseTest, AListenerThatConsumesThePressEndsIt) {
  RecordingListener hooks(calls);
  hooks.consume = true;
  view->addListener(&hooks);
  noteOnC("mouseDown", 4);
  EXPECT_FALSE(view->handleMouseDown(kCx, kCy, 1));
  EXPECT_EQ(calls, (std::vector<std::string>{"hook down"}));
  EXPECT_FALSE(player->mousePressed);
  view->removeListener(&hooks);
}

TEST_F(ViewMouseTest, AMoveToTheLastPositionWithoutForceIsDropped) {
  EXPECT_TRUE(view->handleMouseMove(kCx, kCy, false));
  EXPECT_FALSE(view->handleMouseMove(kCx, kCy, false));
  EXPECT_TRUE(view->handleMouseMove(kCx, kCy, true));
}

TEST_F(ViewMouseTest, AReleaseWithoutAnAcceptedPressDispatchesNothingButClearsTheButtonByte) {
  noteOnC("mouseUp", 4);
  player->buttonDownByte = true;
  EXPECT_FALSE(view->handleMouseUp(kCx, kCy, 1));
  EXPECT_EQ(calls, (std::vector<std::string>{"release"}));
  EXPECT_FALSE(player->buttonDownByte);
  // An accepted press sets the byte when its handling ends.
  view->handleMouseDown(kCx, kCy, 1);
  EXPECT_TRUE(player->buttonDownByte);
}

TEST_F(ViewMouseTest, ALockedMousePressesAtTheOriginAndTheLockHoldsOnlyInFullScreen) {
  player->mouseLockAllowed = true;
  view->setMouseLock(true);
  EXPECT_FALSE(view->isMouseLocked()) << "not in full screen";
  client->fullScreen = true;
  view->setMouseLock(true);
  EXPECT_TRUE(view->isMouseLocked());
  view->handleMouseDown(kCx, kCy, 1);
  EXPECT_EQ(player->pointerPosition.x, 0);
  EXPECT_EQ(player->pointerPosition.y, 0);
  client->fullScreen = false;
  EXPECT_FALSE(view->isMouseLocked());
  view->handleMouseDown(kCx, kCy, 1);
  EXPECT_EQ(player->pointerPosition.x, kCx);
}

TEST_F(ViewMouseTest, APressFocusesATabEnabledObjectUnlessAnAncestorKeepsItsChildrenOut) {
  list->flags = {{c, "tabEnabled", 1}};
  view->handleMouseDown(kCx, kCy, 1);
  view->handleMouseUp(kCx, kCy, 1);
  EXPECT_EQ(list->focus, c);
  EXPECT_EQ(list->focusRectNode, c);
  EXPECT_EQ(list->asked, (std::vector<std::string>{"mouseFocusChange"}));

  run([&] { list->moveKeyboardFocus(nullptr, coreplayer::kFocusByPointer, nullptr); });
  list->focusRectNode = nullptr;
  list->flags = {{c, "tabEnabled", 1}, {a, "tabChildren", 0}};
  view->handleMouseDown(kCx, kCy, 1);
  EXPECT_EQ(list->focus, nullptr);
  EXPECT_EQ(list->focusRectNode, nullptr);
}

TEST_F(ViewMouseTest, APreventedMouseFocusChangeKeepsTheFocus) {
  list->flags = {{c, "tabEnabled", 1}, {d, "tabEnabled", 1}};
  run([&] { list->moveKeyboardFocus(d, coreplayer::kFocusByPointer, nullptr); });
  ASSERT_EQ(list->focus, d);
  list->preventFocusChange = true;
  bool changed = true;
  run([&] { changed = view->trackButtonPoint(SPOINT{kCx, kCy}, true, 1); });
  EXPECT_FALSE(changed);
  EXPECT_EQ(list->focus, d);
  EXPECT_EQ(list->asked, (std::vector<std::string>{"mouseFocusChange"}));
}

// The real road of a press's focus change: the focus object (D) hears mouseFocusChange with the pressed
// object as related object; prevented, the focus stays; else D hears focusOut and C focusIn.
TEST_F(ViewMouseTest, APressAsksTheFocusObjectsScriptsAndMovesTheFocusUnlessTheyPreventIt) {
  list->scriptFocusEvents = true;
  list->flags = {{c, "tabEnabled", 1}, {d, "tabEnabled", 1}};
  run([&] { list->moveKeyboardFocus(d, coreplayer::kFocusByPointer, nullptr); });
  list->focusRectNode = d;
  bool prevent = true;
  auto note = [&](SObject* node, const char* label, const char* type, size_t slot) {
    const std::string name = std::string(label) + " " + type;
    actions[name] = [this, name, &prevent](coreplayer::EventObject* e) {
      Atom related = get(e->toAtom(), "relatedObject");
      calls.push_back(name + (related == atomOf(c) ? " C" : related == atomOf(d) ? " D" : " -"));
      if (e->cancelable() && prevent) e->preventDefault();
    };
    listen(node, type, name.c_str(), slot);
  };
  note(d, "D", "mouseFocusChange", 4);
  note(d, "D", "focusOut", 5);
  note(c, "C", "focusIn", 6);
  bool changed = true;
  run([&] { changed = view->trackButtonPoint(SPOINT{kCx, kCy}, true, 1); });
  EXPECT_FALSE(changed);
  EXPECT_EQ(list->focus, d);
  EXPECT_EQ(calls, (std::vector<std::string>{"D mouseFocusChange C", "capture"}));
  calls.clear();
  prevent = false;
  run([&] { changed = view->trackButtonPoint(SPOINT{kCx, kCy}, true, 1); });
  EXPECT_TRUE(changed);
  EXPECT_EQ(list->focus, c);
  EXPECT_EQ(calls,
            (std::vector<std::string>{"D mouseFocusChange C", "D focusOut C", "C focusIn D", "capture"}));
}

TEST_F(ViewMouseTest, ThePanNeverMovesTheFrameInsideTheViewPastItsEdges) {
  // A frame of 1100 x 800 view pixels (the content zoomed twice) in a view of 550 x 400.
  const SRECT frame{0, 1100, 0, 800}, viewBounds{0, 550, 0, 400}, zoomed{0, 5500, 0, 4000};
  struct Case {
    const char* name;
    SRECT frame;
    SPOINT origin, point;
    SRECT expected;
  };
  const Case cases[] = {
      {"inside", frame, {100, 100}, {50, 80}, {50, 600, 20, 420}},
      {"past the right and bottom edges", frame, {600, 500}, {0, 0}, {550, 1100, 400, 800}},
      {"past the left and top edges", frame, {0, 0}, {100, 50}, {0, 550, 0, 400}},
      {"a frame smaller than the view", {100, 450, 50, 350}, {0, 0}, {-80, -80}, {0, 550, 0, 400}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(View::panRectangle(k.frame, viewBounds, k.origin, k.point, zoomed), k.expected);
  }
  EXPECT_TRUE(View::panRectangle(frame, viewBounds, {100, 100}, {0, 0}, SRECT{}).isEmpty());
}

TEST_F(ViewMouseTest, APressOnNothingWhileZoomedPansUntilTheRelease) {
  run([&] {
    list->zoomRect = SRECT{0, 5500, 0, 4000};
    list->resizeView(0);
  });
  view->handleMouseDown(kNoneX, kNoneY, 1);
  EXPECT_TRUE(player->panning);
  EXPECT_EQ(calls.back(), "capture");
  view->handleMouseMove(kNoneX - 50, kNoneY, false);
  // The content shows at a tenth of a pixel a twip: the 50 pixels travelled are 500 twips.
  EXPECT_EQ(list->zoomRect, (SRECT{500, 6000, 0, 4000}));
  view->handleMouseUp(kNoneX - 50, kNoneY, 1);
  EXPECT_FALSE(player->panning);
}

TEST_F(ViewMouseTest, TheCursorFollowsTheObjectUnderThePointerTheLockAndTheTextState) {
  struct Case {
    const char* name;
    SPOINT at;
    bool zoomed;
    bool locked;
    int32_t textState;
    bool fullScreen;
    int32_t expected;
  };
  const Case cases[] = {
      {"nothing", {kNoneX, kNoneY}, false, false, 0, false, 1},
      {"nothing while zoomed", {kNoneX, kNoneY}, true, false, 0, false, 3},
      {"a sprite", {kCx, kCy}, false, false, 0, false, 1},
      {"locked", {kCx, kCy}, false, true, 0, true, 0},
      {"a link", {kCx, kCy}, false, false, 1, false, 2},
      {"selectable text", {kCx, kCy}, false, false, 2, false, 4},
      {"selectable text in full screen without keys", {kCx, kCy}, false, false, 2, true, 1},
  };
  player->mouseLockAllowed = true;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    run([&] {
      list->zoomRect = k.zoomed ? SRECT{0, 11000, 0, 8000} : SRECT{};
      client->fullScreen = k.fullScreen;
      view->setMouseLock(k.locked);
      list->textInputState = k.textState;
      player->pointerPosition = k.at;
      EXPECT_EQ(view->computeCursor(), k.expected);
      EXPECT_EQ(view->cursorKind(), k.expected);
    });
  }
  // A cursor set by script holds over the object and the text under the pointer, but not over the lock or
  // Mouse.hide.
  const struct {
    const char* name;
    bool locked, hidden;
    int32_t expected;
  } scripted[] = {{"over a link", false, false, 4}, {"locked", true, false, 0}, {"hidden", false, true, 0}};
  for (const auto& k : scripted) {
    SCOPED_TRACE(k.name);
    run([&] {
      list->zoomRect = SRECT{};
      client->fullScreen = k.locked;
      view->setMouseLock(k.locked);
      list->textInputState = 1;
      player->pointerPosition = {kCx, kCy};
      player->pointerHidden = k.hidden;
      player->scriptCursor = 4;
      EXPECT_EQ(view->computeCursor(), k.expected);
      player->scriptCursor = -1;
      player->pointerHidden = false;
    });
  }
}

TEST_F(ViewMouseTest, ADoubleClickWithCountTwoRaisesDoubleClickUnderTheUserGesture) {
  noteOnC("doubleClick", 4);
  view->handleDoubleClick(kCx, kCy, 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"release"}));
  calls.clear();
  view->handleDoubleClick(kCx, kCy, 2);
  EXPECT_EQ(calls, (std::vector<std::string>{"release", "script doubleClick"}));
  EXPECT_EQ(gestures, (std::vector<bool>{true}));
  EXPECT_FALSE(player->userGesture);
}

}  // namespace
}  // namespace natives_testing
