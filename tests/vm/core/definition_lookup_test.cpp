// Definition lookup across pools, domain chains and domain environments.
#include <gtest/gtest.h>

#include "object_model_fixture.h"
#include "vm/core/definition_lookup.h"
#include "vm/core/domain.h"
#include "vm/core/domain_env.h"
#include "vm/exec/pool_env.h"

namespace korvex::testing {
namespace {

class DefinitionLookupTest : public ObjectModelTest {
 protected:
  void SetUp() override {
    ObjectModelTest::SetUp();
    heldRoot = std::make_unique<QZgc::GCRoot>(gc.get(), held, sizeof held);
    lookup = DomainLookup::of(core.get());
    hold() = rootDomain = Domain::create(core.get(), nullptr);
    hold() = childDomain = Domain::create(core.get(), rootDomain);
    rootPool = newPool(rootDomain);
    childPool = newPool(childDomain);
    siblingPool = newPool(childDomain);
    pub = core->publicNamespace();
    other = core->internNamespace(
        core->newNamespaceForVersion(core->internStringLatin1("other"), kPublicNamespace, 0));
  }
  PoolObject* newPool(Domain* d) {
    PoolObject* p = PoolObject::create(core.get(), nullptr, 0);
    p->setDomain(d);
    hold() = p;
    return p;
  }
  Traits* type(PoolObject* pool, const char* name) {
    Traits* t = Traits::create(pool, objectTraits, 32, 0, Traits::kNoPosition, kInstanceTraits);
    t->setNames(pub, core->internStringLatin1(name));
    hold() = t;
    return t;
  }
  MethodInfo* script(PoolObject* pool) {
    MethodInfo* m = MethodInfo::create(pool, -1, MethodInfo::kNoPosition, 0, nullptr);
    hold() = m;
    return m;
  }
  void TearDown() override {
    heldRoot.reset();
    ObjectModelTest::TearDown();
  }
  // The next free entry of the test's root.
  void*& hold() { return held[extra++]; }
  String* name(const char* s) { return core->internStringLatin1(s); }
  Multiname inSet(const char* n, std::initializer_list<Namespace*> members) {
    NamespaceSet* set = NamespaceSet::create(gc.get(), uint32_t(members.size()));
    uint32_t i = 0;
    for (Namespace* ns : members) set->set(i++, ns);
    hold() = set;
    return Multiname(set, name(n));
  }

