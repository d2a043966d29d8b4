// The E4X node model: the inline child and the child list, counts and size estimates, namespace
// declarations of markup, deep copy, structural equality, insertion and replacement with their cycle
// checks, and notifiers.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/vm/lib/e4x_world.h"
#include "vm/core/script_object.h"

namespace korvex::testing {
namespace {

using XmlNodeTest = E4xWorld;

XmlElementNode* element(XmlTreeNode* n) {
  return static_cast<XmlElementNode*>(n);
}

TEST_F(XmlNodeTest, OneChildIsInlineASecondMakesAListForGood) {
  XmlElementNode* a = element(parse("<a><b/></a>"));
  EXPECT_EQ(a->length(), 1u);
  EXPECT_FALSE(a->childrenAreList());
  a->appendChildNode(XmlTextNode::create(core->gc(), nullptr, name("t")));
  EXPECT_TRUE(a->childrenAreList());
  EXPECT_EQ(a->childAt(1)->parent(), a);
  removeChildAt(a, 1);
  removeChildAt(a, 0);
  EXPECT_EQ(a->length(), 0u);
  EXPECT_TRUE(a->childrenAreList());
  EXPECT_EQ(a->childAt(0), nullptr);
  // Replacing the inline child keeps the inline form.
  XmlElementNode* c = element(parse("<c>x</c>", XmlSettings(), 3));
  c->setChildAt(0, XmlTextNode::create(core->gc(), c, name("y")));
  EXPECT_FALSE(c->childrenAreList());
  EXPECT_EQ(markup(c), "<c>y</c>");
}

TEST_F(XmlNodeTest, SetChildAtBeyondTheEndFillsWithEmptyEntries) {
  XmlElementNode* a = element(parse("<a><b/><c/></a>"));
  a->setChildAt(5, XmlTextNode::create(core->gc(), a, name("x")));
  ASSERT_EQ(a->numChildren(), 6u);
  for (uint32_t i : {2u, 3u, 4u}) EXPECT_EQ(a->childAt(i), nullptr);
  EXPECT_EQ(a->childAt(5)->kind(), uint32_t(kXmlText));
  // The writer passes over the empty entries.
  EXPECT_EQ(markup(a), "<a><b/><c/>x</a>");
}

TEST_F(XmlNodeTest, CountsLengthsAndSizeEstimates) {
  XmlElementNode* a = element(parse("<a xmlns:p='u' x='1' p:y='2'>text</a>"));
  EXPECT_EQ(a->attributeCount(), 2u);
  EXPECT_EQ(a->namespaceCount(), 1u);
  EXPECT_EQ(a->length(), 1u);
  XmlTreeNode* text = a->childAt(0);
  EXPECT_EQ(text->length(), 0u);
  EXPECT_EQ(text->attributeCount(), 0u);
  EXPECT_EQ(text->namespaceList(), nullptr);
  EXPECT_EQ(element(parse("<b/>", XmlSettings(), 3))->namespaceList(), nullptr);

  // A leaf counts its value; a root covers its whole tree.
  XmlTreeNode* bare = XmlTextNode::create(core->gc(), nullptr, nullptr);
  keep[4] = bare;
  XmlTreeNode* empty = XmlTextNode::create(core->gc(), nullptr, core->emptyString());
  keep[5] = empty;
  EXPECT_EQ(empty->sizeEstimate(), bare->sizeEstimate() + core->emptyString()->bytesUsed());
  uint64_t before = a->sizeEstimate();
  XmlTreeNode* more = XmlTextNode::create(core->gc(), nullptr, name("more text"));
  a->appendChildNode(more);
  EXPECT_GE(a->sizeEstimate(), before + more->sizeEstimate());
  EXPECT_EQ(std::string(XmlTreeNode::allocationMetric(kXmlInstruction)), ".mem.xml.processinginstruction");
}

TEST_F(XmlNodeTest, NamesResolveAgainstTheNearestDeclaration) {
  XmlElementNode* a = element(parse("<a xmlns='d' xmlns:p='u'><p:b xmlns:p='v' p:c='1' e='2'/><xml:f/></a>"));
  EXPECT_EQ(nameOf(a), "{d}a");
  XmlTreeNode* b = a->childAt(0);
  EXPECT_EQ(nameOf(b), "{v}b");
  EXPECT_EQ(nameOf(b->attributeAt(0)), "{v}c");
  // Unprefixed attributes carry no namespace, even under a default declaration.
  EXPECT_EQ(nameOf(b->attributeAt(1)), "e");
  EXPECT_EQ(nameOf(a->childAt(1)), "{http://www.w3.org/XML/1998/namespace}f");

  // The namespaces in scope, nearest first, one per prefix.
  RCList<Namespace> scope(core->gc(), 4);
  gatherInScopeNamespaces(b, scope);
  ASSERT_EQ(scope.length(), 2u);
  EXPECT_EQ(utf8Text(scope.get(0)->uri()), "v");
  EXPECT_EQ(utf8Text(scope.get(1)->uri()), "d");
}

TEST_F(XmlNodeTest, DeclaringTheOwnPrefixAgainLeavesTheNameForTheWriterToPrefix) {
  struct Case {
    const char* markup;
    const char* written;
  } cases[] = {
      {"<p:a xmlns:p='u'/>", "<a xmlns:p=\"v\" xmlns=\"u\"/>"},
      {"<p:a xmlns='w' xmlns:p='u'/>", "<aaa:a xmlns=\"w\" xmlns:p=\"v\" xmlns:aaa=\"u\"/>"},
  };
  for (const Case& c : cases) {
    XmlElementNode* a = element(parse(c.markup));
    a->declareNamespace(core.get(), newXmlNamespace(core.get(), name("p"), name("v")));
    EXPECT_EQ(markup(a), c.written) << c.markup;
  }
}

TEST_F(XmlNodeTest, PrefixGenerationGoesOnPastThreeLetters) {
  RCList<Namespace> list(core->gc(), 17577);
  list.add(newXmlNamespace(core.get(), core->emptyString(), name("e")));
  char p[4] = "aaa";
  for (p[0] = 'a'; p[0] <= 'z'; p[0]++)
    for (p[1] = 'a'; p[1] <= 'z'; p[1]++)
      for (p[2] = 'a'; p[2] <= 'z'; p[2]++) list.add(newXmlNamespace(core.get(), name(p), name("u")));
  XmlMarkupWriter writer(toplevel, XmlSettings(), publicNs());
  Namespace* ns = writer.generatePrefix(newXmlNamespace(core.get(), nullptr, name("n")), list, false);
  EXPECT_EQ(utf8Text(namespacePrefixString(ns)), "aaaa");
}

TEST_F(XmlNodeTest, DeepCopyFollowsTheCommentSettingAndEqualityIgnoresOrderAndDeclarations) {
  XmlSettings keepAll;
  keepAll.ignoreComments = false;
  XmlTreeNode* a = parse("<a x='1' y='2'><!--c--><b>t</b></a>", keepAll);
  ASSERT_EQ(a->childCount(), 2u);
  XmlTreeNode* copy = cloneDeep(a, toplevel, publicNs(), XmlSettings());
  keep[3] = copy;
  EXPECT_EQ(copy->parent(), nullptr);
  EXPECT_EQ(markup(copy), "<a x=\"1\" y=\"2\"><b>t</b></a>");
  EXPECT_EQ(copy->childAt(0)->parent(), copy);
  EXPECT_FALSE(sameContent(a, copy, toplevel, publicNs()));
  EXPECT_TRUE(sameContent(copy, cloneDeep(copy, toplevel, publicNs(), keepAll), toplevel, publicNs()));

  struct Case {
    const char* left;
    const char* right;
    bool same;
  } cases[] = {
      {"<a x='1' y='2'/>", "<a y='2' x='1'/>", true},
      {"<a xmlns:p='u'><b/></a>", "<a><b/></a>", true},
      {"<a>t</a>", "<a>u</a>", false},
      {"<a/>", "<b/>", false},
      {"<p:a xmlns:p='u'/>", "<q:a xmlns:q='u'/>", true},
      {"<p:a xmlns:p='u'/>", "<p:a xmlns:p='v'/>", false},
      {"<a x='1'/>", "<a x='2'/>", false},
      {"<a><b/><c/></a>", "<a><c/><b/></a>", false},
  };
  for (const Case& c : cases) {
    XmlTreeNode* l = parse(c.left, XmlSettings(), 4);
    XmlTreeNode* r = parse(c.right, XmlSettings(), 5);
    EXPECT_EQ(sameContent(l, r, toplevel, publicNs()), c.same) << c.left << " " << c.right;
  }
}

TEST_F(XmlNodeTest, AnInsertionThatWouldMakeACycleChangesNothing) {
  XmlElementNode* a = element(parse("<a><b><c/></b></a>"));
  XmlElementNode* b = element(a->childAt(0));
  XmlElementNode* c = element(b->childAt(0));
  XmlTreeNode* fresh = XmlElementNode::create(core->gc(), nullptr);
  fresh->assignName(core.get(), name("d"), nullptr);
  keep[3] = fresh;
  XmlTreeNode* items[2] = {fresh, a};
  EXPECT_EQ(errorOf([&] { c->insertValueAt(toplevel, nullptr, 0, XmlInsertValue::ofList(items, 2)); }), 1118);
  EXPECT_EQ(c->childCount(), 0u);
  EXPECT_EQ(fresh->parent(), nullptr);
  EXPECT_EQ(
      errorOf([&] { c->replaceValueAt(toplevel, nullptr, 7, XmlInsertValue::ofNode(items + 1), nullptr); }),
      1118);
  EXPECT_EQ(c->childCount(), 0u);

  // Accepted: a list goes in at the index, a text is appended when the index is past the end.
  b->insertValueAt(toplevel, nullptr, 0, XmlInsertValue::ofList(items, 1));
  b->insertValueAt(toplevel, nullptr, 9, XmlInsertValue::ofText(name("t")));
  EXPECT_EQ(markup(a), "<a><b><d/><c/>t</b></a>");
  EXPECT_EQ(fresh->parent(), b);
  // Replacing a child by itself keeps it linked.
  XmlTreeNode* same[1] = {c};
  b->replaceValueAt(toplevel, nullptr, 1, XmlInsertValue::ofNode(same), nullptr);
  EXPECT_EQ(c->parent(), b);
  EXPECT_EQ(b->childCount(), 3u);
}

// Records each call of a notifier: its tag and the type it was sent. It adds no field to the script
// object (the object's layout is Object's).
std::vector<std::string> notifierLog;

template <int Tag>
class Notifier : public ScriptObject {
 public:
  Notifier(VTable* vt) : ScriptObject(vt, nullptr) {}
  Atom call(int32_t argc, Atom* argv) override {
    EXPECT_EQ(argc, 5);
    notifierLog.push_back(std::string(Tag ? "root:" : "middle:") +
                          utf8Text(reinterpret_cast<String*>(atomPointer(argv[2]))));
    return kUndefinedAtom;
  }
};

// Stands for the XML class: a node becomes an integer atom numbering it.
class NodeNumbers : public XmlObjectFactory {
 public:
  Atom wrapNode(XmlTreeNode* node, Namespace*) override {
    auto it = numbers.emplace(node, int32_t(numbers.size())).first;
    return AvmCore::intToAtom(it->second);
  }
  Atom notifierReceiver() override { return kUndefinedAtom; }
  std::map<XmlTreeNode*, int32_t> numbers;
};

TEST_F(XmlNodeTest, NotifiersAreCalledNearestFirst) {
  XmlElementNode* root = element(parse("<r><m><l/></m><o/></r>"));
  XmlElementNode* middle = element(root->childAt(0));
  XmlElementNode* leaf = element(middle->childAt(0));
  std::vector<std::string>& log = notifierLog;
  log.clear();
  auto* onRoot = ScriptObject::createOf<Notifier<1>>(toplevel->objectVTable());
  keep[3] = onRoot;
  auto* onMiddle = ScriptObject::createOf<Notifier<0>>(toplevel->objectVTable());
  keep[4] = onMiddle;
  root->setNotifier(core.get(), onRoot, publicNs());
  middle->setNotifier(core.get(), onMiddle, publicNs());
  // The name stays, now held with the notifier.
  EXPECT_EQ(nameOf(root), "r");
  EXPECT_EQ(root->notifier(), onRoot);

  NodeNumbers numbers;
  leaf->replaceValueAt(toplevel, &numbers, 0, XmlInsertValue::ofText(name("hi")), nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"middle:textSet", "root:textSet"}));
  log.clear();
  // A change beside the middle element reaches the root only.
  notifyNonChild(toplevel, &numbers, root->childAt(1), publicNs(), name("nameSet"), kUndefinedAtom,
                 kUndefinedAtom);
  EXPECT_EQ(log, (std::vector<std::string>{"root:nameSet"}));
  // A child notification needs an XML value.
  log.clear();
  notifyChild(toplevel, &numbers, leaf, publicNs(), name("nodeAdded"), str("x"), nullptr);
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace korvex::testing
