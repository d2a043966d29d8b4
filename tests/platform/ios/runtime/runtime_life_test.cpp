// The runtime's life in a process of its own (each case runs in a child process): the exit handler that
// destroys it once, the teardown's order, an aborting heap, and what `createPlayer` sets up.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "net/security/security_context_url_view.h"
#include "net/security/security_services.h"
#include "platform/host/settings/languages.h"
#include "platform/host/settings/user_defaults.h"
#include "platform/ios/app/swf_player.h"
#include "platform/ios/player/ct_player.h"
#include "platform/ios/runtime/application_runtime.h"
#include "platform/ios/view/languages.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_avm_parts.h"
#include "player/core/player/settings_manager.h"
#include "player/core/player/url_access.h"
#include "player/movie/timeline/script_player.h"
#include "scripts/core/builtin_library.h"
#include "vm/core/exceptions.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/gc/gc.h"
#include "vm/gc/page_heap.h"
#include "vm/lib/vm_string.h"

namespace ios {
namespace {

class RuntimeLife : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

void ensureHeap() {
  QZgc::initEntryLock();
  if (!QZgc::GCHeap::instance()) QZgc::GCHeap::create(QZgc::HeapConfig{});
}

// Says on the standard error stream that the teardown deleted it; a second deletion ends the process
// with status 7.
class Announcer : public runtime::Deleteable {
 public:
  explicit Announcer(const char* name) : name_(name) {}
  ~Announcer() override {
    static int deleted = 0;
    if (++deleted == 2) _exit(7);
    std::fprintf(stderr, "deleted %s\n", name_);
  }

