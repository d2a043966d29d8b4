// The XML text of atoms: ToXMLString by kind, element and attribute escaping, and the XML name test.
#include <gtest/gtest.h>

#include <string>

#include "core_fixture.h"
#include "vm/core/avm_core.h"

namespace korvex::testing {
namespace {

using XmlTextTest = CoreTest;

TEST_F(XmlTextTest, ToXMLStringEscapesTextAndKeepsValues) {
  struct Case {
    Atom in;
    const char* out;
  } cases[] = {
      {kNullObjectAtom, "null"},
      {kUndefinedAtom, "undefined"},
      {kTrueAtom, "true"},
      {doubleToAtom(gc.get(), 1.5), "1.5"},
      {latin1("  a<b & c>d \t\r\n")->toAtom(), "a&lt;b &amp; c&gt;d"},
      {latin1(" \t\n ")->toAtom(), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(text(core->toXMLString(c.in)), c.out) << c.out;
  // Without trimming the blanks stay; control characters other than tab and line feed (a carriage return
  // would come back as a line feed) become character references.
  char16_t controls[] = {u' ', u'x', 0, u'\r', 0x1F, u'\t', u'\n', u' '};
  EXPECT_EQ(text(core->escapeElementValue(core->newStringUTF16(controls, 8), false)),
            " x&#x0;&#xD;&#x1F;\t\n ");
}

TEST_F(XmlTextTest, AttributeValuesEscapeQuotesAndWhitespaceButNotGreaterThan) {
  EXPECT_EQ(text(core->escapeAttributeValue(latin1("a\"b<c>d&e\tf\ng\rh")->toAtom())),
            "a&quot;b&lt;c>d&amp;e&#x9;f&#xA;g&#xD;h");
  EXPECT_EQ(text(core->escapeAttributeValue(intToAtom(3))), "3");
  char16_t controls[] = {0, 0x0B, u'\''};
  EXPECT_EQ(text(core->escapeAttributeValue(core->newStringUTF16(controls, 3)->toAtom())), "&#x0;&#xB;'");
}

TEST_F(XmlTextTest, XmlNamesFollowTheXmlCharacterClasses) {
  struct Case {
    const char16_t* name;
    bool valid;
  } cases[] = {
      {u"_a.b-c", true},  {u"abc1", true},     {u"1a", false},           {u"a:b", false},
      {u"", false},       {u"-a", false},      {u"\u00e9t\u00e9", true}, {u"\u4e00x", true},
      {u"a\u0300", true}, {u"\u0300a", false}, {u"a\u00b7b", true},      {u"a b", false},
      {u"a\u0660", true},
  };
  for (const Case& c : cases) {
    std::u16string s(c.name);
    EXPECT_EQ(core->isXMLName(core->newStringUTF16(s.data(), int32_t(s.size()))->toAtom()), c.valid)
        << text(core->newStringUTF16(s.data(), int32_t(s.size())));
  }
  EXPECT_FALSE(core->isXMLName(kNullObjectAtom));
  EXPECT_FALSE(core->isXMLName(kUndefinedAtom));
  EXPECT_FALSE(core->isXMLName(intToAtom(1)));
}

}  // namespace
}  // namespace korvex::testing
