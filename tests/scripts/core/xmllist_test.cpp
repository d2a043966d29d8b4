// The script class XMLList: conversion and construction, the list primitives the XML operations use
// (raw items, the derived target, deep copies), property access mapped over the items, assignment through
// a list, the instance methods and the functions on XMLList.prototype.
#include <string>

#include "tests/scripts/core/builtin_world.h"
#include "vm/lib/e4x_node.h"
#include "vm/lib/xml_object.h"
#include "vm/lib/xml_serialize.h"
#include "vm/lib/xmllist_object.h"

namespace scripts_core::testing {
namespace {

using korvex::XMLListObject;
using korvex::XMLObject;

class XmlListTest : public BuiltinWorld {
 protected:
  Atom listClass() { return cls(ids::kClass_XMLList)->toAtom(); }
  Atom xml(const char* markup, int slot = 2) {
    Atom x = apply(cls(ids::kClass_XML)->toAtom(), korvex::kUndefinedAtom, {str(markup)});
    keep[slot] = object(x);
    return x;
  }
  XMLListObject* list(Atom value, int slot = 3) {
    Atom l = apply(listClass(), korvex::kUndefinedAtom, {value});
    keep[slot] = object(l);
    return korvex::asXMLListObject(l);
  }
  std::string markupOf(Atom x) {
    korvex::XmlSettings plain;
    plain.prettyPrinting = false;
    if (XMLObject* one = korvex::asXMLObject(x))
      return utf8(korvex::xmlNodeToXMLString(toplevel, one->node(), plain, publicNs()));
    XMLListObject* l = korvex::asXMLListObject(x);
    std::string out;
    for (uint32_t i = 0; i < l->length(); i++) {
      if (i) out += "|";
      out += utf8(korvex::xmlNodeToXMLString(toplevel, l->nodeAt(i), plain, publicNs()));
    }
    return out;
  }
  static std::string utf8(korvex::String* s) {
    korvex::StringUtf8Buffer b(s);
    return std::string(b.c_str(), size_t(b.length()));
  }
};

TEST_F(XmlListTest, ConversionParsesTextAndKeepsListsAndXmlValues) {
  struct Case {
    const char* text;
    const char* items;
  } cases[] = {
      {"<a>1</a><b/>", "<a>1</a>|<b/>"},
      {"<><a/><b/></>", "<a/>|<b/>"},
      {"<>x</>", "x"},
      {"", ""},
      {"plain", "plain"},
  };
  for (const Case& c : cases) {
    XMLListObject* l = list(str(c.text));
    EXPECT_EQ(markupOf(l->toAtom()), c.items) << c.text;
    for (uint32_t i = 0; i < l->length(); i++) EXPECT_EQ(l->nodeAt(i)->parent(), nullptr) << c.text;
  }
  // The class called with null or undefined gives an empty list; the conversion itself refuses them.
  EXPECT_EQ(list(korvex::kNullObjectAtom)->length(), 0u);
  korvex::XMLListClass* lists = korvex::XMLListClass::of(toplevel);
  EXPECT_EQ(errorOf([&] { lists->toXMLList(korvex::kNullObjectAtom); }), 1009);
  EXPECT_EQ(errorOf([&] { lists->toXMLList(korvex::kUndefinedAtom); }), 1010);
  EXPECT_NE(errorOf([&] { list(str("<a>")); }), -1);

  // Called as a function a list comes back as it is; constructing gives a new list of the same items.
  XMLListObject* two = list(str("<a/><b/>"));
  EXPECT_EQ(apply(listClass(), korvex::kUndefinedAtom, {two->toAtom()}), two->toAtom());
  Atom copy = construct(cls(ids::kClass_XMLList), {two->toAtom()});
  keep[4] = object(copy);
  XMLListObject* c = korvex::asXMLListObject(copy);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c, two);
  ASSERT_EQ(c->length(), 2u);
  EXPECT_EQ(c->nodeAt(1), two->nodeAt(1));
  EXPECT_EQ(korvex::asXMLListObject(construct(cls(ids::kClass_XMLList), {}))->length(), 0u);

  // An XML value is a one-item list that targets its parent and its name.
  Atom root = xml("<r><b>t</b></r>");
  XMLObject* r = korvex::asXMLObject(root);
  XMLObject* b = korvex::XMLClass::of(toplevel)->create(r->node()->childAt(0));
  keep[5] = b;
  XMLListObject* ofB = list(b->toAtom());
  ASSERT_EQ(ofB->length(), 1u);
  EXPECT_EQ(ofB->getItemAsXML(0), b);
  XMLObject* target = korvex::asXMLObject(ofB->targetObject());
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->node(), r->node());
  EXPECT_EQ(utf8(ofB->targetProperty().name()), "b");
}

