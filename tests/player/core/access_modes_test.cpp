// Access modes and sandbox decisions: page access in its order of rules, the navigation prefix table,
// private window names, the cross-domain object check and the features the configuration closes.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "player/core/player/url_access.h"
#include "player/movie/timeline/script_player.h"
#include "tests/player/test_player.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

class Context : public UrlSecurityContext {
 public:
  Context(int32_t sandbox, std::string url, bool trusted = false)
      : sandbox_(sandbox), url_(std::move(url)), trusted_(trusted) {}
  int32_t sandboxType() const override { return sandbox_; }
  bool trusted() const override { return trusted_; }
  std::string url() const override { return url_; }
  bool checkDomainAccess(const UrlSecurityContext* other, int32_t) const override {
    return other && other->url() == url_;
  }

 private:
  int32_t sandbox_;
  std::string url_;
  bool trusted_;
};

class AccessPlayer : public TestPlayer {
 public:
  using TestPlayer::TestPlayer;
  void showLocalSecurityNotice(const std::string& rootUrl, const char* page) override {
    notices.push_back(rootUrl + " " + page);
  }
  int32_t runningActionVersion() const override { return actionVersion; }
  const UrlSecurityContext* currentAccessContext() const override { return current; }
  std::vector<std::string> notices;
  int32_t actionVersion = 0;
  const UrlSecurityContext* current = nullptr;
};

class AccessModesTest : public ::testing::Test {
 protected:
  void SetUp() override { p = CorePlayer::make<AccessPlayer>(world.globals.get(), world.gc.get()); }
  void TearDown() override { p->closeProtected(); }
  TestPlayerWorld world;
  AccessPlayer* p = nullptr;
};

