// Finding and making security contexts: one context per URL shared by its movies, versions raised, the
// superdomain of old content, sandbox types by URL kind and local-security enforcement, the two local
// sandboxes kept apart, derived contexts of imports and run-time content, and contexts that nothing holds
// leaving the table.
#include <cstring>
#include <string>

#include "net/security/sandbox_policy.h"
#include "tests/net/security/security_world.h"

namespace coreplayer::testing {
namespace {

using SecurityContextTableTest = SecurityWorld;

TEST_F(SecurityContextTableTest, MoviesOfOneUrlShareAContextWhoseVersionOnlyRises) {
  SecurityContext* first = movieContext("http://a.example/x.swf", 7);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(movieContext("http://a.example/x.swf", 7), first);
  EXPECT_EQ(movieContext("http://a.example/x.swf", 9), first);
  EXPECT_EQ(first->version(), 9);
  EXPECT_TRUE(first->getExactSettings());  // version 8 and later use exact domains
  EXPECT_EQ(movieContext("http://a.example/x.swf", 8), first);
  EXPECT_EQ(first->version(), 9);
  EXPECT_NE(movieContext("http://a.example/y.swf", 9), first);
  EXPECT_EQ(table->contextCount(), 2u);
  // A lookup never makes one.
  EXPECT_EQ(table->findContext(url("http://b.example/z.swf"), 9, false, false,
                               SecurityContextTable::kLookupOnly, nullptr, false, nullptr, 0),
            nullptr);
  EXPECT_EQ(table->contextCount(), 2u);
}

TEST_F(SecurityContextTableTest, OnlyOldContentHasASuperdomain) {
  SecurityContext* old = movieContext("http://www.a.example/x.swf", 6);
  ASSERT_NE(old->getSecurityDomain(1), nullptr);
  EXPECT_FALSE(old->getSecurityDomain(1)->isExact());
  EXPECT_TRUE(old->getSecurityDomain(2)->isExact());
  EXPECT_EQ(old->getSecurityDomain(0), old->getSecurityDomain(1));
  EXPECT_FALSE(old->usesExactDomain());

  SecurityContext* seven = movieContext("http://www.a.example/y.swf", 7);
  EXPECT_EQ(seven->getSecurityDomain(1), nullptr);
  EXPECT_EQ(seven->getSecurityDomain(0), seven->getSecurityDomain(2));
  EXPECT_TRUE(seven->usesExactDomain());
  // Movies of one host share its exact domain.
  EXPECT_EQ(seven->getSecurityDomain(2), old->getSecurityDomain(2));
}

TEST_F(SecurityContextTableTest, SandboxTypesFollowTheUrlKindAndLocalEnforcement) {
  const struct {
    const char* url;
    int32_t version;
    int32_t localRequest;
    bool enforced;
    const char* name;
  } cases[] = {
      {"http://a.example/x.swf", 9, 1, true, "remote"},
      {"https://a.example/x.swf", 9, 1, true, "remote"},
      {"app:/x/y.swf", 9, 1, true, "application"},
      {"file:///var/x.swf", 9, 1, true, "localWithFile"},
      {"file:///var/x.swf", 9, 2, true, "localWithNetwork"},
      {"file:///var/x.swf", 6, 1, true, "localWithFile"},
      {"file:///var/x.swf", 9, 1, false, "localTrusted"},
      {"file:///var/x.swf", 9, 2, false, "localTrusted"},
      {"app-storage:/x.swf", 9, 1, true, "localWithFile"},
      {"app-storage:/x.swf", 9, 1, false, "localTrusted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.url) + " v" + std::to_string(c.version) + " local " +
                 std::to_string(c.localRequest) + (c.enforced ? " enforced" : " not enforced"));
    SecuritySettings settings;
    settings.localSecurityEnforced = c.enforced;
    makeTable(settings);
    SecurityContext* context = movieContext(c.url, c.version, false, c.localRequest);
    ASSERT_NE(context, nullptr);
    ASSERT_NE(context->getSandboxTypeName(), nullptr);
    EXPECT_STREQ(context->getSandboxTypeName(), c.name);
    EXPECT_EQ(context->getPolicy(), SandboxPolicy::forSandboxType(context->getSandboxType()));
  }
}

TEST_F(SecurityContextTableTest, OldLocalContentFollowsTheConfiguredDefaultAndTrustedPaths) {
  SecuritySettings settings;
  settings.defaultLocalSandbox = 3;
  settings.trustRating = [](const UrlResolution& u) {
    return std::strstr(u.url.c_str(), "/trusted/") ? 3 : 0;
  };
  makeTable(settings);
  EXPECT_EQ(table->sandboxForUrl(url("file:///var/x.swf"), 7, 1), 3);
  EXPECT_EQ(table->sandboxForUrl(url("file:///var/x.swf"), 8, 1), 1);
  EXPECT_EQ(table->sandboxForUrl(url("file:///trusted/x.swf"), 9, 2), 3);
  EXPECT_EQ(table->sandboxForUrl(url("http://a.example/trusted/x.swf"), 9, 1), 0);
}

TEST_F(SecurityContextTableTest, TheTwoLocalSandboxesDoNotShareAContext) {
  SecurityContext* withFile =
      movieContext("file:///var/x.swf", 9, true, SecurityContextTable::kLocalWithFile);
  ASSERT_NE(withFile, nullptr);
  EXPECT_EQ(withFile->getSandboxType(), 1);
  EXPECT_EQ(movieContext("file:///var/x.swf", 9, true, SecurityContextTable::kLocalWithNetwork), nullptr);
  // A new domain is asked for on behalf of a loading party, which its token names.
  auto* token = keep(new (gc->alloc(sizeof(QZgc::GCObject), QZgc::kExactlyTraced)) QZgc::GCObject());
  SecurityContext* withNetwork = keep(table->findOrCreateContext(
      url("file:///var/x.swf"), 9, true, SecurityContextTable::kLocalWithNetwork, nullptr, true, token, 0));
  ASSERT_NE(withNetwork, nullptr);
  EXPECT_NE(withNetwork, withFile);
  EXPECT_EQ(withNetwork->getSandboxType(), 2);
  EXPECT_EQ(withNetwork->ownerToken(), token);
  // A network movie of the same version and another script engine gets nothing to share.
  movieContext("http://a.example/x.swf", 9, false);
  EXPECT_EQ(movieContext("http://a.example/x.swf", 9, true), nullptr);
}

TEST_F(SecurityContextTableTest, DerivedContextsNameTheirOrigin) {
  SecurityContext* movie = movieContext("http://a/m.swf", 9, true);
  SecurityContext* first = keep(table->createDynamicContext(movie, false, true, nullptr));
  SecurityContext* second = keep(table->createDynamicContext(movie, true, true, nullptr));
  EXPECT_STREQ(first->getUrlText(), "http://a/m.swf/[[DYNAMIC]]/1");
  EXPECT_STREQ(second->getUrlText(), "http://a/m.swf/[[DYNAMIC]]/2");
  EXPECT_TRUE(second->isResourceContext());
  EXPECT_EQ(first->parent(), movie);
  EXPECT_STREQ(first->getRootUrlText(), "http://a/m.swf");
  EXPECT_EQ(first->getSecurityDomain(2), movie->getSecurityDomain(2));
  EXPECT_EQ(first->getSecurityDomain(1), nullptr);

  SecurityContext* imported =
      keep(table->createImportContext(movie, url("http://b/lib/y.swf"), false, nullptr));
  ASSERT_NE(imported, nullptr);
  EXPECT_STREQ(imported->getUrlText(), "http://a/[[IMPORT]]/lib/y.swf");
  EXPECT_STREQ(imported->getRootUrlText(), "http://b/lib/y.swf");
  EXPECT_TRUE(imported->isActionScript3());
  EXPECT_EQ(table->createImportContext(movie, url("http://b/lib/y.swf"), false, nullptr), imported);
  EXPECT_EQ(table->createImportContext(movie, url("y.swf"), false, nullptr), nullptr);

  SecurityContext* clone = keep(table->cloneContext(movie));
  EXPECT_TRUE(clone->isClone());
  EXPECT_EQ(clone->origin(), movie);
  EXPECT_EQ(movie->origin(), movie);
  EXPECT_EQ(movieContext("http://a/m.swf", 9, true), movie);  // clones are never found by URL
}

TEST_F(SecurityContextTableTest, ResourceAndPageContexts) {
  SecurityContext* resource = keep(table->getContextForUrl(url("http://a.example/data.xml"), 0));
  ASSERT_NE(resource, nullptr);
  EXPECT_TRUE(resource->isResourceContext());
  EXPECT_EQ(table->getContextForUrl(url("http://a.example/data.xml"), 0), resource);

  SecurityContext* page = keep(table->getPageContext(url("http://a.example/index.swf")));
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->isPageContext());
  // A movie of the page's URL takes the page's context over.
  EXPECT_EQ(movieContext("http://a.example/index.swf", 10, true), page);
  EXPECT_FALSE(page->isPageContext());
  EXPECT_EQ(page->version(), 10);
  EXPECT_TRUE(page->isActionScript3());
}

TEST_F(SecurityContextTableTest, SettingsManagerContextIsPrivileged) {
  SecuritySettings settings;
  settings.settingsManagerUrl = "https://settings.example/manager.swf";
  makeTable(settings);
  SecurityContext* manager = table->getSettingsManagerContext();
  ASSERT_NE(manager, nullptr);
  EXPECT_TRUE(manager->isSettingsManagerContext());
  EXPECT_EQ(manager->version(), 7);
  EXPECT_EQ(table->getContextForMovieUrl(url("https://settings.example/manager.swf?x=1")), manager);
  EXPECT_TRUE(manager->getSecurityDomain(2)->matchesUrl(url("https://settings.example/manager.swf"), true));
  EXPECT_FALSE(manager->getSecurityDomain(2)->matchesUrl(url("https://settings.example/other.swf"), true));
  gc->collect(false, false);
  gc->finishLazySweep();
  EXPECT_EQ(table->getSettingsManagerContext(), manager);  // kept for the player's life
}

TEST_F(SecurityContextTableTest, ContextsNothingHoldsLeaveTheTable) {
  table->findOrCreateContext(url("http://a.example/gone.swf"), 9, true, 1, nullptr, false, nullptr, 0);
  SecurityContext* held = movieContext("http://a.example/held.swf", 9, true);
  EXPECT_EQ(table->contextCount(), 2u);
  gc->collect(false, false);
  gc->finishLazySweep();
  EXPECT_EQ(table->contextCount(), 1u);
  EXPECT_EQ(movieContext("http://a.example/held.swf", 9, true), held);
  EXPECT_EQ(table->domainCount(), 1u);  // the gone movie's domain was the held one's
  // A table that goes first leaves its contexts unlinked, and their collection later is harmless.
  table.reset();
  kept->objects.clear();
  gc->collect(false, false);
  gc->finishLazySweep();
}

}  // namespace
}  // namespace coreplayer::testing