TEST_F(XmlListTest, RawItemsAreWrappedOnceAndTheTargetFollowsTheLastItem) {
  Atom root = xml("<r><b/><c/></r>");
  korvex::XmlTreeNode* r = korvex::asXMLObject(root)->node();
  korvex::XMLListClass* lists = korvex::XMLListClass::of(toplevel);
  XMLListObject* l = lists->create(root, nullptr);
  keep[3] = l;
  l->appendNode(r->childAt(0));
  l->appendNode(r->childAt(1));
  EXPECT_EQ(l->nodeAt(1), r->childAt(1));
  EXPECT_EQ(l->nodeAt(2), nullptr);
  EXPECT_EQ(l->getItemAsXML(2), nullptr);
  XMLObject* first = l->getItemAsXML(0);
  EXPECT_EQ(first->node(), r->childAt(0));
  EXPECT_EQ(l->getItemAsXML(0), first);

  // The target object stays (it is the parent already); the target property becomes the last name.
  l->fixTarget();
  EXPECT_EQ(l->targetObject(), root);
  EXPECT_EQ(utf8(l->targetProperty().name()), "c");

  // A last item without parent clears the target object.
  Atom loose = xml("<d/>", 4);
  l->appendValue(loose);
  l->fixTarget();
  EXPECT_EQ(l->targetObject(), korvex::kNullObjectAtom);
  EXPECT_EQ(utf8(l->targetProperty().name()), "d");

  // Appending a list takes its items and its target.
  XMLListObject* other = lists->create(root, nullptr);
  keep[5] = other;
  other->appendValue(l->toAtom());
  EXPECT_EQ(other->length(), 3u);
  EXPECT_EQ(other->targetObject(), korvex::kNullObjectAtom);
  other->appendValue(str("ignored"));
  EXPECT_EQ(other->length(), 3u);

  // A deep copy keeps the target and copies every node.
  XMLListObject* copy = l->deepCopyList();
  keep[6] = copy;
  EXPECT_EQ(markupOf(copy->toAtom()), "<b/>|<c/>|<d/>");
  for (uint32_t i = 0; i < 3; i++) EXPECT_NE(copy->nodeAt(i), l->nodeAt(i));
  EXPECT_EQ(utf8(copy->targetProperty().name()), "d");
}

TEST_F(XmlListTest, AssignmentThroughAListCreatesTheMissingNode) {
  // x.b[0] = "t" with no b under x creates it.
  Atom x = xml("<x><a/></x>");
  Atom none = get(x, "b");
  keep[3] = object(none);
  ASSERT_EQ(korvex::asXMLListObject(none)->length(), 0u);
  set(none, "0", str("t"));
  EXPECT_EQ(markupOf(x), "<x><a/><b>t</b></x>");

  // x.b[1] = "n" on one b inserts the new b right after it.
  Atom y = xml("<y><b/><c/></y>", 4);
  Atom bs = get(y, "b");
  keep[5] = object(bs);
  set(bs, "1", str("n"));
  EXPECT_EQ(markupOf(y), "<y><b/><b>n</b><c/></y>");
  EXPECT_EQ(korvex::asXMLListObject(bs)->length(), 2u);

  // Replacing an item by index replaces its node in the tree; an attribute item takes the value.
  set(bs, "0", xml("<z/>", 6));
  EXPECT_EQ(markupOf(y), "<y><z/><b>n</b><c/></y>");
  Atom attrs = callAs3(xml("<p q='1'/>", 7), "attributes");
  keep[8] = object(attrs);
  set(attrs, "0", str("2"));
  EXPECT_EQ(markupOf(korvex::XMLClass::of(toplevel)
                         ->create(korvex::asXMLListObject(attrs)->nodeAt(0)->parent())
                         ->toAtom()),
            "<p q=\"2\"/>");

  // x.b.c = "v" through an empty list: b is created, then c in it.
  Atom w = xml("<w/>", 9);
  Atom wb = get(w, "b");
  keep[10] = object(wb);
  set(wb, "c", str("v"));
  EXPECT_EQ(markupOf(w), "<w><b><c>v</c></b></w>");

  // A list whose target is gone assigns nothing.
  XMLListObject* orphan = korvex::XMLListClass::of(toplevel)->create();
  keep[11] = orphan;
  set(orphan->toAtom(), "c", str("v"));
  EXPECT_EQ(orphan->length(), 0u);
}

TEST_F(XmlListTest, ListsOfSeveralItemsRefuseNamesAndSingleItemMethods) {
  Atom x = xml("<x><b/><b/></x>");
  Atom bs = get(x, "b");
  keep[3] = object(bs);
  EXPECT_EQ(errorOf([&] { set(bs, "c", str("v")); }), 1089);
  EXPECT_EQ(errorOf([&] { callAs3(bs, "name"); }), 1086);
  EXPECT_EQ(errorOf([&] { callAs3(bs, "namespace"); }), 1086);
  Atom empty = get(x, "none");
  keep[4] = object(empty);
  EXPECT_EQ(errorOf([&] { callAs3(empty, "nodeKind"); }), 1086);

  // One item: the method of that item.
  Atom first = get(bs, "0");
  Atom one = apply(listClass(), korvex::kUndefinedAtom, {first});
  keep[5] = object(one);
  EXPECT_EQ(text(callAs3(one, "nodeKind")), "element");
  EXPECT_EQ(text(callAs3(one, "localName")), "b");
  EXPECT_EQ(number(callAs3(one, "childIndex")), 0);
}

