// The container natives over the real player, block and natives: indices and their bounds, the argument
// and cycle checks, lookups by name and position, the objects under a point, the caller's access to
// children of other security contexts, and stopAllMovieClips.
#include <gtest/gtest.h>

#include "natives/display/display_object.h"
#include "natives/display/stage_object.h"
#include "player/core/player/core_player.h"
#include "player/movie/node/node_host.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_thread.h"
#include "tests/natives/display/container_world.h"

namespace natives_testing {
namespace {

using korvex::kNullObjectAtom;

using ContainerChildrenTest = ContainerWorld;

constexpr int32_t kNone = -1;
constexpr int32_t kRange = 2006;

TEST_F(ContainerChildrenTest, IndicesMayReachTheCountOnlyWhenInserting) {
  run([&] {
    Atom root = at(""), c = at("c"), leaf = at("a/leaf");
    EXPECT_EQ(number(get(root, "numChildren")), 4) << "the getter through its accessor";
    struct Case {
      const char* label;
      const char* method;
      int32_t index;
      int32_t error;
    };
    // The root holds a, b, c, c: four children.
    const Case cases[] = {
        {"addChildAt at the count appends", "addChildAt", 4, kNone},
        {"addChildAt past the count", "addChildAt", 6, kRange},
        {"addChildAt below 0", "addChildAt", -1, kRange},
        {"setChildIndex at the count", "setChildIndex", 5, kRange},
        {"setChildIndex below 0", "setChildIndex", -1, kRange},
        {"getChildAt at the count", "getChildAt", 5, kRange},
        {"removeChildAt at the count", "removeChildAt", 5, kRange},
    };
    for (const Case& k : cases) {
      const bool takesChild =
          std::string(k.method) != "getChildAt" && std::string(k.method) != "removeChildAt";
      int32_t error = takesChild ? errorAsMovie(root, k.method, {leaf, integer(k.index)})
                                 : errorAsMovie(root, k.method, {integer(k.index)});
      EXPECT_EQ(error, k.error) << k.label;
    }
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"a", "b", "c", "c", "leaf"}));
    EXPECT_EQ(childNames(at("a")), std::vector<std::string>{}) << "the leaf moved out of a";
    // Index 0 is never out of bounds, not even in an empty container.
    EXPECT_EQ(errorAsMovie(c, "addChildAt", {leaf, integer(0)}), kNone);
    EXPECT_EQ(childNames(c), std::vector<std::string>{"leaf"});
    EXPECT_EQ(number(callAsMovie(root, "getChildIndex", {at("b")})), 1);
  });
}

TEST_F(ContainerChildrenTest, TheChildIsCheckedBeforeItMoves) {
  run([&] {
    Atom root = at(""), a = at("a");
    struct Case {
      const char* label;
      const char* method;
      Atom container;
      Atom child;
      int32_t error;
    };
    const Case cases[] = {
        {"the stage", "addChild", a, stage->toAtom(), 3783},
        {"the stage at an index", "addChildAt", a, stage->toAtom(), 3783},
        {"null child", "addChild", root, kNullObjectAtom, 2007},
        {"null child at an index", "addChildAt", root, kNullObjectAtom, 2007},
        {"the container itself", "addChild", a, a, 2024},
        {"the container itself at an index", "addChildAt", a, a, 2024},
        {"an ancestor", "addChild", a, root, 2150},
        {"an ancestor at an index", "addChildAt", a, root, 2150},
        {"removing a stranger", "removeChild", a, at("b"), 2025},
        {"removing null", "removeChild", a, kNullObjectAtom, 2007},
        {"the index of a stranger", "getChildIndex", a, at("b"), 2025},
        {"contains null", "contains", a, kNullObjectAtom, 2007},
    };
    for (const Case& k : cases) {
      int32_t error = std::string(k.method) == "addChildAt"
                          ? errorAsMovie(k.container, k.method, {k.child, integer(0)})
                          : errorAsMovie(k.container, k.method, {k.child});
      EXPECT_EQ(error, k.error) << k.label;
    }
    EXPECT_EQ(errorAsMovie(a, "setChildIndex", {at("b"), integer(0)}), 2025) << "a stranger's index";
    EXPECT_EQ(errorAsMovie(a, "getChildByName", {kNullObjectAtom}), 2007);
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"a", "b", "c", "c"})) << "nothing moved";
    EXPECT_EQ(childNames(a), std::vector<std::string>{"leaf"});
  });
}

