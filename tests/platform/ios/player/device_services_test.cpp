// The platform player's device services: the capabilities of a pinned device (and what a script of the
// launched runtime reads of them, of the touch points and of the gestures), the language code, fscommand,
// opening URLs, and the fixed and device-dependent answers (touch points, gestures, notifications, stack
// limit, display configuration, Stage3D, background execution, idle mode, the font cache and the kept
// character format).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/host/log.h"
#include "platform/host/plist/property_list.h"
#include "platform/host/settings/bundle.h"
#include "platform/host/settings/languages.h"
#include "platform/host/ui/application.h"
#include "platform/host/ui/device_profile.h"
#include "platform/host/ui/url_opening.h"
#include "platform/ios/app/ct_utilities.h"
#include "platform/ios/app/swf_player.h"
#include "platform/ios/player/ct_player.h"
#include "platform/ios/runtime/application_runtime.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/player_display_list.h"
#include "player/core/player/player_parts.h"
#include "render/stage3d/device3d.h"
#include "shelltest_movie/shelltest_movie_natives.h"
#include "tests/support/platform_movie.h"
#include "tests/support/script_access.h"
#include "text/classic/model/char_format.h"
#include "vm/exec/compiled_library_record.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/page_heap.h"

namespace ios {
namespace {

// The phone the capability tests pin: 375 x 667 points at scale 2, system 9.3.
host::ui::DeviceProfile pinnedPhone() {
  host::ui::DeviceProfile profile;
  profile.name = "pinned";
  profile.machine = "iPhone7,2";
  profile.systemVersion = "9.3";
  profile.screenSize = {375, 667};
  profile.scale = 2;
  profile.nativeScale = 2;
  return profile;
}

class DeviceServices : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = SWFPlayer::instance(false);
    ASSERT_NE(host_, nullptr);
    player = host_->player();
    ASSERT_NE(player, nullptr);
  }
  void TearDown() override {
    SWFPlayer::destroyInstance();
    host::ui::DeviceProfile::reset();
    host::ui::setURLOpener(nullptr);
    CTUtilities::resetCaches();
  }
  SWFPlayer* host_ = nullptr;
  CTPlayer* player = nullptr;
};

TEST_F(DeviceServices, TheCapabilitiesFollowTheContentVersionAndTheDevice) {
  host::ui::DeviceProfile profile = pinnedPhone();
  profile.systemVersion = "12.0";
  host::ui::DeviceProfile::setCurrent(profile);
  EXPECT_EQ(player->getCapabilities(8).manufacturer, "Halvorn iOS");
  const coreplayer::DeviceDescription d = player->getCapabilities(9);
  EXPECT_EQ(d.manufacturer, "Quarnel iOS");
  EXPECT_EQ(d.os, "iPhone OS 12.0 iPhone7,2");
  EXPECT_FALSE(d.supports32BitProcesses) << "from system 11 on";
  EXPECT_TRUE(d.supports64BitProcesses);
  EXPECT_EQ(d.cpuArchitecture, "ARM");
  EXPECT_EQ(d.cpuAddressSize, 64);
  profile.systemVersion = "10.3";
  profile.machine = "";  // the kernel's name, which matches no model rule
  host::ui::DeviceProfile::setCurrent(profile);
  const coreplayer::DeviceDescription older = player->getCapabilities(9);
  EXPECT_TRUE(older.supports32BitProcesses);
  EXPECT_EQ(older.os, "iPhone OS 10.3 " + CTPlayer::machine());
  EXPECT_EQ(older.screenDPI, CTPlayer::screenDPI());
}

TEST_F(DeviceServices, TheFourScreenResolutionLinesReachTheLog) {
  std::vector<std::string> lines;
  const int level = host::logLevel();
  host::setLogLevel(2);
  host::setLogSink([&](const std::string& line) { lines.push_back(line); });
  player->getCapabilities(10);
  host::setLogSink(nullptr);
  host::setLogLevel(level);
  int found = 0;
  for (const char* text : {"hres value is", "vres value is", "hres1 value is", "vres1 value is"})
    for (const std::string& line : lines)
      if (line.find(text) != std::string::npos && line.find("com.tessick.tarro") != std::string::npos) {
        found++;
        break;
      }
  EXPECT_EQ(found, 4);
}