TEST_F(XmlListTest, QueriesOverTheItems) {
  Atom x = xml("<x><b k='1'>t<c/></b><b k='2'><!--n--><c/></b><d/></x>");
  Atom bs = get(x, "b");
  keep[3] = object(bs);
  auto markup = [&](Atom l) { return markupOf(l); };
  EXPECT_EQ(markup(callAs3(bs, "child", {str("c")})), "<c/>|<c/>");
  EXPECT_EQ(markup(callAs3(bs, "elements", {})), "<c/>|<c/>");
  EXPECT_EQ(markup(callAs3(bs, "text")), "t");
  EXPECT_EQ(text(callAs3(bs, "attribute", {str("k")})), "12");
  EXPECT_EQ(number(callAs3(callAs3(bs, "attributes"), "length")), 2);
  EXPECT_EQ(number(callAs3(callAs3(bs, "descendants", {str("c")}), "length")), 2);
  EXPECT_EQ(number(callAs3(bs, "length")), 2);
  EXPECT_EQ(markup(get(bs, "c")), "<c/>|<c/>");
  EXPECT_TRUE(korvex::AvmCore::toBoolean(callAs3(bs, "hasComplexContent")));
  EXPECT_FALSE(korvex::AvmCore::toBoolean(callAs3(bs, "hasSimpleContent")));
  EXPECT_TRUE(korvex::AvmCore::toBoolean(callAs3(bs, "contains", {get(bs, "1")})));
  EXPECT_TRUE(korvex::AvmCore::toBoolean(callAs3(bs, "propertyIsEnumerable", {num(1.5)})));
  EXPECT_FALSE(korvex::AvmCore::toBoolean(callAs3(bs, "propertyIsEnumerable", {integer(2)})));
  EXPECT_TRUE(korvex::AvmCore::toBoolean(callAs3(bs, "hasOwnProperty", {str("c")})));

  // parent: the shared parent, undefined when the items have different parents.
  EXPECT_EQ(korvex::asXMLObject(callAs3(bs, "parent"))->node(), korvex::asXMLObject(x)->node());
  Atom mixed = callAs3(x, "descendants", {str("c")});
  keep[4] = object(mixed);
  EXPECT_EQ(callAs3(mixed, "parent"), korvex::kUndefinedAtom);

  // Enumeration gives the indexes and the items.
  korvex::ScriptObject* l = object(bs);
  std::string names;
  for (int32_t i = l->nextNameIndex(0); i; i = l->nextNameIndex(i)) names += text(l->nextName(i)) + ",";
  EXPECT_EQ(names, "0,1,");

  // Deleting an item takes its node out of the tree.
  korvex::asXMLListObject(bs)->deleteAtomProperty(integer(0));
  EXPECT_EQ(markupOf(x), "<x><b k=\"2\"><c/></b><d/></x>");
  EXPECT_EQ(korvex::asXMLListObject(bs)->length(), 1u);
}

TEST_F(XmlListTest, NormalizeJoinsTextItemsAndDropsEmptyOnes) {
  Atom x = xml("<x><a/></x>");
  XMLListObject* l = korvex::XMLListClass::of(toplevel)->create();
  keep[3] = l;
  korvex::AvmCore* c = core.get();
  for (const char* t : {"a", "b", "", " "})
    l->appendNode(korvex::XmlTextNode::create(c->gc(), nullptr, c->newStringLatin1(t)));
  l->appendValue(get(get(x, "a"), "0"));
  l->appendNode(korvex::XmlTextNode::create(c->gc(), nullptr, c->emptyString()));
  callAs3(l->toAtom(), "normalize");
  EXPECT_EQ(markupOf(l->toAtom()), "ab |<a/>");
}

TEST_F(XmlListTest, PrototypeFunctions) {
  Atom proto = get(listClass(), "prototype");
  Atom l = list(str("<a>1</a><b>2</b>"))->toAtom();
  EXPECT_EQ(text(apply(get(proto, "toString"), proto, {})), "");
  EXPECT_EQ(text(apply(get(proto, "toString"), l, {})), "<a>1</a>\n<b>2</b>");
  EXPECT_EQ(text(apply(get(proto, "toJSON"), proto, {str("k")})), "XMLList");
  EXPECT_EQ(number(apply(get(proto, "length"), l, {})), 2);
  EXPECT_EQ(apply(get(proto, "valueOf"), l, {}), l);
  EXPECT_EQ(errorOf([&] { apply(get(proto, "length"), str("x"), {}); }), 1034);
  EXPECT_EQ(errorOf([&] { apply(get(proto, "name"), l, {}); }), 1086);
  // On the prototype itself hasOwnProperty is Object's.
  EXPECT_TRUE(korvex::AvmCore::toBoolean(apply(get(proto, "hasOwnProperty"), proto, {str("toString")})));
  EXPECT_EQ(object(proto)->nextNameIndex(0), 0);
  EXPECT_EQ(number(get(listClass(), "length")), 1);
  EXPECT_EQ(callAs3(l, "valueOf"), l);
}

}  // namespace
}  // namespace scripts_core::testing
