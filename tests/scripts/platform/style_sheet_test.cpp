// StyleSheet's two tables (the copied styles and the derived formats) and the order of its natives, over
// the classic-text fakes (fakes_text); transform's table of style properties runs over the real natives
// (tests/text/classic/natives).
#include <string>

#include "tests/scripts/platform/text_world.h"

namespace scripts_platform::testing {
namespace {

class StyleSheetTest : public TextWorld {
 protected:
  Atom sheet() {
    Atom s = construct(classNamed("vexil.text::StyleSheet"));
    keep[3] = object(s);
    return s;
  }
  // A plain Object holding the given string properties.
  Atom style(std::initializer_list<std::pair<const char*, Atom>> properties, int slot = 4) {
    Atom o = construct(toplevel->objectClass());
    keep[slot] = object(o);
    for (const auto& [name, value] : properties) set(o, name, value);
    return o;
  }
  // The format the sheet derived for name (from its native table).
  Atom formatOf(Atom s, const char* name) { return get(fakes::textFakes().styleTables.at(object(s)), name); }
};

TEST_F(StyleSheetTest, StylesAreCopiedInAndOut) {
  run([&] {
    Atom s = sheet();
    EXPECT_TRUE(object(get(s, "styleNames"))->asArray());
    EXPECT_EQ(number(get(get(s, "styleNames"), "length")), 0);
    EXPECT_TRUE(korvex::isNull(call(s, "getStyle", {str("never")})));

    Atom given = style({{"fontSize", str("18px")}});
    call(s, "setStyle", {str("Heading"), given});
    EXPECT_EQ(fakes::textFakes().updates, 1);
    Atom read = call(s, "getStyle", {str("HEADING")});
    keep[5] = object(read);
    EXPECT_EQ(text(get(read, "fontSize")), "18px");
    EXPECT_NE(read, given);
    set(given, "fontSize", str("30px"));
    set(read, "fontSize", str("40px"));
    EXPECT_EQ(text(get(call(s, "getStyle", {str("heading")}), "fontSize")), "18px");
    EXPECT_EQ(number(get(formatOf(s, "heading"), "size")), 18);
    EXPECT_EQ(text(get(s, "styleNames")), "heading");

    EXPECT_EQ(errorOf([&] { call(s, "getStyle", {korvex::kNullObjectAtom}); }), 1009);
    EXPECT_EQ(errorOf([&] { call(s, "setStyle", {korvex::kNullObjectAtom, given}); }), 1009);
  });
}

TEST_F(StyleSheetTest, ANullStyleIsAnEmptyStyleWithKerningFalse) {
  run([&] {
    Atom s = sheet();
    call(s, "setStyle", {str("p"), korvex::kNullObjectAtom});
    EXPECT_EQ(text(get(s, "styleNames")), "p");
    Atom read = call(s, "getStyle", {str("p")});
    ASSERT_TRUE(korvex::isObject(read));
    EXPECT_EQ(text(call(read, "toString")), "[object Object]");
    EXPECT_TRUE(korvex::isNullOrUndefined(get(read, "fontSize")));
    Atom format = formatOf(s, "p");
    for (const char* property : fakes::kFormatProperties) {
      Atom v = get(format, property);
      if (std::string(property) == "kerning")
        EXPECT_EQ(v, korvex::kFalseAtom);
      else
        EXPECT_TRUE(korvex::isNull(v)) << property;
    }
    // A style that is no object is stored as null, and so is its format (a copy of the null style read
    // back is an empty Object again).
    call(s, "setStyle", {str("q"), str("text")});
    EXPECT_TRUE(korvex::isObject(call(s, "getStyle", {str("q")})));
    EXPECT_TRUE(korvex::isNull(formatOf(s, "q")));
  });
}

TEST_F(StyleSheetTest, ParseCssReplacesTheStylesItNames) {
  run([&] {
    Atom s = sheet();
    call(s, "parseCSS", {str("H1 { font-size: 20px; color: #00ff00 } p { margin-left: 3 }")});
    EXPECT_EQ(fakes::textFakes().updates, 1);
    EXPECT_EQ(number(get(formatOf(s, "h1"), "size")), 20);
    EXPECT_EQ(number(get(formatOf(s, "h1"), "color")), 0xff00);
    call(s, "parseCSS", {str("h1 { text-align: right }")});
    Atom h1 = call(s, "getStyle", {str("h1")});
    EXPECT_TRUE(korvex::isNullOrUndefined(get(h1, "fontSize"))) << "the style is replaced whole";
    EXPECT_EQ(text(get(h1, "textAlign")), "right");
    EXPECT_TRUE(korvex::isNull(get(formatOf(s, "h1"), "size")));
    EXPECT_EQ(text(get(call(s, "getStyle", {str("p")}), "marginLeft")), "3") << "the others stay";

    for (Atom css : {korvex::kNullObjectAtom, str(""), str("{ unreadable")}) {
      int before = fakes::textFakes().updates;
      call(s, "parseCSS", {css});
      EXPECT_EQ(fakes::textFakes().updates, before + 1);
      EXPECT_EQ(text(get(s, "styleNames")).size(), std::string("h1,p").size());
    }
    call(s, "clear");
    EXPECT_EQ(text(get(s, "styleNames")), "");
    EXPECT_TRUE(korvex::isNullOrUndefined(get(fakes::textFakes().styleTables.at(object(s)), "h1")));
  });
}

}  // namespace
}  // namespace scripts_platform::testing
