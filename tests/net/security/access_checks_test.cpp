// The access checks between security contexts, against a recording host that stands for the player's
// debugger connection and its local-security dialog: superdomains of old content, allowDomain and
// allowInsecureDomain, the sandbox pairs, the resource code 5, violation reports and the one-time prompt.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "net/security/security_access.h"
#include "net/security/security_calls.h"
#include "net/security/security_check_request.h"
#include "tests/net/security/security_world.h"

namespace coreplayer::testing {
namespace {

class RecordingHost : public SecurityHost {
 public:
  bool debuggerConnected() override { return connected; }
  void sendDebuggerMessage(int32_t number, const char* first, const char* second) override {
    messages.push_back({number, std::string(first ? first : "") + "|" + (second ? second : "")});
  }
  bool offersLocalSecurityDialog() override { return true; }
  int32_t showLocalSecurityDialog(const std::string& accessor, const std::string& target,
                                  bool targetIsLocal) override {
    dialogs.push_back(accessor + "|" + target);
    return answer;
  }
  void storeSettingString(const char* key, const std::string& value) override { stored[key] = value; }
  void storeSettingNumber(const char* key, double value) override { times++; }
  void openWindow(const std::string& url, const char* window) override {
    opened.push_back(url + " " + window);
  }
  int32_t checkResourceAccess(SecurityContext*, const UrlResolution&) override { return 11; }
  SecurityContext* rootContext() override { return root; }

  bool connected = true;
  int32_t answer = 0;
  SecurityContext* root = nullptr;
  std::vector<std::pair<int32_t, std::string>> messages;
  std::vector<std::string> dialogs;
  std::map<std::string, std::string> stored;
  int times = 0;
  std::vector<std::string> opened;
};

class AccessChecks : public SecurityWorld {
 protected:
  void SetUp() override {
    SecurityWorld::SetUp();
    table->setHost(&host);
  }
  void TearDown() override {
    table->setHost(nullptr);
    SecurityWorld::TearDown();
  }
  // allowDomain or allowInsecureDomain run in `context`.
  void allow(SecurityContext* context, std::vector<std::string> arguments,
             int32_t type = SecurityCall::kAllowDomain) {
    table->slots().setEffective(context);
    SecurityCall call;
    call.table = table.get();
    call.arguments = std::move(arguments);
    call.type = type;
    applySecurityCall(call);
    EXPECT_TRUE(call.result);
    table->slots().setEffective(nullptr);
  }
  bool canReach(SecurityContext* a, SecurityContext* b) {
    return SecurityContext::checkDomainAccess(a, b, true);
  }

