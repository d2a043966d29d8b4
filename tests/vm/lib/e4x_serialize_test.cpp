// The markup writer: pretty printing by the settings, namespace declarations and generated prefixes,
// escapes, the string values, and a round trip of documents through their markup.
#include <gtest/gtest.h>

#include <string>

#include "tests/vm/lib/e4x_world.h"

namespace korvex::testing {
namespace {

using XmlSerializeTest = E4xWorld;

TEST_F(XmlSerializeTest, PrettyPrintingFollowsTheSettings) {
  XmlSettings pretty;
  XmlSettings four;
  four.prettyIndent = 4;
  XmlSettings negative;
  negative.prettyIndent = -1;
  XmlSettings keepAll;
  keepAll.ignoreComments = false;
  keepAll.ignoreWhitespace = false;
  struct Case {
    const char* markup;
    XmlSettings settings;
    const char* written;
  } cases[] = {
      {"<a>x</a>", pretty, "<a>x</a>"},
      {"<a> x </a>", keepAll, "<a>x</a>"},
      {"<a><b/><c/></a>", pretty, "<a>\n  <b/>\n  <c/>\n</a>"},
      {"<a><b><c>t</c></b></a>", pretty, "<a>\n  <b>\n    <c>t</c>\n  </b>\n</a>"},
      {"<a><b/><c/></a>", four, "<a>\n    <b/>\n    <c/>\n</a>"},
      {"<a><b/><c/></a>", negative, "<a><b/><c/></a>"},
      {"<a> <b/> </a>", negative, "<a><b/></a>"},
      {"<a><!--c--></a>", keepAll, "<a>\n  <!--c-->\n</a>"},
      {"<a><b/> <c/></a>", keepAll, "<a>\n  <b/>\n  \n  <c/>\n</a>"},
      {"<a>x<b/></a>", pretty, "<a>\n  x\n  <b/>\n</a>"},
      {"<a><![CDATA[ c ]]></a>", pretty, "<a><![CDATA[ c ]]></a>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(markup(parse(c.markup, c.settings), c.settings), c.written) << c.markup;
}

TEST_F(XmlSerializeTest, NamespacesAndEscapes) {
  struct Case {
    const char* markup;
    const char* written;
  } cases[] = {
      {"<p:a xmlns:p='u'><p:b/></p:a>", "<p:a xmlns:p=\"u\"><p:b/></p:a>"},
      {"<a xmlns='u'><b xmlns=''/></a>", "<a xmlns=\"u\"><b/></a>"},
      {"<a xmlns:p=''/>", "<a/>"},
      {"<a b='x&#10;y&#9;&#13;'>x\ny</a>", "<a b=\"x&#xA;y&#x9;&#xD;\">x\ny</a>"},
      {"<a b='&quot;&amp;&lt;>&apos;'>&lt;&amp;&gt;\"'</a>",
       "<a b=\"&quot;&amp;&lt;>'\">&lt;&amp;&gt;\"'</a>"},
      {"<a xmlns:p='x&quot;y&lt;z'/>", "<a xmlns:p=\"x&quot;y&lt;z\"/>"},
      // An attribute keeps its namespace: an unprefixed attribute would be in none.
      {"<a xmlns='u' xmlns:q='u' q:x='1'/>", "<a q:x=\"1\" xmlns=\"u\" xmlns:q=\"u\"/>"},
      {"<x:a xmlns:x='u'><y:b xmlns:y='u'/></x:a>", "<x:a xmlns:x=\"u\"><x:b xmlns:y=\"u\"/></x:a>"},
      {"<a xmlns:p='u'><b xmlns:p='v'><p:c/></b></a>", "<a xmlns:p=\"u\"><b xmlns:p=\"v\"><p:c/></b></a>"},
  };
  for (const Case& c : cases) EXPECT_EQ(markup(parse(c.markup)), c.written) << c.markup;

  // An attribute in a namespace nobody declares gets a generated prefix.
  XmlTreeNode* a = parse("<a b='1'/>");
  a->attributeAt(0)->assignName(core.get(), name("b"), newXmlNamespace(core.get(), nullptr, name("n")));
  EXPECT_EQ(markup(a), "<a aaa:b=\"1\" xmlns:aaa=\"n\"/>");
}

TEST_F(XmlSerializeTest, StringValuesOfNodesAndLists) {
  XmlTreeNode* a = parse("<a b='&lt;1&gt;'>x<!--c-->y</a>", [] {
    XmlSettings s;
    s.ignoreComments = false;
    return s;
  }());
  XmlTreeNode* attribute = a->attributeAt(0);
  EXPECT_EQ(utf8Text(xmlNodeToString(toplevel, attribute, XmlSettings(), publicNs())), "<1>");
  EXPECT_EQ(markup(attribute), "&lt;1>");
  EXPECT_EQ(utf8Text(xmlNodeToString(toplevel, a, XmlSettings(), publicNs())), "xy");
  XmlTreeNode* b = parse("<b><c>1</c><d>2</d></b>", XmlSettings(), 3);
  EXPECT_EQ(utf8Text(xmlNodeToString(toplevel, b, plain(), publicNs())), "<b><c>1</c><d>2</d></b>");

  XmlTreeNode* items[2] = {b->childAt(0), b->childAt(1)};
  EXPECT_EQ(utf8Text(xmlListToXMLString(toplevel, items, 2, plain(), publicNs())), "<c>1</c>\n<d>2</d>");
  EXPECT_EQ(utf8Text(xmlListToString(toplevel, items, 2, plain(), publicNs())), "<c>1</c>\n<d>2</d>");
  EXPECT_EQ(utf8Text(xmlListToString(toplevel, items, 1, plain(), publicNs())), "1");
  XmlTreeNode* texts[2] = {items[0]->childAt(0), items[1]->childAt(0)};
  EXPECT_EQ(utf8Text(xmlListToString(toplevel, texts, 2, plain(), publicNs())), "12");
  EXPECT_EQ(utf8Text(xmlListToString(toplevel, nullptr, 0, plain(), publicNs())), "");
}

TEST_F(XmlSerializeTest, MarkupParsesBackToTheSameTree) {
  std::string deep;
  for (int i = 0; i < 60; i++) deep += "<n" + std::to_string(i) + " k='" + std::to_string(i) + "'>";
  deep += "leaf";
  for (int i = 59; i >= 0; i--) deep += "</n" + std::to_string(i) + ">";
  XmlSettings keepAll;
  keepAll.ignoreComments = false;
  keepAll.ignoreProcessingInstructions = false;
  const std::string documents[] = {
      "<a/>",
      "<a b='1' c='&lt;&quot;&amp;'/>",
      "<a>x<b>y</b>z</a>",
      "<a>\n<b> spaced </b>\n</a>",
      "<p:a xmlns:p='u'><p:b p:c='1'/><d/></p:a>",
      "<a xmlns='u' xmlns:q='u' q:x='1'><b/></a>",
      "<a xmlns:p='u'><b xmlns:p='v'><p:c/></b><p:d/></a>",
      "<p:a xmlns:p='u' xmlns:q='u'><b xmlns:p='v' q:x='1'><q:c/></b></p:a>",
      "<a><![CDATA[ <x> & ]]>t</a>",
      "<a b='line&#10;feed&#9;tab&#13;cr'>&#0;&#1;</a>",
      "<a><!--note--><?pi data?><b/></a>",
      "<a>&#x3042;&#xD800;</a>",
      deep,
  };
  for (const std::string& doc : documents) {
    for (const XmlSettings& settings : {XmlSettings(), plain(), keepAll}) {
      XmlTreeNode* first = parse(doc, settings, 2);
      String* written = xmlNodeToXMLString(toplevel, first, settings, publicNs());
      keep[4] = written;
      XmlTreeNode* second = buildFromMarkup(toplevel, written, nullptr, settings, publicNs());
      keep[3] = second;
      EXPECT_TRUE(sameContent(first, second, toplevel, publicNs())) << doc << "\n -> " << utf8Text(written);
    }
  }
}

}  // namespace
}  // namespace korvex::testing