// The platform player writes the performance line for the periodic report too (reason 2), which the core
// player alone leaves out; other reasons write nothing.
TEST_F(DeviceServices, ThePerformanceLineIsWrittenForTheAskedAndThePeriodicReport) {
  std::vector<std::string> lines;
  player->globals->host().traceOutput().setSink([&](const std::string& line) { lines.push_back(line); });
  for (int32_t kind : {1, 2, 0, 3}) player->reportStatistics(kind);
  player->globals->host().traceOutput().setSink(nullptr);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("ver=", 0), 0u) << lines[0];
  EXPECT_EQ(lines[0], lines[1]);
}

TEST_F(DeviceServices, TheFirstLanguageGivesThePlayersLanguageCode) {
  const struct {
    const char* first;
    const char* code;
  } cases[] = {{"zh-Hans-CN", "zh-CN"},
               {"zh-Hant-TW", "zh-TW"},
               {"zh-HK", "zh-TW"},
               {"ja-JP", "ja"},
               {"nl", "nl"},
               {"no", "no"},
               {"eo", "xu"},
               {"", "xu"}};
  for (const auto& c : cases) EXPECT_EQ(CTPlayer::languageCodeOf(c.first), c.code) << c.first;
}

TEST_F(DeviceServices, FSCommandsAreMatchedAfterTheirPrefix) {
  auto* stage = dynamic_cast<coreplayer::PlayerDisplayList*>(player->mainDisplayList.get());
  ASSERT_NE(stage, nullptr);
  const struct {
    const char* command;
    const char* arguments;
    bool answer;
    int32_t scaleMode;  // -1: unchanged
  } cases[] = {
      {"FSCommand:QUIT", "", false, -1},           {"  fscommand:allowscale", "false", true, 3},
      {"fscommand:allowscale", "yes", true, 0},    {"fscommand:allowscale", "false", true, 3},
      {"fscommand:allowscale", "1", true, 0},      {"fscommand:exec", "app", false, -1},
      {"allowscale", "false", false, -1},          {"fscommand:fullscreen", "toggle", true, -1},
      {"fscommand:trapAllKeys", "true", true, -1}, {"fscommand:whatever", "", true, -1},
  };
  for (const auto& c : cases) {
    const uint32_t before = stage->scaleMode();
    EXPECT_EQ(player->handleFSCommand(c.command, c.arguments), c.answer) << c.command;
    EXPECT_EQ(stage->scaleMode(), c.scaleMode < 0 ? before : uint32_t(c.scaleMode)) << c.command;
  }
  EXPECT_TRUE(player->handleFSCommand("FSCommand:showmenu", "false"));
  EXPECT_FALSE(stage->showMenu);
  EXPECT_TRUE(player->handleFSCommand("FSCommand:showmenu", "TRUE"));
  EXPECT_TRUE(stage->showMenu);
}

TEST_F(DeviceServices, AnOpenedURLCarriesItsVariablesOnce) {
  std::vector<std::string> opened;
  host::ui::setURLOpener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  EXPECT_TRUE(player->openURL(" \thttp://a/b", "x=1"));
  EXPECT_TRUE(player->openURL("http://a/b?x=1", "x=1"));
  EXPECT_TRUE(player->openURL("mailto:a@b", ""));
  EXPECT_FALSE(player->openURL("file:///etc/passwd", "")) << "only http, https and mailto are opened";
  EXPECT_FALSE(player->openURL(" \t", ""));
  EXPECT_EQ(opened, (std::vector<std::string>{"http://a/b?x=1", "http://a/b?x=1", "mailto:a@b"}));
  // Content above version 14 keeps a text that is a URL as it stands; older content percent-encodes it.
  opened.clear();
  EXPECT_TRUE(host::ui::openURL("http://[::1]/a", true));
  EXPECT_TRUE(host::ui::openURL("http://[::1]/a", false));
  EXPECT_TRUE(host::ui::openURL("http://a/b c", true));
  EXPECT_EQ(opened, (std::vector<std::string>{"http://[::1]/a", "http://%5B::1%5D/a", "http://a/b%20c"}));
}

