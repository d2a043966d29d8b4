// The rectangle sprite as the game makes it (one transparent rectangle, the scroll controller's touch area)
// and with a stripe height that makes no stripe or stands for the default, and a column of numbered stripes.
#include "tests/game/support/game_world.h"

namespace tarro::testing {
namespace {

class RectangleSprite : public GameWorld {
 protected:
  void SetUp() override {
    GameWorld::SetUp();
    loadGame();
  }
  korvex::Atom make(std::initializer_list<korvex::Atom> args) {
    korvex::Atom sprite = 0;
    EXPECT_EQ(errorOf([&] {
                sprite = construct(gameClass("com.dovecrest.lib.ui.example.util.RectangleSprite"), args);
              }),
              -1)
        << text(thrown);
    return sprite;
  }
  int32_t children(korvex::Atom sprite) { return static_cast<int32_t>(number(get(sprite, "numChildren"))); }
};

TEST_F(RectangleSprite, TheGamesCallMakesOneTransparentRectangleThatFillsItsBounds) {
  run([&] {
    korvex::Atom sprite = make({num(0x1DBED0), integer(0), integer(0), integer(520), integer(568)});
    ASSERT_EQ(children(sprite), 1);
    korvex::Atom bounds = call(sprite, "getBounds", {sprite});
    EXPECT_EQ(number(get(bounds, "x")), 0);
    EXPECT_EQ(number(get(bounds, "y")), 0);
    EXPECT_EQ(number(get(bounds, "width")), 520);
    EXPECT_EQ(number(get(bounds, "height")), 568);
  });
}

// The transparent rectangle is still hit by touches: its shape's fill counts, not its alpha.
TEST_F(RectangleSprite, ATouchInsideTheRectangleHitsItAndOneOnItsRightEdgeDoesNot) {
  bindStage();
  run([&] {
    korvex::Atom sprite = make({num(0x1DBED0), integer(0), integer(0), integer(520), integer(568)});
    call(static_cast<korvex::ScriptObject*>(keep[3])->toAtom(), "addChild", {sprite});
    EXPECT_EQ(call(sprite, "hitTestPoint", {num(519), num(567), korvex::kTrueAtom}), korvex::kTrueAtom);
    EXPECT_EQ(call(sprite, "hitTestPoint", {num(520), num(300), korvex::kTrueAtom}), korvex::kFalseAtom);
  });
}

TEST_F(RectangleSprite, IsPlacedAtItsPosition) {
  run([&] {
    korvex::Atom sprite = make({num(0xFF), integer(12), integer(-7), integer(10), integer(10)});
    EXPECT_EQ(number(get(sprite, "x")), 12);
    EXPECT_EQ(number(get(sprite, "y")), -7);
  });
}

TEST_F(RectangleSprite, AStripeHeightOfZeroIsTheDefaultAndOneAboveTheHeightMakesNothing) {
  run([&] {
    EXPECT_EQ(children(make({num(0), integer(0), integer(0), integer(5), integer(5), integer(0)})), 1);
    EXPECT_EQ(children(make({num(0), integer(0), integer(0), integer(5), integer(5), integer(6)})), 0);
  });
}

// The labels need classic text's field (its text and colour); without it the case is skipped, not passed.
TEST_F(RectangleSprite, AStripeHeightMakesNumberedStripesOfTheHeightSharedEvenly) {
  int32_t textError = -1;
  run([&] {
    textError =
        errorOf([&] { set(construct(gameClass("vexil.text.TextField")), "textColor", num(0xFFFFFF)); });
  });
  if (textError == 1001) GTEST_SKIP() << "the text field's members are not implemented yet";
  run([&] {
    korvex::Atom sprite = 0;
    EXPECT_EQ(errorOf([&] {
                sprite = construct(
                    gameClass("com.dovecrest.lib.ui.example.util.RectangleSprite"),
                    {num(0x102030), integer(0), integer(0), integer(50), integer(100), integer(30)});
              }),
              -1)
        << text(thrown);
    ASSERT_EQ(children(sprite), 6) << "three stripes, each a shape and its label";
    for (int i = 0; i < 3; i++) {
      SCOPED_TRACE(i);
      korvex::Atom stripe = call(sprite, "getChildAt", {integer(2 * i)});
      korvex::Atom label = call(sprite, "getChildAt", {integer(2 * i + 1)});
      EXPECT_EQ(number(get(stripe, "y")), 33 * i);
      EXPECT_EQ(number(get(stripe, "height")), 33);
      EXPECT_EQ(number(get(label, "y")), 33 * i);
      EXPECT_EQ(number(get(label, "height")), 32);
      EXPECT_EQ(text(get(label, "text")), std::to_string(i));
      EXPECT_EQ(number(get(label, "textColor")), 0xFFFFFF);
    }
  });
}

}  // namespace
}  // namespace tarro::testing
