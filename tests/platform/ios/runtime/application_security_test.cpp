// The application's policy in the launched runtime: which names each sandbox holds, how "app:" and
// "app-storage:" URLs resolve (and that a resolved URL never leaves its root), the application's directories
// and its publisher answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "natives/events/event_hooks.h"
#include "natives/net/url_request_object.h"
#include "net/security/security_context.h"
#include "net/security/security_context_table.h"
#include "net/url/url_resolution.h"
#include "platform/ios/player/ct_player.h"
#include "platform/ios/runtime/application_runtime.h"
#include "platform/ios/runtime/application_security.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/url_access.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/platform/ios/app/temp_bundle.h"
#include "tests/platform/ios/runtime/sandbox_seam.h"
#include "tests/support/script_access.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/gc.h"
#include "vm/gc/page_heap.h"

namespace ios {
namespace {

namespace fs = std::filesystem;

// The bundle is <base>/Sample.app; the sandbox home <base>/home, so the Local Store of "com.x.game" is
// <base>/home/Library/Application Support/com.x.game/Local Store.
struct Roots {
  tarro::testing::TempBundle bundle;
  std::string app() const { return bundle.bundle(); }
  std::string home() const { return bundle.base() + "/home"; }
  std::string storage() const { return home() + "/Library/Application Support/com.x.game/Local Store"; }
};

std::string orNull(const std::optional<std::string>& s) {
  return s ? *s : "(null)";
}

TEST(ApplicationUrls, ThePatternTakesBothSchemesInAnyCaseAndNothingElse) {
  struct Row {
    const char* url;
    bool matches;
  } rows[] = {{"app:/x", true},        {"APP-STORAGE:/x", true}, {"App:/a/b.swf", true},
              {"appx:/", false},       {" app:/x", false},       {"app:x", false},
              {"app-storage:", false}, {"http://app:/", false},  {"", false}};
  for (const Row& row : rows) EXPECT_EQ(matchesApplicationUrl(row.url), row.matches) << row.url;
}

TEST(ApplicationUrls, ResolutionAgainstAnApplicationBase) {
  Roots roots;
  struct Row {
    const char* url;
    const char* base;
    const char* resolved;  // "(null)": none
  } rows[] = {
      {"/a/b", "app:/x/y.swf", "app:/a/b"},
      {"b.swf", "app:/dir/a.swf", "app:/dir/b.swf"},
      {"b.swf?x=1", "app:/dir/a.swf", "app:/dir/b.swf?x=1"},
      {"../c/d.swf", "app:/dir/a.swf", "app:/c/d.swf"},
      {"./e%20f.txt", "app-storage:/s/t.txt", "app-storage:/s/e%20f.txt"},
      {"b.swf", "APP:/dir/a.swf", "app:/dir/b.swf"},
      // An absolute url, or one holding any ':', is never resolved against the base.
      {"http://example.invalid/b.swf", "app:/dir/a.swf", "(null)"},
      {"c:d", "app:/dir/a.swf", "(null)"},
      // The base must be an application URL.
      {"b.swf", "http://example.invalid/a.swf", "(null)"},
      {"b.swf", "appx:/a.swf", "(null)"},
      // Never above the root.
      {"../../x.swf", "app:/dir/a.swf", "(null)"},
      {"/../x.swf", "app:/a.swf", "(null)"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(orNull(resolveApplicationUrl(row.url, row.base, roots.app(), roots.storage())), row.resolved)
        << row.url << " against " << row.base;
}

TEST(ApplicationUrls, ALinkOutOfTheRootIsRefusedAndOneInsideIsFollowed) {
  Roots roots;
  roots.bundle.write("inner/real.swf", "x");
  const std::string outside = roots.bundle.base() + "/outside";
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, roots.app() + "/escape");
  fs::create_symlink(roots.bundle.base() + "/missing", roots.app() + "/dangling");
  fs::create_directory_symlink(roots.app() + "/inner", roots.app() + "/alias");
  EXPECT_EQ(orNull(canonicalApplicationUrl("app:/escape/x.swf", roots.app(), roots.storage())), "(null)");
  EXPECT_EQ(orNull(canonicalApplicationUrl("app:/escape", roots.app(), roots.storage())), "(null)");
  EXPECT_EQ(orNull(canonicalApplicationUrl("app:/dangling", roots.app(), roots.storage())), "(null)")
      << "a dangling link could name a file outside once it is written";
  EXPECT_EQ(orNull(canonicalApplicationUrl("app:/alias/real.swf", roots.app(), roots.storage())),
            "app:/alias/real.swf");
  EXPECT_EQ(orNull(canonicalApplicationUrl("app:/not/yet/there.swf", roots.app(), roots.storage())),
            "app:/not/yet/there.swf");
  EXPECT_EQ(orNull(canonicalApplicationUrl("app:/a.swf", "", roots.storage())), "(null)") << "no bundle";
}

// The launched runtime over the bundle and sandbox home of Roots.
class ApplicationSecurityTest : public ::testing::Test,
                                public tarro::support::ScriptAccess<ApplicationSecurityTest> {
 public:
  void SetUp() override {
    QZgc::initEntryLock();
    if (!QZgc::GCHeap::instance()) QZgc::GCHeap::create(QZgc::HeapConfig{});
    RuntimeEnvironment environment;
    environment.bundlePath = roots.app();
    environment.documentsDirectory = roots.home() + "/Documents";
    fs::create_directories(environment.documentsDirectory);
    setRuntimeEnvironment(environment);
    runtime = getApplicationRuntime();
    runtime->launch(roots.app(), roots.app(), false, false, std::nullopt, 0);
    ASSERT_NE(runtime->player(), nullptr);
    core = runtime->avmCore();
    ASSERT_NE(core, nullptr);
    toplevel = core->toplevel();
    runtime->player()->enter([&] { runtime->initApplicationIdentity("com.x.game", ""); });
    ASSERT_NE(runtime->application(), nullptr);
    security = runtime->applicationSecurity();
    ASSERT_NE(security, nullptr);
    ASSERT_EQ(core->applicationSecurity(), security);
  }
  void TearDown() override {
    runShutdownHookOnce();
    setRuntimeEnvironment({});
  }
  std::string utf8(korvex::String* s) { return s ? text(s->toAtom()) : "(null)"; }
  korvex::String* s(const char* text) { return core->newStringUTF8Cstr(text); }

  // A security context of the player's table for a movie URL.
  coreplayer::SecurityContext* contextOf(const char* url) {
    coreplayer::UrlResolution resolution;
    resolution.set(url, nullptr, false);
    return table->findOrCreateContext(resolution, 33, true, coreplayer::SecurityContextTable::kLocalWithFile,
                                      nullptr, false, nullptr, 0);
  }
  // The message of the SecurityError a refusal returns; "" when allowed.
  std::string refusal(const char* name, QZgc::GCObject* caller) {
    korvex::Exception* e = security->checkPermission(s(name), caller);
    if (!e) return "";
    korvex::ClassClosure* cls = toplevel->builtinClass(korvex::kSecurityErrorClassIndex);
    if (!cls->isType(e->value())) return "(not a SecurityError)";
    return text(get(e->value(), "message"));
  }

  Roots roots;
  TARRORuntime* runtime = nullptr;
  coreplayer::PlayerAvmCore* core = nullptr;
  coreplayer::PlayerToplevel* toplevel = nullptr;
  ApplicationSecurity* security = nullptr;
  coreplayer::SecurityContextTable* table = nullptr;
  Atom thrown = korvex::kEmptyAtom;
  void* keep[2] = {};
};

TEST_F(ApplicationSecurityTest, EachSandboxHoldsItsNames) {
  runtime->player()->enter([&] {
    coreplayer::SecurityContextTable own(runtime->gc(), coreplayer::SecuritySettings{});
    table = &own;
    coreplayer::SecurityContext* application = contextOf("app:/Main.swf");
    coreplayer::SecurityContext* remote = contextOf("http://example.invalid/movie.swf");
    ASSERT_EQ(application->getSandboxType(), coreplayer::kSandboxApplication);
    ASSERT_EQ(remote->getSandboxType(), coreplayer::kSandboxRemote);
    for (const char* held : kApplicationPermissions) {
      EXPECT_EQ(refusal(held, application), "") << held;
      EXPECT_EQ(refusal(held, remote), held) << "remote content holds none: " << held;
    }
    EXPECT_EQ(std::size(kApplicationPermissions), 10u);
    for (const char* refused : {"fileWriteResource", "camera", "FILE", ""})
      EXPECT_EQ(refusal(refused, application), refused) << refused;

    {
      // The runtime's sandbox holds every name.
      testing::SandboxScope runtimeSandbox(core, coreplayer::kSandboxRuntime);
      for (const char* name : {"fileWriteResource", "camera", "window"})
        EXPECT_EQ(refusal(name, remote), "") << name;
    }
    table = nullptr;
  });
}

TEST_F(ApplicationSecurityTest, TheCoreForwardsUrlsAndRefusesWithoutAPolicy) {
  runtime->player()->enter([&] {
    EXPECT_EQ(utf8(core->resolveAppURL(s("b.swf?x=1"), s("app:/dir/a.swf"))), "app:/dir/b.swf?x=1");
    EXPECT_EQ(utf8(core->resolveAppURL(s("b.swf"), nullptr)), "(null)") << "a null base";
    EXPECT_EQ(utf8(core->canonicalAppURL(s("app-storage:/a/../b.txt"))), "app-storage:/b.txt");
    EXPECT_EQ(utf8(core->canonicalAppURL(s("file:///etc/passwd"))), "(null)");
    // Without a policy every name is refused with the policy's error.
    core->installApplicationSecurity(nullptr);
    EXPECT_EQ(errorOf([&] { core->checkPermission("screen"); }), 0);
    EXPECT_TRUE(toplevel->builtinClass(korvex::kSecurityErrorClassIndex)->isType(thrown));
    EXPECT_EQ(text(get(thrown, "message")), "screen");
    EXPECT_EQ(utf8(core->resolveAppURL(s("b.swf"), s("app:/a.swf"))), "(null)");
    core->installApplicationSecurity(security);
  });
}

// A script request's relative URL resolves in the application's directory for application content (it was
// joined to the movie's own name, "app:/dir/Main.swf/data.txt", and the load failed with 2032) and against
// the requester's URL for any other content.
TEST_F(ApplicationSecurityTest, AScriptRequestOfApplicationContentResolvesInTheApplicationsDirectory) {
  runtime->player()->enter([&] {
    coreplayer::SecurityContextTable own(runtime->gc(), coreplayer::SecuritySettings{});
    table = &own;
    struct Case {
      const char* requester;
      const char* url;
      const char* resolved;
    } cases[] = {
        {"app:/dir/Main.swf", "data.txt?x=1", "app:/dir/data.txt?x=1"},
        {"app:/dir/Main.swf", "/top.txt", "app:/top.txt"},
        {"app:/dir/Main.swf", "http://example.invalid/a.txt", "http://example.invalid/a.txt"},
        {"http://example.invalid/d/m.swf", "b.txt", "http://example.invalid/d/b.txt"},
    };
    for (const Case& c : cases) {
      Atom request =
          construct(toplevel->platformClass(scripts_platform_ids::kClass_URLRequest), {str(c.url)});
      keep[0] = object(request);
      const coreplayer::UrlResolution target =
          static_cast<coreplayer::URLRequestObject*>(object(request))->resolveForLoad(contextOf(c.requester));
      EXPECT_STREQ(target.url.c_str(), c.resolved) << c.requester << " + " << c.url;
    }
    keep[0] = nullptr;
    table = nullptr;
  });
}

TEST_F(ApplicationSecurityTest, DirectoriesAndIdentity) {
  runtime->player()->enter([&] {
    const std::string data = roots.home() + "/Library/Application Support/Quarnel/TARRO";
    EXPECT_FALSE(fs::exists(data));
    EXPECT_EQ(utf8(security->runtimeDataDirectory()), data);
    EXPECT_TRUE(fs::is_directory(data)) << "the data directory is created";
    EXPECT_EQ(security->storageRoot(), roots.storage());

    runtime->application()->applicationDirectory.clear();
    EXPECT_EQ(errorOf([&] { security->applicationDirectoryPath(); }), 2007);
    runtime->application()->applicationDirectory = roots.app();
    EXPECT_EQ(utf8(security->applicationDirectoryPath()), roots.app());

    EXPECT_EQ(utf8(security->applicationID()), "com.x.game");
    EXPECT_FALSE(security->isPublisherIDDeprecated());
    EXPECT_EQ(utf8(security->publisherID()), "");
    EXPECT_EQ(utf8(security->getVerifiedPublisherIdentifier(1)), "");
    EXPECT_EQ(utf8(security->getVerifiedAndDeprecatedPublisherIdentifier(1)), "");
    EXPECT_EQ(utf8(security->getApplicationHash()), "");
    EXPECT_EQ(utf8(security->applicationStoreName()), "(null)");
    EXPECT_FALSE(security->trustApplicationDomain());
  });
}

}  // namespace
}  // namespace ios
