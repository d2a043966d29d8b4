// The rectangle sprite as the game makes it (one transparent rectangle, the scroll controller's touch area)
// and with a stripe height that makes no stripe or stands for the default. (A column of stripes needs
// TextField's textColor and text, not implemented on main yet.)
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

}  // namespace
}  // namespace tarro::testing
