// The context-menu classes on a platform without a context menu: inert like the native menus, with the
// few members that make objects making new, equally inert ones.
#include "tests/scripts/platform/ui_world.h"

namespace scripts_platform::testing {
namespace {

class ContextMenuTest : public UiWorld {};

constexpr const char* kMenu = "vexil.ui::ContextMenu";
constexpr const char* kItem = "vexil.ui::ContextMenuItem";
constexpr const char* kBuiltIn = "vexil.ui::ContextMenuBuiltInItems";
constexpr const char* kClipboard = "vexil.ui::ContextMenuClipboardItems";

TEST_F(ContextMenuTest, TheMenuKeepsNothingItIsGiven) {
  run([&] {
    Atom menu = make(kMenu);
    keep[2] = object(menu);
    Atom item = make(kItem, {str("Zoom")});
    keep[3] = object(item);
    EXPECT_EQ(text(get(menu, "numItems")), "0");
    set(menu, "items", make("Array"));
    set(menu, "customItems", make("Array"));
    set(menu, "clipboardMenu", korvex::kTrueAtom);
    EXPECT_EQ(get(menu, "items"), korvex::kNullObjectAtom);
    EXPECT_EQ(get(menu, "customItems"), korvex::kNullObjectAtom);
    EXPECT_EQ(get(menu, "clipboardMenu"), korvex::kFalseAtom);
    EXPECT_EQ(get(menu, "link"), korvex::kNullObjectAtom);
    EXPECT_EQ(call(menu, "addItemAt", {item, integer(0)}), korvex::kNullObjectAtom);
    EXPECT_EQ(call(menu, "containsItem", {item}), korvex::kFalseAtom);
    EXPECT_EQ(text(call(menu, "getItemIndex", {item})), "-1");
    EXPECT_EQ(call(menu, "getItemAt", {integer(0)}), korvex::kNullObjectAtom);
    EXPECT_EQ(call(menu, "removeItemAt", {integer(-1)}), korvex::kNullObjectAtom);
    EXPECT_EQ(call(menu, "display", {korvex::kNullObjectAtom, num(0), num(0)}), korvex::kUndefinedAtom);
    EXPECT_EQ(call(menu, "hideBuiltInItems"), korvex::kUndefinedAtom);
    // The members it inherits from NativeMenu answer theirs.
    EXPECT_EQ(call(menu, "addItem", {item}), korvex::kNullObjectAtom);
    EXPECT_EQ(get(cls(kMenu)->toAtom(), "isSupported"), korvex::kFalseAtom);

    Atom copy = call(menu, "clone");
    EXPECT_TRUE(isExactly(copy, kMenu));
    EXPECT_NE(copy, menu);
  });
}

TEST_F(ContextMenuTest, EachReadOfTheItemListsIsANewInertObject) {
  run([&] {
    Atom menu = make(kMenu);
    keep[2] = object(menu);
    Atom builtIn = get(menu, "builtInItems");
    keep[3] = object(builtIn);
    EXPECT_TRUE(isExactly(builtIn, kBuiltIn));
    EXPECT_NE(get(menu, "builtInItems"), builtIn);
    for (const char* flag :
         {"save", "zoom", "quality", "play", "loop", "rewind", "forwardAndBack", "print"}) {
      set(builtIn, flag, korvex::kTrueAtom);
      EXPECT_EQ(get(builtIn, flag), korvex::kFalseAtom) << flag;
    }
    Atom clipboard = get(menu, "clipboardItems");
    keep[4] = object(clipboard);
    EXPECT_TRUE(isExactly(clipboard, kClipboard));
    EXPECT_NE(get(menu, "clipboardItems"), clipboard);
    for (const char* flag : {"cut", "copy", "paste", "clear", "selectAll"}) {
      set(clipboard, flag, korvex::kTrueAtom);
      EXPECT_EQ(get(clipboard, flag), korvex::kFalseAtom) << flag;
    }
    EXPECT_EQ(call(clipboard, "clone"), korvex::kNullObjectAtom);
    EXPECT_EQ(call(make(kClipboard), "clone"), korvex::kNullObjectAtom);
    // Assigning the lists keeps nothing either.
    set(menu, "builtInItems", builtIn);
    EXPECT_NE(get(menu, "builtInItems"), builtIn);
  });
}

TEST_F(ContextMenuTest, AnItemKeepsNoneOfItsArguments) {
  run([&] {
    Atom item = make(kItem, {str("Rotate"), korvex::kTrueAtom, korvex::kTrueAtom, korvex::kTrueAtom});
    keep[2] = object(item);
    EXPECT_EQ(get(item, "isSeparator"), korvex::kFalseAtom);
    for (const char* name : {"caption", "separatorBefore", "visible", "label", "enabled"}) {
      Atom before = get(item, name);
      EXPECT_TRUE(korvex::isNull(before) || before == korvex::kFalseAtom) << name;
      set(item, name, std::string(name) == "caption" ? str("Turn") : korvex::kTrueAtom);
      EXPECT_EQ(get(item, name), before) << name;
    }
    Atom copy = call(item, "clone");
    EXPECT_TRUE(isExactly(copy, kItem));
    EXPECT_NE(copy, item);
    EXPECT_TRUE(korvex::isNull(get(copy, "caption")));
  });
}

TEST_F(ContextMenuTest, CloneReadsTheCaptionThroughTheInheritedLabel) {
  run([&] {
    // The subclass's label getter throws: clone reads it through the method table.
    Atom item = make("probe.ThrowingLabelItem");
    keep[2] = object(item);
    EXPECT_EQ(errorOf([&] { call(item, "clone"); }), 0);
    EXPECT_EQ(text(thrown), "label read");
  });
}

}  // namespace
}  // namespace scripts_platform::testing