// A delegate that runs a background task.
class TaskDelegate : public PlayerAppDelegate {
 public:
  TaskDelegate() { PlayerAppDelegate::setShared(this); }
  ~TaskDelegate() override { PlayerAppDelegate::setShared(nullptr); }
  void notifyASyncMessages() override {}
  bool isBackgroundTaskRunning() const override { return running; }
  void endBackgroundTask() override {
    running = false;
    ended++;
  }
  bool running = true;
  int ended = 0;
};

TEST_F(DeviceServices, TheFixedAndTheDeviceAnswers) {
  host::ui::DeviceProfile pad = pinnedPhone();
  pad.idiom = host::ui::UserInterfaceIdiom::pad;
  host::ui::DeviceProfile::setCurrent(pad);
  EXPECT_EQ(player->maxTouchPoints(), 11);
  host::ui::DeviceProfile::setCurrent(pinnedPhone());
  EXPECT_EQ(player->maxTouchPoints(), 5);
  EXPECT_EQ(player->minimumAccelerometerInterval(), 15);

  const std::vector<const char*> gestures = player->supportedGestures();
  ASSERT_EQ(gestures.size(), 5u) << "input modes 3 include gestures";
  EXPECT_STREQ(gestures.front(), "gestureZoom");
  EXPECT_STREQ(gestures.back(), "gestureSwipe");
  for (const char* g : gestures) EXPECT_STRNE(g, "gesturePressAndTap");

  const std::vector<std::string>* styles = &player->supportedNotificationStyles();
  EXPECT_EQ(*styles, (std::vector<std::string>{"alert", "sound", "badge"}));
  EXPECT_EQ(&player->supportedNotificationStyles(), styles) << "built once";
  EXPECT_EQ(player->subscribeNotifications(nullptr), 7);
  const std::vector<std::string> none, soundAndBadge{"sound", "badge"}, unknown{"alert", "x"};
  EXPECT_EQ(player->subscribeNotifications(&none), 7);
  EXPECT_EQ(player->subscribeNotifications(&soundAndBadge), 3);
  EXPECT_EQ(player->subscribeNotifications(&unknown), -1);
  EXPECT_EQ(player->registeredNotificationTypes, 3) << "an unknown style registers nothing";
  player->unsubscribeNotifications();
  EXPECT_EQ(player->registeredNotificationTypes, 0);

  coreplayer::DisplayConfiguration record;
  EXPECT_FALSE(player->getDisplayConfiguration(&record)) << "no stage view";
  // A Stage3D device: no view asks again on the next tick; render modes other than "auto", "opengl" and
  // "opengles2" get none before the view is looked at.
  bool retry = false;
  EXPECT_EQ(player->createStage3DDevice(nullptr, 0, coreplayer::kProfileBaseline, 0, &retry), nullptr);
  EXPECT_TRUE(retry);
  int notAView = 0;
  for (int32_t renderMode : {1, 3, 6, 23}) {
    retry = true;
    EXPECT_EQ(player->createStage3DDevice(&notAView, renderMode, coreplayer::kProfileBaseline, 0, &retry),
              nullptr)
        << renderMode;
    EXPECT_FALSE(retry) << renderMode;
  }

  // Background tasks switched off while one runs end it through the delegate.
  TaskDelegate delegate;
  player->setBackgroundTasksEnabled(true);
  EXPECT_EQ(delegate.ended, 0);
  player->setBackgroundTasksEnabled(false);
  EXPECT_EQ(delegate.ended, 1);
  player->setBackgroundTasksEnabled(false);
  EXPECT_EQ(delegate.ended, 1) << "no task runs any more";

  // The idle timer is off only while the device is kept awake.
  host::ui::Application* application = host::ui::Application::sharedApplication();
  std::unique_ptr<host::ui::Application> own;
  if (!application) application = &host::ui::Application::install(std::make_unique<host::ui::Application>());
  for (int32_t mode : {1, 0, 2}) {
    player->idleMode = mode;
    player->applyIdleMode();
    EXPECT_EQ(application->isIdleTimerDisabled(), mode == 1) << mode;
  }
}

