// The script class XML as scripts see it: conversion and construction, the static settings, the first
// instance methods in the builtin namespace and the functions on XML.prototype.
#include <string>

#include "tests/scripts/core/builtin_world.h"
#include "vm/lib/xml_object.h"
#include "vm/lib/xmllist_object.h"

namespace scripts_core::testing {
namespace {

class XmlTest : public BuiltinWorld {
 protected:
  korvex::ClassClosure* xmlClass() { return cls(ids::kClass_XML); }
  Atom xml(const char* markup, int slot = 2) {
    Atom x = apply(xmlClass()->toAtom(), korvex::kUndefinedAtom, {str(markup)});
    keep[slot] = object(x);
    return x;
  }
  std::string markupOf(Atom x) { return text(callAs3(x, "toXMLString")); }
  // The markup without pretty printing.
  std::string flat(Atom x) {
    set(xmlClass()->toAtom(), "prettyPrinting", korvex::kFalseAtom);
    std::string m = markupOf(x);
    set(xmlClass()->toAtom(), "prettyPrinting", korvex::kTrueAtom);
    return m;
  }
  // x[name], x[name] = v, delete x[name], name in x: names as a script writes them ("b", "@a", "*", "0").
  Atom prop(Atom x, const char* n) { return object(x)->getAtomProperty(str(n)); }
  void put(Atom x, const char* n, Atom v) { object(x)->setAtomProperty(str(n), v); }
  bool del(Atom x, const char* n) { return object(x)->deleteAtomProperty(str(n)); }
  bool has(Atom x, const char* n) { return object(x)->hasAtomProperty(str(n)); }
  double count(Atom list) { return korvex::asXMLListObject(list)->length(); }
  // Item i of a list.
  Atom item(Atom list, uint32_t i) { return object(list)->getUintProperty(i); }
  // The markup of a list's items, a line feed between them.
  std::string listMarkup(Atom list) {
    std::string out;
    for (uint32_t i = 0; i < uint32_t(count(list)); i++) out += (i ? "\n" : "") + markupOf(item(list, i));
    return out;
  }
  bool truth(Atom a) { return korvex::AvmCore::toBoolean(a); }
};

TEST_F(XmlTest, ConversionKeepsTheOneNodeOfTheText) {
  struct Case {
    const char* text;
    const char* markup;
    const char* kind;
  } cases[] = {
      {"<a>x</a>", "<a>x</a>", "element"},
      {" <a/> <!--c--> <?p?> ", "<a/>", "element"},
      {"plain", "plain", "text"},
      {"", "", "text"},
      {"<![CDATA[c]]>", "<![CDATA[c]]>", "text"},
  };
  for (const Case& c : cases) {
    Atom x = xml(c.text);
    EXPECT_EQ(markupOf(x), c.markup) << c.text;
    EXPECT_EQ(text(callAs3(x, "nodeKind")), c.kind) << c.text;
  }
  for (const char* bad : {"<a/><b/>", "<a/>text", "<a>"}) EXPECT_NE(errorOf([&] { xml(bad, 3); }), -1) << bad;
  EXPECT_EQ(errorOf([&] { xml("<a/><b/>", 3); }), 1088);
  EXPECT_EQ(errorOf([&] { xml("<a b='<'/>", 3); }), 1095);

  // Called as a function an XML value comes back as it is; constructing copies it.
  Atom a = xml("<a><b/></a>");
  EXPECT_EQ(apply(xmlClass()->toAtom(), korvex::kUndefinedAtom, {a}), a);
  Atom copy = construct(xmlClass(), {a});
  keep[3] = object(copy);
  EXPECT_NE(copy, a);
  EXPECT_EQ(markupOf(copy), "<a>\n  <b/>\n</a>");
  EXPECT_TRUE(korvex::AvmCore::toBoolean(callAs3(a, "contains", {copy})));
  EXPECT_EQ(markupOf(construct(xmlClass(), {korvex::kNullObjectAtom})), "");
}

TEST_F(XmlTest, StaticSettingsChangeHowTextIsReadAndWritten) {
  Atom c = xmlClass()->toAtom();
  EXPECT_EQ(number(get(c, "prettyIndent")), 2);
  for (const char* s :
       {"ignoreComments", "ignoreProcessingInstructions", "ignoreWhitespace", "prettyPrinting"})
    EXPECT_EQ(get(c, s), korvex::kTrueAtom) << s;
  EXPECT_EQ(number(get(c, "length")), 1);

  set(c, "prettyIndent", integer(4));
  EXPECT_EQ(markupOf(xml("<a><b/><c/></a>")), "<a>\n    <b/>\n    <c/>\n</a>");
  set(c, "prettyPrinting", korvex::kFalseAtom);
  EXPECT_EQ(markupOf(xml("<a><b/><c/></a>")), "<a><b/><c/></a>");
  set(c, "ignoreComments", korvex::kFalseAtom);
  set(c, "ignoreWhitespace", korvex::kFalseAtom);
  EXPECT_EQ(markupOf(xml("<a> <!--c--></a>")), "<a> <!--c--></a>");
}

TEST_F(XmlTest, InstanceMethodsAndPrototypeFunctions) {
  Atom a = xml("<a><b>t</b><c/></a>");
  Atom copy = callAs3(a, "copy");
  keep[3] = object(copy);
  EXPECT_TRUE(korvex::AvmCore::toBoolean(callAs3(a, "hasComplexContent")));
  EXPECT_FALSE(korvex::AvmCore::toBoolean(callAs3(a, "hasSimpleContent")));
  EXPECT_EQ(text(callAs3(a, "localName")), "a");
  EXPECT_EQ(number(callAs3(a, "childIndex")), -1);
  EXPECT_EQ(callAs3(a, "parent"), korvex::kUndefinedAtom);
  EXPECT_EQ(number(callAs3(a, "length")), 1);
  EXPECT_EQ(callAs3(a, "valueOf"), a);
  EXPECT_EQ(text(callAs3(a, "toString")), "<a>\n  <b>t</b>\n  <c/>\n</a>");
  EXPECT_EQ(text(callAs3(xml("<b>t</b>", 4), "toString")), "t");

  // The prototype's functions forward to the builtin methods; on the prototype itself toString is "".
  EXPECT_EQ(text(call(a, "toXMLString")), markupOf(a));
  EXPECT_EQ(text(call(a, "nodeKind")), "element");
  EXPECT_EQ(text(call(a, "toJSON", {str("k")})), "XML");
  Atom proto = get(xmlClass()->toAtom(), "prototype");
  EXPECT_EQ(text(call(proto, "toString")), "");
  EXPECT_EQ(errorOf([&] { call(proto, "nodeKind"); }), 1034);
  // The core's XML text of a value is the class's own markup.
  EXPECT_EQ(text(core->toXMLString(a)->toAtom()), markupOf(a));

  // A notifier is kept on elements.
  Atom fn = global("isNaN");
  EXPECT_EQ(callAs3(a, "notification"), korvex::kNullObjectAtom);
  callAs3(a, "setNotification", {fn});
  EXPECT_EQ(callAs3(a, "notification"), fn);
}

TEST_F(XmlTest, EqualityComparesTextOfValueNodesAndStructureOfElements) {
  Atom r = xml("<r a='5' n='x'><b k='1'>1</b><b k='1'>1</b><b>2</b><c>t<d/></c><!--t--></r>");
  Atom b0 = item(prop(r, "b"), 0), b1 = item(prop(r, "b"), 1), b2 = item(prop(r, "b"), 2);
  keep[3] = object(b0);
  keep[4] = object(b1);
  keep[5] = object(b2);
  auto eq = [&](Atom x, Atom y) { return core->equals(x, y) == korvex::kTrueAtom; };
  auto same = [](Atom x, Atom y) { return korvex::AvmCore::stricteq(x, y) == korvex::kTrueAtom; };
  Atom attrA = item(prop(r, "@a"), 0);
  keep[6] = object(attrA);
  EXPECT_TRUE(eq(attrA, str("5")));
  EXPECT_TRUE(eq(str("5"), attrA));
  EXPECT_TRUE(eq(attrA, korvex::intToAtom(5)));
  EXPECT_FALSE(eq(attrA, item(prop(b0, "@k"), 0)));
  // An attribute against an element of simple content compares texts, either side first.
  Atom five = xml("<e>5</e>", 7);
  EXPECT_TRUE(eq(attrA, five));
  EXPECT_TRUE(eq(five, attrA));
  // Elements: structure (attributes and children), not text; a comment is not simple content.
  EXPECT_TRUE(eq(b0, b1));
  EXPECT_FALSE(eq(b0, b2));
  EXPECT_FALSE(same(b0, b1));
  EXPECT_TRUE(eq(b0, str("1")));
  Atom c = item(prop(r, "c"), 0);
  keep[8] = object(c);
  EXPECT_FALSE(eq(c, str("t")));
  // Two handles on one node are one value under both equalities.
  auto* one = korvex::asXMLObject(b0);
  Atom other = korvex::XMLClass::of(toplevel)->create(one->node(), one->publicNs())->toAtom();
  keep[9] = object(other);
  EXPECT_NE(other, b0);
  EXPECT_TRUE(same(other, b0));
  EXPECT_TRUE(eq(other, b0));
}

TEST_F(XmlTest, GetSelectsAttributesChildrenAndIndexZero) {
  // Items write the declarations in scope: only p:b has one here.
  Atom x = xml("<a k='1' m='2'><b>1</b>t<c/><b>2</b><p:b xmlns:p='urn:p'/></a>");
  EXPECT_EQ(prop(x, "0"), x);
  EXPECT_EQ(prop(x, "1"), korvex::kUndefinedAtom);
  EXPECT_EQ(errorOf([&] { put(x, "1", str("v")); }), 1087);
  EXPECT_EQ(errorOf([&] { object(x)->setUintProperty(0, str("v")); }), 1087);
  EXPECT_TRUE(del(x, "0"));
  EXPECT_TRUE(has(x, "0"));
  EXPECT_FALSE(has(x, "1"));
  struct Case {
    const char* name;
    const char* selected;
  } cases[] = {
      {"b", "<b>1</b>\n<b>2</b>"},
      {"*", "<b>1</b>\nt\n<c/>\n<b>2</b>\n<p:b xmlns:p=\"urn:p\"/>"},
      {"@k", "k=\"1\""},
      {"@*", "k=\"1\"\nm=\"2\""},
      {"d", ""},
  };
  for (const Case& c : cases) {
    Atom list = prop(x, c.name);
    keep[3] = object(list);
    std::string got = listMarkup(list);
    // Attributes write as their values; name them for the table.
    if (c.name[0] == '@') {
      got.clear();
      for (int i = 0; i < int(count(list)); i++) {
        Atom a = item(list, uint32_t(i));
        Atom qn = callAs3(a, "name");
        if (i) got += "\n";
        std::string uri = text(get(qn, "uri"));
        got += (uri.empty() ? "" : "p:") + text(get(qn, "localName")) + "=\"" + text(a) + "\"";
      }
    }
    EXPECT_EQ(got, c.selected) << c.name;
    EXPECT_EQ(has(x, c.name), *c.selected != 0) << c.name;
  }
  EXPECT_EQ(text(item(callAs3(x, "attribute", {str("k")}), 0)), "1");
  EXPECT_EQ(count(callAs3(x, "attributes")), 2);
  EXPECT_EQ(count(callAs3(x, "children")), 5);
  EXPECT_EQ(count(callAs3(x, "elements")), 4);
  EXPECT_EQ(count(callAs3(x, "elements", {str("b")})), 2);
  EXPECT_EQ(count(callAs3(x, "text")), 1);
  EXPECT_EQ(count(callAs3(x, "descendants", {str("b")})), 2);

  // child(1) and child("1") are the second child; any other text is a name.
  EXPECT_EQ(listMarkup(callAs3(x, "child", {integer(1)})), "t");
  EXPECT_EQ(listMarkup(callAs3(x, "child", {str("1")})), "t");
  EXPECT_EQ(count(callAs3(x, "child", {integer(9)})), 0);
  EXPECT_EQ(count(callAs3(x, "child", {str("b")})), 2);

  // The value enumerates as one item; only "0" is enumerable.
  EXPECT_EQ(object(x)->nextNameIndex(0), 1);
  EXPECT_EQ(text(object(x)->nextName(1)), "0");
  EXPECT_EQ(object(x)->nextValue(1), x);
  EXPECT_EQ(object(x)->nextNameIndex(1), 0);
  EXPECT_TRUE(truth(callAs3(x, "propertyIsEnumerable", {str("0")})));
  EXPECT_FALSE(truth(callAs3(x, "propertyIsEnumerable", {str("b")})));
  EXPECT_TRUE(truth(callAs3(x, "hasOwnProperty", {str("c")})));
}

TEST_F(XmlTest, PutKeepsTheFirstMatchAndAppendsMissingNames) {
  struct Case {
    const char* before;
    const char* name;
    const char* value;
    const char* after;
  } cases[] = {
      {"<a><b>1</b><c/><b>2</b></a>", "b", "t", "<a><b>t</b><c/></a>"},
      {"<a><b><x/></b></a>", "b", "", "<a><b/></a>"},
      {"<a><c/></a>", "d", "n", "<a><c/><d>n</d></a>"},
      {"<a><b/>t<c/></a>", "*", "only", "<a>only</a>"},
      {"<a/>", "*", "only", "<a>only</a>"},
      {"<a x='1' y='2'/>", "@*", "v", "<a x=\"v\"/>"},
      {"<a x='1'/>", "@y", "2", "<a x=\"1\" y=\"2\"/>"},
      {"<a x='1'/>", "@x", "<&\"", "<a x=\"&lt;&amp;&quot;\"/>"},
      {"<a/>", "1b", "v", "<a/>"},
  };
  for (const Case& c : cases) {
    Atom x = xml(c.before);
    put(x, c.name, str(c.value));
    EXPECT_EQ(flat(x), c.after) << c.before << " " << c.name;
  }
  // An XML value is copied in; a list of several is set as an attribute's joined text.
  Atom x = xml("<a><b/></a>");
  Atom y = xml("<y><z/></y>", 3);
  put(x, "b", y);
  EXPECT_EQ(flat(x), "<a><y><z/></y></a>");
  EXPECT_EQ(callAs3(y, "parent"), korvex::kUndefinedAtom);
  Atom z = xml("<a><b>1</b><b>2</b></a>", 4);
  put(x, "@k", prop(z, "b"));
  EXPECT_EQ(text(item(prop(x, "@k"), 0)), "1 2");
  // Nothing happens on a node that is not an element.
  Atom t = xml("text", 5);
  put(t, "b", str("v"));
  EXPECT_EQ(markupOf(t), "text");

  // Deleting removes every match.
  Atom d = xml("<a k='1'><b/><c/><b/></a>", 6);
  EXPECT_TRUE(del(d, "b"));
  EXPECT_TRUE(del(d, "@k"));
  EXPECT_EQ(flat(d), "<a><c/></a>");
}

TEST_F(XmlTest, InsertionsParseStringsUnlessTheCompatibilityBitIsSet) {
  const uint32_t newest = static_cast<LibraryToplevel*>(toplevel)->bits;
  setCompatibilityBits(newest & ~1u);
  Atom x = xml("<a/>");
  callAs3(x, "appendChild", {str("<b>1</b>")});
  callAs3(x, "appendChild", {str("word")});
  callAs3(x, "prependChild", {str("<p/>")});
  EXPECT_EQ(flat(x), "<a><p/><b>1</b>word</a>");
  EXPECT_EQ(text(callAs3(item(prop(x, "b"), 0), "nodeKind")), "element");
  setCompatibilityBits(newest | 1u);
  callAs3(x, "appendChild", {str("<c/>")});
  EXPECT_EQ(count(prop(x, "c")), 0);
  EXPECT_EQ(flat(x), "<a><p/><b>1</b>word&lt;c/&gt;</a>");
  setCompatibilityBits(newest & ~1u);

  Atom b = object(prop(x, "b"))->getUintProperty(0);
  keep[3] = object(b);
  Atom stranger = xml("<s/>", 4);
  EXPECT_EQ(callAs3(x, "insertChildAfter", {stranger, str("<n/>")}), korvex::kUndefinedAtom);
  EXPECT_EQ(callAs3(x, "insertChildAfter", {b, str("<n/>")}), x);
  EXPECT_EQ(callAs3(x, "insertChildBefore", {b, str("<m/>")}), x);
  callAs3(x, "insertChildBefore", {korvex::kNullObjectAtom, str("<end/>")});
  callAs3(x, "insertChildAfter", {korvex::kNullObjectAtom, str("<start/>")});
  EXPECT_EQ(flat(x), "<a><start/><p/><m/><b>1</b><n/>word&lt;c/&gt;<end/></a>");
  // A node never becomes its own ancestor.
  EXPECT_EQ(errorOf([&] { callAs3(b, "appendChild", {x}); }), 1118);

  callAs3(x, "replace", {str("b"), str("<r/>")});
  callAs3(x, "replace", {integer(0), str("<zero/>")});
  EXPECT_EQ(flat(x), "<a><zero/><p/><m/><r/><n/>word&lt;c/&gt;<end/></a>");
  // setChildren assigns, and assignment takes a string as text.
  callAs3(x, "setChildren", {str("<only/>")});
  EXPECT_EQ(flat(x), "<a>&lt;only/&gt;</a>");
}

TEST_F(XmlTest, StringMethodsWorkOnSimpleContentOnly) {
  Atom simple = xml("<b>text</b>");
  EXPECT_EQ(text(call(simple, "toUpperCase")), "TEXT");
  EXPECT_EQ(number(call(simple, "indexOf", {str("x")})), 2);
  Atom complex = xml("<a><b/></a>", 3);
  EXPECT_EQ(errorOf([&] { call(complex, "toUpperCase"); }), 1006);
  // Prototype functions win over children of the same name.
  Atom named = xml("<a><name>n</name></a>", 4);
  EXPECT_EQ(text(get(call(named, "name"), "localName")), "a");
}

TEST_F(XmlTest, NamesNamespacesAndNormalisation) {
  Atom x = xml("<p:a xmlns:p='urn:p' xmlns:q='urn:q' k='1'><p:b/></p:a>");
  Atom qn = callAs3(x, "name");
  EXPECT_EQ(text(get(qn, "uri")), "urn:p");
  EXPECT_EQ(text(get(qn, "localName")), "a");
  EXPECT_EQ(text(callAs3(x, "namespace")), "urn:p");
  EXPECT_EQ(text(callAs3(x, "namespace", {str("q")})), "urn:q");
  EXPECT_EQ(callAs3(x, "namespace", {str("none")}), korvex::kUndefinedAtom);
  EXPECT_EQ(number(get(callAs3(x, "inScopeNamespaces"), "length")), 2);
  EXPECT_EQ(number(get(callAs3(x, "namespaceDeclarations"), "length")), 2);
  Atom b = object(callAs3(x, "children"))->getUintProperty(0);
  keep[3] = object(b);
  EXPECT_EQ(number(get(callAs3(b, "namespaceDeclarations"), "length")), 0);

  callAs3(x, "setLocalName", {str("c")});
  EXPECT_EQ(text(callAs3(x, "localName")), "c");
  EXPECT_EQ(errorOf([&] { callAs3(x, "setLocalName", {str("1x")}); }), 1117);
  Atom inR = construct(cls(ids::kClass_QName), {str("urn:r"), str("d")});
  keep[4] = object(inR);
  callAs3(x, "setName", {inR});
  EXPECT_EQ(text(get(callAs3(x, "name"), "uri")), "urn:r");
  EXPECT_NE(flat(x).find("xmlns:"), std::string::npos);
  EXPECT_NE(flat(x).find("=\"urn:r\""), std::string::npos);
  Atom k = object(prop(x, "@k"))->getUintProperty(0);
  keep[5] = object(k);
  callAs3(k, "setName", {inR});
  EXPECT_EQ(text(get(callAs3(k, "name"), "uri")), "urn:r");

  // The debugger sees the identity, the kind and the start tag only.
  std::string shown = text(korvex::asXMLObject(b)->describeForDebugger()->toAtom());
  EXPECT_EQ(shown.rfind("XML@", 0), 0u) << shown;
  EXPECT_EQ(shown.substr(shown.find(' '), 13), " element <p:b") << shown;

  // Adjacent text joins; white space alone goes.
  Atom n = xml("<a><b/></a>", 6);
  callAs3(n, "appendChild", {str("x")});
  callAs3(n, "appendChild", {str("y")});
  callAs3(n, "prependChild", {str(" ")});
  EXPECT_EQ(count(callAs3(n, "children")), 4);
  callAs3(n, "normalize");
  EXPECT_EQ(count(callAs3(n, "children")), 2);
  EXPECT_EQ(flat(n), "<a><b/>xy</a>");
}

TEST_F(XmlTest, SettingsObjectsReadAndRestoreTheFive) {
  Atom c = xmlClass()->toAtom();
  auto settingsText = [&](Atom o) {
    std::string out;
    for (const char* n : {"ignoreComments", "ignoreProcessingInstructions", "ignoreWhitespace",
                          "prettyPrinting", "prettyIndent"})
      out += text(get(o, n)) + ",";
    return out;
  };
  EXPECT_EQ(settingsText(call(c, "defaultSettings")), "true,true,true,true,2,");
  set(c, "prettyPrinting", korvex::kFalseAtom);
  EXPECT_EQ(settingsText(call(c, "settings")), "true,true,true,false,2,");

  Atom o = construct(toplevel->objectClass(), {});
  keep[3] = object(o);
  set(o, "ignoreComments", korvex::kFalseAtom);
  set(o, "ignoreWhitespace", str("no"));  // not a Boolean: ignored
  set(o, "prettyIndent", num(4.7));
  call(c, "setSettings", {o});
  EXPECT_EQ(settingsText(call(c, "settings")), "false,true,true,false,4,");
  set(o, "prettyIndent", str("8"));
  call(c, "setSettings", {o});
  EXPECT_EQ(number(get(c, "prettyIndent")), 4);
  call(c, "setSettings");
  EXPECT_EQ(settingsText(call(c, "settings")), "true,true,true,true,2,");
}

TEST_F(XmlTest, WrittenMarkupParsesBackToTheSameContent) {
  const char* documents[] = {
      "<a>x</a>",
      "<a><b k='1' l='&lt;&amp;'>t &amp; u</b><c/><!--c--><?pi d?></a>",
      "<p:a xmlns:p='urn:p' xmlns='urn:d'><b p:k='v'/><p:c/></p:a>",
      "<a k='line\nfeed\ttab'>  spaced  <![CDATA[<raw>]]></a>",
      "<a><b><c><d>deep</d></c></b><b/></a>",
  };
  set(xmlClass()->toAtom(), "ignoreComments", korvex::kFalseAtom);
  set(xmlClass()->toAtom(), "ignoreProcessingInstructions", korvex::kFalseAtom);
  for (const char* d : documents) {
    Atom x = xml(d);
    for (bool pretty : {true, false}) {
      set(xmlClass()->toAtom(), "prettyPrinting", pretty ? korvex::kTrueAtom : korvex::kFalseAtom);
      Atom again = xml(markupOf(x).c_str(), 3);
      EXPECT_TRUE(truth(callAs3(x, "contains", {again}))) << d << " -> " << markupOf(x);
    }
  }
}

}  // namespace
}  // namespace scripts_core::testing
