// Class 253 as content reaches it: "new XML(text)" and "new XMLNode(type, text)" of the world's classes, the
// methods called by name on their objects, and the document's accessor properties read and written as
// content reads and writes them.
#include <gtest/gtest.h>

#include "tests/legacy/xml/xml_world.h"

namespace tarro::testing {
namespace {

using coreplayer::XmlDocument;
using coreplayer::XmlNode;

class XmlNativesTest : public XmlWorld {
 protected:
  static ScriptAtom read(LegacyPlayer& w, ScriptAtom o, const char* name) {
    ScriptAtom value = coreplayer::kUndefinedValue;
    w.bridge().getPropertyByName(coreplayer::atomObject(o), name, &value, 0, nullptr);
    return value;
  }
  static std::string shown(LegacyPlayer& w, ScriptAtom value) {
    const uint32_t kind = coreplayer::atomKind(value);
    return kind == coreplayer::kKindNull        ? "(null)"
           : kind == coreplayer::kKindUndefined ? "(undefined)"
                                                : w.text(value);
  }
  static void write(LegacyPlayer& w, ScriptAtom o, const char* name, ScriptAtom value) {
    coreplayer::atomObject(o)->setSlot(w.name16(name), value, 0);
  }
};

TEST_F(XmlNativesTest, ConstructorsBindOnlyUnderNew) {
  LegacyPlayer& w = world(8);
  w.run([&] {
    const ScriptAtom doc = construct("XML", {str("<a b=\"1\">t</a>")});
    XmlDocument* d = coreplayer::xmlDocumentOf(doc);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(coreplayer::atomObject(doc)->kind, coreplayer::kObjectXml);
    EXPECT_EQ(text(method(doc, "toString", {})), "<a b=\"1\">t</a>");
    EXPECT_EQ(shown(w, read(w, doc, "status")), "0");
    EXPECT_EQ(shown(w, read(w, read(w, doc, "firstChild"), "nodeName")), "a");
    // Called as a function, XML binds nothing to its receiver.
    coreplayer::ScriptObject* plain = object();
    native(253, 9, coreplayer::objectAtom(plain), {str("<a/>")});
    EXPECT_EQ(coreplayer::xmlNodeOf(coreplayer::objectAtom(plain)), nullptr);
    EXPECT_EQ(plain->kind, coreplayer::kObjectPlain);
    // XMLNode needs both its arguments.
    const ScriptAtom element = construct("XMLNode", {num(1), str("e")});
    const ScriptAtom textNode = construct("XMLNode", {num(3), str("x<y")});
    EXPECT_EQ(shown(w, read(w, element, "nodeName")), "e");
    EXPECT_EQ(text(method(textNode, "toString", {})), "x&lt;y");
    EXPECT_EQ(coreplayer::xmlNodeOf(construct("XMLNode", {num(1)})), nullptr);
    EXPECT_EQ(coreplayer::xmlNodeOf(construct("XMLNode", {num(1), coreplayer::kUndefinedValue})), nullptr);
    // The LoadVars step gives a new object its kind.
    const ScriptAtom loadVars = w.construct(w.native(253, 13, true), {});
    EXPECT_EQ(coreplayer::atomObject(loadVars)->kind, 25);
  });
}

TEST_F(XmlNativesTest, TreeMethodsAndTheirArguments) {
  LegacyPlayer& w = world(8);
  w.run([&] {
    const ScriptAtom doc = construct("XML", {str("<r xmlns:p=\"urn:p\"><a/></r>")});
    const ScriptAtom r = read(w, doc, "firstChild");
    const ScriptAtom a = read(w, r, "firstChild");
    const ScriptAtom b = method(doc, "createElement", {str("b")});
    const ScriptAtom t = method(doc, "createTextNode", {str("t")});
    EXPECT_EQ(coreplayer::atomKind(method(doc, "createElement", {})), coreplayer::kKindUndefined);
    // insertBefore: one argument or a null second does nothing; undefined appends.
    method(r, "insertBefore", {b});
    method(r, "insertBefore", {b, coreplayer::kNullValue});
    EXPECT_EQ(text(method(r, "toString", {})), "<r xmlns:p=\"urn:p\"><a /></r>");
    method(r, "insertBefore", {b, coreplayer::kUndefinedValue});
    EXPECT_EQ(text(method(r, "toString", {})), "<r xmlns:p=\"urn:p\"><a /><b /></r>");
    method(r, "insertBefore", {t, a});
    method(a, "appendChild", {method(b, "cloneNode", {coreplayer::kTrueValue})});
    EXPECT_EQ(text(method(doc, "toString", {})), "<r xmlns:p=\"urn:p\">t<a><b /></a><b /></r>");
    EXPECT_EQ(method(a, "hasChildNodes", {}), coreplayer::kTrueValue);
    EXPECT_EQ(method(b, "hasChildNodes", {}), coreplayer::kFalseValue);
    method(b, "removeNode", {});
    EXPECT_EQ(text(method(doc, "toString", {})), "<r xmlns:p=\"urn:p\">t<a><b /></a></r>");
    // The namespace queries: null for what is declared nowhere or asked with nothing.
    EXPECT_EQ(shown(w, method(a, "getNamespaceForPrefix", {str("p")})), "urn:p");
    EXPECT_EQ(shown(w, method(a, "getNamespaceForPrefix", {str("q")})), "(null)");
    EXPECT_EQ(shown(w, method(a, "getNamespaceForPrefix", {})), "(null)");
    EXPECT_EQ(shown(w, method(a, "getPrefixForNamespace", {str("urn:p")})), "p");
    EXPECT_EQ(shown(w, method(a, "getPrefixForNamespace", {str("urn:q")})), "(null)");
    // parseXML replaces the document's tree; a node is no document.
    method(doc, "parseXML", {str("<n/>")});
    EXPECT_EQ(text(method(doc, "toString", {})), "<n />");
    method(a, "parseXML", {str("<m/>")});
    EXPECT_EQ(text(method(a, "toString", {})), "<a><b /></a>");
  });
}

TEST_F(XmlNativesTest, DocumentProperties) {
  for (int32_t version : {5, 6}) {
    SCOPED_TRACE(version);
    LegacyPlayer& w = world(version);
    w.run([&] {
      const ScriptAtom doc = construct("XML", {});
      EXPECT_EQ(shown(w, read(w, doc, "contentType")), "application/x-www-form-urlencoded");
      coreplayer::ScriptObject* prototype = w.objectNamed(w.globalObjectNamed("XML"), "prototype");
      prototype->setSlot(w.name16("contentType"), str("text/xml"), 0);
      // The prototype's content type counts from version 6; what a script sets on the document wins.
      EXPECT_EQ(shown(w, read(w, doc, "contentType")),
                version >= 6 ? "text/xml" : "application/x-www-form-urlencoded");
      write(w, doc, "contentType", str("text/plain"));
      EXPECT_EQ(shown(w, read(w, doc, "contentType")), "text/plain");
      prototype->removeOwn(w.name16("contentType"), false);
    });
  }
  LegacyPlayer& w = world(8);
  w.run([&] {
    const ScriptAtom doc = construct("XML", {str("<?xml v?><!DOCTYPE d><d/>")});
    EXPECT_EQ(shown(w, read(w, doc, "loaded")), "(undefined)");
    write(w, doc, "loaded", coreplayer::kFalseValue);
    EXPECT_EQ(read(w, doc, "loaded"), coreplayer::kFalseValue);
    write(w, doc, "status", num(3.7));
    EXPECT_EQ(shown(w, read(w, doc, "status")), "3");
    write(w, doc, "status", coreplayer::kUndefinedValue);
    EXPECT_EQ(shown(w, read(w, doc, "status")), "3");
    EXPECT_EQ(shown(w, read(w, doc, "xmlDecl")), "<?xml v?>");
    EXPECT_EQ(shown(w, read(w, doc, "docTypeDecl")), "<!DOCTYPE d>");
    EXPECT_EQ(shown(w, read(w, construct("XML", {}), "xmlDecl")), "(undefined)");

    // ignoreWhite written on the document wins over the prototype's.
    coreplayer::ScriptObject* prototype = w.objectNamed(w.globalObjectNamed("XML"), "prototype");
    prototype->setSlot(w.name16("ignoreWhite"), coreplayer::kTrueValue, 0);
    const ScriptAtom inherits = construct("XML", {});
    const ScriptAtom own = construct("XML", {});
    write(w, own, "ignoreWhite", coreplayer::kFalseValue);
    EXPECT_EQ(read(w, inherits, "ignoreWhite"), coreplayer::kTrueValue);
    EXPECT_EQ(read(w, own, "ignoreWhite"), coreplayer::kFalseValue);
    for (ScriptAtom d : {inherits, own}) method(d, "parseXML", {str("<a> <b/> </a>")});
    EXPECT_EQ(text(method(inherits, "toString", {})), "<a><b /></a>");
    EXPECT_EQ(text(method(own, "toString", {})), "<a> <b /> </a>");
    prototype->removeOwn(w.name16("ignoreWhite"), false);
  });
}

}  // namespace
}  // namespace tarro::testing