  RecordingHost host;
};

TEST_F(AccessChecks, OldContentSharesItsSuperdomainAndNewerContentNeedsAllowDomain) {
  SecurityContext* w1 = movieContext("http://w1.a.example/x.swf", 6);
  SecurityContext* cdn = movieContext("http://cdn.a.example/y.swf", 6);
  EXPECT_TRUE(canReach(w1, cdn));
  EXPECT_TRUE(canReach(cdn, w1));
  EXPECT_EQ(SecurityContext::getAccessResult(w1, cdn), 1);

  SecurityContext* w1Seven = movieContext("http://w1.a.example/x7.swf", 7);
  SecurityContext* cdnSeven = movieContext("http://cdn.a.example/y7.swf", 7);
  EXPECT_FALSE(canReach(w1Seven, cdnSeven));
  EXPECT_EQ(SecurityContext::getAccessResult(w1Seven, cdnSeven), 2);
  allow(cdnSeven, {"w1.a.example"});
  EXPECT_TRUE(canReach(w1Seven, cdnSeven));
  EXPECT_FALSE(canReach(cdnSeven, w1Seven));  // grants are directed
}

TEST_F(AccessChecks, TheWildcardAdmitsRemoteContentButNotLocalWithFileContent) {
  SecurityContext* target = movieContext("http://b.example/t.swf", 9);
  allow(target, {"*"});
  EXPECT_TRUE(canReach(movieContext("http://a.example/x.swf", 9), target));
  EXPECT_TRUE(canReach(movieContext("https://c.example/x.swf", 9), target));
  SecurityContext* local =
      movieContext("file:///home/u/x.swf", 9, false, SecurityContextTable::kLocalWithFile);
  ASSERT_EQ(local->getSandboxType(), 1);
  EXPECT_FALSE(canReach(local, target));
}

TEST_F(AccessChecks, PlainHttpReachesHttpsOnlyThroughAnInsecureGrant) {
  SecurityContext* accessor = movieContext("http://a.example/x.swf", 9);
  SecurityContext* secure = movieContext("https://b.example/t.swf", 9);
  allow(secure, {"a.example"});
  EXPECT_FALSE(canReach(accessor, secure));
  allow(secure, {"a.example"}, SecurityCall::kAllowInsecureDomain);
  EXPECT_TRUE(canReach(accessor, secure));
  // An https accessor needs no insecure grant for an https target.
  SecurityContext* secureAccessor = movieContext("https://c.example/x.swf", 9);
  SecurityContext* other = movieContext("https://d.example/t.swf", 9);
  allow(other, {"c.example"});
  EXPECT_TRUE(canReach(secureAccessor, other));
}

TEST_F(AccessChecks, RemoteContentNeverReachesLocalWithFileContentAndThePromptShowsOnce) {
  SecurityContext* local =
      movieContext("file:///home/u/t.swf", 7, false, SecurityContextTable::kLocalWithFile);
  SecurityContext* remote = movieContext("http://a.example/x.swf", 7);
  ASSERT_EQ(local->getSandboxType(), 1);
  allow(local, {"a.example"});
  EXPECT_FALSE(canReach(remote, local));
  // The target meant to admit it: the report names the target first.
  ASSERT_EQ(host.messages.size(), 2u);
  EXPECT_EQ(host.messages[0].first, 2);
  EXPECT_EQ(host.messages[1],
            (std::pair<int32_t, std::string>{7, "file:///home/u/t.swf|http://a.example/x.swf"}));
  ASSERT_EQ(host.dialogs.size(), 1u);
  EXPECT_EQ(host.dialogs[0], "/home/u/t.swf|a.example");
  EXPECT_EQ(table->localSecurityPromptState, 2);

  // Dismissed or not, the table never prompts again: the local movie reaching the network neither.
  EXPECT_FALSE(canReach(remote, local));
  EXPECT_FALSE(canReach(local, remote));
  EXPECT_EQ(host.dialogs.size(), 1u);
}

TEST_F(AccessChecks, ChoosingTheSettingsStoresThePathAndOpensTheSettingsPage) {
  SecuritySettings settings;
  settings.settingsBaseUrl = "https://settings.example";
  makeTable(settings);
  table->setHost(&host);
  host.answer = 2;
  SecurityContext* local =
      movieContext("file:///home/u/t.swf", 7, false, SecurityContextTable::kLocalWithFile);
  SecurityContext* remote = movieContext("http://a.example/x.swf", 7);
  EXPECT_FALSE(canReach(local, remote));
  ASSERT_EQ(host.dialogs.size(), 1u);
  EXPECT_EQ(host.stored["localSecPath"], "/home/u/t.swf");
  EXPECT_EQ(host.times, 1);
  ASSERT_EQ(host.opened.size(), 1u);
  EXPECT_EQ(host.opened[0], "https://settings.example/go/settmgr_locsecy_en_user _blank");
}

TEST_F(AccessChecks, TheTwoLocalSandboxesStayApartAndTrustedContentReachesAllButTheApplication) {
  SecurityContext* withFile =
      movieContext("file:///home/u/a.swf", 9, false, SecurityContextTable::kLocalWithFile);
  SecurityContext* withNetwork =
      movieContext("file:///home/u/b.swf", 9, false, SecurityContextTable::kLocalWithNetwork);
  ASSERT_EQ(withNetwork->getSandboxType(), 2);
  EXPECT_FALSE(canReach(withFile, withNetwork));
  EXPECT_FALSE(canReach(withNetwork, withFile));
  EXPECT_EQ(host.dialogs.size(), 0u);

  // Without local-security enforcement local files are trusted: they reach remote content, and the
  // application's only when trusted for it.
  SecuritySettings settings;
  settings.localSecurityEnforced = false;
  makeTable(settings);
  table->setHost(&host);
  SecurityContext* trusted = movieContext("file:///home/u/c.swf", 9);
  ASSERT_EQ(trusted->getSandboxType(), 3);
  SecurityContext* application = movieContext("app:/m.swf", 9);
  ASSERT_EQ(application->getSandboxType(), 5);
  EXPECT_TRUE(canReach(trusted, movieContext("http://a.example/x.swf", 9)));
  EXPECT_FALSE(canReach(trusted, application));
  trusted->trustedForApplication = true;
  EXPECT_TRUE(canReach(trusted, application));
}

TEST_F(AccessChecks, ResourceTargetsOfLocalFilesGiveFiveToLocalWithNetworkContent) {
  SecurityContext* withNetwork =
      movieContext("file:///home/u/b.swf", 9, false, SecurityContextTable::kLocalWithNetwork);
  SecurityContext* localResource = keep(table->getContextForUrl(url("file:///home/u/data.xml"), 9));
  ASSERT_NE(localResource, nullptr);
  ASSERT_TRUE(localResource->isResourceContext());
  EXPECT_EQ(SecurityContext::getAccessResult(withNetwork, localResource), 5);
  // Any other resource is the player's resource check's.
  SecurityContext* remoteResource = keep(table->getContextForUrl(url("http://b.example/data.xml"), 9));
  EXPECT_EQ(SecurityContext::getAccessResult(withNetwork, remoteResource), 11);
  EXPECT_EQ(SecurityContext::getAccessResult(withNetwork, nullptr), 2);
  remoteResource->cachedAccess = 1;
  EXPECT_EQ(SecurityContext::getAccessResult(withNetwork, remoteResource), 1);
}

TEST_F(AccessChecks, ViolationsReachTheDebuggerByNumberOnlyWhenAskedSwitchedOnAndConnected) {
  SecuritySettings settings;
  settings.settingsManagerUrl = "https://settings.example/manager/";
  makeTable(settings);
  table->setHost(&host);
  SecurityContext* a = movieContext("http://a.example/x.swf", 9);
  SecurityContext* b = movieContext("http://b.example/y.swf", 9);
  SecurityContext* manager = keep(table->getSettingsManagerContext());
  ASSERT_NE(manager, nullptr);

  EXPECT_FALSE(SecurityContext::checkDomainAccess(a, b, false));
  EXPECT_TRUE(host.messages.empty());
  EXPECT_FALSE(canReach(a, b));
  EXPECT_FALSE(canReach(a, manager));
  EXPECT_TRUE(canReach(manager, a));
  EXPECT_FALSE(SecurityDomain::canAccess(a->getSecurityDomain(2), nullptr, nullptr, 0, true));
  const std::vector<std::pair<int32_t, std::string>> expected = {
      {2, "|"}, {7, "http://a.example/x.swf|http://b.example/y.swf"},
      {2, "|"}, {9, "http://a.example/x.swf|https://settings.example/manager/"},
      {2, "|"}, {8, "http://a.example/x.swf|"},
  };
  EXPECT_EQ(host.messages, expected);

  host.messages.clear();
  table->settings().reportViolations = false;
  EXPECT_FALSE(canReach(a, b));
  table->settings().reportViolations = true;
  host.connected = false;
  EXPECT_FALSE(canReach(a, b));
  EXPECT_TRUE(host.messages.empty());
}

// The natives' access service over the table's contexts: grants open what the same-context rule would
// not, a resource answers by the player's resource check while the domain check lets it through, and its
// switch keeps refusals from the debugger as a check without a report does.
TEST_F(AccessChecks, TheNativesAccessServiceAnswersTableContextsByTheirRules) {
  SecurityAccess natives;
  SecurityContext* a = movieContext("http://a.example/x.swf", 9, true);
  SecurityContext* b = movieContext("http://b.example/y.swf", 9, true);
  EXPECT_EQ(natives.getAccessResult(a, b), SecurityAccess::kDenied);
  EXPECT_FALSE(natives.checkDomainAccess(a, b, true));
  EXPECT_EQ(natives.violationsReported(), 1);
  EXPECT_EQ(host.messages.size(), 4u) << "both refusals reported";
  allow(b, {"a.example"});
  EXPECT_EQ(natives.getAccessResult(a, b), SecurityAccess::kAllowed);
  EXPECT_TRUE(natives.checkDomainAccess(a, b, true));
  EXPECT_FALSE(natives.checkDomainAccess(b, a, false)) << "grants are directed";

  SecurityContext* resource = keep(table->getContextForUrl(url("http://c.example/pic.png"), 9));
  EXPECT_EQ(natives.getAccessResult(a, resource), 11) << "the player's resource check";
  EXPECT_TRUE(natives.checkDomainAccess(a, resource, false));
  EXPECT_EQ(natives.getAccessResult(nullptr, b), SecurityAccess::kDenied);
  EXPECT_EQ(natives.getSandboxType(a), SecurityAccess::kRemote);

  host.messages.clear();
  EXPECT_FALSE(natives.checkDomainAccess(b, a, false));
  {
    SecurityAccess::ViolationReportsOff quiet(natives);
    EXPECT_EQ(natives.getAccessResult(b, a), SecurityAccess::kDenied);
    EXPECT_FALSE(natives.checkDomainAccess(b, a, true));
  }
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(natives.getAccessResult(b, a), SecurityAccess::kDenied);
  EXPECT_EQ(host.messages.size(), 2u);
}

TEST_F(AccessChecks, OlderEngineContentOfVersionEightOrLessAlwaysReachesEachOther) {
  SecurityContext* a = movieContext("http://a.example/x.swf", 8);
  SecurityContext* b = movieContext("http://b.example/y.swf", 8);
  EXPECT_TRUE(SecurityContext::canAccess(a, b));
  SecurityContext* c = movieContext("http://c.example/z.swf", 9);
  EXPECT_FALSE(SecurityContext::canAccess(a, c));

  // The root: a first-engine movie never reaches a script-VM root from script, even of its own domain.
  host.root = movieContext("http://a.example/root.swf", 9, true);
  SecurityContext* sameDomainOld = movieContext("http://a.example/old.swf", 9, false);
  SecurityContext* sameDomainNew = movieContext("http://a.example/new.swf", 9, true);
  EXPECT_TRUE(SecurityContext::canAccessRoot(sameDomainOld));
  EXPECT_FALSE(SecurityContext::canAccessRootFromScript(sameDomainOld));
  EXPECT_TRUE(SecurityContext::canAccessRootFromScript(sameDomainNew));
  EXPECT_FALSE(SecurityContext::canAccessRootFromScript(movieContext("http://b.example/new.swf", 9, true)));
}

TEST_F(AccessChecks, CompletedRequestsReportRefusalsAndTellTheirCallback) {
  struct ErrorHost : RecordingHost {
    void reportSecurityError(const std::string& root, const std::string& target) override {
      errors.push_back(root + "|" + target);
    }
    std::vector<std::string> errors;
  } errorHost;
  table->setHost(&errorHost);
  SecurityContext* a = movieContext("http://a.example/x.swf", 9);
  std::vector<bool> answers;
  auto make = [&](const char* target, uint32_t kind = SecurityCheckRequest::kData) {
    return new SecurityCheckRequest(
        table.get(), a, [&](SecurityCheckRequest*, bool ok) { answers.push_back(ok); },
        "http://a.example:80/x.swf", target, a->getRootUrlText(), target, kind);
  };
  SecurityCheckRequest* same = make("http://a.example:80/data.xml");
  EXPECT_STREQ(same->requesterUrl().url.c_str(), "http://a.example/x.swf");
  table->host().submitSecurityCheck(same);
  table->host().submitSecurityCheck(make("http://b.example/data.xml"));
  table->host().submitSecurityCheck(make("https://a.example/data.xml"));
  // Without the settings that could allow it, a socket of the own domain is refused (nobody is asked).
  table->host().submitSecurityCheck(make("http://a.example:843/", SecurityCheckRequest::kSocket));
  EXPECT_EQ(answers, (std::vector<bool>{true, false, false, false}));
  ASSERT_EQ(errorHost.errors.size(), 3u);
  EXPECT_EQ(errorHost.errors[0], "http://a.example/x.swf|http://b.example/data.xml");
  table->setHost(nullptr);
}

}  // namespace
}  // namespace coreplayer::testing
