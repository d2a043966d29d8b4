// Mouse, MouseCursorData and XMLUI as a movie's code uses them: no cursor on this platform whatever is set,
// hide and show through the core player's pointer switch, the cursor data's
// stored members and their checks, and the authoring bridge's refusals.
#include "tests/natives/events/utils/utils_world.h"

namespace natives_testing {
namespace {

class MouseNativesTest : public UtilsWorld {
 protected:
  Atom mouse() { return classNamed("vexil.ui.Mouse")->toAtom(); }
};

TEST_F(MouseNativesTest, NoCursorIsSupportedAndTheCursorReadsNullAfterASet) {
  asMovie([&] {
    EXPECT_EQ(get(mouse(), "supportsCursor"), korvex::kFalseAtom);
    EXPECT_EQ(get(mouse(), "supportsNativeCursor"), korvex::kFalseAtom);
    set(mouse(), "cursor", str("hand"));
    EXPECT_TRUE(korvex::isNullOrUndefined(get(mouse(), "cursor")));
  });
}

TEST_F(MouseNativesTest, HideAndShowSetThePlayersPointerFlag) {
  asMovie([&] {
    call(mouse(), "hide");
    EXPECT_TRUE(player->pointerHidden);
    call(mouse(), "show");
    EXPECT_FALSE(player->pointerHidden);
    EXPECT_FALSE(player->pointerHidePending);
  });
}

TEST_F(MouseNativesTest, CursorDataKeepsItsMembersWithTheirChecks) {
  asMovie([&] {
    Atom data = construct(classNamed("vexil.ui.MouseCursorData"));
    keep[10] = object(data);
    EXPECT_EQ(number(get(data, "frameRate")), 0);
    set(data, "frameRate", num(-5));
    EXPECT_EQ(number(get(data, "frameRate")), 0);
    set(data, "frameRate", num(12.5));
    EXPECT_EQ(number(get(data, "frameRate")), 12.5);
    EXPECT_EQ(errorOf([&] { set(data, "hotSpot", korvex::kNullObjectAtom); }), 2007);
    set(data, "hotSpot", construct(classNamed("vexil.geom.Point"), {num(3), num(4)}));
    Atom hotSpot = get(data, "hotSpot");
    EXPECT_EQ(number(get(hotSpot, "x")), 3);
    EXPECT_EQ(number(get(hotSpot, "y")), 4);
    EXPECT_EQ(get(data, "data"), korvex::kNullObjectAtom);
  });
}

TEST_F(MouseNativesTest, TheAuthoringBridgeRefusesToRun) {
  asMovie([&] {
    Atom xmlui = classNamed("quarnel.utils.XMLUI")->toAtom();
    EXPECT_EQ(errorOf([&] { call(xmlui, "getProperty", {str("a")}); }), 2013);
    EXPECT_EQ(errorOf([&] { call(xmlui, "setProperty", {str("a"), str("b")}); }), 2013);
    EXPECT_EQ(errorOf([&] { call(xmlui, "accept"); }), 2013);
    EXPECT_EQ(errorOf([&] { call(xmlui, "cancel"); }), 2013);
  });
}

}  // namespace
}  // namespace natives_testing
