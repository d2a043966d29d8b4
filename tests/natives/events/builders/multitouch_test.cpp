// Multitouch over the player's pointer dispatch: the input mode by name and its argument errors, what a
// player without a touch screen reports, the input kinds it supports, and the touch-to-mouse mapping.
#include "player/core/player/player_pointer.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/natives/support/natives_world.h"

namespace natives_testing {
namespace {

namespace ids = scripts_platform_ids;

class MultitouchTest : public NativesWorld {
 protected:
  Atom multitouch() { return platformClass(ids::kClass_Multitouch)->toAtom(); }
  coreplayer::PointerDispatcher& pointer() {
    return dynamic_cast<coreplayer::PlayerPointer&>(*player->pointerInput).dispatcher();
  }
};

TEST_F(MultitouchTest, TheInputModeIsSetByNameAndOtherNamesAreRefused) {
  run([&] {
    EXPECT_EQ(text(get(multitouch(), "inputMode")), "none");
    EXPECT_EQ(errorOf([&] { set(multitouch(), "inputMode", korvex::kNullObjectAtom); }), 2007);
    EXPECT_EQ(errorOf([&] { set(multitouch(), "inputMode", str("mouse")); }), 2008);
    EXPECT_EQ(errorOf([&] { set(multitouch(), "inputMode", str("Gesture")); }), 2008);
    // A player whose platform has no touch screen takes a mode it supports, and reports none all the same.
    pointer().supportedInputKinds = 2;
    EXPECT_EQ(errorOf([&] { set(multitouch(), "inputMode", str("gesture")); }), -1);
    EXPECT_EQ(text(get(multitouch(), "inputMode")), "none");
    EXPECT_EQ(errorOf([&] { set(multitouch(), "inputMode", str("touchPoint")); }), -1);
  });
}

TEST_F(MultitouchTest, ThePlatformPlayersModeIsReadAndChangedOutOfTheOldModeOnlyWhenItDiffers) {
  run([&] {
    player->platformInputMode = 2;
    EXPECT_EQ(text(get(multitouch(), "inputMode")), "gesture");
    set(multitouch(), "inputMode", str("gesture"));
    EXPECT_TRUE(player->inputModeRequests.empty()) << "the mode it has";
    set(multitouch(), "inputMode", str("touchPoint"));
    set(multitouch(), "inputMode", str("touchPoint"));
    EXPECT_EQ(player->inputModeRequests, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(text(get(multitouch(), "inputMode")), "touchPoint");
    // A mode the table does not name is refused on the way out.
    player->platformInputMode = 7;
    EXPECT_EQ(errorOf([&] { get(multitouch(), "inputMode"); }), 2008);
    player->platformInputMode.reset();
  });
}

TEST_F(MultitouchTest, APlayerWithoutATouchScreenReportsTheKindsItSupports) {
  run([&] {
    EXPECT_EQ(number(get(multitouch(), "maxTouchPoints")), 0);
    EXPECT_EQ(get(multitouch(), "supportedGestures"), korvex::kNullObjectAtom);
    struct Case {
      uint8_t kinds;
      bool touch, gesture;
    };
    for (const Case& k :
         {Case{0, false, false}, Case{1, true, false}, Case{2, false, true}, Case{3, true, true}}) {
      pointer().supportedInputKinds = k.kinds;
      EXPECT_EQ(get(multitouch(), "supportsTouchEvents"), korvex::booleanAtom(k.touch)) << int(k.kinds);
      EXPECT_EQ(get(multitouch(), "supportsGestureEvents"), korvex::booleanAtom(k.gesture)) << int(k.kinds);
    }
  });
}

TEST_F(MultitouchTest, TheTouchToMouseMappingIsThePlayersFlag) {
  run([&] {
    // Touches are mapped from the start.
    EXPECT_EQ(get(multitouch(), "mapTouchToMouse"), korvex::kTrueAtom);
    set(multitouch(), "mapTouchToMouse", korvex::kFalseAtom);
    EXPECT_FALSE(pointer().mapTouchToMouse);
    EXPECT_EQ(get(multitouch(), "mapTouchToMouse"), korvex::kFalseAtom);
    pointer().mapTouchToMouse = true;
    EXPECT_EQ(get(multitouch(), "mapTouchToMouse"), korvex::kTrueAtom);
  });
}

}  // namespace
}  // namespace natives_testing
