// ApplicationDomain over the real player playing the display world's movie: the running code's domain (its
// wrappers, its parent), definitions of the movie's own classes and of vector types, domains made by the
// constructor, and the domain memory.
#include <memory>
#include <string>
#include <vector>

#include "natives/display/application_domain_object.h"
#include "net/security/security_services.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "tests/natives/display/probe_movie.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vector_class.h"
#include "vm/lib/vector_object.h"

namespace natives_testing {
namespace {

namespace platform = scripts_platform::natives;
using coreplayer::ApplicationDomainClass;
using coreplayer::ApplicationDomainObject;

class ApplicationDomainTest : public ProbeMovie {
 protected:
  ApplicationDomainClass* domainClass() {
    return static_cast<ApplicationDomainClass*>(
        toplevel->platformClass(scripts_platform_ids::kClass_ApplicationDomain));
  }
  korvex::ClassClosure* probeClass() {
    return toplevel->resolveClassByName(nullptr, "displaytest.ProbeMain");
  }
  ApplicationDomainObject* current() {
    return platform::ApplicationDomain_static_get_currentDomain(domainClass());
  }
  static ApplicationDomainObject* domainOf(Atom a) {
    return static_cast<ApplicationDomainObject*>(object(a));
  }
  Atom newByteArray(uint32_t length) {
    Atom bytes = construct(toplevel->builtinClass(scripts_core_ids::kClass_ByteArray));
    set(bytes, "length", integer(int32_t(length)));
    return bytes;
  }
  QZgc::GCObject* movieContext() { return core->scriptHooks()->securityContextOf(movie.root()); }
  // Plays the probe movie with `work` as its frame script; an error nobody expected fails the test.
  void inMovie(const std::function<void()>& work) {
    ASSERT_TRUE(play(probeMovie(), [&] {
      if (errorOf(work) != -1) ADD_FAILURE() << "uncaught: " << text(thrown);
    }));
  }
};

TEST_F(ApplicationDomainTest, CurrentDomainGivesNewWrappersOfOneDomainWithoutAParent) {
  inMovie([&] {
    ApplicationDomainObject* a = current();
    ApplicationDomainObject* b = current();
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b) << "every read makes a wrapper";
    EXPECT_TRUE(a->sameDomain(b));
    EXPECT_EQ(a->domainEnv.get(), core->domainEnvOfMovie(movie.root()));
    EXPECT_EQ(a->ownerContext.get(), movieContext());
    EXPECT_EQ(platform::ApplicationDomain_get_parentDomain(a), nullptr) << "the running code's own domain";
    EXPECT_EQ(platform::ApplicationDomain_static_get_MIN_DOMAIN_MEMORY_LENGTH(domainClass()), 1024u);
  });
  int32_t outside = -1;
  movie.p->enter([&] { outside = errorOf([&] { current(); }); });
  EXPECT_EQ(outside, 2000) << "outside script";
}

TEST_F(ApplicationDomainTest, DefinitionsOfTheMoviesDomain) {
  inMovie([&] {
    Atom domain = get(domainClass()->toAtom(), "currentDomain");
    auto has = [&](Atom name) { return korvex::AvmCore::toBoolean(call(domain, "hasDefinition", {name})); };
    Atom probe = call(domain, "getDefinition", {str("displaytest.ProbeMain")});
    EXPECT_EQ(probe, probeClass()->toAtom());
    EXPECT_EQ(call(domain, "getDefinition", {str("displaytest::ProbeMain")}), probe);
    EXPECT_TRUE(has(str("displaytest.ProbeMain")));
    EXPECT_FALSE(has(str("no.such.Thing"))) << "a missing name never throws";
    EXPECT_FALSE(has(korvex::kNullObjectAtom));
    EXPECT_EQ(errorOf([&] { call(domain, "getDefinition", {str("no.such.Thing")}); }), 2131);
    EXPECT_EQ(errorOf([&] { call(domain, "getDefinition", {korvex::kNullObjectAtom}); }), 2007);
    // A vector name: the vector class applied to the element type, each looked up on its own.
    Atom vector = call(domain, "getDefinition", {str("Vector.<displaytest.ProbeMain>")});
    EXPECT_EQ(vector, korvex::VectorClass::getTypedVectorClass(toplevel, probeClass())->toAtom());
    EXPECT_EQ(errorOf([&] { call(domain, "getDefinition", {str("Vector.<no.Such>")}); }), 2131);
    // The names the movie's scripts define, "uri::name"; the platform library's are not among them.
    std::string listed = text(call(call(domain, "getQualifiedDefinitionNames"), "join", {str("|")}));
    EXPECT_NE(listed.find("displaytest::ProbeMain"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("vexil.display::Sprite"), std::string::npos) << listed;
  });
}

TEST_F(ApplicationDomainTest, AConstructedDomainKeepsItsDefinitionsUntilALoadBindsIt) {
  inMovie([&] {
    Atom parent = get(domainClass()->toAtom(), "currentDomain");
    ApplicationDomainObject* child = domainOf(construct(domainClass(), {parent}));
    EXPECT_EQ(child->domainEnv->parent(), domainOf(parent)->domainEnv.get());
    EXPECT_EQ(call(child->toAtom(), "getDefinition", {str("displaytest.ProbeMain")}),
              korvex::kNullObjectAtom);
    EXPECT_FALSE(
        korvex::AvmCore::toBoolean(call(child->toAtom(), "hasDefinition", {str("displaytest.ProbeMain")})));
    EXPECT_EQ(call(child->toAtom(), "getQualifiedDefinitionNames"), korvex::kNullObjectAtom);
    // Bound to a load's content, it finds the parent's definitions through its chain.
    child->bindContent(toplevel, movieContext());
    EXPECT_EQ(call(child->toAtom(), "getDefinition", {str("displaytest.ProbeMain")}), probeClass()->toAtom());
    EXPECT_EQ(number(get(call(child->toAtom(), "getQualifiedDefinitionNames"), "length")), 0)
        << "a new domain defines nothing of its own";
    ApplicationDomainObject* parentOfChild = platform::ApplicationDomain_get_parentDomain(child);
    ASSERT_NE(parentOfChild, nullptr);
    EXPECT_EQ(parentOfChild->domainEnv.get(), domainOf(parent)->domainEnv.get());

    // Without a parent: a child of the platform library's domain, which lists nothing as its own.
    ApplicationDomainObject* top = domainOf(construct(domainClass(), {korvex::kNullObjectAtom}));
    EXPECT_EQ(top->domainEnv->parent(), core->platformDomainEnv());
    top->bindContent(toplevel, movieContext());
    EXPECT_EQ(call(top->toAtom(), "getDefinition", {str("vexil.display.Sprite")}),
              toplevel->platformClass(scripts_platform_ids::kClass_Sprite)->toAtom());
    EXPECT_FALSE(
        korvex::AvmCore::toBoolean(call(top->toAtom(), "hasDefinition", {str("displaytest.ProbeMain")})));
    ApplicationDomainObject* platformDomain = platform::ApplicationDomain_get_parentDomain(top);
    ASSERT_NE(platformDomain, nullptr);
    EXPECT_EQ(number(get(call(platformDomain->toAtom(), "getQualifiedDefinitionNames"), "length")), 0);
    EXPECT_EQ(platform::ApplicationDomain_get_parentDomain(platformDomain), nullptr)
        << "the builtin library's root is never handed out";
  });
}

// The memory members belong to later API versions than the world's movie: the test calls the natives.
TEST_F(ApplicationDomainTest, DomainMemoryNeedsAtLeast1024Bytes) {
  inMovie([&] {
    ApplicationDomainObject* domain = current();
    EXPECT_EQ(platform::ApplicationDomain_get_domainMemory(domain), nullptr);
    auto* shortBytes = static_cast<korvex::ByteArrayObject*>(object(newByteArray(1023)));
    EXPECT_EQ(errorOf([&] { platform::ApplicationDomain_set_domainMemory(domain, shortBytes); }), 1504);
    EXPECT_EQ(platform::ApplicationDomain_get_domainMemory(domain), nullptr)
        << "the refused array is not kept";
    auto* bytes = static_cast<korvex::ByteArrayObject*>(object(newByteArray(1024)));
    platform::ApplicationDomain_set_domainMemory(domain, bytes);
    EXPECT_EQ(platform::ApplicationDomain_get_domainMemory(domain), bytes);
    korvex::DomainEnv* env = domain->domainEnv;
    EXPECT_EQ(env->memorySize(), 1024u);
    set(bytes->toAtom(), "length", integer(4096));
    EXPECT_EQ(env->memorySize(), 4096u) << "the environment follows the array";
    EXPECT_EQ(platform::ApplicationDomain_get_domainMemory(current()), bytes)
        << "the memory is the domain's, whichever wrapper reads it";
    platform::ApplicationDomain_set_domainMemory(domain, nullptr);
    EXPECT_EQ(platform::ApplicationDomain_get_domainMemory(domain), nullptr);
    EXPECT_EQ(env->memorySize(), 1024u) << "back on the scratch memory";
  });
}

}  // namespace
}  // namespace natives_testing
