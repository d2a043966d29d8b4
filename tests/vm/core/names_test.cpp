#include <gtest/gtest.h>

#include "core_fixture.h"
#include "tests/vm/core/attached_debugger.h"
#include "vm/core/exceptions.h"
#include "vm/core/multiname.h"
#include "vm/core/multiname_table.h"
#include "vm/core/namespace.h"
#include "vm/core/namespace_ops.h"

namespace korvex::testing {
namespace {

class NamesTest : public CoreTest {
 protected:
  Namespace* ns(const char* uri, NamespaceKind kind = kPublicNamespace, int32_t version = 0,
                Atom prefix = kUndefinedAtom) {
    return Namespace::create(gc.get(), prefix, core->internStringLatin1(uri), kind, version);
  }
  String* name(const char* s) { return core->internStringLatin1(s); }
  std::string full(const Multiname& m) {
    std::string out;
    m.print(out);
    return out;
  }
  std::string message(const Multiname& m) {
    std::string out;
    m.printForMessage(out);
    return out;
  }
};

TEST_F(NamesTest, NamespaceEquality) {
  Namespace* a = ns("a.b");
  EXPECT_TRUE(a->equals(a));
  EXPECT_TRUE(a->equals(ns("a.b")));                        // undefined prefixes count as non-null
  EXPECT_FALSE(a->equals(ns("a.b", kPublicNamespace, 1)));  // another API version
  EXPECT_FALSE(a->equals(ns("a.b", kProtectedNamespace)));
  Namespace* p1 = ns("x", kPrivateNamespace, 0, kNullStringAtom);
  Namespace* p2 = ns("x", kPrivateNamespace, 0, kNullStringAtom);
  EXPECT_FALSE(p1->equals(p2));
  EXPECT_TRUE(p1->equals(p1));
  EXPECT_TRUE(ns("")->isPublic());
  EXPECT_FALSE(ns("", kProtectedNamespace)->isPublic());
}

TEST_F(NamesTest, BytecodeKinds) {
  const int32_t expected[][2] = {{0x08, 0}, {0x16, 0}, {0x18, 1},  {0x17, 2}, {0x05, 3},
                                 {0x19, 4}, {0x1A, 5}, {0x07, -1}, {0x1B, -1}};
  for (auto& c : expected) EXPECT_EQ(namespaceKindOfBytecodeKind(static_cast<uint8_t>(c[0])), c[1]) << c[0];
}

TEST_F(NamesTest, NamespaceEnumeration) {
  Namespace* n = ns("u", kPublicNamespace, 0, name("p")->toAtom());
  EXPECT_EQ(namespaceNextNameIndex(0), 1);
  EXPECT_EQ(namespaceNextNameIndex(1), 2);
  EXPECT_EQ(namespaceNextNameIndex(2), 0);
  EXPECT_EQ(text(reinterpret_cast<String*>(atomPointer(namespaceNameAt(core.get(), 1)))), "uri");
  EXPECT_EQ(text(reinterpret_cast<String*>(atomPointer(namespaceNameAt(core.get(), 2)))), "prefix");
  EXPECT_EQ(namespaceValueAt(n, 1), n->uri()->toAtom());
  EXPECT_EQ(namespaceValueAt(n, 2), name("p")->toAtom());
  EXPECT_TRUE(namespaceHasPrefix(n));
}

TEST_F(NamesTest, TextForms) {
  NamespaceSet* set = NamespaceSet::create(gc.get(), 2u);
  set->set(0, ns(""));
  set->set(1, ns("a.b"));
  EXPECT_TRUE(set->containsPublic());
  Multiname unqualified(set, name("x"));
  EXPECT_EQ(full(unqualified), "{public,a.b}::x");
  EXPECT_EQ(message(unqualified), "x");

  Multiname runtimeNs;
  runtimeNs.setName(name("name"));
  runtimeNs.setFlags(Multiname::kAttribute | Multiname::kRuntimeNamespace);
  EXPECT_EQ(full(runtimeNs), "@[]::name");

  Multiname anyNs;
  anyNs.setName(name("name"));
  EXPECT_EQ(full(anyNs), "*::name");

  EXPECT_EQ(full(Multiname(ns("a.b"), name("x"))), "a.b::x");
  EXPECT_EQ(full(Multiname(ns(""), name("x"))), "x");
  Multiname runtimeName(ns(""), nullptr);
  runtimeName.setFlags(Multiname::kQualified | Multiname::kRuntimeName);
  EXPECT_EQ(full(runtimeName), "[]");

  std::string q;
  Multiname::printQualified(q, ns("pkg"), name("f"));
  Multiname::printQualified(q += ' ', ns("pkg", kPrivateNamespace), name("g"));
  EXPECT_EQ(q, "pkg::f g");
}

TEST_F(NamesTest, Matching) {
  Multiname qname(ns("a"), name("x"));
  Multiname any;
  EXPECT_TRUE(any.matches(&qname));
  NamespaceSet* set = NamespaceSet::create(gc.get(), 2u);
  set->set(0, ns("b"));
  set->set(1, ns("a"));
  EXPECT_TRUE(Multiname(set, name("x")).matches(&qname));
  EXPECT_FALSE(Multiname(set, name("y")).matches(&qname));
  EXPECT_FALSE(Multiname(ns("a", kProtectedNamespace), name("x")).matches(&qname));
  Multiname attr(ns("a"), name("x"));
  attr.setFlags(Multiname::kQualified | Multiname::kAttribute);
  EXPECT_FALSE(attr.matches(&qname));
}

class MultinameTableTest : public NamesTest {};

TEST_F(MultinameTableTest, SetLookupAndAmbiguity) {
  Namespace* a = ns("a");
  Namespace* b = ns("b");
  NamespaceSet* set = NamespaceSet::create(gc.get(), 2u);
  set->set(0, a);
  set->set(1, b);
  String* x = name("x");

  auto* same = MultinameBindingTable::create(gc.get(), 8);
  same->put(x, a, 40);
  same->put(x, b, 40);
  EXPECT_EQ(same->get(x, set).value, 40u);
  EXPECT_EQ(same->get(x, set).ns, a);

  auto* differ = MultinameBindingTable::create(gc.get(), 8);
  differ->put(x, a, 40);
  differ->put(x, b, 48);
  for (uint32_t i = differ->nextIndex(0); i; i = differ->nextIndex(i))
    EXPECT_TRUE(differ->at(i - 1).multiNamespace());
  EXPECT_EQ(differ->get(x, set).value, MultinameTableBase::kAmbiguous);
  EXPECT_EQ(differ->get(x, a), 40u);
  EXPECT_EQ(differ->get(name("y"), set).value, 0u);
  EXPECT_EQ(differ->get(x, NamespaceSet::create(gc.get(), 0u)).value, 0u);
}

TEST_F(MultinameTableTest, ApiVersions) {
  auto* t = MultinameBindingTable::create(gc.get(), 8);
  String* x = name("x");
  t->put(x, ns("u", kPublicNamespace, 70), 8);
  EXPECT_EQ(t->get(x, ns("u", kPublicNamespace, 69)), 0u);
  EXPECT_EQ(t->get(x, ns("u", kPublicNamespace, 70)), 8u);
  EXPECT_EQ(t->get(x, ns("u", kPublicNamespace, 78)), 8u);
  t->put(x, ns("u", kPublicNamespace, 75), 16);  // a later version replaces, the version stays 70
  EXPECT_EQ(t->size(), 1u);
  EXPECT_EQ(t->at(t->nextIndex(0) - 1).apiVersion(), 70);
  t->put(x, ns("u", kPublicNamespace, 78), 16);
  EXPECT_EQ(t->size(), 1u);
  // A lower version does not match the entry, so it is a second one.
  t->put(x, ns("u", kPublicNamespace, 60), 24);
  EXPECT_EQ(t->get(x, ns("u", kPublicNamespace, 65)), 24u);
  EXPECT_EQ(t->get(x, ns("u", kPublicNamespace, 72)), 16u);
}

TEST_F(MultinameTableTest, CapacityAndGrowth) {
  EXPECT_EQ(MultinameBindingTable::create(gc.get(), 5)->capacity(), 8u);
  EXPECT_EQ(MultinameBindingTable::create(gc.get(), 0)->capacity(), 2u);
  auto* t = MultinameBindingTable::create(gc.get(), 8);
  Namespace* a = ns("a");
  const char* names[] = {"n0", "n1", "n2", "n3", "n4", "n5", "n6"};
  for (int i = 0; i < 6; i++) {
    t->put(name(names[i]), a, 8 * (i + 1));
    EXPECT_EQ(t->capacity(), 8u) << i;
  }
  t->put(name(names[6]), a, 56);
  EXPECT_EQ(t->capacity(), 16u);
  int seen = 0;
  for (uint32_t i = t->nextIndex(0); i; i = t->nextIndex(i)) seen++;
  EXPECT_EQ(seen, 7);
  for (int i = 0; i < 7; i++) EXPECT_EQ(t->get(name(names[i]), a), 8u * (i + 1)) << i;
  gc->collect();
  for (int i = 0; i < 7; i++) EXPECT_EQ(t->get(name(names[i]), a), 8u * (i + 1)) << i;
}

TEST_F(MultinameTableTest, FirstByNameInStorageOrder) {
  auto* t = MultinameBindingTable::create(gc.get(), 8);
  String* x = name("x");
  t->put(x, ns("b"), 16);
  t->put(x, ns("a"), 8);
  Namespace* found = nullptr;
  uintptr_t v = t->firstByName(x, &found);
  uint32_t first = t->nextIndex(0) - 1;
  EXPECT_EQ(v, t->at(first).value);
  EXPECT_EQ(found, t->at(first).ns);
  EXPECT_EQ(t->firstByName(name("zz")), 0u);
}

}  // namespace
}  // namespace korvex::testing