 private:
  const char* name_;
};

TEST_F(RuntimeLife, TheExitHandlerDestroysTheRuntimeItRegisteredOnce) {
  EXPECT_EXIT(
      {
        ensureHeap();
        TARRORuntime* first = getApplicationRuntime();
        if (getApplicationRuntime() != first) _exit(2);
        runShutdownHookOnce();
        // A runtime made after the hook ran is destroyed by the handler at exit, registered only once.
        TARRORuntime* second = getApplicationRuntime();
        if (!second || liveApplicationRuntime() != second || exitHandlerRegistrations() != 1) _exit(3);
        new Announcer("at exit");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "deleted at exit");
}

TEST_F(RuntimeLife, AHookEnteredTwiceDestroysTheRuntimeOnce) {
  EXPECT_EXIT(
      {
        ensureHeap();
        getApplicationRuntime();
        new Announcer("once");
        runShutdownHookOnce();
        runShutdownHookOnce();
        if (liveApplicationRuntime()) _exit(2);
        std::exit(0);  // the handler finds the hook ran
      },
      ::testing::ExitedWithCode(0), "deleted once");
}

// What the teardown has done by the time it deletes the registered objects.
struct TeardownProbe : runtime::Deleteable {
  static inline CTPlayer* player = nullptr;
  static inline QZgc::GC* gc = nullptr;
  static inline int sweepsBefore = 0;
  static inline int seen = -1;
  ~TeardownProbe() override {
    seen = 0;
    if (player->isClosing()) seen |= 1;          // the player was closed
    if (gc->sweeps() > sweepsBefore) seen |= 2;  // the last full collection ran
    if (SWFPlayer::current()) seen |= 4;         // the host (with its player) is still there
    if (SWFPlayer::current() && SWFPlayer::current()->player() == player) seen |= 8;  // not destroyed yet
  }
};

TEST_F(RuntimeLife, TeardownClosesCollectsDeletesThenDropsTheHostAndForgetsTheLanguages) {
  EXPECT_EXIT(
      {
        ensureHeap();
        host::UserDefaults::standard().setObject(
            host::kAppleLanguagesKey, host::PlistValue::array({host::PlistValue::string("fr-FR")}));
        TARRORuntime* runtime = getApplicationRuntime();
        runtime->launch("/apps", "/apps", false, false, std::nullopt, 0);
        if (!runtime->player() || !runtime->gc()) {
          std::fprintf(stderr, "no player\n");
          _exit(2);
        }
        if (std::string(preferredLanguages().c_str()) != "fr-FR") _exit(3);
        TeardownProbe::player = runtime->player();
        TeardownProbe::gc = runtime->gc();
        TeardownProbe::sweepsBefore = runtime->gc()->sweeps();
        new TeardownProbe();
        host::UserDefaults::standard().setObject(host::kAppleLanguagesKey,
                                                 host::PlistValue::array({host::PlistValue::string("de")}));
        runShutdownHookOnce();
        std::fprintf(stderr, "teardown state %d\n", TeardownProbe::seen);
        if (TeardownProbe::seen != (1 | 2 | 4 | 8)) _exit(10 + TeardownProbe::seen);
        if (SWFPlayer::current()) _exit(4);
        // The language cache went with the deletables: the defaults are read again.
        if (std::string(preferredLanguages().c_str()) != "de") _exit(5);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(RuntimeLife, WithTheHeapAbortingConstructionAndLaunchAreSkipped) {
  EXPECT_EXIT(
      {
        ensureHeap();
        QZgc::GCHeap* heap = QZgc::GCHeap::instance();
        heap->addHolder();
        QZgc::runEntry([&] {
          heap->config().heapLimit = heap->heapSizePages() + 1;
          heap->addExternalPressure(uint64_t(1) << 30);
        });
        if (!QZgc::GCHeap::isAbortPendingForThread()) _exit(2);
        TARRORuntime* runtime = getApplicationRuntime();
        if (!runtime || runtime->gc()) _exit(3);
        runtime->launch("/apps", "/apps", true, false, std::string("127.0.0.1"), 0);
        if (runtime->player() || runtime->avmCore() || runtime->swfPlayer()) _exit(4);
        runShutdownHookOnce();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// ---- createPlayer, in this process

// The shell's VM core, keeping its console lines.
class RecordingCore : public coreplayer::PlayerAvmCore {
 public:
  using PlayerAvmCore::PlayerAvmCore;
  void traceLine(const std::string& line) override { console += line; }
  static inline std::string console;
};

class RecordingParts : public coreplayer::PlayerAvmParts {
 public:
  RecordingParts() : PlayerAvmParts(libraries()) {}
  std::unique_ptr<coreplayer::PlayerVm> vmCore(coreplayer::CorePlayer* p, bool debuggerEnabled) override {
    return std::make_unique<RecordingCore>(p, debuggerEnabled, libraries());
  }
  // The security context table, as the runtime's own parts give it.
  std::unique_ptr<coreplayer::SecurityServices> security(coreplayer::CorePlayer* p) override {
    return std::make_unique<coreplayer::TableSecurityServices>(p, coreplayer::SecuritySettings{});
  }
  static coreplayer::ScriptLibraries libraries() {
    coreplayer::ScriptLibraries l;
    l.builtins = &scripts_core::builtinLibrary();
    return l;
  }
};

class CreatePlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureHeap();
    RuntimeEnvironment environment;
    environment.parts = &parts_;
    setRuntimeEnvironment(environment);
    RecordingCore::console.clear();
  }
  void TearDown() override {
    setRuntimeLibrariesHook({});
    runShutdownHookOnce();
    setRuntimeEnvironment({});
  }
  RecordingParts parts_;
  TARRORuntime* launch(bool debug, std::optional<std::string> debugHost) {
    TARRORuntime* runtime = getApplicationRuntime();
    runtime->launch("/apps/Game.app", "/apps/Game.app", debug, false, debugHost, 0);
    return runtime;
  }
};

TEST_F(CreatePlayer, RuntimeMovieVersionAndTheRuntimeSandbox) {
  TARRORuntime* runtime = launch(false, std::nullopt);
  ASSERT_NE(runtime->player(), nullptr);
  EXPECT_EQ(runtime->maxSWFMajorVersion, 44);
  EXPECT_EQ(runtime->applicationDirectory, "/apps/Game.app");
  coreplayer::ScriptPlayer* movie = runtime->runtimeMovie();
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->getSwfVersion(), 35u);
  EXPECT_EQ(movie->apiCompatibilityIndex(), coreplayer::ScriptPlayer::apiIndexForSwfVersion(35));
  EXPECT_EQ(movie->rootMovie.get(), movie);
  const coreplayer::UrlSecurityContext* context = runtime->runtimeSecurityContext();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->sandboxType(), 4);
  EXPECT_TRUE(context->runtimeDomain());
  // The runtime's URL names no real host.
  EXPECT_EQ(context->url(), "https://runtime.invalid/merrow");
  // It is a context of the player's table, assigned to the runtime's movie, and its allow-all policy lets it
  // reach the context of a remote movie, which may not reach it back.
  auto* services = dynamic_cast<coreplayer::TableSecurityServices*>(runtime->player()->securityServices());
  ASSERT_NE(services, nullptr);
  coreplayer::SecurityContext* own = coreplayer::SecurityContextUrlView::contextOf(context);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->table(), &services->table());
  EXPECT_EQ(services->contextOf(movie->securityContext), own);
  runtime->player()->enter([&] {
    coreplayer::UrlResolution remoteUrl;
    remoteUrl.set("http://a.example/m.swf", nullptr, false);
    coreplayer::SecurityContext* remote = services->table().findOrCreateContext(
        remoteUrl, 10, true, coreplayer::SecurityContextTable::kLocalWithFile, nullptr, false, nullptr, 0);
    ASSERT_NE(remote, nullptr);
    EXPECT_TRUE(coreplayer::SecurityContext::checkDomainAccess(own, remote, false));
    EXPECT_FALSE(coreplayer::SecurityContext::checkDomainAccess(remote, own, false));
  });
}

TEST_F(CreatePlayer, DebugLaunchWritesTheDebuggerKeys) {
  const struct {
    std::optional<std::string> host;
    bool dontShow;
    bool localhost;
    const char* machine;
  } cases[] = {{std::string("10.0.0.7"), false, false, "10.0.0.7"}, {std::nullopt, true, true, ""}};
  for (const auto& c : cases) {
    TARRORuntime* runtime = launch(true, c.host);
    CTPlayer* player = runtime->player();
    ASSERT_NE(player, nullptr);
    player->enter([&] {
      coreplayer::SettingsManager& settings = *player->settings;
      EXPECT_EQ(settings.getBool("debuggerDontShow"), c.dontShow);
      EXPECT_EQ(settings.getBool("debuggerLocalhost"), c.localhost);
      char* machine = settings.getString16("debuggerMachine").duplicateUtf8();
      EXPECT_STREQ(machine ? machine : "", c.machine);
      qzFree(machine);
    });
    runShutdownHookOnce();
  }
}

TEST_F(CreatePlayer, AScriptErrorOfTheRuntimeLibrariesIsReportedAndTheLaunchGoesOn) {
  for (const bool seenByDebugger : {false, true}) {
    setRuntimeLibrariesHook([&](TARRORuntime& runtime) {
      korvex::AvmCore* core = runtime.avmCore();
      korvex::Exception* e =
          korvex::Exception::create(core, core->newStringUTF8Cstr("Error: no library")->toAtom());
      if (seenByDebugger) e->setFlags(e->flags() | korvex::Exception::kDebuggerNotified);
      throw korvex::ScriptThrow{e};
    });
    RecordingCore::console.clear();
    TARRORuntime* runtime = launch(false, std::nullopt);
    EXPECT_NE(runtime->player(), nullptr);
    EXPECT_NE(runtime->avmCore(), nullptr);
    // The newline ends the console line.
    EXPECT_EQ(RecordingCore::console, seenByDebugger ? "" : "Error: no library");
    runShutdownHookOnce();
  }
}

}  // namespace
}  // namespace ios
