// The script class XML as scripts see it: conversion and construction, the static settings, the first
// instance methods in the builtin namespace and the functions on XML.prototype.
#include <string>

#include "tests/scripts/core/builtin_world.h"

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

}  // namespace
}  // namespace scripts_core::testing
