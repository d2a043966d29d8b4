// The stage's children and focus in the containers' world: code of another security context than the
// root movie's is refused every operation that changes the stage's children (SecurityError 2070), the
// stage's own removeChildAt and swapChildrenAt refuse a child the caller may not access (2047), and the
// stage's focus hides an object the caller may not access.
#include <functional>
#include <string>
#include <vector>

#include "natives/display/stage_object.h"
#include "player/core/avm/player_avm_core.h"
#include "tests/natives/display/container_world.h"
#include "vm/exec/aot_method_frame.h"

namespace natives_testing {
namespace {

class StageChildrenTest : public ContainerWorld {
 protected:
  void SetUp() override {
    ContainerWorld::SetUp();
    run([&] {
      stageAtom = stage->toAtom();
      // The stage holds the root clip and "a", moved up from the root clip by the movie's code.
      callAsMovie(stageAtom, "addChild", {at("a")});
    });
  }

  // receiver.name(args...) by code of the other security context: the error id (-1 for none).
  int32_t errorAsOther(Atom receiver, const char* name, std::initializer_list<Atom> args = {}) {
    auto* context =
        coreplayer::PlayerCodeContext::create(player->gc, core->domainEnvOfMovie(movie), movie, otherContext);
    korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(context));
    return errorOf([&] { call(receiver, name, args); });
  }
  std::vector<std::string> stageChildren() { return childNames(stageAtom); }

  Atom stageAtom = 0;
};

TEST_F(StageChildrenTest, CodeThatMayNotAccessTheOwnerChangesNoChildOfTheStage) {
  run([&] {
    Atom root = at(""), a = callAsMovie(stageAtom, "getChildAt", {integer(1)});
    const std::vector<std::string> before = stageChildren();
    ASSERT_EQ(before.size(), 2u);
    struct Case {
      const char* operation;
      std::function<int32_t()> attempt;
    };
    const Case cases[] = {
        {"addChild", [&] { return errorAsOther(stageAtom, "addChild", {at("b")}); }},
        {"addChildAt",
         [&] {
           return errorAsOther(stageAtom, "addChildAt", {at("b"), integer(0)});
         }},
        {"removeChild", [&] { return errorAsOther(stageAtom, "removeChild", {a}); }},
        {"removeChildren", [&] { return errorAsOther(stageAtom, "removeChildren"); }},
        {"swapChildren",
         [&] {
           return errorAsOther(stageAtom, "swapChildren", {root, a});
         }},
        {"setChildIndex",
         [&] {
           return errorAsOther(stageAtom, "setChildIndex", {a, integer(0)});
         }},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(c.attempt(), 2070) << c.operation;
      EXPECT_TRUE(toplevel->builtinClass(korvex::kSecurityErrorClassIndex)->isType(thrown)) << c.operation;
      EXPECT_EQ(stageChildren(), before) << c.operation;
    }
    // The owner's own code is not refused.
    callAsMovie(stageAtom, "swapChildren", {root, a});
    EXPECT_EQ(stageChildren(), (std::vector<std::string>{before[1], before[0]}));
    callAsMovie(stageAtom, "removeChild", {a});
    EXPECT_EQ(stageChildren(), (std::vector<std::string>{before[0]}));
  });
}

TEST_F(StageChildrenTest, EveryOwnerCheckedSettingRefusesCodeThatMayNotAccessTheOwner) {
  run([&] {
    // Reads and writes by code of the other security context; the compiled members' own owner check
    // (requireOwnerPermissions) guards the children's operations above.
    auto readAsOther = [&](const char* name) {
      auto* context = coreplayer::PlayerCodeContext::create(player->gc, core->domainEnvOfMovie(movie), movie,
                                                            otherContext);
      korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(context));
      return errorOf([&] { get(stageAtom, name); });
    };
    auto writeAsOther = [&](const char* name, Atom value) {
      auto* context = coreplayer::PlayerCodeContext::create(player->gc, core->domainEnvOfMovie(movie), movie,
                                                            otherContext);
      korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(context));
      return errorOf([&] { set(stageAtom, name, value); });
    };
    for (const char* name : {"scaleMode", "align", "quality", "stageWidth", "stageHeight", "mouseLock"})
      EXPECT_EQ(readAsOther(name), 2070) << name;
    const std::pair<const char*, Atom> writes[] = {
        {"frameRate", num(12)},          {"scaleMode", str("noScale")}, {"align", str("TL")},
        {"quality", str("LOW")},         {"stageWidth", integer(100)},  {"stageHeight", integer(100)},
        {"mouseLock", korvex::kTrueAtom}};
    for (const auto& [name, value] : writes) EXPECT_EQ(writeAsOther(name, value), 2070) << name;
    EXPECT_NE(number(get(stageAtom, "frameRate")), 12) << "the refused write changed nothing";
  });
}