TEST_F(DeviceServices, TheStackLimitFallsBackWhenTheLimitIsInfinite) {
  int here = 0;
  const auto address = reinterpret_cast<uintptr_t>(&here);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_STACK, &saved), 0);
  if (saved.rlim_cur != RLIM_INFINITY) {
    const uintptr_t limit = CTPlayer::stackLimit();
    EXPECT_LT(limit, address);
    EXPECT_NEAR(double(address - limit), double(saved.rlim_cur), 4096.0);
  }
  if (saved.rlim_max != RLIM_INFINITY) GTEST_SKIP() << "the hard stack limit is finite";
  rlimit infinite = saved;
  infinite.rlim_cur = RLIM_INFINITY;
  ASSERT_EQ(setrlimit(RLIMIT_STACK, &infinite), 0);
  const uintptr_t limit = CTPlayer::stackLimit();
  setrlimit(RLIMIT_STACK, &saved);
  EXPECT_NEAR(double(address - limit), 524288.0, 4096.0);
}

TEST_F(DeviceServices, BackgroundModesOfTheSettingsKeepThePlayerRunning) {
  const host::Bundle saved = host::Bundle::main();
  host::PlistValue::Dict info;
  info.emplace_back("UIBackgroundModes", host::PlistValue::array({host::PlistValue::string("audio")}));
  host::Bundle::setMain(host::Bundle::withInfo("/nowhere", host::PlistValue::dict(info)));
  EXPECT_TRUE(player->mayRunInBackground());
  host::Bundle::setMain(saved);
  SWFPlayer::destroyInstance();
  host_ = SWFPlayer::instance(false);
  player = host_->player();
  EXPECT_FALSE(player->mayRunInBackground()) << "without a background mode";
  player->backgroundTasksEnabled = true;
  EXPECT_TRUE(player->mayRunInBackground());
}

TEST_F(DeviceServices, FontsAndTheKeptCharacterFormat) {
  player->addFont(nullptr, "Serif Sample", 1, 12);
  EXPECT_EQ(player->lookupFont("SERIF sample", 1, 12), nullptr) << "an entry without a font";
  textclassic::ECharFormat first;
  first.setSize(240);
  first.color = 0xFF112233;
  textclassic::ECharFormat& kept = player->charFormatFor(first);
  EXPECT_EQ(kept.size, 240);
  textclassic::ECharFormat second;
  second.setSize(100);
  EXPECT_EQ(&player->charFormatFor(second), &kept) << "one kept format";
  EXPECT_EQ(kept.size, 100);
  EXPECT_EQ(kept.color, 0xFF000000u);
}

// ---- what a script of the launched runtime reads

