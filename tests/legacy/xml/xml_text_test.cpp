// The legacy XML text form: the status of each malformed construct by content version, entities, the
// written form, ignoreWhite (the document's state, else its prototype's property), the declarations, the
// ids (and the ids that are not stored) and deep trees written without recursion.
#include <gtest/gtest.h>

#include <string>

#include "tests/legacy/xml/xml_world.h"

namespace tarro::testing {
namespace {

using coreplayer::XmlDocument;

class XmlTextTest : public XmlWorld {};

TEST_F(XmlTextTest, StatusOfEachConstruct) {
  struct Case {
    int32_t version;
    const char* source;
    int32_t status;
    const char* shape;  // the nodes made before the parse stopped
  } const cases[] = {
      {8, "", 0, ""},
      {8, "<a>", -9, "a"},
      {8, "<a><b></a>", -9, "a(b)"},
      {8, "</a>", -10, ""},
      {8, "<a></b>", -10, "a"},
      {8, "<a><!-- open", -5, "a"},
      {8, "<a><![CDATA[x", -2, "a"},
      {8, "<?xml version", -3, ""},
      {8, "<!DOCTYPE a [<!ELEMENT a ANY>", -4, ""},
      {8, "<a b>", -6, ""},
      {8, "<a b=c>", -6, ""},
      {8, "<>", -6, ""},
      {8, "<a b=\"<\"/>", -8, ""},
      {6, "<a b=\"1\n2\"/>", -8, ""},
      {7, "<a b=\"1\n2\"/>", 0, "a[b=1\n2]"},
      // An end tag closes an open element whose name begins with it; a longer one never does.
      {8, "<abc>x</ab>", 0, "abc('x')"},
      {8, "<ab>x</abc>", -10, "ab('x')"},
      {8, "<a:b c=\"1\" d='2'>t<e/></a:b>", 0, "a:b[c=1][d=2]('t',e)"},
      // Comments give no node; white space is kept without ignoreWhite.
      {8, "<a> <!-- c --> </a>", 0, "a(' ',' ')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " v" + std::to_string(c.version));
    LegacyPlayer& w = world(c.version);
    w.run([&] {
      XmlDocument* d = parse(w, c.source);
      EXPECT_EQ(d->status, c.status);
      EXPECT_EQ(shape(w, d), c.shape);
    });
  }
}

TEST_F(XmlTextTest, EntitiesAndTheWrittenForm) {
  LegacyPlayer& w = world(8);
  w.run([&] {
    XmlDocument* d = parse(w, "<a>&#65;&#x41;&#X41;&foo;&lt;&nbsp;&amp</a>");
    EXPECT_EQ(d->status, 0);
    EXPECT_EQ(shape(w, d), "a('AA&#X41;&foo;<\xC2\xA0&amp')");
    struct Written {
      const char* source;
      const char* text;
    } const cases[] = {
        {"<a><![CDATA[<b>&amp;]]></a>", "<a>&lt;b&gt;&amp;amp;</a>"},
        {"<a></a>", "<a />"},
        {"<a/>", "<a />"},
        {"<a y=\"2\" x='1' q=\"&quot;&apos;&lt;\">t</a>", "<a y=\"2\" x=\"1\" q=\"&quot;&apos;&lt;\">t</a>"},
        {"<?xml version=\"1.0\"?><!DOCTYPE a><a>x</a>", "<?xml version=\"1.0\"?><!DOCTYPE a><a>x</a>"},
        // Two declarations concatenate.
        {"<?xml a?><?XML b?><r/>", "<?xml a?><?XML b?><r />"},
    };
    for (const Written& c : cases) {
      SCOPED_TRACE(c.source);
      XmlDocument* e = parse(w, c.source);
      EXPECT_EQ(e->status, 0);
      EXPECT_EQ(written(w, e), c.text);
    }
    // With the player's code page, a numeric reference is a byte of the system code page (Mac Roman here,
    // where 0x80 is U+00C4).
    EXPECT_EQ(shape(w, parse(w, "<a>&#128;</a>")), "a('\xC2\x80')");
    w.player()->useCodePage = true;
    EXPECT_EQ(shape(w, parse(w, "<a>&#128;&#65;</a>")),
              "a('\xC3\x84"
              "A')");
    w.player()->useCodePage = false;
    EXPECT_EQ(text(w, coreplayer::VexilString16(parse(w, "<?xml a?><?xml b?>")->xmlDecl())),
              "<?xml a?><?xml b?>");
    // escapeXmlText gives the string itself when nothing needs escaping.
    const coreplayer::VexilString16 plain(coreplayer::atomString(w.text16("plain text")));
    EXPECT_EQ(coreplayer::escapeXmlText(w.bridge(), plain).rep(), plain.rep());
    EXPECT_EQ(
        text(w, coreplayer::escapeXmlText(
                    w.bridge(), coreplayer::VexilString16(coreplayer::atomString(w.text16("a<b&'\""))))),
        "a&lt;b&amp;&apos;&quot;");
  });
}

TEST_F(XmlTextTest, IgnoreWhiteFromTheDocumentElseItsPrototype) {
  LegacyPlayer& w = world(8);
  w.run([&] {
    const std::string source = "<a>\n  <b> x  y </b>\n</a>\n";
    EXPECT_EQ(shape(w, parse(w, source, coreplayer::kXmlIgnoreWhiteOn)), "a(b(' x  y '))");
    EXPECT_EQ(shape(w, parse(w, source)), "a('\n  ',b(' x  y '),'\n'),'\n'");
    coreplayer::ScriptObject* prototype = object();
    prototype->setSlot(w.name16("ignoreWhite"), coreplayer::kTrueValue, 0);
    EXPECT_EQ(shape(w, parse(w, source, coreplayer::kXmlIgnoreWhiteUnset, prototype)), "a(b(' x  y '))");
    // The document's own state wins over the prototype's.
    EXPECT_EQ(shape(w, parse(w, source, coreplayer::kXmlIgnoreWhiteOff, prototype)),
              "a('\n  ',b(' x  y '),'\n'),'\n'");
  });
  // Older content still gets one empty text for white space at the very end.
  LegacyPlayer& w5 = world(5);
  w5.run([&] { EXPECT_EQ(shape(w5, parse(w5, "<a/> \n", coreplayer::kXmlIgnoreWhiteOn)), "a,''"); });
}

TEST_F(XmlTextTest, IdsBecomePropertiesOfTheIdMapFromVersion8) {
  for (int32_t version : {7, 8}) {
    SCOPED_TRACE(version);
    LegacyPlayer& w = world(version);
    w.run([&] {
      XmlDocument* d =
          parse(w, "<r><i id=\"x\"/><j id=\"\"/><k id=\"__proto__\"/><l id=\"constructor\"/></r>");
      EXPECT_EQ(d->status, 0);
      EXPECT_EQ(shape(w, d), "r(i[id=x],j[id=],k[id=__proto__],l[id=constructor])");
      coreplayer::ScriptObject* documentObject = d->scriptObject(w.bridge(), false);
      coreplayer::ScriptObject* holder =
          version >= 8 ? w.objectNamed(documentObject, "idMap") : documentObject;
      ASSERT_NE(holder, nullptr);
      coreplayer::ScriptObject* element = w.objectNamed(holder, "x");
      EXPECT_EQ(coreplayer::xmlNodeOf(coreplayer::objectAtom(element)), d->childAt(0)->childAt(0));
      // Neither the prototype nor the constructor of the holder changed.
      EXPECT_EQ(holder->findOwn(w.name16("constructor"), true), nullptr);
      EXPECT_EQ(coreplayer::xmlNodeOf(coreplayer::objectAtom(holder->getPrototype())), nullptr);
      EXPECT_EQ(w.objectNamed(documentObject, "idMap") != nullptr, version >= 8);
    });
  }
}

TEST_F(XmlTextTest, DeepTreesParseAndWriteWithoutRecursion) {
  LegacyPlayer& w = world(8);
  w.run([&] {
    constexpr int kDepth = 100000;
    std::string source;
    for (int i = 0; i < kDepth; i++) source += "<e>";
    source += "t";
    for (int i = 0; i < kDepth; i++) source += "</e>";
    XmlDocument* d = parse(w, source);
    EXPECT_EQ(d->status, 0);
    EXPECT_EQ(written(w, d), source);
  });
}

}  // namespace
}  // namespace tarro::testing
