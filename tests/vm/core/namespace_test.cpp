#include "vm/core/namespace.h"

#include <gtest/gtest.h>

#include "core_fixture.h"
#include "vm/core/api_versions.h"

namespace korvex {
namespace {

using NamespaceTest = testing::CoreTest;

TEST_F(NamespaceTest, TheCoreHoldsThePublicNamespaceOfEveryVersion) {
  Namespace* ns0 = core->publicNamespace();
  EXPECT_TRUE(ns0->isPublic());
  EXPECT_EQ(ns0->apiVersion(), 0);
  EXPECT_EQ(core->findNamespace(ns0->uriWord(), 0), ns0);
  NamespaceSet* set = core->publicNamespaces();
  ASSERT_EQ(set->count(), static_cast<uint32_t>(kApiVersionCount));
  EXPECT_TRUE(set->containsPublic());
  for (int32_t v = 0; v < kApiVersionCount; v++) {
    EXPECT_TRUE(set->at(v)->isPublic());
    EXPECT_EQ(set->at(v)->apiVersion(), effectiveApiVersion(v, 0)) << v;
  }
  EXPECT_EQ(set->at(0), ns0);
  EXPECT_EQ(core->findPublicNamespace(), ns0);  // the test host's default API version is 0
}

TEST_F(NamespaceTest, InterningAndEquality) {
  String* uri = core->internStringLatin1("a.b");
  Namespace* a = core->newPublicNamespace(uri, kPublicNamespace);
  Namespace* b = core->newPublicNamespace(uri, kPublicNamespace);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->prefix(), kUndefinedAtom);
  EXPECT_EQ(a->apiVersion(), kApiVersionMax);
  EXPECT_TRUE(a->equals(b));
  EXPECT_EQ(core->equals(a->toAtom(), b->toAtom()), kTrueAtom);
  EXPECT_EQ(core->internNamespace(a), a);
  EXPECT_EQ(core->internNamespace(b), a);
  EXPECT_FALSE(a->equals(core->newPublicNamespace(uri, kProtectedNamespace)));

  // Private namespaces (null prefix) equal only themselves and are never interned.
  Namespace* p1 = Namespace::create(gc.get(), kNullStringAtom, uri, kPrivateNamespace, 0);
  Namespace* p2 = Namespace::create(gc.get(), kNullStringAtom, uri, kPrivateNamespace, 0);
  EXPECT_FALSE(p1->equals(p2));
  EXPECT_TRUE(p1->equals(p1));
  EXPECT_EQ(core->internNamespace(p1), p1);
  EXPECT_EQ(core->findNamespace(p1->uriWord(), 0), nullptr);
}

TEST_F(NamespaceTest, NamespaceAtomsConvertThroughTheirUri) {
  Namespace* ns = core->newNamespace(latin1("12")->toAtom(), kPublicNamespace);
  EXPECT_TRUE(ns->uri()->isInterned());
  EXPECT_EQ(ns->prefix(), kUndefinedAtom);
  EXPECT_EQ(AvmCore::toNumber(ns->toAtom()), 12);
  EXPECT_EQ(core->atomToString(ns->toAtom()), ns->uri());
  EXPECT_EQ(core->typeOf(ns->toAtom()), core->constant(ConstantString::object));
  EXPECT_TRUE(AvmCore::toBoolean(ns->toAtom()));
  Namespace* empty = core->newNamespace(core->emptyString()->toAtom(), kPublicNamespace);
  EXPECT_EQ(empty->prefix(), core->emptyString()->toAtom());
  Namespace* copy = core->newNamespace(ns->toAtom(), kPublicNamespace);
  EXPECT_EQ(copy->uri(), ns->uri());
}

TEST_F(NamespaceTest, UnreachedNamespacesLeaveTheTableAtPresweep) {
  int32_t before = core->namespaceTable().count();
  [&]() __attribute__((noinline)) {
    core->internNamespace(
        core->newPublicNamespace(core->internStringLatin1("short.lived"), kPublicNamespace));
  }
  ();
  EXPECT_EQ(core->namespaceTable().count(), before + 1);
  gc->collect(false, false);
  EXPECT_EQ(core->namespaceTable().count(), before);
  EXPECT_EQ(core->findNamespace(core->publicNamespace()->uriWord(), 0), core->publicNamespace());
}

TEST_F(NamespaceTest, VersionedPackageNamespaces) {
  const char* packages[] = {"vexil.display", nullptr};
  core->registerPackageNames(packages);
  String* uri = core->internStringLatin1("vexil.display");
  Namespace* ns = core->internNamespace(core->newPublicNamespace(uri, kPublicNamespace));
  Namespace* v5 = core->versionedNamespace(ns, 5);
  EXPECT_NE(v5, ns);
  EXPECT_EQ(v5->apiVersion(), effectiveApiVersion(5, 0));
  EXPECT_EQ(core->versionedNamespace(ns, 5), v5);
  Namespace* other = core->newPublicNamespace(core->internStringLatin1("not.a.package"), kPublicNamespace);
  EXPECT_EQ(core->versionedNamespace(other, 5), other);
}

}  // namespace
}  // namespace korvex
