// TextField's rich-text clipboard format (getXMLText, insertXMLText, pasteRichText, copyRichText,
// richTextFields), its convenience members and TextFormat's constructor, over the real classic-text
// natives: what the compiled members write and read is checked through the field's own text and formats.
#include <string>

#include "scripts_core/scripts_core_ids.h"
#include "tests/text/classic/natives/text_world.h"

namespace natives_testing {
namespace {

namespace ids = scripts_platform_ids;

constexpr Atom kNull = korvex::kNullObjectAtom;

class RichTextTest : public TextWorld {
 protected:
  Atom field(const char* content, int slot = 8) {
    Atom f = newField(slot);
    writeOf(f, "text", str(content));
    return f;
  }
  // new TextFormat(args...), kept in `slot`.
  Atom format(std::initializer_list<Atom> args, int slot = 9) {
    Atom out = korvex::kUndefinedAtom;
    withCode([&] { out = construct(platformClass(ids::kClass_TextFormat), args); });
    keep[slot] = object(out);
    return out;
  }
  std::string xmlText(Atom f) { return text(invokeOf(f, "getXMLText", {})); }
  int32_t insert(Atom f, int32_t begin, int32_t end, const std::string& xml) {
    return callErrorOf(f, "insertXMLText", {integer(begin), integer(end), str(xml.c_str())});
  }
  // The format of character i, as getTextFormat answers it.
  Atom formatAt(Atom f, int32_t i, int slot = 10) {
    Atom out = invokeOf(f, "getTextFormat", {integer(i), integer(i + 1)});
    keep[slot] = object(out);
    return out;
  }
  std::string richDocument(const char* body) {
    return std::string("<vexilrichtext version=\"1\">") + body + "</vexilrichtext>";
  }
};

TEST_F(RichTextTest, AnEmptyFieldWritesTheRootLiteral) {
  run([&] {
    Atom root = construct(toplevel->builtinClass(scripts_core_ids::kClass_XML),
                          {str("<vexilrichtext version=\"1\"/>")});
    keep[7] = object(root);
    EXPECT_EQ(xmlText(field("")), text(call(root, "toXMLString")));
  });
}

TEST_F(RichTextTest, RunsRoundTripWithTheirSpacesAndFormats) {
  run([&] {
    Atom source = field(" a b ");
    invokeOf(source, "setTextFormat",
             {format({kNull, integer(20), kNull, korvex::kTrueAtom}), integer(0), integer(3)});
    std::string xml = xmlText(source);
    EXPECT_NE(xml.find("( a )</textformat>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("(b )</textformat>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("size=\"20\""), std::string::npos) << xml;

    Atom copy = field("", 11);
    EXPECT_EQ(insert(copy, 0, 0, xml), -1) << text(thrown);
    EXPECT_EQ(textOf(copy, "text"), " a b ");
    for (int32_t i = 0; i < 5; i++) {
      Atom f = formatAt(copy, i);
      EXPECT_EQ(readOf(f, "bold"), i < 3 ? korvex::kTrueAtom : korvex::kFalseAtom) << i;
      EXPECT_EQ(number(readOf(f, "size")), i < 3 ? 20 : 12) << i;
    }
  });
}

TEST_F(RichTextTest, InsertReadsElementsAsTheFormatSays) {
  struct Case {
    const char* before;
    int32_t begin, end;
    const char* body;
    const char* after;
  };
  const Case cases[] = {
      {"abcdef", 1, 3, "<textformat>()</textformat>", "adef"},
      {"abcdef", 1, 3, "<textformat>x</textformat>", "axdef"},
      {"0123456789", 5, 2, "<textformat>(ab)</textformat>", "01ab56789"},
      {"0123456789", 2, 5, "<textformat>(ab)</textformat>", "01ab56789"},
      {"0123456789", 2, 5, "<other>(zz)</other>", "0156789"},
      {"0123456789", 2, 2, "<textformat>(a)</textformat><x/><textformat>(b)</textformat>", "01ab23456789"},
  };
  run([&] {
    for (const Case& c : cases) {
      Atom f = field(c.before);
      EXPECT_EQ(insert(f, c.begin, c.end, richDocument(c.body)), -1) << c.body << ": " << text(thrown);
      EXPECT_EQ(textOf(f, "text"), c.after) << c.body;
    }
  });
}

TEST_F(RichTextTest, AttributesSetTheFormatByName) {
  run([&] {
    Atom f = field("");
    insert(
        f, 0, 0,
        richDocument("<textformat bold=\"yes\" italic=\"true\" size=\"30\" color=\"255\">(ab)</textformat>"));
    Atom first = formatAt(f, 0);
    EXPECT_EQ(readOf(first, "bold"), korvex::kFalseAtom) << "only \"true\" is true";
    EXPECT_EQ(readOf(first, "italic"), korvex::kTrueAtom);
    EXPECT_EQ(number(readOf(first, "size")), 30) << "the setter reads the attribute's text as a number";
    EXPECT_EQ(number(readOf(first, "color")), 255);
  });
}

TEST_F(RichTextTest, BadDocumentsAreRefusedAndPasteAnswersFalse) {
  struct Case {
    std::string xml;
    int32_t error;
  };
  const Case cases[] = {
      {"<vexilrichtext version=\"2\"><textformat>(a)</textformat></vexilrichtext>", 2138},
      {"<vexilrichtext><textformat>(a)</textformat></vexilrichtext>", 2138},
      {richDocument("<textformat nosuch=\"1\">(a)</textformat>"), 1056},
      {"<vexilrichtext version=\"1\"><textformat>(a)</textformat>", 1085},  // the XML reader's own error
  };
  run([&] {
    for (const Case& c : cases) {
      Atom f = field("hello");
      EXPECT_EQ(insert(f, 0, 5, c.xml), c.error) << c.xml;
      EXPECT_EQ(textOf(f, "text"), "hello");
      invokeOf(f, "setSelection", {integer(1), integer(3)});
      Atom pasted = korvex::kTrueAtom;
      int32_t error = -1;
      withCode([&] { error = errorOf([&] { pasted = call(f, "pasteRichText", {str(c.xml.c_str())}); }); });
      EXPECT_EQ(error, -1) << c.xml;
      EXPECT_EQ(pasted, korvex::kFalseAtom) << c.xml;
      EXPECT_EQ(textOf(f, "text"), "hello") << c.xml;
    }
    // The null argument reaches the caller.
    Atom f = field("hello");
    EXPECT_EQ(callErrorOf(f, "pasteRichText", {kNull}), 2007);
    EXPECT_TRUE(isErrorOf(korvex::kTypeErrorClassIndex));
  });
}

TEST_F(RichTextTest, PasteStopsAtMaxChars) {
  run([&] {
    Atom f = field("01234567");
    writeOf(f, "maxChars", integer(10));
    invokeOf(f, "setSelection", {integer(8), integer(8)});
    Atom pasted =
        invokeOf(f, "pasteRichText",
                 {str(richDocument("<textformat>(abcde)</textformat><textformat>(fghij)</textformat>"
                                   "<textformat>(klmno)</textformat>")
                          .c_str())});
    EXPECT_EQ(pasted, korvex::kTrueAtom);
    EXPECT_EQ(textOf(f, "text"), "01234567ab");
    EXPECT_EQ(number(readOf(f, "selectionBeginIndex")), 10);
    EXPECT_EQ(number(readOf(f, "selectionEndIndex")), 10);
    // A selection is replaced: its characters make room.
    Atom g = field("0123456789", 11);
    writeOf(g, "maxChars", integer(10));
    invokeOf(g, "setSelection", {integer(2), integer(5)});
    EXPECT_EQ(invokeOf(g, "pasteRichText", {str(richDocument("<textformat>(abcde)</textformat>").c_str())}),
              korvex::kTrueAtom);
    EXPECT_EQ(textOf(g, "text"), "01abc56789");
  });
}

TEST_F(RichTextTest, RichTextFieldsNameTheWrittenAttributes) {
  run([&] {
    Atom fields = readOf(platformClass(ids::kClass_TextField)->toAtom(), "richTextFields");
    EXPECT_EQ(text(fields),
              "font,size,color,bold,italic,underline,url,target,align,leftMargin,rightMargin,indent,leading,"
              "blockIndent,kerning,letterSpacing,display");
    Atom f = field("ab");
    invokeOf(f, "setTextFormat", {format({str("Serif"), integer(10)}), integer(0), integer(2)});
    EXPECT_NE(xmlText(f).find("<textformat font=\"Serif\" size=\"10\""), std::string::npos) << xmlText(f);
    writeOf(fields, "length", integer(0));
    EXPECT_NE(xmlText(f).find("<textformat>(ab)</textformat>"), std::string::npos) << xmlText(f);
    // copyRichText writes the selection.
    invokeOf(f, "setSelection", {integer(1), integer(2)});
    EXPECT_NE(text(invokeOf(f, "copyRichText", {})).find("<textformat>(b)</textformat>"), std::string::npos);
  });
}

TEST_F(RichTextTest, ConvenienceMembers) {
  run([&] {
    Atom f = field("hello world");
    invokeOf(f, "appendText", {str("")});
    EXPECT_EQ(textOf(f, "text"), "hello world");
    invokeOf(f, "appendText", {str("!")});
    EXPECT_EQ(textOf(f, "text"), "hello world!");
    EXPECT_EQ(callErrorOf(f, "appendText", {kNull}), 2007);
    invokeOf(f, "setSelection", {integer(6), integer(11)});
    EXPECT_EQ(textOf(f, "selectedText"), "world");
    invokeOf(f, "setSelection", {integer(11), integer(6)});
    EXPECT_EQ(textOf(f, "selectedText"), "world");
  });
}

TEST_F(RichTextTest, TextFormatConstructorSetsTheArgumentsThatAreNotNull) {
  run([&] {
    const char* const properties[] = {"font",          "size",   "color",    "bold",        "italic",
                                      "underline",     "url",    "target",   "align",       "leftMargin",
                                      "rightMargin",   "indent", "leading",  "blockIndent", "kerning",
                                      "letterSpacing", "bullet", "tabStops", "display"};
    Atom f = format({kNull, korvex::kUndefinedAtom, integer(0)});
    for (const char* property : properties) {
      Atom v = readOf(f, property);
      if (std::string(property) == "color")
        EXPECT_EQ(number(v), 0);
      else if (std::string(property) == "display")
        EXPECT_EQ(text(v), "block") << "display has no unset state";
      else
        EXPECT_TRUE(korvex::isNull(v)) << property;
    }
    // Every argument, in order, through its setter.
    Atom all =
        format({str("f"), integer(1), integer(2), korvex::kFalseAtom, korvex::kTrueAtom, korvex::kTrueAtom,
                str("u"), str("t"), str("left"), integer(3), integer(4), integer(5), integer(6)},
               11);
    EXPECT_EQ(textOf(all, "font"), "f");
    EXPECT_EQ(readOf(all, "bold"), korvex::kFalseAtom);
    EXPECT_EQ(readOf(all, "italic"), korvex::kTrueAtom);
    EXPECT_EQ(readOf(all, "underline"), korvex::kTrueAtom);
    EXPECT_EQ(textOf(all, "url"), "u");
    EXPECT_EQ(textOf(all, "target"), "t");
    EXPECT_EQ(textOf(all, "align"), "left");
    const char* const numbers[] = {"size", "color", "leftMargin", "rightMargin", "indent", "leading"};
    const double expected[] = {1, 2, 3, 4, 5, 6};
    for (size_t i = 0; i < std::size(numbers); i++)
      EXPECT_EQ(number(readOf(all, numbers[i])), expected[i]) << numbers[i];
  });
}

}  // namespace
}  // namespace natives_testing
