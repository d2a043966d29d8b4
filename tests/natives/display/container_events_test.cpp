// The events of the container natives, in the order listeners hear them: a move between two containers on
// the stage, reordering inside one container, a nested removal, and tabChildren.
#include <gtest/gtest.h>

#include "natives/display/stage_object.h"
#include "player/core/avm/player_broadcasts.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_display_list.h"
#include "player/movie/node/sobject.h"
#include "tests/natives/display/container_world.h"
#include "vm/core/error_messages.h"

namespace natives_testing {
namespace {

using ContainerEventsTest = ContainerWorld;

const std::initializer_list<const char*> kChildEvents = {"added", "addedToStage", "removed",
                                                         "removedFromStage"};

TEST_F(ContainerEventsTest, AMoveBetweenContainersRemovesThenAddsChildBeforeDescendants) {
  run([&] {
    Atom a = at("a"), c = at("c");
    listen(a, "a", kChildEvents);
    listen(at("a/leaf"), "leaf", kChildEvents);
    callAsMovie(c, "addChild", {a});
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"a:removed", "a:removedFromStage", "leaf:removedFromStage",
                                                   "a:added", "a:addedToStage", "leaf:addedToStage"}));
    EXPECT_EQ(childNames(c), std::vector<std::string>{"a"});
    // The removal on its own: removed bubbles from the child to its old parent.
    listen(c, "c", {"removed"});
    callAsMovie(c, "removeChild", {a});
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"a:removed", "c:removed", "a:removedFromStage",
                                                   "leaf:removedFromStage"}));
    // Off the stage there is no stage event.
    callAsMovie(at(""), "removeChild", {c});
    takeLog();
    callAsMovie(c, "addChild", {a});
    EXPECT_EQ(takeLog(), std::vector<std::string>{"a:added"});
  });
}

TEST_F(ContainerEventsTest, ReorderingInsideOneContainerRaisesNothing) {
  run([&] {
    Atom root = at(""), a = at("a"), b = at("b");
    listen(a, "a", kChildEvents);
    listen(b, "b", kChildEvents);
    callAsMovie(root, "setChildIndex", {a, integer(2)});
    callAsMovie(root, "swapChildren", {a, b});
    callAsMovie(root, "swapChildrenAt", {integer(0), integer(3)});
    callAsMovie(root, "addChildAt", {b, integer(0)});
    callAsMovie(root, "addChild", {a});
    EXPECT_EQ(takeLog(), std::vector<std::string>{});
  });
}

TEST_F(ContainerEventsTest, ARemovedListenerThatRemovesTheChildAgainGetsError2094) {
  run([&] {
    Atom root = at(""), a = at("a");
    int32_t nested = 0;
    actions["again"] = [&](coreplayer::EventObject*) { nested = errorAsMovie(root, "removeChild", {a}); };
    listen(a, "again", {"removed"});
    callAsMovie(root, "removeChild", {a});
    EXPECT_EQ(nested, 2094);
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"b", "c", "c"}))
        << "the outer removal went through";
    EXPECT_EQ(nodeOf(a)->parent(), nullptr);
  });
}

TEST_F(ContainerEventsTest, TabChildrenChangeIsDispatchedOncePerChange) {
  run([&] {
    Atom a = at("a");
    listen(a, "a", {"tabChildrenChange"});
    EXPECT_EQ(get(a, "tabChildren"), korvex::kTrueAtom) << "by default";
    set(a, "tabChildren", korvex::kFalseAtom);
    EXPECT_EQ(get(a, "tabChildren"), korvex::kFalseAtom);
    set(a, "tabChildren", korvex::kFalseAtom);
    EXPECT_EQ(takeLog(), std::vector<std::string>{"a:tabChildrenChange"});
    set(a, "tabChildren", korvex::kTrueAtom);
    EXPECT_EQ(takeLog(), std::vector<std::string>{"a:tabChildrenChange"});
  });
}

// A removed listener may take the child out itself: the move then adds a child that has no parent, with its
// events, and the removal's own events come in between.
TEST_F(ContainerEventsTest, AChildThatAListenerDetachedArrivesAsANewChild) {
  run([&] {
    Atom root = at(""), a = at("a"), c = at("c");
    bool detached = false;
    actions["a"] = [&](coreplayer::EventObject* event) {
      if (detached || text(event->type()->toAtom()) != "removed") return;
      detached = true;
      callAsMovie(root, "removeChild", {a});
    };
    listen(a, "a", kChildEvents);
    listen(at("a/leaf"), "leaf", kChildEvents);
    callAsMovie(c, "addChild", {a});
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"a:removed", "a:removed", "a:removedFromStage",
                                                   "leaf:removedFromStage", "a:added", "a:addedToStage",
                                                   "leaf:addedToStage"}));
    EXPECT_EQ(childNames(c), std::vector<std::string>{"a"});
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"b", "c", "c"}));
  });
}

// A listener's error does not stop the move: it is reported as an uncaught error of the dispatcher.
TEST_F(ContainerEventsTest, AListenersErrorIsReportedAndTheMoveCompletes) {
  run([&] {
    Atom a = at("a"), c = at("c");
    actions["thrower"] = [&](coreplayer::EventObject*) {
      toplevel->throwTypeError(korvex::kConvertNullToObjectError);
    };
    listen(a, "thrower", {"removed", "added"});
    EXPECT_EQ(errorAsMovie(c, "addChild", {a}), -1);
    EXPECT_EQ(childNames(c), std::vector<std::string>{"a"});
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"thrower:removed", "thrower:added"}));
    size_t reported = 0;
    for (const std::string& line : core->lines) reported += line.find("TypeError") != std::string::npos;
    EXPECT_EQ(reported, 2u);
  });
}

// What the window keeps of a subtree follows it: the touch listener count leaves and comes back with it, a
// render registration made off the stage enters the window when the subtree arrives, and the focus does not
// stay on a node that left.
TEST_F(ContainerEventsTest, TheWindowsRegistriesAndFocusFollowTheSubtree) {
  run([&] {
    Atom root = at(""), a = at("a"), leaf = at("a/leaf");
    coreplayer::StageListeners* window = core->stageListeners(stage);
    auto* list = dynamic_cast<coreplayer::PlayerDisplayList*>(player->mainDisplayList.get());
    ASSERT_TRUE(window && list);
    listen(leaf, "touch", {"touchBegin"});
    EXPECT_EQ(window->touchListeners, 1);
    list->focus = nodeOf(leaf);
    player->focusedObject = nodeOf(leaf);
    callAsMovie(root, "removeChild", {a});
    EXPECT_EQ(window->touchListeners, 0);
    EXPECT_EQ(list->focus, nullptr);
    EXPECT_EQ(player->focusedObject, nullptr);

    const uint32_t renders = window->renderListenerCount();
    listen(leaf, "render", {"render"});
    EXPECT_EQ(window->renderListenerCount(), renders) << "held while off the stage";
    callAsMovie(at("c"), "addChild", {a});
    EXPECT_EQ(window->renderListenerCount(), renders + 1);
    EXPECT_EQ(window->touchListeners, 1);
  });
}

}  // namespace
}  // namespace natives_testing