TEST_F(AccessModesTest, PageAccessFollowsItsRulesInOrder) {
  const Context trustedRemote(kSandboxRemote, "http://a.example/m.swf", true);
  const Context remote(kSandboxRemote, "http://a.example/m.swf");
  const Context localTrusted(kSandboxLocalTrusted, "file:///m.swf");
  const Context localWithFile(kSandboxLocalWithFile, "file:///m.swf");
  const Context application(kSandboxApplication, "app:/m.swf");
  struct Case {
    const Context* context;
    int32_t networking;
    int32_t scriptAccess;
    int32_t kind;
    bool allowed;
  };
  const Case cases[] = {
      {nullptr, 0, 1, 0, false},
      {&trustedRemote, 1, 2, 0, true},  // a fully trusted domain passes first
      {&localTrusted, 1, 0, 0, false},  // "internal" refuses before the script-access mode is read
      {&localTrusted, 2, 1, 0, false},
      {&localTrusted, 0, 2, 0, false},  // "never" refuses even local-trusted content
      {&localTrusted, 0, 0, 0, true},
      {&localTrusted, 0, 3, 1, true},
      // No hosting page is known: only application content goes on.
      {&remote, 0, 0, 0, false},
      {&remote, 0, 1, 1, false},
      {&localWithFile, 0, 0, 1, false},
      {&application, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    p->networkingMode = c.networking;
    p->scriptAccessMode = c.scriptAccess;
    EXPECT_EQ(p->allowPageAccess(c.context, c.kind), c.allowed)
        << (c.context ? c.context->url() : "none") << " " << c.networking << c.scriptAccess << c.kind;
  }
  EXPECT_TRUE(p->notices.empty());
  p->networkingMode = 0;
  p->scriptAccessMode = 0;
  EXPECT_FALSE(p->allowPageAccess(&localWithFile, 0));
  EXPECT_EQ(p->notices, (std::vector<std::string>{"file:///m.swf <unknown>"}));
}

TEST_F(AccessModesTest, ModeNames) {
  const char* networking[] = {"all", "internal", "none"};
  const char* script[] = {"", "always", "never", "sameDomain"};
  for (int i = 0; i < 3; i++) {
    p->networkingMode = i;
    EXPECT_STREQ(p->allowNetworkingName(), networking[i]);
  }
  for (int i = 0; i < 4; i++) {
    p->scriptAccessMode = i;
    EXPECT_STREQ(p->scriptAccessName(), script[i]);
  }
  p->allowFullScreen = false;
  EXPECT_TRUE(p->isFullScreenAllowed());
  p->allowFullScreenInteractive = false;
  EXPECT_FALSE(p->isFullScreenAllowed());
  EXPECT_FALSE(p->isRootFromMakerDomain());
}

TEST_F(AccessModesTest, NavigationPrefixesBySandboxAndUserStart) {
  const Context remote(kSandboxRemote, "http://a.example/dir/m.swf");
  const Context localWithFile(kSandboxLocalWithFile, "file:///games/m.swf");
  const Context localWithNetwork(kSandboxLocalWithNetwork, "file:///games/m.swf");
  const Context application(kSandboxApplication, "app:/m.swf");
  const Context unknown(9, "http://a.example/m.swf");
  struct Case {
    const Context* context;
    const char* url;
    bool userStarted;
    bool allowed;
  };
  const Case cases[] = {
      {&remote, "http://b.example/page.html", false, false},
      {&remote, "HTTPS://b.example/page.html", true, true},
      {&remote, "  http://b.example/", true, true},
      {&remote, "page.html", true, true},  // resolved against the movie
      {&remote, "ftp://b.example/file", true, false},
      {&remote, "mailto:someone@b.example", true, true},
      {&remote, "file:///etc/passwd", true, false},
      {&localWithFile, "file:///games/help.html", true, true},
      {&localWithFile, "http://b.example/", true, false},
      {&localWithNetwork, "http://b.example/", true, true},
      {&application, "ftp://b.example/file", false, true},
      // Script URLs are never navigated, whatever the sandbox allows.
      {&application, "javascript:alert(1)", true, false},
      {&application, "vbscript:x", false, false},
      {&unknown, "http://b.example/", true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(p->isNavigationAllowed(c.url, c.context, c.userStarted), c.allowed) << c.url;
  EXPECT_FALSE(p->isNavigationAllowed("http://b.example/", nullptr, true));
}

TEST_F(AccessModesTest, EqualWindowNamesShareOnePrivateName) {
  const std::string first = p->privateWindowName("help");
  ASSERT_EQ(first.size(), 14u);
  EXPECT_EQ(first.rfind("_vexil", 0), 0u);
  for (char c : first.substr(6)) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << first;
  EXPECT_EQ(p->privateWindowName("help"), first);
  EXPECT_EQ(p->privateWindowName("HELP"), first);
  std::set<std::string> names{first};
  for (const char* name : {"main", "other", "third"}) names.insert(p->privateWindowName(name));
  EXPECT_EQ(names.size(), 4u);
  EXPECT_EQ(p->windowNames.front().first, "third");  // newest first
}

TEST_F(AccessModesTest, ObjectAccessAcrossDomains) {
  const Context mine(kSandboxRemote, "http://a.example/m.swf");
  const Context theirs(kSandboxRemote, "http://b.example/m.swf");
  AccessedObject foreign{true, true, 9, false, &theirs};
  AccessedObject foreignRoot{true, true, 9, true, &theirs};
  AccessedObject own{true, true, 9, false, &mine};
  AccessedObject oldForeign{true, true, 5, false, &theirs};
  EXPECT_TRUE(p->checkObjectAccess(&foreign, 0));  // no current context: player code
  p->current = &mine;
  EXPECT_FALSE(p->checkObjectAccess(&foreign, 1));
  EXPECT_TRUE(p->checkObjectAccess(&foreign, 2));
  EXPECT_TRUE(p->checkObjectAccess(&own, 1));
  EXPECT_TRUE(p->checkObjectAccess(&foreignRoot, 0));
  EXPECT_FALSE(p->checkObjectAccess(&foreignRoot, 1));
  EXPECT_TRUE(p->checkObjectAccess(nullptr, 1));
  EXPECT_FALSE(p->checkObjectAccess(&oldForeign, 1));
  p->actionVersion = 5;  // version-5 code sees version-5 timelines whatever the domains
  EXPECT_TRUE(p->checkObjectAccess(&oldForeign, 1));
  EXPECT_FALSE(p->checkObjectAccess(&foreign, 1));
}

TEST(AccessModesConfigurationTest, TheConfigurationClosesFeaturesToUntrustedContent) {
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("pc33-closed-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/qzs.cfg") << "DisableDeviceFontEnumeration=1\nLocalFileReadDisable=1\n";
  {
    TestPlayerWorld world(dir);
    TestPlayer* p = world.makePlayer();
    const Context remote(kSandboxRemote, "http://a.example/m.swf");
    const Context trusted(kSandboxRemote, "http://a.example/m.swf", true);
    const Context application(kSandboxApplication, "app:/m.swf");
    EXPECT_TRUE(p->isDeviceFontEnumerationClosed(&remote));
    EXPECT_TRUE(p->isLocalFileReadClosed(nullptr));
    EXPECT_FALSE(p->isDeviceFontEnumerationClosed(&trusted));
    EXPECT_FALSE(p->isLocalFileReadClosed(&application));
    p->closeProtected();
  }
  std::filesystem::remove_all(dir);
  TestPlayerWorld world;
  TestPlayer* p = world.makePlayer();
  const Context remote(kSandboxRemote, "http://a.example/m.swf");
  EXPECT_FALSE(p->isLocalFileReadClosed(&remote));
  p->closeProtected();
}

// The administrator's timer jitter is imposed on every root movie but those of an exempt host (a movie
// without a host, such as an application's, counts as exempt once any host is); the host is the root
// movie's, so the answer is settled once the root movie has its URL. Without the setting there is none.
TEST(AccessModesConfigurationTest, TheTimerJitterSparesOnlyAnExemptRootHost) {
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("pc33-jitter-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/qzs.cfg")
      << "TimerJitterMicroseconds=500\nInsecureJitterDisabledDomain=*.example.com\n";
  struct Case {
    const char* url;
    int32_t jitter;
  };
  for (const Case& c : {Case{"", 0}, Case{"http://a.example.com/m.swf", 0}, Case{"http://b.test/m.swf", 500},
                        Case{"app:/m.swf", 0}}) {
    TestPlayerWorld world(dir);
    TestPlayer* p = world.makePlayer();
    p->rootMovie()->url = c.url;
    EXPECT_EQ(p->timerJitterMicros(), c.jitter) << c.url;
    p->rootMovie()->url = "http://b.test/later.swf";
    EXPECT_EQ(p->timerJitterMicros(), *c.url ? c.jitter : 500) << c.url << ": settled by the first URL";
    p->closeProtected();
  }
  std::filesystem::remove_all(dir);
  TestPlayerWorld world;
  TestPlayer* p = world.makePlayer();
  p->rootMovie()->url = "http://b.test/m.swf";
  EXPECT_EQ(p->timerJitterMicros(), 0);
  p->closeProtected();
}

}  // namespace
}  // namespace tarro::testing