TEST_F(StageChildrenTest, TheStagesRemoveChildAtAndSwapChildrenAtNeedAccessToTheChild) {
  run([&] {
    Atom a = callAsMovie(stageAtom, "getChildAt", {integer(1)});
    static_cast<coreplayer::DisplayObject*>(object(a))->setSecurityContext(otherContext);
    accessToOther(2);
    const std::vector<std::string> before = stageChildren();
    EXPECT_EQ(errorAsMovie(stageAtom, "removeChildAt", {integer(1)}), 2047);
    EXPECT_TRUE(toplevel->builtinClass(korvex::kSecurityErrorClassIndex)->isType(thrown));
    EXPECT_EQ(errorAsMovie(stageAtom, "swapChildrenAt", {integer(0), integer(1)}), 2047);
    EXPECT_EQ(stageChildren(), before) << "nothing moved";
    EXPECT_EQ(errorAsMovie(stageAtom, "removeChildAt", {integer(2)}), 2006);
    EXPECT_EQ(errorAsMovie(stageAtom, "swapChildrenAt", {integer(0), integer(-1)}), 2006);
    // With access granted both go through.
    accessToOther(1);
    callAsMovie(stageAtom, "swapChildrenAt", {integer(0), integer(1)});
    EXPECT_EQ(stageChildren(), (std::vector<std::string>{before[1], before[0]}));
    EXPECT_EQ(object(callAsMovie(stageAtom, "removeChildAt", {integer(0)})), object(a));
    EXPECT_EQ(stageChildren(), (std::vector<std::string>{before[0]}));
  });
}

TEST_F(StageChildrenTest, TheFocusIsHiddenFromCodeThatMayNotAccessIt) {
  run([&] {
    Atom b = at("b");
    asMovie([&] { set(stageAtom, "focus", b); });
    Atom focus = korvex::kUndefinedAtom;
    asMovie([&] { focus = get(stageAtom, "focus"); });
    EXPECT_EQ(object(focus), object(b));
    EXPECT_EQ(callAsMovie(stageAtom, "isFocusInaccessible"), korvex::kFalseAtom);

    static_cast<coreplayer::DisplayObject*>(object(b))->setSecurityContext(otherContext);
    accessToOther(2);
    asMovie([&] { focus = get(stageAtom, "focus"); });
    EXPECT_TRUE(korvex::isNull(focus)) << "an object the caller may not access";
    EXPECT_EQ(callAsMovie(stageAtom, "isFocusInaccessible"), korvex::kTrueAtom);

    asMovie([&] { set(stageAtom, "focus", korvex::kNullObjectAtom); });
    asMovie([&] { focus = get(stageAtom, "focus"); });
    EXPECT_TRUE(korvex::isNull(focus));
    EXPECT_EQ(callAsMovie(stageAtom, "isFocusInaccessible"), korvex::kFalseAtom) << "no focus at all";
  });
}

}  // namespace
}  // namespace natives_testing