namespace korvex::testing {
namespace {

class NamespaceClassTest : public CoreTest {};

TEST_F(NamespaceClassTest, ConstructAndCall) {
  AvmCore* c = core.get();
  Atom none[1] = {kNullObjectAtom};
  Atom made = constructNamespace(c, 0, none);
  Namespace* ns = reinterpret_cast<Namespace*>(atomPointer(made));
  EXPECT_TRUE(ns->isPublic());

  Atom one[2] = {kNullObjectAtom, made};
  EXPECT_EQ(callNamespace(c, 1, one), made);
  EXPECT_NE(constructNamespace(c, 1, one), made);
  Atom str[2] = {kNullObjectAtom, latin1("u")->toAtom()};
  EXPECT_NE(callNamespace(c, 1, str), callNamespace(c, 1, str));

  Atom emptyBoth[3] = {kNullObjectAtom, latin1("")->toAtom(), latin1("")->toAtom()};
  Namespace* e = reinterpret_cast<Namespace*>(atomPointer(constructNamespace(c, 2, emptyBoth)));
  EXPECT_EQ(e->uri()->length(), 0);
  EXPECT_EQ(text(reinterpret_cast<String*>(atomPointer(e->prefix()))), "");

  Atom bad[3] = {kNullObjectAtom, latin1("p")->toAtom(), latin1("")->toAtom()};
  auto debugger = std::make_unique<AttachedDebugger>(core.get());
  try {
    constructNamespace(c, 2, bad);
    FAIL();
  } catch (const ScriptThrow& t) {
    EXPECT_EQ(text(reinterpret_cast<String*>(atomPointer(t.exception->value()))),
              "Error #1098: Illegal prefix p for no namespace.");
  }
  debugger.reset();
}

}  // namespace
}  // namespace korvex::testing
