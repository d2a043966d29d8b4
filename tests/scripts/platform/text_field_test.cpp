// TextField's rich-text clipboard format, its convenience members, TextFormat's constructor, the text
// value classes and enumerations, over the classic-text fakes (fakes_text) and the core library's real XML
// class.
#include <algorithm>
#include <string>
#include <vector>

#include "scripts_core/scripts_core_ids.h"
#include "tests/scripts/platform/text_world.h"

namespace scripts_platform::testing {
namespace {

class TextFieldTest : public TextWorld {
 protected:
  // A new field holding text (its characters without a format), kept in keep[slot]. The movie's code
  // makes it: a display object is constructed in the code context of a movie.
  Atom field(const char* content, int slot = 3) {
    Atom f = call(movieClass("probe.TextMaker")->toAtom(), "make");
    keep[slot] = object(f);
    set(f, "text", str(content));
    return f;
  }
  // new TextFormat(args...), kept in keep[slot].
  Atom format(std::initializer_list<Atom> args = {}, int slot = 5) {
    Atom f = construct(textClass("TextFormat"), args);
    keep[slot] = object(f);
    return f;
  }
  void insert(Atom f, int32_t begin, int32_t end, const std::string& xml, bool pasting = false) {
    call(f, "insertXMLText", {integer(begin), integer(end), str(xml.c_str()), boolean(pasting)});
  }
  std::string xmlText(Atom f) { return text(call(f, "getXMLText")); }
};

TEST_F(TextFieldTest, AnEmptyFieldWritesTheRootLiteral) {
  run([&] {
    Atom root = construct(toplevel->builtinClass(scripts_core_ids::kClass_XML),
                          {str("<vexilrichtext version=\"1\"/>")});
    keep[4] = object(root);
    EXPECT_EQ(xmlText(field("")), text(call(root, "toXMLString")));
  });
}

TEST_F(TextFieldTest, RunsRoundTripWithTheirSpacesAndFormats) {
  run([&] {
    Atom source = field(" a b ");
    call(source, "setTextFormat",
         {format({korvex::kNullObjectAtom, integer(12), korvex::kNullObjectAtom, korvex::kTrueAtom}),
          integer(0), integer(3)});
    std::string xml = xmlText(source);
    EXPECT_NE(xml.find("<textformat size=\"12\" bold=\"true\">( a )</textformat>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<textformat>(b )</textformat>"), std::string::npos) << xml;

    Atom copy = field("", 4);
    insert(copy, 0, 0, xml);
    EXPECT_EQ(text(get(copy, "text")), " a b ");
    const fakes::FieldState& state = fakes::textFakes().fields[object(copy)];
    const auto bold = size_t(fakes::formatPropertyIndex("bold"));
    const auto size = size_t(fakes::formatPropertyIndex("size"));
    EXPECT_TRUE(state.formats[0][bold].boolean);
    EXPECT_EQ(state.formats[0][size].kind, fakes::FormatValue::kString) << "attribute values stay strings";
  });
}

TEST_F(TextFieldTest, InsertReadsElementsAsTheFormatSays) {
  struct Case {
    const char* before;
    int32_t begin, end;
    const char* xml;
    const char* after;
  };
  const Case cases[] = {
      {"abcdef", 1, 3, "<vexilrichtext version=\"1\"><textformat>()</textformat></vexilrichtext>", "adef"},
      {"abcdef", 1, 3, "<vexilrichtext version=\"1\"><textformat>x</textformat></vexilrichtext>", "axdef"},
      {"0123456789", 5, 2, "<vexilrichtext version=\"1\"><textformat>(ab)</textformat></vexilrichtext>",
       "01ab56789"},
      {"0123456789", 2, 5, "<vexilrichtext version=\"1\"><textformat>(ab)</textformat></vexilrichtext>",
       "01ab56789"},
      {"0123456789", 2, 5, "<vexilrichtext version=\"1\"><other>(zz)</other></vexilrichtext>", "0156789"},
      {"0123456789", 2, 2,
       "<vexilrichtext version=\"1\"><textformat>(a)</textformat><x/><textformat>(b)</textformat>"
       "</vexilrichtext>",
       "01ab23456789"},
  };
  run([&] {
    for (const Case& c : cases) {
      Atom f = field(c.before);
      EXPECT_EQ(errorOf([&] { insert(f, c.begin, c.end, c.xml); }), -1) << c.xml << ": " << text(thrown);
      EXPECT_EQ(text(get(f, "text")), c.after) << c.xml;
    }
  });
}

TEST_F(TextFieldTest, AttributesSetTheFormatByName) {
  run([&] {
    Atom f = field("");
    insert(f, 0, 0,
           "<vexilrichtext version=\"1\"><textformat bold=\"yes\" italic=\"true\" size=\"12\" "
           "color=\"255\">(ab)</textformat></vexilrichtext>");
    const fakes::FormatState& first = fakes::textFakes().fields[object(f)].formats.at(0);
    const fakes::FormatValue& bold = first[size_t(fakes::formatPropertyIndex("bold"))];
    EXPECT_EQ(bold.kind, fakes::FormatValue::kBoolean);
    EXPECT_FALSE(bold.boolean) << "only \"true\" is true";
    EXPECT_TRUE(first[size_t(fakes::formatPropertyIndex("italic"))].boolean);
    const std::vector<std::string>& calls = fakes::textFakes().calls;
    EXPECT_NE(std::find(calls.begin(), calls.end(), "size:string"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "color:string"), calls.end());
  });
}

TEST_F(TextFieldTest, BadDocumentsAreRefusedAndPasteAnswersFalse) {
  struct Case {
    const char* xml;
    int32_t error;
  };
  const Case cases[] = {
      {"<vexilrichtext version=\"2\"><textformat>(a)</textformat></vexilrichtext>", 2138},
      {"<vexilrichtext><textformat>(a)</textformat></vexilrichtext>", 2138},
      {"<vexilrichtext version=\"1\"><textformat nosuch=\"1\">(a)</textformat></vexilrichtext>", 1056},
      {"<vexilrichtext version=\"1\"><textformat>(a)</textformat>", 1085},  // the XML reader's own error
  };
  run([&] {
    for (const Case& c : cases) {
      Atom f = field("hello");
      EXPECT_EQ(errorOf([&] { insert(f, 0, 5, c.xml); }), c.error) << c.xml;
      EXPECT_EQ(text(get(f, "text")), "hello");
      call(f, "setSelection", {integer(1), integer(3)});
      Atom pasted = korvex::kTrueAtom;
      EXPECT_EQ(errorOf([&] { pasted = call(f, "pasteRichText", {str(c.xml)}); }), -1) << c.xml;
      EXPECT_EQ(pasted, korvex::kFalseAtom) << c.xml;
      EXPECT_EQ(text(get(f, "text")), "hello") << c.xml;
    }
    // A style sheet makes replaceText refuse: the paste answers false as well.
    Atom f = field("hello");
    fakes::textFakes().fields[object(f)].styleSheet = true;
    EXPECT_EQ(call(f, "pasteRichText",
                   {str("<vexilrichtext version=\"1\"><textformat>(a)</textformat></vexilrichtext>")}),
              korvex::kFalseAtom);
    // The null argument reaches the caller.
    EXPECT_EQ(errorOf([&] { call(f, "pasteRichText", {korvex::kNullObjectAtom}); }), 2007);
    EXPECT_TRUE(toplevel->builtinClass(korvex::kTypeErrorClassIndex)->isType(thrown));
  });
}

TEST_F(TextFieldTest, PasteStopsAtMaxChars) {
  run([&] {
    Atom f = field("01234567");
    set(f, "maxChars", integer(10));
    call(f, "setSelection", {integer(8), integer(8)});
    Atom pasted =
        call(f, "pasteRichText",
             {str("<vexilrichtext version=\"1\"><textformat>(abcde)</textformat>"
                  "<textformat>(fghij)</textformat><textformat>(klmno)</textformat></vexilrichtext>")});
    EXPECT_EQ(pasted, korvex::kTrueAtom);
    EXPECT_EQ(text(get(f, "text")), "01234567ab");
    EXPECT_EQ(number(get(f, "selectionBeginIndex")), 10);
    EXPECT_EQ(number(get(f, "selectionEndIndex")), 10);
    // A selection is replaced: its characters make room.
    Atom g = field("0123456789", 4);
    set(g, "maxChars", integer(10));
    call(g, "setSelection", {integer(2), integer(5)});
    EXPECT_EQ(call(g, "pasteRichText",
                   {str("<vexilrichtext version=\"1\"><textformat>(abcde)</textformat></vexilrichtext>")}),
              korvex::kTrueAtom);
    EXPECT_EQ(text(get(g, "text")), "01abc56789");
  });
}

TEST_F(TextFieldTest, RichTextFieldsNameTheWrittenAttributes) {
  run([&] {
    Atom fields = get(textClass("TextField")->toAtom(), "richTextFields");
    EXPECT_EQ(text(fields),
              "font,size,color,bold,italic,underline,url,target,align,leftMargin,rightMargin,indent,leading,"
              "blockIndent,kerning,letterSpacing,display");
    Atom f = field("ab");
    call(f, "setTextFormat", {format({str("Serif"), integer(10)}), integer(0), integer(2)});
    EXPECT_NE(xmlText(f).find("<textformat font=\"Serif\" size=\"10\">(ab)</textformat>"), std::string::npos);
    set(fields, "length", integer(0));
    EXPECT_NE(xmlText(f).find("<textformat>(ab)</textformat>"), std::string::npos) << xmlText(f);
    // copyRichText writes the selection.
    call(f, "setSelection", {integer(1), integer(2)});
    EXPECT_NE(text(call(f, "copyRichText")).find("<textformat>(b)</textformat>"), std::string::npos);
  });
}

TEST_F(TextFieldTest, ConvenienceMembers) {
  run([&] {
    Atom f = field("hello world");
    call(f, "appendText", {str("")});
    EXPECT_EQ(text(get(f, "text")), "hello world");
    call(f, "appendText", {str("!")});
    EXPECT_EQ(text(get(f, "text")), "hello world!");
    EXPECT_EQ(errorOf([&] { call(f, "appendText", {korvex::kNullObjectAtom}); }), 2007);
    call(f, "setSelection", {integer(6), integer(11)});
    EXPECT_EQ(text(get(f, "selectedText")), "world");
    call(f, "setSelection", {integer(11), integer(6)});
    EXPECT_EQ(text(get(f, "selectedText")), "world");
  });
}

TEST_F(TextFieldTest, TextFormatConstructorSetsTheArgumentsThatAreNotNull) {
  run([&] {
    Atom f = format({korvex::kNullObjectAtom, korvex::kUndefinedAtom, integer(0)});
    for (const char* property : fakes::kFormatProperties) {
      Atom v = get(f, property);
      if (std::string(property) == "color")
        EXPECT_EQ(number(v), 0);
      else
        EXPECT_TRUE(korvex::isNull(v)) << property;
    }
    EXPECT_EQ(fakes::textFakes().calls, std::vector<std::string>{"color:number"});
    Atom empty = format({}, 6);
    for (const char* property : fakes::kFormatProperties)
      EXPECT_TRUE(korvex::isNull(get(empty, property))) << property;
    // Every argument, in order, through its setter.
    fakes::textFakes().calls.clear();
    format({str("f"), integer(1), integer(2), boolean(false), boolean(true), boolean(true), str("u"),
            str("t"), str("left"), integer(3), integer(4), integer(5), integer(6)});
    EXPECT_EQ(fakes::textFakes().calls,
              (std::vector<std::string>{"font:string", "size:number", "color:number", "bold:boolean",
                                        "italic:boolean", "underline:boolean", "url:string", "target:string",
                                        "align:string", "leftMargin:number", "rightMargin:number",
                                        "indent:number", "leading:number"}));
  });
}

TEST_F(TextFieldTest, ValueClassesStoreTheirFields) {
  struct Case {
    const char* cls;
    std::vector<const char*> fields;
  };
  const Case cases[] = {
      {"vexil.text::TextLineMetrics", {"x", "width", "height", "ascent", "descent", "leading"}},
      {"vexil.text::TextExtent",
       {"width", "height", "textFieldWidth", "textFieldHeight", "ascent", "descent"}},
      {"vexil.text::CSMSettings", {"fontSize", "insideCutoff", "outsideCutoff"}},
      {"vexil.text::TextRun", {"beginIndex", "endIndex"}},
      {"vexil.text.ime::CompositionAttributeRange", {"relativeStart", "relativeEnd"}},
  };
  run([&] {
    for (const Case& c : cases) {
      korvex::ClassClosure* cls = classNamed(c.cls);
      ASSERT_NE(cls, nullptr) << c.cls;
      std::vector<Atom> args;
      for (size_t i = 0; i < c.fields.size(); i++) args.push_back(integer(int32_t(i) + 1));
      if (std::string(c.cls) == "vexil.text::TextRun") args.push_back(korvex::kNullObjectAtom);
      if (std::string(c.cls) == "vexil.text.ime::CompositionAttributeRange") {
        args.push_back(korvex::kTrueAtom);
        args.push_back(korvex::kFalseAtom);
      }
      std::vector<Atom> argv{cls->toAtom()};
      argv.insert(argv.end(), args.begin(), args.end());
      Atom v = cls->construct(int32_t(args.size()), argv.data());
      for (size_t i = 0; i < c.fields.size(); i++)
        EXPECT_EQ(number(get(v, c.fields[i])), double(i) + 1) << c.cls;
    }
  });
}

TEST_F(TextFieldTest, EnumerationsHoldTheirValues) {
  struct Case {
    const char* cls;
    const char* name;
    const char* value;
  };
  const Case cases[] = {
      {"TextFieldType", "INPUT", "input"},         {"TextFieldType", "DYNAMIC", "dynamic"},
      {"TextFieldAutoSize", "NONE", "none"},       {"TextFieldAutoSize", "CENTER", "center"},
      {"TextFormatAlign", "JUSTIFY", "justify"},   {"TextFormatAlign", "END", "end"},
      {"TextFormatDisplay", "BLOCK", "block"},     {"TextInteractionMode", "SELECTION", "selection"},
      {"AntiAliasType", "ADVANCED", "advanced"},   {"GridFitType", "SUBPIXEL", "subpixel"},
      {"TextColorType", "DARK_COLOR", "dark"},     {"TextColorType", "LIGHT_COLOR", "light"},
      {"TextDisplayMode", "DEFAULT", "default"},   {"FontStyle", "BOLD_ITALIC", "boldItalic"},
      {"FontType", "EMBEDDED_CFF", "embeddedCFF"}, {"FontType", "DEVICE", "device"},
  };
  run([&] {
    for (const Case& c : cases) {
      korvex::ClassClosure* cls = textClass(c.cls);
      ASSERT_NE(cls, nullptr) << c.cls;
      EXPECT_EQ(text(get(cls->toAtom(), c.name, asSeenFrom("", 738))), c.value) << c.cls << "." << c.name;
    }
  });
}

TEST_F(TextFieldTest, TheMoviesCodeConstructsATextField) {
  run([&] {
    Atom f = call(movieClass("probe.TextMaker")->toAtom(), "make");
    keep[3] = object(f);
    EXPECT_EQ(qualifiedName(object(f)->vtable()->traits() == textClass("TextField")->ivtable()->traits()
                                ? textClass("TextField")
                                : nullptr),
              "vexil.text::TextField");
    set(f, "text", str("x"));
    call(f, "appendText", {str("y")});
    EXPECT_EQ(text(get(f, "text")), "xy");
  });
}

}  // namespace
}  // namespace scripts_platform::testing