TEST_F(ContainerChildrenTest, ReorderingKeepsEveryChildOnce) {
  run([&] {
    Atom root = at(""), a = at("a"), b = at("b");
    callAsMovie(root, "setChildIndex", {a, integer(3)});
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"b", "c", "c", "a"})) << "brought to the front";
    callAsMovie(root, "setChildIndex", {a, integer(3)});
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"b", "c", "c", "a"})) << "its own index: nothing";
    callAsMovie(root, "swapChildrenAt", {integer(0), integer(3)});
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"a", "c", "c", "b"}));
    callAsMovie(root, "swapChildren", {b, a});
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"b", "c", "c", "a"}));
    callAsMovie(root, "addChild", {a});
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"b", "c", "c", "a"}))
        << "the last child stays last";
    EXPECT_EQ(object(callAsMovie(root, "getChildAt", {integer(3)})), object(a)) << "the index table follows";
  });
}

TEST_F(ContainerChildrenTest, RemoveChildrenTakesAnInclusiveRange) {
  run([&] {
    Atom root = at(""), c = at("c");
    EXPECT_EQ(errorAsMovie(c, "removeChildren"), kNone) << "an empty container, no arguments";
    EXPECT_EQ(errorAsMovie(c, "removeChildren", {integer(0), integer(0)}), kRange);
    EXPECT_EQ(errorAsMovie(root, "removeChildren", {integer(3), integer(1)}), kRange);
    EXPECT_EQ(errorAsMovie(root, "removeChildren", {integer(1), integer(4)}), kRange)
        << "the end past the last";
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"a", "b", "c", "c"}));
    callAsMovie(root, "removeChildren", {integer(1), integer(2)});
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"a", "c"}));
    callAsMovie(root, "removeChildren");
    EXPECT_EQ(childNames(root), std::vector<std::string>{});
    EXPECT_EQ(number(get(root, "numChildren")), 0);
  });
}

TEST_F(ContainerChildrenTest, LookupsByNameAndAncestry) {
  run([&] {
    Atom root = at(""), a = at("a");
    Atom first = callAsMovie(root, "getChildAt", {integer(2)});
    EXPECT_EQ(object(callAsMovie(root, "getChildByName", {str("c")})), object(first))
        << "the lower index wins";
    EXPECT_EQ(callAsMovie(root, "getChildByName", {str("nobody")}), kNullObjectAtom);
    EXPECT_EQ(callAsMovie(root, "getChildByName", {str("C")}), kNullObjectAtom) << "names keep their case";
    // A name a script gave is a script string.
    Atom second = callAsMovie(root, "getChildAt", {integer(3)});
    nodeOf(second)->setName(core->internString(name("zed"))->toAtom());
    EXPECT_EQ(object(callAsMovie(root, "getChildByName", {str("zed")})), object(second));
    EXPECT_EQ(callAsMovie(root, "getChildByName", {str("ze")}), kNullObjectAtom);
    EXPECT_EQ(callAsMovie(root, "contains", {root}), korvex::kTrueAtom) << "itself";
    EXPECT_EQ(callAsMovie(root, "contains", {at("a/leaf")}), korvex::kTrueAtom) << "a grandchild";
    EXPECT_EQ(callAsMovie(a, "contains", {root}), korvex::kFalseAtom) << "an ancestor";
    EXPECT_EQ(callAsMovie(a, "contains", {at("b/leaf")}), korvex::kFalseAtom) << "a cousin";
  });
}

