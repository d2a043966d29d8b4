// The legacy XML document model: the tree operations and their refusals, the sibling links (with the
// placeholders of version-5 content left out of them), the name parts and namespace searches, the node
// properties as a script reads and writes them, values decoded once, and deep trees cloned without
// recursion.
#include <gtest/gtest.h>

#include "tests/legacy/xml/xml_world.h"

namespace tarro::testing {
namespace {

using coreplayer::XmlDocument;
using coreplayer::XmlNode;

class XmlModelTest : public XmlWorld {};

TEST_F(XmlModelTest, TreeOperationsRefuseCyclesForeignPositionsAndNonChildren) {
  LegacyPlayer& w = world(8);
  w.run([&] {
    coreplayer::LegacyBridge& b = w.bridge();
    XmlDocument* d = parse(w, "<a><b><c><d/></c></b><e/></a>");
    XmlNode* a = d->childAt(0);
    XmlNode* bNode = a->childAt(0);
    XmlNode* c = bNode->childAt(0);
    XmlNode* dNode = c->childAt(0);
    XmlNode* e = a->childAt(1);
    const std::string before = shape(w, d);
    // Appending a node under its own descendant, or under itself, does nothing.
    c->appendChild(b, a);
    a->appendChild(b, a);
    // Inserting before a node of another parent does nothing; inserting an ancestor does nothing either.
    a->insertBefore(b, e, dNode);
    c->insertBefore(b, bNode, dNode);
    // Removing a node that is not a child does nothing.
    a->removeChild(b, dNode);
    EXPECT_EQ(shape(w, d), before);
    EXPECT_EQ(shape(w, d), "a(b(c(d)),e)");

    // A move keeps both lists and their links mirrored.
    c->insertBefore(b, e, dNode);
    EXPECT_EQ(shape(w, d), "a(b(c(e,d)))");
    EXPECT_EQ(c->firstChild(), e);
    EXPECT_EQ(e->nextSibling(), dNode);
    EXPECT_EQ(dNode->previousSibling(), e);
    EXPECT_EQ(bNode->nextSibling(), nullptr);
    EXPECT_EQ(e->parent(), c);
    // insertBefore without a node to insert before appends.
    a->insertBefore(b, e, nullptr);
    EXPECT_EQ(shape(w, d), "a(b(c(d)),e)");
    EXPECT_EQ(bNode->nextSibling(), e);
    EXPECT_EQ(e->previousSibling(), bNode);

    // Removing the only child empties the list and clears the first-child link.
    c->removeChild(b, dNode);
    EXPECT_EQ(c->childCount(), 0u);
    EXPECT_EQ(c->firstChild(), nullptr);
    EXPECT_EQ(dNode->parent(), nullptr);
    EXPECT_EQ(dNode->nextSibling(), nullptr);
    a->removeAllChildren(b);
    EXPECT_EQ(a->firstChild(), nullptr);
    EXPECT_EQ(bNode->parent(), nullptr);
    EXPECT_EQ(e->previousSibling(), nullptr);
  });
}

TEST_F(XmlModelTest, NamePartsAndNamespaceSearches) {
  LegacyPlayer& w = world(8);
  w.run([&] {
    coreplayer::LegacyBridge& b = w.bridge();
    XmlDocument* d = parse(w, "<r xmlns=\"urn:d\" xmlns:x=\"urn:x\"><x:y/><z/><q:w/><a:/><m:n:o/></r>");
    XmlNode* r = d->childAt(0);
    struct Case {
      const char* prefix;
      const char* localName;
      const char* uri;
    } const cases[] = {
        {"x", "y", "urn:x"},  // a declared prefix
        {"", "z", "urn:d"},   // the default namespace
        {"q", "w", ""},       // declared nowhere: the empty string, not null
        {"", "a:", "urn:d"},  // a colon at the end does not split the name
        {"m", "n:o", ""},     // the first colon splits
    };
    for (uint32_t i = 0; i < 5; i++) {
      XmlNode* n = r->childAt(i);
      SCOPED_TRACE(text(w, n->name(b)));
      EXPECT_EQ(property(w, n, "prefix"), cases[i].prefix);
      EXPECT_EQ(property(w, n, "localName"), cases[i].localName);
      EXPECT_EQ(property(w, n, "namespaceURI"), cases[i].uri);
    }
    EXPECT_EQ(text(w, r->childAt(0)->prefixForNamespace(
                          b, r->childAt(0)->namespaceForPrefix(b, r->childAt(0)->prefix(b)))),
              "x");
    EXPECT_EQ(text(w, r->prefixForNamespace(
                          b, coreplayer::VexilString16(coreplayer::atomString(w.text16("urn:d"))))),
              "");
    EXPECT_EQ(text(w, r->prefixForNamespace(
                          b, coreplayer::VexilString16(coreplayer::atomString(w.text16("urn:none"))))),
              "(null)");
    // A text node has no name parts.
    XmlDocument* t = parse(w, "text");
    EXPECT_EQ(property(w, t->childAt(0), "prefix"), "(null)");
    EXPECT_EQ(property(w, t->childAt(0), "namespaceURI"), "(null)");
  });
}

TEST_F(XmlModelTest, NodePropertiesReadAndWriteThroughTheObject) {
  LegacyPlayer& w = world(8);
  w.run([&] {
    coreplayer::LegacyBridge& b = w.bridge();
    XmlDocument* d = parse(w, "<a k=\"v\"><b/>x &amp;lt; y<c/></a>");
    XmlNode* a = d->childAt(0);
    XmlNode* text = a->childAt(1);
    EXPECT_EQ(property(w, a, "nodeName"), "a");
    EXPECT_EQ(property(w, a, "nodeType"), "1");
    EXPECT_EQ(property(w, a, "nodeValue"), "(null)");
    EXPECT_EQ(property(w, text, "nodeType"), "3");
    EXPECT_EQ(property(w, text, "nodeName"), "(null)");
    // A parsed value is decoded once, on its first read: the second read is the same text.
    EXPECT_EQ(property(w, text, "nodeValue"), "x &lt; y");
    EXPECT_EQ(property(w, text, "nodeValue"), "x &lt; y");
    EXPECT_EQ(written(w, a), "<a k=\"v\"><b />x &amp;lt; y<c /></a>");
    // The links as objects, null at the ends.
    ScriptAtom first = coreplayer::kUndefinedValue;
    b.getPropertyByName(a->scriptObject(b, true), "firstChild", &first, 0, nullptr);
    EXPECT_EQ(coreplayer::xmlNodeOf(first), a->childAt(0));
    EXPECT_EQ(property(w, a->childAt(0), "previousSibling"), "(null)");
    ScriptAtom parent = coreplayer::kUndefinedValue;
    b.getPropertyByName(a->scriptObject(b, true), "parentNode", &parent, 0, nullptr);
    EXPECT_EQ(coreplayer::xmlNodeOf(parent), d);
    ScriptAtom last = coreplayer::kUndefinedValue;
    b.getPropertyByName(a->scriptObject(b, true), "lastChild", &last, 0, nullptr);
    EXPECT_EQ(coreplayer::xmlNodeOf(last), a->childAt(2));
    // childNodes: one array, refreshed by the tree operations.
    ScriptAtom children = coreplayer::kUndefinedValue;
    b.getPropertyByName(a->scriptObject(b, true), "childNodes", &children, 0, nullptr);
    coreplayer::ScriptObject* array = coreplayer::atomObject(children);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->getLength(), 3);
    a->removeChild(b, a->childAt(0));
    EXPECT_EQ(array->getLength(), 2);

    // nodeValue written on an element makes it a value: nodeName reads null afterwards.
    coreplayer::ScriptObject* ao = a->scriptObject(b, true);
    ao->setSlot(w.name16("nodeValue"), w.text16("now a value"), 0);
    EXPECT_EQ(property(w, a, "nodeName"), "(null)");
    EXPECT_EQ(property(w, a, "nodeValue"), "now a value");
    // nodeName written on a text node makes it a name; undefined writes nothing.
    coreplayer::ScriptObject* to = text->scriptObject(b, true);
    to->setSlot(w.name16("nodeName"), w.text16("p:q"), 0);
    to->setSlot(w.name16("nodeName"), coreplayer::kUndefinedValue, 0);
    EXPECT_EQ(property(w, text, "nodeName"), "p:q");
    EXPECT_EQ(property(w, text, "localName"), "q");
    // attributes written from an object copy its properties; other values do nothing.
    coreplayer::ScriptObject* values = object();
    values->setSlot(w.name16("m"), w.text16("1"), 0);
    to->setSlot(w.name16("attributes"), coreplayer::objectAtom(values), 0);
    to->setSlot(w.name16("attributes"), w.text16("nothing"), 0);
    EXPECT_NE(text->attributesIfAny(), values);
    ScriptAtom m = coreplayer::kUndefinedValue;
    b.getPropertyByName(text->attributesIfAny(), "m", &m, 0, nullptr);
    EXPECT_EQ(w.text(m), "1");
  });
}

TEST_F(XmlModelTest, Version5PlaceholdersAreLeftOutOfTheSiblingLinks) {
  LegacyPlayer& w = world(5);
  w.run([&] {
    coreplayer::LegacyBridge& b = w.bridge();
    XmlDocument* d = parse(w, "<?xml version=\"1.0\"?><!DOCTYPE r><r/><?xml again?><s/>");
    ASSERT_EQ(d->childCount(), 5u);
    XmlNode* r = d->childAt(2);
    XmlNode* s = d->childAt(4);
    EXPECT_EQ(d->childAt(0)->nodeType, coreplayer::kXmlDeclarationNode);
    EXPECT_EQ(d->childAt(1)->nodeType, coreplayer::kXmlDoctypeNode);
    EXPECT_EQ(d->firstChild(), r);
    EXPECT_EQ(r->previousSibling(), nullptr);
    EXPECT_EQ(r->nextSibling(), s);
    EXPECT_EQ(s->previousSibling(), r);
    EXPECT_EQ(d->childAt(3)->nextSibling(), nullptr);
    EXPECT_EQ(d->childAt(3)->previousSibling(), nullptr);
    // Version-5 content gives placeholders objects of their own; they write nothing.
    EXPECT_NE(d->childAt(0)->scriptObject(b, true), nullptr);
    EXPECT_EQ(written(w, d), "<?xml version=\"1.0\"?><?xml again?><!DOCTYPE r><r /><s />");
  });
  LegacyPlayer& w6 = world(6);
  w6.run([&] {
    XmlDocument* d = parse(w6, "<?xml version=\"1.0\"?><!DOCTYPE r><r/>");
    EXPECT_EQ(d->childCount(), 1u);
    EXPECT_EQ(text(w6, coreplayer::VexilString16(d->docTypeDecl())), "<!DOCTYPE r>");
    // Outside version 5 a placeholder made by a script gets no object.
    XmlNode* p = w6.keep(XmlNode::make(w6.bridge(), coreplayer::kXmlDoctypeNode, 0, 0, nullptr, nullptr));
    EXPECT_EQ(p->scriptObject(w6.bridge(), true), nullptr);
  });
}

TEST_F(XmlModelTest, DeepTreesCloneWithoutRecursion) {
  LegacyPlayer& w = world(8);
  w.run([&] {
    coreplayer::LegacyBridge& b = w.bridge();
    constexpr int kDepth = 100000;
    XmlDocument* d = parse(w, "<n a=\"1\">t</n>");
    XmlNode* leaf = d->childAt(0);
    for (int i = 0; i < kDepth; i++) {
      XmlNode* next = XmlNode::make(b, coreplayer::kXmlElementNode, 0, 0, leaf->name(b).rep(), nullptr);
      leaf->adoptChild(b, next);
      leaf = next;
    }
    XmlNode* copy = w.keep(d->cloneNode(b, true));
    int depth = 0;
    XmlNode* n = copy;
    while (n->childCount() && n->childAt(n->childCount() - 1)->nodeType == coreplayer::kXmlElementNode) {
      n = n->childAt(n->childCount() - 1);
      depth++;
    }
    EXPECT_EQ(depth, kDepth + 1);
    EXPECT_EQ(text(w, n->name(b)), "n");
    EXPECT_EQ(n->childCount(), 0u);
    // The copy shares nothing mutable: its attributes are objects of its own, with the same values.
    XmlNode* top = copy->childAt(0);
    EXPECT_NE(top->attributesIfAny(), d->childAt(0)->attributesIfAny());
    ASSERT_EQ(top->childCount(), 2u);
    EXPECT_EQ(text(w, top->childAt(0)->value(b)), "t");
    ScriptAtom a = coreplayer::kUndefinedValue;
    b.getPropertyByName(top->attributesIfAny(), "a", &a, 0, nullptr);
    EXPECT_EQ(w.text(a), "1");
    EXPECT_EQ(text(w, top->childAt(1)->name(b)), "n");
  });
}

}  // namespace
}  // namespace tarro::testing
