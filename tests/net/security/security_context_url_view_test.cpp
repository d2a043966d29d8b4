// The URL checks' view of a table context: it holds its context through collections (a queued request may
// be its only holder), it asks the domain's sandbox policy as the custom checkers, and the domain access
// between two viewed contexts is the access checks' answer.
#include <string>

#include "net/security/security_context_url_view.h"
#include "tests/net/security/security_world.h"

namespace coreplayer::testing {
namespace {

class SecurityContextUrlViewTest : public SecurityWorld {
 protected:
  // A context nothing but the caller holds.
  SecurityContext* unheldContext(const char* text, int32_t version) {
    return table->findOrCreateContext(url(text), version, true, SecurityContextTable::kLocalWithFile, nullptr,
                                      false, nullptr, 0);
  }
  void collect() {
    gc->collect(false, false);
    gc->finishLazySweep();
  }
};

TEST_F(SecurityContextUrlViewTest, AViewKeepsItsContextThroughCollections) {
  std::shared_ptr<UrlSecurityContext> view =
      SecurityContextUrlView::create(gc.get(), unheldContext("http://a.example/d/m.swf", 9));
  ASSERT_NE(view, nullptr);
  collect();
  EXPECT_EQ(table->contextCount(), 1u);
  EXPECT_EQ(view->url(), "http://a.example/d/m.swf");
  EXPECT_EQ(view->sandboxType(), kSandboxRemote);
  view.reset();
  collect();
  EXPECT_EQ(table->contextCount(), 0u) << "the context goes with its last view";
  EXPECT_EQ(SecurityContextUrlView::create(gc.get(), nullptr), nullptr);
}

TEST_F(SecurityContextUrlViewTest, PoliciesAnswerAsTheCustomCheckers) {
  struct Row {
    const char* movie;
    int32_t sandbox;
    int32_t navigation;  // the custom checker of navigation, -1 none
    int32_t data;
  } rows[] = {
      {"http://a.example/m.swf", kSandboxRemote, -1, -1},
      {"file:///var/m.swf", kSandboxLocalWithFile, 0, 0},
      {"app:/m.swf", kSandboxApplication, 1, 1},
  };
  const UrlResolution target = url("http://b.example/x");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.movie);
    auto view = SecurityContextUrlView::create(gc.get(), movieContext(row.movie, 9));
    EXPECT_EQ(view->sandboxType(), row.sandbox);
    EXPECT_TRUE(view->hasDomain());
    EXPECT_FALSE(view->trusted());
    EXPECT_EQ(view->customCheck(target, kDataRequest), row.navigation);
    EXPECT_EQ(view->customDataCheck(target), row.data);
  }
}

TEST_F(SecurityContextUrlViewTest, DomainAccessBetweenViewsIsTheAccessChecks) {
  auto own = SecurityContextUrlView::create(gc.get(), movieContext("http://a.example/x.swf", 9));
  auto sameHost = SecurityContextUrlView::create(gc.get(), movieContext("http://a.example/y.swf", 9));
  auto other = SecurityContextUrlView::create(gc.get(), movieContext("http://b.example/y.swf", 9));
  EXPECT_TRUE(own->checkDomainAccess(sameHost.get(), 0));
  EXPECT_FALSE(own->checkDomainAccess(other.get(), 0));
  EXPECT_TRUE(own->usesExactDomains());
  // A context of another kind than a view is refused.
  class Plain : public UrlSecurityContext {
   public:
    int32_t sandboxType() const override { return kSandboxRemote; }
    std::string url() const override { return "http://a.example/x.swf"; }
  } plain;
  EXPECT_FALSE(own->checkDomainAccess(&plain, 0));
}

}  // namespace
}  // namespace coreplayer::testing