TEST_F(ContainerChildrenTest, ObjectsUnderAPointAreFoundAtWholePixels) {
  run([&] {
    // The leaves are 10.5 pixels wide: 10.9 is outside them, its pixel column 10 inside.
    Atom a = at("a");
    Atom point = toplevel->newPoint(10.9, 5)->toAtom();
    Atom found = callAsMovie(at(""), "getObjectsUnderPoint", {point});
    EXPECT_EQ(number(get(found, "length")), 2) << "both leaves at the origin";
    Atom mine = callAsMovie(a, "getObjectsUnderPoint", {point});
    ASSERT_EQ(number(get(mine, "length")), 1);
    EXPECT_EQ(object(get(mine, "0")), object(at("a/leaf")));
    Atom outside = callAsMovie(a, "getObjectsUnderPoint", {toplevel->newPoint(11.2, 5)->toAtom()});
    EXPECT_EQ(number(get(outside, "length")), 0);
    EXPECT_EQ(callAsMovie(a, "areInaccessibleObjectsUnderPoint", {point}), korvex::kFalseAtom);
    EXPECT_EQ(errorAsMovie(a, "getObjectsUnderPoint", {kNullObjectAtom}), 2007);
    // A container that is not displayed has nothing under any point.
    callAsMovie(at(""), "removeChild", {a});
    EXPECT_EQ(number(get(callAsMovie(a, "getObjectsUnderPoint", {point}), "length")), 0);
    callAsMovie(at(""), "addChildAt", {a, integer(0)});

    // A leaf of another security context that the movie may not access is left out, and reported.
    static_cast<coreplayer::DisplayObject*>(object(at("b/leaf")))->setSecurityContext(otherContext);
    accessToOther(0);
    found = callAsMovie(at(""), "getObjectsUnderPoint", {point});
    ASSERT_EQ(number(get(found, "length")), 1);
    EXPECT_EQ(object(get(found, "0")), object(at("a/leaf")));
    EXPECT_EQ(callAsMovie(at(""), "areInaccessibleObjectsUnderPoint", {point}), korvex::kTrueAtom);
  });
}

TEST_F(ContainerChildrenTest, ChildrenOfAnotherContextNeedTheCallersAccess) {
  run([&] {
    Atom root = at(""), b = at("b");
    static_cast<coreplayer::DisplayObject*>(object(b))->setSecurityContext(otherContext);
    accessToOther(2);
    EXPECT_EQ(errorAsMovie(root, "getChildAt", {integer(1)}), 2193);
    EXPECT_TRUE(toplevel->builtinClass(korvex::kSecurityErrorClassIndex)->isType(thrown));
    EXPECT_EQ(errorAsMovie(root, "getChildByName", {str("b")}), 2193);
    EXPECT_EQ(errorAsMovie(root, "removeChildAt", {integer(1)}), 2193);
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"a", "b", "c", "c"})) << "nothing was removed";
    // Allowed access hands the child out; removeChild itself makes no access check.
    accessToOther(1);
    EXPECT_EQ(object(callAsMovie(root, "removeChildAt", {integer(1)})), object(b));
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"a", "c", "c"}));
  });
}

TEST_F(ContainerChildrenTest, StopAllMovieClipsStopsTheAccessibleClipsAndTheContainer) {
  run([&] {
    Atom root = at("");
    for (const char* path : {"", "a", "b", "c"}) nodeOf(at(path))->timeline()->play(false);
    static_cast<coreplayer::DisplayObject*>(object(at("b")))->setSecurityContext(otherContext);
    accessToOther(0);
    callAsMovie(root, "stopAllMovieClips");
    EXPECT_FALSE(nodeOf(root)->timeline()->playing()) << "the container itself";
    EXPECT_FALSE(nodeOf(at("a"))->timeline()->playing());
    EXPECT_FALSE(nodeOf(at("c"))->timeline()->playing());
    EXPECT_TRUE(nodeOf(at("b"))->timeline()->playing()) << "a clip the movie may not access";
  });
}

TEST_F(ContainerChildrenTest, MouseChildrenIsTheFlagThePointerHitTestsRead) {
  run([&] {
    Atom a = at("a");
    coreplayer::DisplayObjectBridge* bridge = player->nodeHost()->displayObjects();
    EXPECT_EQ(get(a, "mouseChildren"), korvex::kTrueAtom) << "set at construction";
    set(a, "mouseChildren", korvex::kFalseAtom);
    EXPECT_EQ(get(a, "mouseChildren"), korvex::kFalseAtom);
    EXPECT_FALSE(bridge->mouseChildren(object(a)));
    EXPECT_TRUE(bridge->mouseChildren(object(at("b")))) << "only the container's own";
    set(a, "mouseChildren", korvex::kTrueAtom);
    EXPECT_TRUE(bridge->mouseChildren(object(a)));
  });
}

}  // namespace
}  // namespace natives_testing
