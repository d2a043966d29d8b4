// StyleSheet's natives through the sheet's compiled members on the movie's code: parseCSS fills the style
// table through the CSS reader and the format table through transform (its colours through the colour
// reader, its faces through the family mapper); text that does not read changes nothing; `_styles` takes
// only objects; a sheet's refresh reaches the fields that use it; transform's table of style properties.
#include "scripts_platform/scripts_platform_natives.h"
#include "tests/text/classic/natives/text_world.h"

namespace natives_testing {
namespace {

namespace ids = scripts_platform_ids;

class StyleSheetTest : public TextWorld {
 protected:
  Atom newSheet(int slot = 10) {
    Atom out = korvex::kUndefinedAtom;
    withCode([&] { out = construct(platformClass(ids::kClass_StyleSheet), {}); });
    keep[slot] = object(out);
    return out;
  }
  coreplayer::StyleSheetObject* sheetOf(Atom a) {
    return static_cast<coreplayer::StyleSheetObject*>(object(a));
  }
};

TEST_F(StyleSheetTest, ParsedStylesBecomeTextFormats) {
  run([&] {
    Atom sheet = newSheet();
    invokeOf(sheet, "parseCSS",
             {str("h1, .Title { font-size: 12px; color: #ff8800 }\np { font-family: Arial, sans-serif; }")});
    Atom names = readOf(sheet, "styleNames");
    EXPECT_EQ(number(readOf(names, "length")), 3);
    Atom h1 = invokeOf(sheet, "getStyle", {str("H1")});
    EXPECT_EQ(text(readOf(h1, "fontSize")), "12px");
    EXPECT_EQ(text(readOf(h1, "color")), "#ff8800 ") << "the value keeps the blank before the brace";
    EXPECT_EQ(text(readOf(invokeOf(sheet, "getStyle", {str(".title")}), "fontSize")), "12px");

    Atom styles = scripts_platform::natives::StyleSheet_private_get__styles(sheetOf(sheet));
    ASSERT_TRUE(korvex::isObject(styles));
    keep[11] = object(styles);
    Atom format = readOf(styles, "h1");
    EXPECT_EQ(number(readOf(format, "size")), 12);
    EXPECT_EQ(number(readOf(format, "color")), 0xFF8800) << "trailing blanks are allowed after the digits";
    EXPECT_EQ(text(readOf(readOf(styles, "p"), "font")), "Arial,_sans");

    // Text that does not read adds nothing.
    invokeOf(sheet, "parseCSS", {str("q { x } r { y: 1 }")});
    EXPECT_EQ(number(readOf(readOf(sheet, "styleNames"), "length")), 3);
  });
}

// A style's properties become a TextFormat's, through the real colour, size and family readers: values
// that do not read leave the property unset.
TEST_F(StyleSheetTest, TransformFollowsTheTable) {
  struct Case {
    const char* property;
    Atom value;
    const char* formatProperty;
    const char* expected;  // nullptr: left unset
  };
  run([&] {
    const Case cases[] = {
        {"fontSize", str("0"), "size", nullptr},
        {"fontSize", str("-3"), "size", nullptr},
        {"fontSize", str("12pt"), "size", "12"},
        {"fontSize", str("0x10"), "size", "16"},
        {"marginLeft", integer(0), "leftMargin", nullptr},
        {"marginLeft", str("0"), "leftMargin", "0"},
        {"marginRight", str("abc"), "rightMargin", "0"},  // parseInt's NaN, stored by the format as 0
        {"color", str("red"), "color", "0"},
        {"color", str("#ff0000"), "color", "16711680"},
        {"fontWeight", str("BOLD"), "bold", nullptr},
        {"fontWeight", str("bold"), "bold", "true"},
        {"fontWeight", str("normal"), "bold", "false"},
        {"fontStyle", str("italic"), "italic", "true"},
        {"textDecoration", str("underline"), "underline", "true"},
        {"textDecoration", str("none"), "underline", "false"},
        {"textDecoration", str("blink"), "underline", nullptr},
        {"textAlign", str("center"), "align", "center"},
        {"letterSpacing", str("1.5em"), "letterSpacing", "1.5"},
        {"kerning", str("true"), "kerning", "true"},
        {"kerning", str("1"), "kerning", "true"},
        {"fontFamily", str("Serif"), "font", "_serif"},  // through the family mapper
        {"display", str("block"), "display", "block"},
        {"textIndent", str("7px"), "indent", "7"},
        {"leading", str("4"), "leading", "4"},
    };
    Atom sheet = newSheet();
    for (const Case& c : cases) {
      Atom style = korvex::kUndefinedAtom;
      withCode([&] { style = construct(toplevel->objectClass(), {}); });
      keep[11] = object(style);
      writeOf(style, c.property, c.value);
      Atom format = invokeOf(sheet, "transform", {style});
      keep[12] = object(format);
      Atom v = readOf(format, c.formatProperty);
      if (c.expected)
        EXPECT_EQ(text(v), c.expected) << c.property << " " << text(c.value);
      else
        EXPECT_TRUE(korvex::isNull(v)) << c.property << " " << text(c.value) << ": " << text(v);
    }
    EXPECT_TRUE(korvex::isNull(invokeOf(sheet, "transform", {korvex::kNullObjectAtom})));
    EXPECT_TRUE(korvex::isNull(invokeOf(sheet, "transform", {korvex::kUndefinedAtom})));
  });
}

TEST_F(StyleSheetTest, TheFormatTableTakesOnlyObjects) {
  run([&] {
    Atom sheet = newSheet();
    for (Atom value : {korvex::kNullObjectAtom, str("x"), integer(3)}) {
      int32_t id = -1;
      withCode([&] {
        id = errorOf(
            [&] { scripts_platform::natives::StyleSheet_private_set__styles(sheetOf(sheet), value); });
      });
      EXPECT_EQ(id, 2005);
    }
    Atom table = korvex::kUndefinedAtom;
    withCode([&] { table = construct(platformClass(ids::kClass_Sprite), {}); });
    keep[11] = object(table);
    scripts_platform::natives::StyleSheet_private_set__styles(sheetOf(sheet), table);
    EXPECT_EQ(scripts_platform::natives::StyleSheet_private_get__styles(sheetOf(sheet)), table);
  });
}

TEST_F(StyleSheetTest, ARefreshReadsTheKeptSourceOfTheFieldsUsingTheSheet) {
  run([&] {
    Atom sheet = newSheet();
    Atom f = newField();
    withCode([&] { call(stage->toAtom(), "addChild", {f}); });
    writeOf(f, "styleSheet", sheet);
    writeOf(f, "htmlText", str("<p>styled <b>text</b></p>"));
    textclassic::RichEdit* field = fieldOf(f);
    ASSERT_TRUE(field->styleSheetSource.has_value());
    EXPECT_EQ(*field->styleSheetSource, "<p>styled <b>text</b></p>");
    EXPECT_EQ(textOf(f, "text"), "styled text");
    // The refresh reads the kept source, not the field's present text.
    field->styleSheetSource = "<p>kept <i>source</i></p>";
    invokeOf(sheet, "setStyle", {str("p"), invokeOf(sheet, "getStyle", {str("none")})});
    EXPECT_EQ(textOf(f, "text"), "kept source");
    EXPECT_EQ(*field->styleSheetSource, "<p>kept <i>source</i></p>") << "read again and kept again";
    // A field using another sheet is left alone.
    Atom other = newSheet(12);
    field->styleSheetSource = "<p>not read</p>";
    invokeOf(other, "clear", {});
    EXPECT_EQ(textOf(f, "text"), "kept source");
    writeOf(f, "styleSheet", korvex::kNullObjectAtom);
    EXPECT_FALSE(field->styleSheetSource.has_value());
  });
}

// HTML read under a sheet: element, class and link styles merge into the text's formats, a display:none
// element's text is dropped, an element the reader does not know opens a paragraph when a style names it;
// attaching another sheet reads the kept source again in its styles.
TEST_F(StyleSheetTest, HtmlReadUnderASheetTakesItsStyles) {
  run([&] {
    Atom sheet = newSheet();
    invokeOf(sheet, "parseCSS",
             {str("p { color: #FF0000; }\n.Big { font-size: 30px; }\na:link { text-decoration: underline; }\n"
                  "hide { display: none; }\nnote { font-weight: bold; }")});
    Atom f = newField();
    writeOf(f, "multiline", korvex::kTrueAtom);
    writeOf(f, "styleSheet", sheet);
    writeOf(
        f, "htmlText",
        str("<p>red <span class='big'>big</span></p><hide>gone</hide><note>bold</note><a href='x'>go</a>"));
    const std::string shown = textOf(f, "text");
    EXPECT_EQ(shown.find("gone"), std::string::npos) << shown;
    ASSERT_EQ(shown.rfind("red big", 0), 0u) << shown;
    auto formatAt = [&](const std::string& word) {
      const int32_t at = static_cast<int32_t>(shown.find(word));
      EXPECT_GE(at, 0) << word << " in " << shown;
      return invokeOf(f, "getTextFormat", {integer(at), integer(at + 1)});
    };
    EXPECT_EQ(number(readOf(formatAt("red"), "color")), 0xFF0000);
    EXPECT_EQ(number(readOf(formatAt("big"), "size")), 30) << "class names are looked up lower-cased";
    EXPECT_EQ(number(readOf(formatAt("big"), "color")), 0xFF0000) << "inside the paragraph's style";
    EXPECT_EQ(readOf(formatAt("bold"), "bold"), korvex::kTrueAtom);
    EXPECT_NE(readOf(formatAt("bold"), "color"), integer(0xFF0000)) << "outside the paragraph";
    EXPECT_EQ(readOf(formatAt("go"), "underline"), korvex::kTrueAtom) << "a:link styles every link";

    // Another sheet: the kept source is read again in its styles.
    Atom blue = newSheet(12);
    invokeOf(blue, "parseCSS", {str("p { color: #0000FF }")});
    writeOf(f, "styleSheet", blue);
    const std::string again = textOf(f, "text");
    EXPECT_NE(again.find("gone"), std::string::npos) << again << ": no style hides it now";
    const int32_t red = static_cast<int32_t>(again.find("red"));
    EXPECT_EQ(number(readOf(invokeOf(f, "getTextFormat", {integer(red), integer(red + 1)}), "color")),
              0x0000FF);
  });
}

}  // namespace
}  // namespace natives_testing
