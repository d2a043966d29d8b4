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

// Each stripe has its number as a white label (a classic text field) of the stripe's height less one;
// every second stripe's colour is shifted left by one bit.
TEST_F(RectangleSprite, AStripeHeightMakesNumberedStripesOfTheHeightSharedEvenly) {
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
    // The stripes' colours, drawn: the middle one's is the colour shifted left by one bit. Read at the
    // right edge, away from the labels' digits.
    korvex::Atom pixels = construct(gameClass("vexil.display.BitmapData"),
                                    {integer(50), integer(100), korvex::kFalseAtom, integer(0)});
    call(pixels, "draw", {sprite});
    EXPECT_EQ(number(call(pixels, "getPixel", {integer(47), integer(16)})), 0x102030);
    EXPECT_EQ(number(call(pixels, "getPixel", {integer(47), integer(49)})), 0x204060);
    EXPECT_EQ(number(call(pixels, "getPixel", {integer(47), integer(82)})), 0x102030);
  });
}

}  // namespace
}  // namespace tarro::testing