  DomainLookup* lookup = nullptr;
  Domain* rootDomain = nullptr;
  Domain* childDomain = nullptr;
  PoolObject* rootPool = nullptr;
  PoolObject* childPool = nullptr;
  PoolObject* siblingPool = nullptr;
  Namespace* pub = nullptr;
  Namespace* other = nullptr;
  void* held[48] = {};
  std::unique_ptr<QZgc::GCRoot> heldRoot;
  int extra = 0;
};

TEST_F(DefinitionLookupTest, TheBuiltinDefinitionBeatsAChildDomainsAndFoundValuesAreCached) {
  Traits* inChild = type(childPool, "Sprite");
  Traits* inRoot = type(rootPool, "Sprite");
  // The child defines the name first; the root's later definition still wins from the child.
  lookup->addDomainTraits(childPool, name("Sprite"), pub, inChild);
  lookup->addDomainTraits(rootPool, name("Sprite"), pub, inRoot);
  EXPECT_EQ(lookup->findTraits(childPool, name("Sprite"), pub), inRoot);
  EXPECT_EQ(lookup->findTraits(rootPool, name("Sprite"), pub), inRoot);
  // Stored traits stay intact (the tables neither count nor write into their values).
  EXPECT_EQ(inRoot->core(), core.get());
  EXPECT_EQ(inChild->core(), core.get());

  // A child domain cannot redefine a name its chain defines.
  Traits* late = type(childPool, "Late");
  lookup->addDomainTraits(rootPool, name("Late"), pub, late);
  lookup->addDomainTraits(childPool, name("Late"), pub, type(childPool, "Late"));
  EXPECT_EQ(childDomain->namedTraits()->get(name("Late"), pub), 0u);

  // Cached at the pool and at the searching domain: a changed definition is not seen again.
  EXPECT_EQ(childPool->traitsCache()->get(name("Sprite"), pub), reinterpret_cast<uintptr_t>(inRoot));
  EXPECT_EQ(childDomain->traitsCache()->get(name("Sprite"), pub), reinterpret_cast<uintptr_t>(inRoot));
  rootDomain->namedTraits()->put(name("Sprite"), pub, reinterpret_cast<uintptr_t>(inChild));
  EXPECT_EQ(lookup->findTraits(childPool, name("Sprite"), pub), inRoot);
  // A sibling pool of the child's domain finds it through the domain's cache.
  EXPECT_EQ(lookup->findTraits(siblingPool, name("Sprite"), pub), inRoot);

  // The pool's own definitions come last and answer for the pool alone; name-only lookups see them.
  Traits* own = type(childPool, "Own");
  lookup->addPoolTraits(childPool, name("Own"), other, own);
  EXPECT_EQ(lookup->findTraits(childPool, name("Own"), other), own);
  EXPECT_EQ(lookup->findTraits(siblingPool, name("Own"), other), nullptr);
  EXPECT_EQ(lookup->findTraitsByNameOnly(childPool, name("Own")), own);
  // Pools resolve type names through the lookup.
  Multiname q(other, name("Own"));
  EXPECT_EQ(lookup->typeNameResolver()->findTraits(childPool, q), own);
}

TEST_F(DefinitionLookupTest, MultinamesFindOneDefinitionOrAreAmbiguous) {
  Traits* a = type(rootPool, "Point");
  Traits* b = type(rootPool, "Point");
  lookup->addDomainTraits(rootPool, name("Point"), pub, a);
  lookup->addDomainTraits(rootPool, name("Point"), other, b);
  lookup->addDomainTraits(rootPool, name("Rect"), other, b);
  Traits* const ambiguous = DomainLookup::ambiguous<Traits>();
  Multiname attribute(pub, name("Point"));
  attribute.setFlags(attribute.flags() | Multiname::kAttribute);
  Multiname runtimeName(pub, name("Point"));
  runtimeName.setFlags(runtimeName.flags() | Multiname::kRuntimeName);
  struct Case {
    const char* what;
    Multiname name;
    Traits* expected;
  } cases[] = {
      {"both namespaces", inSet("Point", {pub, other}), ambiguous},
      {"one namespace of the set", inSet("Rect", {pub, other}), b},
      {"the same traits twice", inSet("Rect", {other, other}), b},
      {"a single namespace", Multiname(other, name("Point")), b},
      {"an empty set", inSet("Point", {}), nullptr},
      {"an unknown name", inSet("Circle", {pub, other}), nullptr},
      {"an attribute", attribute, nullptr},
      {"a runtime name", runtimeName, nullptr},
  };
  for (const Case& c : cases)
    EXPECT_EQ(lookup->findTraitsByMultiname(childPool, c.name), c.expected) << c.what;
  // The resolver never hands out the marker.
  EXPECT_EQ(lookup->typeNameResolver()->findTraits(childPool, inSet("Point", {pub, other})), nullptr);
}

TEST_F(DefinitionLookupTest, APrivateScriptIsVisibleOnlyInsideItsPool) {
  Namespace* secret = Namespace::create(gc.get(), kNullStringAtom, name("secret"), kPrivateNamespace, 0);
  hold() = secret;
  MethodInfo* hidden = script(childPool);
  MethodInfo* shared = script(childPool);
  EXPECT_EQ(lookup->addNamedScript(childPool, name("helper"), secret, hidden), nullptr);
  EXPECT_EQ(lookup->addNamedScript(childPool, name("main"), pub, shared), nullptr);
  // An existing definition stays and is answered.
  EXPECT_EQ(lookup->addNamedScript(siblingPool, name("main"), pub, script(siblingPool)), shared);

  EXPECT_EQ(lookup->findScript(childPool, name("helper"), secret), hidden);
  EXPECT_EQ(lookup->findScript(siblingPool, name("helper"), secret), nullptr);
  EXPECT_EQ(lookup->findScriptByMultiname(childPool, Multiname(secret, name("helper"))), hidden);
  EXPECT_EQ(lookup->findScriptByMultiname(siblingPool, Multiname(secret, name("helper"))), nullptr);
  EXPECT_EQ(lookup->findScript(siblingPool, name("main"), pub), shared);
  EXPECT_EQ(lookup->findScriptByName(siblingPool, name("main")), shared);
  EXPECT_EQ(lookup->findScriptByMultiname(siblingPool, inSet("main", {other, pub})), shared);
  // Found under the namespace it matched.
  EXPECT_EQ(siblingPool->scriptsCache()->get(name("main"), pub), reinterpret_cast<uintptr_t>(shared));
}

TEST_F(DefinitionLookupTest, ScriptEnvironmentsAreRegisteredForNamedScriptsAndFoundThroughAncestors) {
  DomainEnv* rootEnv = DomainEnv::create(core.get(), rootDomain, nullptr);
  DomainEnv* childEnv = DomainEnv::create(core.get(), childDomain, rootEnv);
  hold() = rootEnv;
  hold() = childEnv;
  PoolEnv* rootPoolEnv = PoolEnv::create(rootPool, nullptr, rootEnv);
  PoolEnv* childPoolEnv = PoolEnv::create(childPool, nullptr, childEnv);
  hold() = rootPoolEnv;
  hold() = childPoolEnv;

  MethodInfo* named = script(rootPool);
  MethodInfo* unnamed = script(rootPool);
  lookup->addNamedScript(rootPool, name("trace"), pub, named);
  MethodEnv* envs[] = {MethodEnv::create(named, nullptr), MethodEnv::create(unnamed, nullptr)};
  hold() = envs[0];
  lookup->registerScriptEnvs(rootPoolEnv, envs, 2);
  EXPECT_EQ(rootEnv->scriptEnv(named), envs[0]);
  EXPECT_FALSE(rootEnv->hasScriptEnvEntry(unnamed));

  // From the child: the script is the root domain's, its environment the root environment's, and the
  // answer is entered in the child environment's table.
  Multiname traceName(pub, name("trace"));
  EXPECT_EQ(lookup->findScriptEnvByMultiname(childPoolEnv, traceName), envs[0]);
  EXPECT_EQ(childEnv->scriptEnv(named), envs[0]);
  EXPECT_EQ(lookup->findScriptEnvInDomainEnv(childEnv, traceName), envs[0]);
  EXPECT_EQ(lookup->findScriptEnvByName(childPoolEnv, name("trace")), envs[0]);
  EXPECT_EQ(lookup->findScriptEnvByMultiname(childPoolEnv, Multiname(pub, name("absent"))), nullptr);

  // A name bound twice in the domain's set lookup counts as undefined there; the pool's own definitions
  // answer the ambiguity, which passes through unchanged.
  lookup->addNamedScript(rootPool, name("both"), pub, named);
  lookup->addNamedScript(rootPool, name("both"), other, unnamed);
  EXPECT_EQ(lookup->findScriptEnvByMultiname(childPoolEnv, inSet("both", {pub, other})), nullptr);
  Namespace* mine = Namespace::create(gc.get(), kNullStringAtom, name("a"), kPrivateNamespace, 0);
  Namespace* yours = Namespace::create(gc.get(), kNullStringAtom, name("b"), kPrivateNamespace, 0);
  hold() = mine;
  hold() = yours;
  lookup->addNamedScript(childPool, name("twice"), mine, named);
  lookup->addNamedScript(childPool, name("twice"), yours, unnamed);
  EXPECT_TRUE(DomainLookup::isAmbiguous(
      lookup->findScriptEnvByMultiname(childPoolEnv, inSet("twice", {mine, yours}))));
}

// A name in any namespace, looked up from a domain environment: the one script defining the local name in
// the chain, the same script under two namespaces once, a root definition hiding the child's of the same
// namespace; two scripts under two namespaces are ambiguous.
TEST_F(DefinitionLookupTest, AnyNamespaceNamesFindTheOneDefiningScript) {
  DomainEnv* rootEnv = DomainEnv::create(core.get(), rootDomain, nullptr);
  DomainEnv* childEnv = DomainEnv::create(core.get(), childDomain, rootEnv);
  hold() = rootEnv;
  hold() = childEnv;
  PoolEnv* rootPoolEnv = PoolEnv::create(rootPool, nullptr, rootEnv);
  PoolEnv* childPoolEnv = PoolEnv::create(childPool, nullptr, childEnv);
  hold() = rootPoolEnv;
  hold() = childPoolEnv;
  MethodInfo* inRoot = script(rootPool);
  MethodInfo* inChild = script(childPool);
  MethodEnv* rootEnvs[] = {MethodEnv::create(inRoot, nullptr)};
  MethodEnv* childEnvs[] = {MethodEnv::create(inChild, nullptr)};
  hold() = rootEnvs[0];
  hold() = childEnvs[0];
  lookup->addNamedScript(childPool, name("shadowed"), pub, inChild);
  lookup->addNamedScript(rootPool, name("shadowed"), pub, inRoot);
  lookup->addNamedScript(rootPool, name("once"), pub, inRoot);
  lookup->addNamedScript(rootPool, name("once"), other, inRoot);
  lookup->addNamedScript(rootPool, name("split"), pub, inRoot);
  lookup->addNamedScript(childPool, name("split"), other, inChild);
  lookup->addNamedScript(childPool, name("inner"), other, inChild);
  lookup->registerScriptEnvs(rootPoolEnv, rootEnvs, 1);
  lookup->registerScriptEnvs(childPoolEnv, childEnvs, 1);
  MethodEnv* const ambiguous = DomainLookup::ambiguous<MethodEnv>();
  const struct {
    const char* name;
    DomainEnv* from;
    MethodEnv* found;
  } cases[] = {
      {"shadowed", childEnv, rootEnvs[0]}, {"once", childEnv, rootEnvs[0]},   {"split", childEnv, ambiguous},
      {"split", rootEnv, rootEnvs[0]},     {"inner", childEnv, childEnvs[0]}, {"inner", rootEnv, nullptr},
      {"absent", childEnv, nullptr},
  };
  for (const auto& c : cases) {
    Multiname any;
    any.setName(name(c.name));
    ASSERT_TRUE(any.isAnyNamespace());
    EXPECT_EQ(lookup->findScriptEnvInDomainEnv(c.from, any), c.found) << c.name;
  }
}

}  // namespace
}  // namespace korvex::testing
