// The eases as the tween engine reads them: exact doubles of the power family and of the exponential
// eases, the function eases' parameter list, and the shared base parameters.
#include <cmath>
#include <cstring>

#include "game_block/game_block_ids.h"
#include "tests/game/support/game_world.h"

namespace tarro::testing {
namespace {

class Eases : public GameWorld {
 protected:
  void SetUp() override {
    GameWorld::SetUp();
    loadGame();
  }
  double ratio(korvex::Atom ease, double p) { return number(call(ease, "getRatio", {num(p)})); }
  korvex::Atom easeOf(const char* cls, const char* member = "ease") {
    return get(gameClass(cls)->toAtom(), member);
  }
  static uint64_t bits(double d) {
    uint64_t b;
    std::memcpy(&b, &d, 8);
    return b;
  }
};

TEST_F(Eases, RatiosAreTheScriptsDoublesToTheBit) {
  struct Case {
    const char* cls;
    double p;
    double expected;
  } cases[] = {
      {"com.quillmoss.easing.Linear", 0.1, 0.09999999999999998},
      {"com.quillmoss.easing.Linear", 1, 1},
      {"com.quillmoss.easing.ExpoOut", 1, 0.9990234375},
      {"com.quillmoss.easing.ExpoIn", 0, -2.343750000000002e-05},
      {"com.quillmoss.easing.ExpoIn", 1, 0.999},
      {"com.quillmoss.easing.ExpoInOut", 0.5, 0.5},
  };
  run([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.cls) + " at " + std::to_string(c.p));
      EXPECT_EQ(bits(ratio(easeOf(c.cls), c.p)), bits(c.expected)) << ratio(easeOf(c.cls), c.p);
    }
    EXPECT_TRUE(std::isnan(ratio(easeOf("com.quillmoss.easing.ExpoInOut"), std::nan(""))));
  });
}

TEST_F(Eases, PowerFamilyAndTheDefaultEase) {
  run([&] {
    korvex::ClassClosure* ease = gameClass("com.quillmoss.easing.Ease");
    korvex::Atom quadOut =
        construct(ease, {korvex::kNullObjectAtom, korvex::kNullObjectAtom, integer(1), integer(1)});
    EXPECT_EQ(ratio(quadOut, 0.5), 0.75);
    korvex::Atom plain = construct(ease);
    for (double p : {0.0, 0.2, 0.5, 0.7, 1.0})
      EXPECT_EQ(ratio(plain, p), p < 0.5 ? 2 * p * 0.5 : 1 - 2 * (1 - p) * 0.5);
    korvex::Atom cubicIn =
        construct(ease, {korvex::kNullObjectAtom, korvex::kNullObjectAtom, integer(2), integer(2)});
    EXPECT_EQ(ratio(cubicIn, 0.3), 0.3 * 0.3 * 0.3);
    korvex::Atom truncated =
        construct(ease, {korvex::kNullObjectAtom, korvex::kNullObjectAtom, num(1.9), num(-0.5)});
    EXPECT_EQ(number(get(truncated, "_type")), 1) << "type and power are cut toward zero";
    EXPECT_EQ(number(get(truncated, "_power")), 0);
  });
}

TEST_F(Eases, TheExpoHolderHasInstancesOfItsOwn) {
  run([&] {
    korvex::Atom holder = easeOf("com.quillmoss.easing.Expo", "easeOut");
    EXPECT_NE(holder, easeOf("com.quillmoss.easing.ExpoOut"));
    EXPECT_EQ(ratio(holder, 1), 0.9990234375);
    korvex::Atom linear = gameClass("com.quillmoss.easing.Linear")->toAtom();
    EXPECT_EQ(get(linear, "easeNone"), get(linear, "easeInOut")) << "one Linear instance under five names";
  });
}

TEST_F(Eases, PlainEasesShareTheBaseParametersAndFunctionEasesGetTheirOwnCopy) {
  namespace ids = game_block_ids;
  run([&] {
    korvex::ClassClosure* ease = gameClass("com.quillmoss.easing.Ease");
    korvex::Atom a = construct(ease),
                 b = construct(ease, {korvex::kNullObjectAtom, korvex::kNullObjectAtom, integer(3)});
    korvex::Atom base = ease->getSlotAtom(ids::kSlot_Ease_static_protected__baseParams);
    EXPECT_EQ(object(a)->getSlotAtom(ids::kSlot_Ease_protected__params), base);
    EXPECT_EQ(object(b)->getSlotAtom(ids::kSlot_Ease_protected__params), base);
    EXPECT_EQ(text(base), "0,0,1,1");
    // A classic easing function receives (p, 0, 1, 1) and the extra parameters; element 0 of its own list is
    // the progress of the last call.
    korvex::Atom max = get(gameClass("Math")->toAtom(), "max");
    korvex::Atom extra = call(construct(gameClass("Array")), "concat", {integer(5)});
    korvex::Atom f = construct(ease, {max, extra});
    EXPECT_EQ(ratio(f, 0.25), 5);
    korvex::Atom params = object(f)->getSlotAtom(ids::kSlot_Ease_protected__params);
    EXPECT_NE(params, base);
    EXPECT_EQ(text(params), "0.25,0,1,1,5");
    EXPECT_EQ(text(base), "0,0,1,1") << "the shared list is not written by a function ease";
  });
}

}  // namespace
}  // namespace tarro::testing
