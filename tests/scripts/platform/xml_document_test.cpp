// The XML document model: XMLNode's tree operations, printing, cloning and namespace lookups, and
// XMLDocument's parse loop over the real tokenizer natives (XMLParser, XMLTag), its error table and its
// reset, including the former children it detaches.
#include <string>
#include <vector>

#include "natives/events/xml_objects.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "tests/scripts/platform/platform_world.h"
#include "vm/core/avm_core.h"
#include "vm/lib/array_object.h"

namespace scripts_platform::testing {
namespace {

constexpr int32_t kNullReference = 1009;
constexpr int32_t kStackOverflow = 1023;
constexpr int32_t kScriptTimeout = 1502;

class XmlDocumentTest : public PlatformWorld {
 protected:
  Atom nodeClass() {
    if (!nodeClass_) nodeClass_ = classNamed("vexil.xml::XMLNode")->toAtom();
    return nodeClass_;
  }
  Atom element(const char* name) { return construct(nodeClass(), {integer(1), name ? str(name) : null()}); }
  Atom textNode(const char* value) {
    return construct(nodeClass(), {integer(3), value ? str(value) : null()});
  }
  Atom document(const char* source = nullptr) {
    Atom cls = classNamed("vexil.xml::XMLDocument")->toAtom();
    return source ? construct(cls, {str(source)}) : construct(cls);
  }
  Atom parse(const char* source, bool ignoreWhite = false) {
    Atom doc = document();
    set(doc, "ignoreWhite", ignoreWhite ? korvex::kTrueAtom : korvex::kFalseAtom);
    call(doc, "parseXML", {str(source)});
    return doc;
  }
  std::string print(Atom node) { return text(call(node, "toString")); }
  static Atom null() { return korvex::kNullObjectAtom; }
  bool isNull(Atom a) { return korvex::isNullOrUndefined(a); }
  // The names of node's children along the chain (text nodes as "#value"), checked against childNodes.
  std::vector<std::string> children(Atom node) {
    std::vector<std::string> chain;
    for (Atom c = get(node, "firstChild"); !isNull(c); c = get(c, "nextSibling")) {
      EXPECT_EQ(get(c, "parentNode"), node);
      Atom name = get(c, "nodeName");
      chain.push_back(isNull(name) ? "#" + text(get(c, "nodeValue")) : text(name));
    }
    Atom array = get(node, "childNodes");
    EXPECT_EQ(number(get(array, "length")), double(chain.size()));
    return chain;
  }
  using Names = std::vector<std::string>;
  Atom nodeClass_ = 0;  // a class object lives as long as its toplevel
};

TEST_F(XmlDocumentTest, NodesPrintTheirTagsAttributesAndEscapedText) {
  run([&] {
    Atom a = element("a");
    call(a, "appendChild", {element("b")});
    EXPECT_EQ(print(a), "<a><b /></a>");
    call(a, "appendChild", {textNode("x & y < z \"q\" 'p' >")});
    EXPECT_EQ(print(a), "<a><b />x &amp; y &lt; z &quot;q&quot; &apos;p&apos; &gt;</a>");
    EXPECT_EQ(print(textNode("plain")), "plain");
    EXPECT_EQ(print(textNode(nullptr)), "");
    Atom unnamed = element(nullptr);
    set(get(unnamed, "attributes"), "a", integer(1));
    EXPECT_EQ(print(unnamed), " a=\"1\"");
    Atom attributed = element("e");
    set(get(attributed, "attributes"), "k", str("<&>"));
    EXPECT_EQ(print(attributed), "<e k=\"&lt;&amp;&gt;\" />");
    set(get(attributed, "attributes"), "k", null());
    EXPECT_EQ(print(attributed), "<e k=\"null\" />");
  });
}

TEST_F(XmlDocumentTest, AppendAndInsertKeepTheChainAndTheCacheInStep) {
  run([&] {
    Atom parent = element("p");
    Atom cache = get(parent, "childNodes");
    Atom a = element("a"), b = element("b"), c = element("c");
    for (Atom n : {a, b, c}) call(parent, "appendChild", {n});
    call(parent, "appendChild", {a});
    EXPECT_EQ(children(parent), (Names{"a", "b", "c"})) << "appending a child again keeps its place";
    EXPECT_EQ(get(parent, "childNodes"), cache) << "the same Array on every read";

    Atom d = element("d");
    call(parent, "insertBefore", {d, b});
    EXPECT_EQ(children(parent), (Names{"a", "d", "b", "c"}));
    call(parent, "insertBefore", {element("e"), null()});
    EXPECT_EQ(children(parent).back(), "e");

    EXPECT_EQ(errorOf([&] { call(parent, "insertBefore", {c, a}); }), 2102) << "already a child";
    EXPECT_EQ(errorOf([&] { call(parent, "insertBefore", {element("x"), element("y")}); }), 2102);
    EXPECT_EQ(errorOf([&] { call(parent, "insertBefore", {null(), a}); }), kNullReference);
    EXPECT_EQ(errorOf([&] { call(parent, "appendChild", {null()}); }), kNullReference);

    Atom grand = element("g");
    call(grand, "appendChild", {parent});
    EXPECT_EQ(errorOf([&] { call(parent, "insertBefore", {grand, a}); }), 2103);
    EXPECT_EQ(errorOf([&] { call(parent, "appendChild", {parent}); }), 2103);
    EXPECT_EQ(get(parent, "parentNode"), grand);
    EXPECT_EQ(get(a, "parentNode"), parent);
    EXPECT_EQ(children(parent), (Names{"a", "d", "b", "c", "e"}));

    call(d, "removeNode");
    EXPECT_EQ(children(parent), (Names{"a", "b", "c", "e"}));
    EXPECT_TRUE(isNull(get(d, "parentNode")) && isNull(get(d, "nextSibling")) &&
                isNull(get(d, "previousSibling")));
    call(a, "removeNode");
    call(get(parent, "lastChild"), "removeNode");
    EXPECT_EQ(children(parent), (Names{"b", "c"}));
    EXPECT_EQ(get(parent, "firstChild"), b);
    EXPECT_EQ(number(get(cache, "length")), 2);
    // Moving a node from one parent to another detaches it first.
    Atom other = element("o");
    call(other, "appendChild", {b});
    EXPECT_EQ(children(parent), (Names{"c"}));
    EXPECT_EQ(children(other), (Names{"b"}));
  });
}

TEST_F(XmlDocumentTest, ClonesCopyTheAttributeObjectAndOptionallyTheSubtree) {
  run([&] {
    Atom a = element("a");
    Atom shared = construct(toplevel->objectClass());
    set(get(a, "attributes"), "v", shared);
    Atom b = element("b");
    call(a, "appendChild", {b});
    call(b, "appendChild", {textNode("t")});

    Atom shallow = call(a, "cloneNode", {korvex::kFalseAtom});
    EXPECT_NE(get(shallow, "attributes"), get(a, "attributes"));
    EXPECT_EQ(get(get(shallow, "attributes"), "v"), shared) << "values are shared, not cloned";
    EXPECT_FALSE(korvex::AvmCore::toBoolean(call(shallow, "hasChildNodes")));
    EXPECT_EQ(print(shallow), "<a v=\"[object Object]\" />");

    Atom deep = call(b, "cloneNode", {korvex::kTrueAtom});
    EXPECT_EQ(print(deep), "<b>t</b>");
    EXPECT_NE(get(deep, "firstChild"), get(b, "firstChild"));
    EXPECT_TRUE(isNull(get(deep, "parentNode")));
    EXPECT_EQ(children(b), (Names{"#t"})) << "the original keeps its children";
  });
}

TEST_F(XmlDocumentTest, NamesAndNamespacesAreFoundOnTheNodeAndUpItsParents) {
  run([&] {
    Atom root = element("p:root");
    set(get(root, "attributes"), "xmlns", str("urn:x"));
    set(get(root, "attributes"), "xmlns:p", str("urn:p"));
    Atom child = element("leaf");
    call(root, "appendChild", {child});
    EXPECT_EQ(text(get(root, "prefix")), "p");
    EXPECT_EQ(text(get(root, "localName")), "root");
    EXPECT_EQ(text(get(root, "namespaceURI")), "urn:p");
    EXPECT_EQ(text(get(child, "prefix")), "");
    EXPECT_EQ(text(get(child, "localName")), "leaf");
    EXPECT_EQ(text(get(child, "namespaceURI")), "urn:x");
    EXPECT_EQ(text(call(child, "getNamespaceForPrefix", {str("")})), "urn:x");
    EXPECT_EQ(text(call(child, "getNamespaceForPrefix", {str("p")})), "urn:p");
    EXPECT_TRUE(isNull(call(child, "getNamespaceForPrefix", {str("q")})));
    EXPECT_EQ(text(call(child, "getPrefixForNamespace", {str("urn:p")})), "p");
    EXPECT_EQ(text(call(child, "getPrefixForNamespace", {str("urn:x")})), "");
    EXPECT_TRUE(isNull(call(child, "getPrefixForNamespace", {str("urn:none")})));
    Atom unnamed = element(nullptr);
    EXPECT_TRUE(isNull(get(unnamed, "prefix")) && isNull(get(unnamed, "localName")) &&
                isNull(get(unnamed, "namespaceURI")));
    EXPECT_EQ(errorOf([&] { call(child, "getNamespaceForPrefix", {null()}); }), kNullReference);
  });
}

TEST_F(XmlDocumentTest, ParsingBuildsTheTreeAndPrintsItBack) {
  run([&] {
    Atom doc = parse("<a><b/></a>");
    EXPECT_EQ(children(doc), (Names{"a"}));
    EXPECT_EQ(children(get(doc, "firstChild")), (Names{"b"}));
    EXPECT_TRUE(isNull(get(doc, "nodeName")));
    EXPECT_EQ(print(doc), "<a><b /></a>");

    doc = parse("<a>x &amp; y</a>");
    EXPECT_EQ(text(get(get(get(doc, "firstChild"), "firstChild"), "nodeValue")), "x & y");
    EXPECT_EQ(print(doc), "<a>x &amp; y</a>");

    doc = parse(
        "<?xml version=\"1.0\"?><?xml second?><!DOCTYPE d [<!ENTITY e \"v\">]><!-- c --><?pi x?>"
        "<r j=\"&lt;2\"><![CDATA[<raw>]]></r>");
    EXPECT_EQ(print(doc),
              "<?xml version=\"1.0\"?><?xml second?><!DOCTYPE d [<!ENTITY e \"v\">]>"
              "<r j=\"&lt;2\">&lt;raw&gt;</r>");
    Atom r = get(doc, "firstChild");
    EXPECT_EQ(text(get(get(r, "attributes"), "j")), "<2");
    EXPECT_EQ(number(get(get(r, "firstChild"), "nodeType")), 3) << "CDATA becomes a text node";
    Atom t = get(parse("<t x='1' y=\"2\" x='3'/>"), "firstChild");
    EXPECT_EQ(text(get(get(t, "attributes"), "x")), "3") << "a repeated name keeps its last value";
    EXPECT_EQ(text(get(get(t, "attributes"), "y")), "2");

    EXPECT_EQ(print(document()), "<>");
    EXPECT_EQ(print(call(document(), "createElement", {str("p")})), "<p />");
    EXPECT_EQ(print(call(document(), "createTextNode", {str("a<b")})), "a&lt;b");
    EXPECT_EQ(print(document("<x/>")), "<x />") << "the constructor parses its source";
  });
}

TEST_F(XmlDocumentTest, IgnoreWhiteDropsBlankTextAndTrimsText) {
  run([&] {
    EXPECT_EQ(children(get(parse("<a> <b/> </a>", true), "firstChild")), (Names{"b"}));
    EXPECT_EQ(children(get(parse("<a> <b/> </a>", false), "firstChild")), (Names{"# ", "b", "# "}));
    EXPECT_EQ(children(get(parse("<a>\n x y \t</a>", true), "firstChild")), (Names{"#x y"}));
    EXPECT_EQ(children(parse("  \n ", true)), Names{});
  });
}

TEST_F(XmlDocumentTest, IdMapKeepsEntriesAcrossParses) {
  run([&] {
    Atom doc = parse("<a id=\"k\"><b id='m'/></a>");
    Atom map = get(doc, "idMap");
    EXPECT_EQ(get(map, "k"), get(doc, "firstChild"));
    EXPECT_EQ(get(map, "m"), get(get(doc, "firstChild"), "firstChild"));
    call(doc, "parseXML", {str("<c/>")});
    EXPECT_EQ(get(doc, "idMap"), map);
    EXPECT_EQ(text(get(get(map, "k"), "nodeName")), "a");
  });
}

TEST_F(XmlDocumentTest, AFailedParseResetsTheDocumentAndRaisesItsError) {
  struct Case {
    const char* source;
    int32_t error;
  };
  const Case cases[] = {
      {"<a><![CDATA[x</a>", 1091}, {"<?xml version", 1092}, {"<!DOCTYPE d [", 1093},
      {"<a><!-- x", 1094},         {"<a b>", 1090},         {"<a b=\"1>", 1095},
      {"<a b=\"<\"/>", 1095},      {"<a>", 1096},           {"<a></b>", 1096},
      {"<a></b></a>", 1090},       {"<?pi", 1097},          {"</a>", 1090},
  };
  run([&] {
    for (const Case& c : cases) {
      Atom doc = parse("<old/>");
      set(doc, "xmlDecl", null());
      EXPECT_EQ(errorOf([&] { call(doc, "parseXML", {str(c.source)}); }), c.error) << c.source;
      EXPECT_TRUE(isNull(get(doc, "firstChild"))) << c.source;
      EXPECT_EQ(text(get(doc, "nodeName")), "") << c.source;
      EXPECT_EQ(number(get(get(doc, "childNodes"), "length")), 0) << c.source;
      EXPECT_EQ(print(doc), "<>") << c.source;
    }
    Atom doc = parse("<a/>");
    EXPECT_EQ(errorOf([&] { call(doc, "parseXML", {null()}); }), 2007);
    EXPECT_TRUE(isNull(get(doc, "firstChild"))) << "the document is cleared before the null check";
  });
}

TEST_F(XmlDocumentTest, AReparsedDocumentsFormerChildrenAreDetached) {
  run([&] {
    Atom doc = parse("<old/><older/>");
    Atom old = get(doc, "firstChild");
    Atom older = get(doc, "lastChild");
    call(doc, "parseXML", {str("<n1/><n2/>")});
    EXPECT_TRUE(isNull(get(old, "parentNode")) && isNull(get(old, "nextSibling")));
    EXPECT_TRUE(isNull(get(older, "previousSibling")));
    call(older, "removeNode");
    EXPECT_EQ(children(doc), (Names{"n1", "n2"})) << "a former child's removeNode leaves the new tree intact";
    call(doc, "appendChild", {old});
    EXPECT_EQ(children(doc), (Names{"n1", "n2", "old"}));

    Atom failed = parse("<kept/>");
    Atom kept = get(failed, "firstChild");
    errorOf([&] { call(failed, "parseXML", {str("<a><b>")}); });
    EXPECT_TRUE(isNull(get(kept, "parentNode")));
  });
}

TEST_F(XmlDocumentTest, TheTokenizerNativesCheckTheirStateAndLeaveTheTagAtTheEnd) {
  run([&] {
    auto* parser =
        static_cast<coreplayer::XMLParserObject*>(object(construct(classNamed("vexil.xml::XMLParser"))));
    keep[2] = parser;
    auto* tag = static_cast<coreplayer::XMLTagObject*>(object(construct(classNamed("vexil.xml::XMLTag"))));
    keep[3] = tag;
    EXPECT_EQ(natives::XMLTag_get_attrs(tag), korvex::kUndefinedAtom);
    EXPECT_EQ(errorOf([&] { natives::XMLParser_getNext(parser, tag); }), 2007) << "no startParse yet";
    natives::XMLParser_startParse(parser, core->newStringUTF8Cstr("<a x='1' y=\"2\"/>t"), false);
    EXPECT_EQ(errorOf([&] { natives::XMLParser_getNext(parser, nullptr); }), 2007);
    ASSERT_EQ(natives::XMLParser_getNext(parser, tag), 0);
    EXPECT_EQ(natives::XMLTag_get_type(tag), 1u);
    EXPECT_TRUE(natives::XMLTag_get_empty(tag));
    EXPECT_EQ(text(get(natives::XMLTag_get_attrs(tag), "y")), "2");
    ASSERT_EQ(natives::XMLParser_getNext(parser, tag), 0);
    EXPECT_EQ(natives::XMLTag_get_type(tag), 3u);
    EXPECT_EQ(natives::XMLTag_get_attrs(tag), null()) << "a text token has no attributes";
    EXPECT_EQ(natives::XMLParser_getNext(parser, tag), -1);
    EXPECT_EQ(text(natives::XMLTag_get_value(tag)->toAtom()), "t") << "the end leaves the tag as it was";
  });
}

TEST_F(XmlDocumentTest, ScriptMadeCyclesAndDeepTreesEndInScriptErrors) {
  run([&] {
    Atom a = element("a"), b = element("b");
    call(a, "appendChild", {b});
    set(a, "parentNode", b);
    core->raiseInterrupt(korvex::kScriptTimeout);
    int32_t error = errorOf([&] { call(b, "appendChild", {element("c")}); });
    core->clearInterrupt();
    EXPECT_EQ(error, kScriptTimeout);
    core->raiseInterrupt(korvex::kScriptTimeout);
    error = errorOf([&] { call(b, "insertBefore", {element("c"), get(b, "firstChild")}); });
    core->clearInterrupt();
    EXPECT_EQ(error, kScriptTimeout);

    // A chain of 100000 elements linked through the public variables alone.
    constexpr int kDepth = 100000;
    Atom top = element("a");
    keep[3] = object(top);
    Atom inner = top;
    for (int i = 1; i < kDepth; i++) {
      Atom next = element("a");
      set(inner, "firstChild", next);
      set(inner, "lastChild", next);
      inner = next;
    }
    Atom doc = top;
    Atom printed = 0;
    error = errorOf([&] { printed = call(doc, "toString"); });
    if (error == 0) {
      EXPECT_EQ(text(printed).size(), size_t(kDepth - 1) * 7 + 5);
    } else {
      EXPECT_EQ(error, kStackOverflow);
    }
    error = errorOf([&] { call(doc, "cloneNode", {korvex::kTrueAtom}); });
    EXPECT_TRUE(error == 0 || error == kStackOverflow) << error;
  });
}

class XmlMovieTest : public MovieWorld {};

TEST_F(XmlMovieTest, TheParseLoopAndPrintingCallTheMembersOfTheReceiversClass) {
  run([&] {
    Atom doc = construct(movieClass("probe.CountingDocument"), {str("<a><b/></a><c/>")});
    EXPECT_EQ(number(get(doc, "appends")), 2) << "only the document's own children go through its class";
    call(doc, "parseXML", {str("<x/>")});
    EXPECT_EQ(number(get(doc, "appends")), 3);
    Atom stamp = construct(movieClass("probe.StampNode"));
    call(get(doc, "firstChild"), "appendChild", {stamp});
    EXPECT_EQ(text(call(doc, "toString")), "<x>[stamp]</x>");
    EXPECT_EQ(text(call(call(doc, "cloneNode", {korvex::kTrueAtom}), "toString")), "<x>unused</x>")
        << "a clone is a plain node of the library class, and so is the copy of the document";
  });
}

}  // namespace
}  // namespace scripts_platform::testing
