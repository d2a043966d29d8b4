// The markup parser: what it builds (read back through the plain writer and the nodes' text), what it
// decodes, and the TypeError id of each malformed input.
#include <gtest/gtest.h>

#include <string>

#include "tests/vm/lib/e4x_world.h"

namespace korvex::testing {
namespace {

using XmlParserTest = E4xWorld;

TEST_F(XmlParserTest, BuildsTheNodesOfTheMarkup) {
  XmlSettings keepAll = plain();
  keepAll.ignoreComments = false;
  keepAll.ignoreProcessingInstructions = false;
  struct Case {
    const char* markup;
    bool keepAll;
    const char* children;
  } cases[] = {
      {"<a>x</a>", false, "<a>x</a>"},
      {"<?XML version='1.0'?><a/>", false, "<a/>"},
      {"<?xml-stylesheet href='s'?><a/>", true, "<?xml-stylesheet href='s'?>|<a/>"},
      {"<?t   v w?>", true, "<?t v w?>"},
      {"<!DOCTYPE a [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><a>&e;</a>", false, "<a>&amp;e;</a>"},
      {"<a b='x>y' c=\"'\"/>", false, "<a b=\"x>y\" c=\"'\"/>"},
      {"<!X/>", false, "<!X/>"},
      {"<a><![CDATA[<x>&amp;]]></a>", false, "<a><![CDATA[<x>&amp;]]></a>"},
      {"<a><!--c--></a>", true, "<a><!--c--></a>"},
      {"<a><!--c--><?p?></a>", false, "<a/>"},
      {"<a xmlns:p='' q='1'/>", false, "<a q=\"1\"/>"},
      {"<a XMLNS:p='u' p:b='1'/>", false, "<a p:b=\"1\" xmlns:p=\"u\"/>"},
      {"<a xmlnsfoo='1'/>", false, "<a xmlnsfoo=\"1\"/>"},
      {"<a&#x62;c d&#x65;='1'/>", false, "<abc de=\"1\"/>"},
      {"<a/>text<b/>", false, "<a/>|text|<b/>"},
      {"<p:a xmlns:p='u'><p:b/></p:a>", false, "<p:a xmlns:p=\"u\"><p:b/></p:a>"},
      {"<a xmlns='u'><b/></a>", false, "<a xmlns=\"u\"><b/></a>"},
  };
  for (const Case& c : cases) {
    XmlElementNode* wrapper = parseWrapped(c.markup, c.keepAll ? keepAll : plain());
    EXPECT_EQ(children(wrapper), c.children) << c.markup;
  }
  // A declaration made with an empty value is neither a declaration nor an attribute.
  XmlElementNode* wrapper = parseWrapped("<a xmlns:p='' q='1'/>");
  EXPECT_EQ(wrapper->childAt(0)->attributeCount(), 1u);
  EXPECT_EQ(wrapper->childAt(0)->namespaceCount(), 0u);
}

TEST_F(XmlParserTest, DecodesCharacterAndEntityReferences) {
  struct Case {
    const char* content;
    std::u16string text;
  } cases[] = {
      {"&#65;&#x41;", u"AA"},
      {"&#X41;", u"&#X41;"},
      {"&#x10000;", u"&#x10000;"},
      {"&#xFFFF;&#xffff;", u"\uFFFF\uFFFF"},
      {"&copy;", u"&copy;"},
      {"&nbsp;", u"\u00A0"},
      {"&lt;&gt;&amp;&quot;&apos;", u"<>&\"'"},
      {"a & b", u"a & b"},
      {"&#65", u"&#65"},
      {"&#;&#x;&#a;&ampx;", u"&#;&#x;&#a;&ampx;"},
      {"x&#0;y", std::u16string(u"x\0y", 3)},
  };
  for (const Case& c : cases) {
    XmlTreeNode* a = parse(std::string("<a>") + c.content + "</a>");
    String* text = xmlNodeToString(toplevel, a, XmlSettings(), publicNs());
    EXPECT_TRUE(text->equalsUTF16(c.text.data(), int32_t(c.text.size()))) << c.content;
  }
}

TEST_F(XmlParserTest, WhitespaceModeTrimsTextAfterDecoding) {
  XmlSettings keep = plain();
  keep.ignoreWhitespace = false;
  EXPECT_EQ(utf8Text(xmlNodeToString(toplevel, parse("<a> x </a>"), XmlSettings(), publicNs())), "x");
  EXPECT_EQ(utf8Text(xmlNodeToString(toplevel, parse("<a>&#32;x&#32;</a>"), XmlSettings(), publicNs())), "x");
  EXPECT_EQ(utf8Text(xmlNodeToString(toplevel, parse("<a> x </a>", keep), keep, publicNs())), " x ");
  EXPECT_EQ(children(parseWrapped("<a/> <b/>", keep)), "<a/>| |<b/>");
}

TEST_F(XmlParserTest, MalformedMarkupRaisesItsTypeError) {
  struct Case {
    const char* markup;
    int32_t error;
  } cases[] = {
      {"<a>x</a>", -1},
      {"<a xml:lang='en'/>", -1},
      {"<a b='<'/>", 1095},
      {"<a b='x", 1095},
      {"<a></b>", 1085},
      {"<a><b></a>", 1085},
      {"<a>", 1085},
      {"</a>", 1088},
      {"</parent>", 1088},
      {"<a><![CDATA[x</a>", 1091},
      {"<?xml x", 1092},
      {"<!DOCTYPE a [<b>", 1093},
      {"<!-- x", 1094},
      {"<?pi", 1097},
      {"<a b/>", 1090},
      {"<a", 1090},
      {"<>", 1090},
      {"< a/>", 1090},
      {"<a b='1'c='2' =/>", 1090},
      {"<a b = '1' />", -1},
      {"<p:a/>", 1083},
      {"<:a/>", 1084},
      {"<a b='1' b='2'/>", 1104},
      {"<a p:b='1' xmlns:p='u' q:b='2' xmlns:q='u'/>", 1104},
      {"<a xmlns:p='' p:b='1'/>", 1083},
      {"<a xmlns:='u'/>", 1084},
  };
  for (const Case& c : cases) EXPECT_EQ(parseError(c.markup), c.error) << c.markup;
}

TEST_F(XmlParserTest, WithoutWrapperANodeWithNowhereToGoIsRefused) {
  struct Case {
    const char* markup;
    int32_t error;
  } cases[] = {
      {"<a><b/></a>", -1}, {"<a></a>x", -1}, {"text<a/>", 1088}, {"<a/><b/>", 1088}, {"</a>", 1088},
  };
  for (const Case& c : cases) EXPECT_EQ(errorOf([&] { parse(c.markup); }), c.error) << c.markup;
  EXPECT_EQ(parse(""), nullptr);
  EXPECT_EQ(buildFromMarkup(toplevel, nullptr, publicNs(), XmlSettings(), publicNs()), nullptr);
}

TEST_F(XmlParserTest, CompatibilityBitsChooseNulCutAndEndTagRule) {
  const uint32_t newest = toplevel->compatibilityBits();
  // A NUL ends the markup unless bit 0x80 is set.
  std::string withNul("<a>x\0y</a>", 10);
  EXPECT_EQ(parseError(withNul), -1);
  EXPECT_EQ(
      utf8Text(xmlNodeToString(toplevel, parseWrapped(withNul)->childAt(0), plain(), publicNs())).size(), 3u);
  setCompatibilityBits(newest & ~0x80u);
  EXPECT_EQ(parseError(withNul), 1085);
  // A prefixed element closed by its local name alone: the lenient rule accepts it (and any end tag of an
  // element outside the default namespace), the strict rule (bit 0x4000) only in the default namespace.
  setCompatibilityBits(newest);
  EXPECT_EQ(parseError("<p:a xmlns:p='u'></a>"), 1085);
  setCompatibilityBits(newest & ~0x4000u);
  EXPECT_EQ(parseError("<p:a xmlns:p='u'></a>"), -1);
  EXPECT_EQ(parseError("<p:a xmlns:p='u'></b>"), -1);
  EXPECT_EQ(parseError("<a></b>"), 1085);
}

}  // namespace
}  // namespace korvex::testing