class DeviceProbeRun : public ::testing::Test, public tarro::support::ScriptAccess<DeviceProbeRun> {
 public:
  void SetUp() override {
    static korvex::CompiledLibraryRecord* const records[] = {&shelltest_movie::record};
    korvex::setCompiledLibraryList(records, 1);
    host::setCommandLineLanguage("ja-JP");
    runtime::deleteRegisteredDeleteables();  // languages an earlier test read without a runtime
    host::ui::DeviceProfile::setCurrent(pinnedPhone());
    CTUtilities::resetCaches();
    QZgc::initEntryLock();
    if (!QZgc::GCHeap::instance()) QZgc::GCHeap::create(QZgc::HeapConfig{});
    setRuntimeEnvironment(RuntimeEnvironment{});
    runtime = getApplicationRuntime();
    runtime->launch("/apps/Game.app", "/apps/Game.app", false, false, std::nullopt, 0);
    player = runtime->player();
    ASSERT_NE(player, nullptr);
    core = runtime->avmCore();
    toplevel = core->toplevel();
  }
  void TearDown() override {
    runShutdownHookOnce();
    setRuntimeEnvironment({});
    korvex::setCompiledLibraryList(nullptr, 0);
    host::ui::DeviceProfile::reset();
    host::setCommandLineLanguage("");
    CTUtilities::resetCaches();
  }
  Atom probe() {
    tarro::support::loadMovieBlock(core, player->rootMovie(), shelltest_movie::record);
    return toplevel->resolveClassByName(core->domainEnvOfMovie(player->rootMovie()), "shelltest.DeviceProbe")
        ->toAtom();
  }

  TARRORuntime* runtime = nullptr;
  CTPlayer* player = nullptr;
  coreplayer::PlayerAvmCore* core = nullptr;
  coreplayer::PlayerToplevel* toplevel = nullptr;
  Atom thrown = korvex::kEmptyAtom;
  void* keep[2] = {};
};

TEST_F(DeviceProbeRun, AScriptReadsThePlatformPlayersAnswers) {
  player->enter([&] {
    Atom cls = probe();
    const int32_t version = player->contentVersion();
    const std::string manufacturer = version > 8 ? "Quarnel%20iOS" : "Halvorn%20iOS";
    const double scale = CTUtilities::scale();
    const std::string size = std::to_string(int(375 * scale)) + "x" + std::to_string(int(667 * scale));
    const std::string golden = "&M=" + manufacturer + "&R=" + size +
                               "&COL=color&AR=1&OS=iPhone%20OS%209.3%20iPhone7,2&ARCH=ARM&L=ja&IME=false"
                               "&PR32=true&PR64=true&CAS=64&LS=ja-JP";
    EXPECT_EQ(std::string(player->capabilitiesServerString(version).c_str()), golden);
    Atom text = korvex::kNullObjectAtom;
    ASSERT_EQ(errorOf([&] { text = call(cls, "serverString"); }), -1) << this->text(thrown);
    EXPECT_NE(this->text(text).find(golden), std::string::npos) << this->text(text);
    EXPECT_EQ(this->text(call(cls, "language")), "ja");
    EXPECT_EQ(this->text(call(cls, "languages")), "ja-JP");
    EXPECT_EQ(this->text(call(cls, "os")), "iPhone OS 9.3 iPhone7,2");
    EXPECT_EQ(number(call(cls, "screenDPI")), CTPlayer::screenDPI());
    EXPECT_EQ(this->text(call(cls, "touchscreenType")), "finger");
    EXPECT_EQ(number(call(cls, "maxTouchPoints")), 5);
    EXPECT_EQ(this->text(call(cls, "supportedGestures")),
              "gestureZoom,gesturePan,gestureRotate,gestureTwoFingerTap,gestureSwipe");
    // A script's fscommand reaches the player's host commands once the player runs its URL request queue.
    auto* stage = dynamic_cast<coreplayer::PlayerDisplayList*>(player->mainDisplayList.get());
    ASSERT_NE(stage, nullptr);
    ASSERT_EQ(errorOf([&] {
                call(cls, "command", {str("allowscale"), str("false")});
              }),
              -1)
        << this->text(thrown);
    EXPECT_EQ(stage->scaleMode(), 0u) << "waiting on the queue";
    player->network->processUrlRequests();
    EXPECT_EQ(stage->scaleMode(), 3u);
    ASSERT_EQ(errorOf([&] {
                call(cls, "command", {str("allowscale"), str("yes")});
              }),
              -1)
        << this->text(thrown);
    player->network->processUrlRequests();
    EXPECT_EQ(stage->scaleMode(), 0u);
  });
}

}  // namespace
}  // namespace ios
