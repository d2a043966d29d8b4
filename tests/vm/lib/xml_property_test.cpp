// How names select the attributes, children and descendants of an XML node.
#include <string>

#include "tests/vm/lib/e4x_world.h"
#include "vm/lib/xml_property.h"

namespace korvex::testing {
namespace {

class XmlPropertyTest : public E4xWorld {
 protected:
  // The names (or kinds, for nodes without one) that visit() reaches, "|" between them.
  template <class Visit>
  std::string reached(Visit visit) {
    std::string out;
    auto sink = [&](XmlTreeNode* n) {
      if (!out.empty()) out += "|";
      out += n->hasName() ? nameOf(n) : utf8Text(n->kindName(core.get()));
    };
    visit(XmlNodeSink(sink));
    return out;
  }
  Multiname plain(const char* local, bool attribute = false) {
    Multiname m(publicNs(), local ? name(local) : nullptr, false);
    if (attribute) m.setFlags(m.flags() | Multiname::kAttribute);
    return m;
  }
  Multiname in(const char* uri, const char* local, bool attribute = false) {
    Multiname m(packageNs(uri), local ? name(local) : nullptr);
    if (attribute) m.setFlags(m.flags() | Multiname::kAttribute);
    return m;
  }
};

TEST_F(XmlPropertyTest, NamesSelectAttributesAndChildren) {
  XmlSettings keepComments;
  keepComments.ignoreComments = false;
  XmlTreeNode* r = parse("<r xmlns:p='urn:p' a='1' p:b='2'><a/>t<p:a/><b/><!--c--></r>", keepComments);
  Multiname anyNamespaceA;
  anyNamespaceA.setName(name("a"));
  struct Case {
    Multiname name;
    const char* selected;
  } cases[] = {
      {plain("a"), "a"},
      {plain(nullptr), "a|text|{urn:p}a|b|comment"},
      {in("urn:p", nullptr), "{urn:p}a"},
      {in("", nullptr), "a|b"},
      {anyNamespaceA, "a|{urn:p}a"},
      {plain(nullptr, true), "a|{urn:p}b"},
      {plain("a", true), "a"},
      {plain("b", true), ""},
      {in("urn:p", "b", true), "{urn:p}b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reached([&](XmlNodeSink s) { forEachXmlMatch(r, c.name, publicNs(), s); }), c.selected)
        << c.selected;
    EXPECT_EQ(hasXmlMatch(r, c.name, publicNs()), *c.selected != 0) << c.selected;
  }
}

TEST_F(XmlPropertyTest, IndexNamesAndNormalisedNames) {
  uint32_t i = 99;
  EXPECT_TRUE(isXmlIndexName(plain("1"), &i));
  EXPECT_EQ(i, 1u);
  EXPECT_FALSE(isXmlIndexName(plain("1", true), &i));
  EXPECT_FALSE(isXmlIndexName(plain("01"), &i));
  EXPECT_FALSE(isXmlIndexName(plain("x"), &i));

  // "@*" read as a plain name is the attribute wildcard; "*" the wildcard of every child.
  Multiname out;
  normalizeXmlName(toplevel, plain("@*"), out);
  EXPECT_TRUE(out.isAttribute());
  EXPECT_TRUE(out.isAnyName());
  normalizeXmlName(toplevel, plain("*"), out);
  EXPECT_FALSE(out.isAttribute());
  EXPECT_TRUE(out.isAnyName());
  EXPECT_FALSE(out.isQualified());
}

TEST_F(XmlPropertyTest, DescendantsComeInDocumentOrder) {
  XmlTreeNode* r = parse("<r a='0'><a><a/></a><b a='1'><a a='2'/></b></r>");
  auto count = [&](const Multiname& m) {
    return reached([&](XmlNodeSink s) { forEachXmlDescendant(r, m, publicNs(), s); });
  };
  EXPECT_EQ(count(plain("a")), "a|a|a");
  EXPECT_EQ(count(plain(nullptr)), "a|a|b|a");
  std::string values;
  auto sink = [&](XmlTreeNode* n) { values += utf8Text(n->textValue()); };
  forEachXmlDescendant(r, plain("a", true), publicNs(), XmlNodeSink(sink));
  EXPECT_EQ(values, "012");

  // Depth is the input's: a deep chain is walked without recursion.
  std::string deep;
  for (int k = 0; k < 20000; k++) deep += "<d>";
  for (int k = 0; k < 20000; k++) deep += "</d>";
  XmlTreeNode* d = parse(deep, XmlSettings(), 3);
  int n = 0;
  auto counter = [&](XmlTreeNode*) { n++; };
  forEachXmlDescendant(d, plain("d"), publicNs(), XmlNodeSink(counter));
  EXPECT_EQ(n, 19999);
}

}  // namespace
}  // namespace korvex::testing
