// The native menu classes on a platform without system menus: every member answers its fixed value
// whatever it is given, clone makes a new object, and a menu is made only in the top-level player.
#include "player/core/avm/player_messages.h"
#include "tests/scripts/platform/ui_world.h"

namespace scripts_platform::testing {
namespace {

class MenusTest : public UiWorld {};

constexpr const char* kMenu = "vexil.display::NativeMenu";
constexpr const char* kItem = "vexil.display::NativeMenuItem";

TEST_F(MenusTest, AMenuKeepsNoItemAndAnswersItsFixedValues) {
  run([&] {
    Atom menu = make(kMenu);
    keep[2] = object(menu);
    Atom item = make(kItem, {str("Open"), korvex::kFalseAtom});
    keep[3] = object(item);
    EXPECT_EQ(call(menu, "addItem", {item}), korvex::kNullObjectAtom);
    EXPECT_EQ(text(get(menu, "numItems")), "0");
    EXPECT_EQ(call(menu, "containsItem", {item}), korvex::kFalseAtom);
    EXPECT_EQ(text(call(menu, "getItemIndex", {item})), "-1");
    set(menu, "items", make("Array"));
    EXPECT_EQ(get(menu, "items"), korvex::kNullObjectAtom);
    // Nulls, negative and too large indices raise nothing.
    struct Call {
      const char* name;
      std::initializer_list<Atom> args;
    };
    const Call calls[] = {
        {"getItemAt", {integer(-1)}},
        {"removeItemAt", {integer(1000)}},
        {"addItemAt", {korvex::kNullObjectAtom, integer(-5)}},
        {"getItemByName", {korvex::kNullObjectAtom}},
        {"removeItem", {item}},
        {"addSubmenu", {korvex::kNullObjectAtom, str("s")}},
        {"addSubmenuAt", {menu, integer(7), korvex::kNullObjectAtom}},
    };
    for (const Call& c : calls) {
      Atom result = 0;
      EXPECT_EQ(errorOf([&] { result = call(menu, c.name, c.args); }), -1) << c.name;
      EXPECT_EQ(result, korvex::kNullObjectAtom) << c.name;
    }
    for (const Call& c : {Call{"removeAllItems", {}}, Call{"setItemIndex", {item, integer(3)}},
                          Call{"display", {korvex::kNullObjectAtom, num(1), num(2)}},
                          Call{"dispatchContextMenuSelect", {korvex::kNullObjectAtom}}})
      EXPECT_EQ(call(menu, c.name, c.args), korvex::kUndefinedAtom) << c.name;
    EXPECT_EQ(get(menu, "parent"), korvex::kNullObjectAtom);
    EXPECT_EQ(text(get(menu, "numItems")), "0");
    EXPECT_EQ(get(cls(kMenu)->toAtom(), "isSupported"), korvex::kFalseAtom);
  });
}

TEST_F(MenusTest, AnItemIgnoresItsArgumentsAndAssignments) {
  run([&] {
    Atom item = make(kItem, {str("Save"), korvex::kTrueAtom});
    keep[2] = object(item);
    EXPECT_EQ(get(item, "isSeparator"), korvex::kFalseAtom);
    EXPECT_EQ(get(item, "menu"), korvex::kNullObjectAtom);
    // Each property reads its fixed value before and after an assignment.
    struct Case {
      const char* name;
      Atom assigned;
      const char* reads;
    };
    const Case cases[] = {
        {"label", str("Save"), "null"},
        {"name", str("save"), "null"},
        {"checked", korvex::kTrueAtom, "false"},
        {"keyEquivalent", str("s"), "null"},
        {"keyEquivalentModifiers", make("Array"), "null"},
        {"mnemonicIndex", integer(2), "0"},
        {"submenu", make(kMenu), "null"},
        {"data", str("payload"), "null"},
        {"enabled", korvex::kTrueAtom, "false"},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(text(get(item, c.name)), c.reads) << c.name;
      set(item, c.name, c.assigned);
      EXPECT_EQ(text(get(item, c.name)), c.reads) << c.name;
    }
    const char* fixed =
        "[NativeMenuItem label=null keyEquivalent=null keyEquivalentChar=0 keyEquivalentModifiers=null]";
    EXPECT_EQ(text(call(item, "toString")), fixed);
    EXPECT_EQ(text(call(make(kItem), "toString")), fixed);
  });
}

TEST_F(MenusTest, CloneMakesANewObjectOfTheClass) {
  run([&] {
    Atom menu = make(kMenu);
    keep[2] = object(menu);
    Atom copy = call(menu, "clone");
    EXPECT_TRUE(isExactly(copy, kMenu));
    EXPECT_NE(copy, menu);
    EXPECT_NE(call(menu, "clone"), copy);
    Atom item = make(kItem, {str("x"), korvex::kTrueAtom});
    keep[3] = object(item);
    Atom itemCopy = call(item, "clone");
    EXPECT_TRUE(isExactly(itemCopy, kItem));
    EXPECT_NE(itemCopy, item);
  });
}

TEST_F(MenusTest, OnlyTheTopLevelPlayerMakesMenus) {
  run([&] {
    Atom menu = make(kMenu);
    keep[2] = object(menu);
    int checks = fakes::menuConstructionChecks();
    call(menu, "clone");
    EXPECT_EQ(fakes::menuConstructionChecks(), checks + 1) << "clone goes through the check";

    fakes::setPlayerHasParent(true);
    for (const char* name : {kMenu, "vexil.ui::ContextMenu", "vexil.ui::ContextMenuItem"}) {
      EXPECT_EQ(errorOf([&] { make(name, {str("caption")}); }), 3731) << name;
      EXPECT_TRUE(toplevel->builtinClass(korvex::kIllegalOperationErrorClassIndex)->isType(thrown)) << name;
    }
    EXPECT_STREQ(coreplayer::findPlayerMessage(3731, 0),
                 "This feature is not available within this context.");
    EXPECT_EQ(errorOf([&] { call(menu, "clone"); }), 3731);
    // An item of a native menu has no check.
    EXPECT_EQ(errorOf([&] { make(kItem); }), -1);
  });
}

}  // namespace
}  // namespace scripts_platform::testing
