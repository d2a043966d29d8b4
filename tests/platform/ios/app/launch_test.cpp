// The launch and the root content start, run in this process through the program's entry
// (`runApplication`) on the virtual clock: the trace lines the shell writes, the log, and what the runtime
// holds afterwards. The process-wide settings (the active descriptor is made once) make every test use the
// same bundle folder; each test writes the files it needs into it.
#include "platform/ios/app/application_launch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "media/sound/sound_mix.h"
#include "media/sound/sound_mix_globals.h"
#include "natives/events/event_dispatcher_object.h"
#include "platform/host/clock.h"
#include "platform/host/devices/sensor_feeds.h"
#include "platform/host/log.h"
#include "platform/host/plist/property_list.h"
#include "platform/host/runloop/run_loop.h"
#include "platform/host/runloop/worker_run_loop.h"
#include "platform/host/settings/app_descriptor.h"
#include "platform/host/settings/bundle.h"
#include "platform/host/settings/descriptor_namespaces.h"
#include "platform/host/time_base.h"
#include "platform/host/ui/alert.h"
#include "platform/host/ui/application.h"
#include "platform/host/ui/device.h"
#include "platform/host/ui/device_profile.h"
#include "platform/host/ui/image.h"
#include "platform/host/ui/process_info.h"
#include "platform/ios/app/app_controller.h"
#include "platform/ios/app/launch_arguments.h"
#include "platform/ios/app/root_content.h"
#include "platform/ios/app/shell_trace.h"
#include "platform/ios/app/standalone_view.h"
#include "platform/ios/app/swf_player.h"
#include "platform/ios/natives/window_objects.h"
#include "platform/ios/player/ct_player.h"
#include "platform/ios/runtime/application_object.h"
#include "platform/ios/runtime/application_runtime.h"
#include "platform/ios/view/ct_window.h"
#include "platform/ios/view/view_attachment.h"
#include "platform/services/extensions/extension.h"
#include "platform/services/sensors/sensor_services.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/player_display_list.h"
#include "player/core/player/player_globals.h"
#include "player/core/player/player_parts.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "shelltest_movie/shelltest_movie_natives.h"
#include "tests/render/soft/png_image.h"
#include "tests/support/platform_movie.h"
#include "tests/support/script_access.h"
#include "tests/support/tone_movie.h"
#include "tools/bundle/movie_tags.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/compiled_library_record.h"
#include "vm/lib/vector_class.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

// A movie of `frames` empty frames on a 320 x 240 stage at 30 frames a second.
std::vector<uint8_t> movie(uint8_t version, uint16_t frames = 2) {
  using namespace tarro::movie_tags;
  SwfWriter w = header(version, 320 * 20, 240 * 20, 30, frames);
  for (uint16_t i = 0; i < frames; i++) showFrame(w);
  return finish(w);
}

const char* const kDescriptor =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<application "
    "xmlns=\"http://ns.quarnel.com/tarro/application/"
    "33.1\"><id>com.example.launch</id><versionNumber>1.0</versionNumber><initialWindow><content>Sample.swf"
    "</content></initialWindow></application>\n";

class Launch : public ::testing::Test {
 protected:
  static fs::path base() {
    return fs::temp_directory_path() / ("tarro_launch_" + std::to_string(::getpid()));
  }
  static fs::path bundle() { return base() / "Sample.app"; }

  static void SetUpTestSuite() { writeBundle("com.example.launch", false); }
  static void writeBundle(const char* bundleId, bool debug, const char* backgroundMode = nullptr) {
    fs::remove_all(base());
    fs::create_directories(bundle());
    host::PlistValue info = host::PlistValue::dict();
    info.set("CFBundleIdentifier", host::PlistValue::string(bundleId));
    if (debug) info.set("DebugMode", host::PlistValue::boolean(true));
    if (backgroundMode)
      info.set("UIBackgroundModes", host::PlistValue::array({host::PlistValue::string(backgroundMode)}));
    info.set("CFBundleExecutable", host::PlistValue::string("Sample"));
    info.set("CTInitialWindowContent", host::PlistValue::string("Sample.swf"));
    info.set("CTMaxSWFMajorVersion", host::PlistValue::integer(44));
    // The newest descriptor namespace: API version 77.
    info.set("CTNamespaceURI", host::PlistValue::string(host::descriptorNamespaceURI("33.1")));
    info.set("Extensions", host::PlistValue::array({host::PlistValue::string("com.example.Ext")}));
    host::writePropertyListFile((bundle() / "Info.plist").string(), info);
    // The active descriptor is made once, from the main bundle of its first use.
    host::Bundle::setMain(host::Bundle::load(bundle().string()));
  }
  static void TearDownTestSuite() { fs::remove_all(base()); }

  void SetUp() override {
    if (host::CTAppDescriptor::activeDescriptor().appID() != expectedId)
      GTEST_SKIP() << "the process's active descriptor was made before this suite; ctest runs each test in a "
                      "process of its own";
    for (const char* f : {"Sample.swf", "META-INF", "qzs.cfg"}) fs::remove_all(bundle() / f);
    write("META-INF/TARRO/application.xml", kDescriptor);
    write("Sample.swf", movie(44));
    host::CTAppDescriptor& d = host::CTAppDescriptor::activeDescriptor();
    d.args.clear();
    d.urlToOpen.clear();
    d.notificationPayload = host::PlistValue();
    host::ui::DeviceProfile::reset();
    host::ui::AlertPolicy::reset();
    log.clear();
    host::setLogSink([this](const std::string& line) { log.push_back(line); });
    tracePath = (base() / "trace.txt").string();
    ASSERT_TRUE(ios::ShellTrace::open(tracePath));
  }
  void TearDown() override {
    ios::ShellTrace::close();
    host::setLogSink({});
    if (HasFailure())
      for (const std::string& line : log) std::fprintf(stderr, "log: %s", line.c_str());
  }

  static void write(const std::string& relative, const std::string& bytes) {
    fs::create_directories((bundle() / relative).parent_path());
    std::ofstream(bundle() / relative, std::ios::binary) << bytes;
  }
  static void write(const std::string& relative, const std::vector<uint8_t>& bytes) {
    write(relative, std::string(bytes.begin(), bytes.end()));
  }

  // Launches the bundle and runs the main loop for a second of virtual time; `atLaunch` runs after the
  // first launch step (before the second), `inspect` at the end of the run, while the runtime still lives.
  int launch(Lines arguments = {}, host::ui::LaunchOptions options = {},
             std::function<void(ios::TARRORuntime&)> inspect = {}, std::function<void()> atLaunch = {}) {
    host::ScopedVirtualClock clock;
    ios::ApplicationLaunch l;
    l.bundlePath = bundle().string();
    l.dataDirectory = (base() / "data").string();
    l.arguments = std::move(arguments);
    l.options = std::move(options);
    l.run = [&](host::RunLoop& loop) {
      if (atLaunch) atLaunch();
      loop.runFor(host::kNanosPerSecond);
      if (inspect) inspect(*ios::getApplicationRuntime());
      return 0;
    };
    return ios::runApplication(l);
  }

  // A launch whose initial window is closed with the application's autoExit as given: the trace lines
  // from the close on, and whether the window closed (the initial window then forgotten).
  Lines closeTheInitialWindow(bool autoExit, bool* closed) {
    size_t start = 0;
    launch({}, {}, [&](ios::TARRORuntime& runtime) {
      runtime.application()->autoExit = autoExit;
      ios::CTWindow* window = ios::windowOf(*runtime.player());
      if (!window) return;
      start = trace().size();
      window->requestClose();
      host::RunLoop::current().runFor(host::kNanosPerMilli * 20);
      *closed = window->isClosed() && !ios::initialWindow();
    });
    const Lines all = trace();
    return Lines(all.begin() + std::min(start, all.size()), all.end());
  }

  // The trace lines from line `start` on.
  Lines traceSince(size_t start) const {
    const Lines all = trace();
    return Lines(all.begin() + std::min(start, all.size()), all.end());
  }
  // The main loop runs for `ms` milliseconds.
  static void turn(int64_t ms) { host::RunLoop::current().runFor(ms * host::kNanosPerMilli); }
  static long count(const Lines& lines, const std::string& line) {
    return long(std::count(lines.begin(), lines.end(), line));
  }
  Lines trace() const {
    std::ifstream in(tracePath);
    Lines lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool traced(const std::string& prefix) const {
    for (const std::string& l : trace())
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  }
  size_t logCount(const std::string& part) const {
    return std::count_if(log.begin(), log.end(),
                         [&](const std::string& l) { return l.find(part) != l.npos; });
  }

  Lines log;
  std::string tracePath;
  std::string expectedId = "com.example.launch";
};

// The same bundle launched for debugging ("DebugMode").
class DebugLaunch : public Launch {
 protected:
  static void SetUpTestSuite() { writeBundle("com.example.debug", true); }
  void SetUp() override {
    expectedId = "com.example.debug";
    Launch::SetUp();
  }
};

// The same bundle declaring the "audio" background mode, whose movie plays a long tone.
class AudioBackgroundLaunch : public Launch {
 protected:
  static void SetUpTestSuite() { writeBundle("com.example.audio", false, "audio"); }
  void SetUp() override {
    expectedId = "com.example.audio";
    Launch::SetUp();
    write("Sample.swf", tarro::testing::toneMovie(44, 1, 30));
  }
};

// The same bundle declaring the "location" background mode.
class LocationBackgroundLaunch : public Launch {
 protected:
  static void SetUpTestSuite() { writeBundle("com.example.location", false, "location"); }
  void SetUp() override {
    expectedId = "com.example.location";
    Launch::SetUp();
  }
};

}  // namespace

TEST_F(Launch, TraceFollowsTheLaunchOrder) {
  ASSERT_EQ(launch({"--", "a", "b"}), 0);
  const Lines expected = {
      "heap initialSize=256",
      "runtime.launch",
      "enterAVM.posted",
      "window.key",
      "descriptor.read",
      "window.initial type=normal chrome=standard",
      "root.load app:/Sample.swf",
      "activate",
      "root.loaded",
      "event resize",
      "event status code=primary level=status",
      "event invoke reason=standard args=[\"a\",\"b\"]",
      "display.create kind=0 engine=1 gl=surfaceless",  // the first frame makes the stage's display
  };
  EXPECT_EQ(trace(), expected);
}

TEST_F(Launch, ALoneArgumentGivesNoInvokeArguments) {
  ASSERT_EQ(launch({"a"}), 0);
  EXPECT_TRUE(traced("event invoke reason=standard args=[]"));
}

// Files opened before the second launch step become the launch arguments when the process's second argument
// is a "-psn_" one, and are dropped otherwise; opened later, they are an invoke event of their paths.
TEST_F(Launch, OpenedFilesBecomeLaunchArgumentsOrAnInvoke) {
  auto openFiles = [](Lines paths) {
    return [paths] { host::ui::Application::sharedApplication()->openFiles(paths); };
  };
  Lines withPsn, without;
  ASSERT_EQ(launch(
                {"-psn_0_42"}, {},
                [&](ios::TARRORuntime&) { withPsn = host::CTAppDescriptor::activeDescriptor().args; },
                openFiles({"/docs/a.txt", "/docs/b.txt"})),
            0);
  ASSERT_EQ(
      launch(
          {"a"}, {}, [&](ios::TARRORuntime&) { without = host::CTAppDescriptor::activeDescriptor().args; },
          openFiles({"/docs/a.txt"})),
      0);
  ASSERT_EQ(withPsn.size(), 3u);
  EXPECT_EQ(Lines(withPsn.begin() + 1, withPsn.end()), (Lines{"/docs/a.txt", "/docs/b.txt"}));
  ASSERT_EQ(without.size(), 2u);
  EXPECT_EQ(without[1], "a");

  launch({}, {}, [&](ios::TARRORuntime&) {
    host::ui::Application::sharedApplication()->openFiles({"/docs/c.txt", "/docs/d e.txt"});
  });
  EXPECT_TRUE(traced("event invoke reason=standard args=[\"/docs/c.txt\",\"/docs/d e.txt\"]"));
}

TEST_F(Launch, RegisterForSystemEventsIsDroppedInSecondPlaceOnly) {
  Lines seen;
  launch({"-RegisterForSystemEvents"}, {},
         [&](ios::TARRORuntime&) { seen = host::CTAppDescriptor::activeDescriptor().args; });
  EXPECT_EQ(seen, (Lines{bundle().string() + "/Sample"}));
  launch({"x", "-RegisterForSystemEvents"}, {},
         [&](ios::TARRORuntime&) { seen = host::CTAppDescriptor::activeDescriptor().args; });
  EXPECT_EQ(seen, (Lines{bundle().string() + "/Sample", "x", "-RegisterForSystemEvents"}));
}

TEST_F(Launch, NotificationPayloadOfTheLaunchOptionsReachesTheDescriptor) {
  host::PlistValue payload = host::PlistValue::dict({{"alert", host::PlistValue::string("hello")}});
  host::ui::LaunchOptions options =
      host::PlistValue::dict({{host::ui::kLaunchOptionsRemoteNotificationKey, payload}});
  host::PlistValue stored;
  launch({}, options,
         [&](ios::TARRORuntime&) { stored = host::CTAppDescriptor::activeDescriptor().notificationPayload; });
  EXPECT_EQ(stored, payload);
  // At API level 77 (a version 44 movie, the newest descriptor namespace) the reason follows the payload.
  EXPECT_TRUE(traced("event invoke reason=notification args=[{alert=hello}]"));
}

TEST_F(Launch, PayloadAfterTheSecondStepDoesNotReachTheDescriptor) {
  host::PlistValue payload = host::PlistValue::dict({{"k", host::PlistValue::string("v")}});
  host::ui::LaunchOptions options =
      host::PlistValue::dict({{host::ui::kLaunchOptionsRemoteNotificationKey, payload}});
  bool entered = false;
  host::PlistValue stored;
  launch({}, {}, [&](ios::TARRORuntime&) {
    ios::CTAppController* delegate = ios::CTAppController::shared();
    entered = delegate->haveEnteredAvm();
    delegate->storeLaunchNotification(options);
    stored = host::CTAppDescriptor::activeDescriptor().notificationPayload;
  });
  EXPECT_TRUE(entered);
  EXPECT_TRUE(stored.isNone());
}

TEST_F(Launch, MissingOrMalformedDescriptorLoadsNothingAndLogsOneLine) {
  struct Case {
    const char* name;
    std::optional<std::string> text;
  } cases[] = {
      {"missing", std::nullopt},
      {"not xml", std::string("<application><id>x</application>")},
      {"empty", std::string("")},
      {"text only", std::string("just words")},
  };
  for (const Case& c : cases) {
    SetUp();
    if (c.text)
      write("META-INF/TARRO/application.xml", *c.text);
    else
      fs::remove(bundle() / "META-INF/TARRO/application.xml");
    EXPECT_EQ(launch(), 0) << c.name;
    EXPECT_FALSE(traced("root.load")) << c.name;
    EXPECT_FALSE(traced("event invoke")) << c.name;
    EXPECT_TRUE(traced("activate")) << c.name;
    EXPECT_EQ(logCount("application start:"), 1u) << c.name;
    EXPECT_EQ(traced("descriptor.missing"), !c.text.has_value()) << c.name;
    TearDown();
  }
}

TEST_F(Launch, RootMovieVersionAgainstTheMaximum) {
  struct Case {
    std::vector<uint8_t> file;
    bool loads;
    int apiVersion;
  } cases[] = {
      {movie(45), false, 0},  {movie(44), true, 77},
      {movie(255), true, 77}, {{'F', 'W', 'S'}, true, 77},  // three bytes: no version, the maximum's level
      {movie(10), true, 9},
  };
  for (const Case& c : cases) {
    SetUp();
    write("Sample.swf", c.file);
    int api = -1;
    launch({}, {}, [&](ios::TARRORuntime& runtime) { api = runtime.apiVersion; });
    EXPECT_EQ(traced("root.load"), c.loads) << c.file.size();
    EXPECT_EQ(logCount("3311"), c.loads ? 0u : 1u);
    if (c.loads) {
      EXPECT_EQ(api, c.apiVersion);
    }
    TearDown();
  }
}

TEST_F(Launch, ExtensionsLoadFromTheirFoldersAndOneWithoutAFolderIsSkipped) {
  ASSERT_EQ(launch(), 0);
  EXPECT_EQ(logCount("extensions:"), 0u);
  EXPECT_TRUE(traced("root.load app:/Sample.swf"));
  SetUp();
  write("META-INF/TARRO/extensions/com.example.Ext/META-INF/NEX/extension.xml",
        "<extension><platforms><platform name='default'><applicationDeployment/></platform><platform "
        "name='iPhone-ARM'><applicationDeployment><nativeLibrary>libExt.a</nativeLibrary><initializer>Init"
        "</initializer></applicationDeployment></platform></platforms></extension>");
  // The chosen platform's script library: a script movie (file attributes with the script bit).
  using namespace tarro::movie_tags;
  SwfWriter library = header(13, 20, 20, 30, 1);
  library.beginTag(69, false);
  library.writeU32(0x08);
  library.endTag();
  showFrame(library);
  write("META-INF/TARRO/extensions/com.example.Ext/META-INF/NEX/iPhone-ARM/library.swf", finish(library));
  bool registered = false;
  ASSERT_EQ(launch({}, {},
                   [&](ios::TARRORuntime& runtime) {
                     runtime.player()->enter([&] {
                       registered = coreplayer::findExtension(
                                        runtime.avmCore(),
                                        runtime.avmCore()->newStringUTF8Cstr("com.example.Ext")) != nullptr;
                     });
                   }),
            0);
  EXPECT_TRUE(registered);
  EXPECT_TRUE(traced("root.load app:/Sample.swf"));
}

TEST_F(Launch, RootMovieLoadsIntoThePlayerThroughTheAppLoader) {
  write("Sample.swf", movie(10, 3));
  int32_t loaded = -1, total = 0;
  launch({}, {}, [&](ios::TARRORuntime& runtime) {
    coreplayer::ScriptPlayer* root = runtime.player()->rootMovie();
    loaded = root->bytesLoaded;
    total = root->totalLength;
  });
  EXPECT_GT(total, 0);
  EXPECT_EQ(loaded, total);
}

TEST_F(Launch, StageViewBindsThePlayerAndTheStageIsShown) {
  bool shown = false, loaded = false, windowActive = false;
  ios::CTPlayer* bound = nullptr;
  ios::CTPlayer* player = nullptr;
  bool viewOfItsController = false;
  launch({}, {}, [&](ios::TARRORuntime& runtime) {
    ios::CTStandaloneViewController* controller = ios::CTAppController::shared()->controller();
    ios::CTStandaloneView* standalone = controller->standaloneView();
    viewOfItsController = standalone->stageViewController() &&
                          standalone->stageViewController()->view().get() == standalone->stageView() &&
                          standalone->stageView()->superview() == standalone;
    loaded = controller->isStageLoaded();
    shown = !controller->standaloneView()->isHidden();
    bound = controller->standaloneView()->stageView()->player();
    player = runtime.player();
    if (ios::CTWindow* window = ios::windowOf(*player)) windowActive = window->activeFlag();
  });
  EXPECT_NE(player, nullptr);
  EXPECT_EQ(bound, player);
  EXPECT_TRUE(loaded);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(windowActive) << "the invoke dispatch activates the initial window";
  EXPECT_TRUE(viewOfItsController) << "the stage view is its controller's view, inside the standalone view";
}

// The initial window on the launched runtime owns no windows: a new empty Vector.<NativeWindow> each time.
TEST_F(Launch, TheInitialWindowOwnsNoWindows) {
  uint32_t owned = 1;
  bool sameVector = true, ofNativeWindows = false;
  launch({}, {}, [&](ios::TARRORuntime& runtime) {
    ios::CTWindow* window = ios::windowOf(*runtime.player());
    ASSERT_NE(window, nullptr);
    coreplayer::PlayerToplevel* toplevel = runtime.toplevel();
    runtime.player()->enter([&] {
      korvex::VectorObject* first = window->ownedWindows(toplevel);
      owned = first->length();
      sameVector = first == window->ownedWindows(toplevel);
      korvex::ClassClosure* nativeWindow = toplevel->platformClass(scripts_platform_ids::kClass_NativeWindow);
      ofNativeWindows =
          first->vectorClass() == korvex::VectorClass::getTypedVectorClass(toplevel, nativeWindow);
    });
  });
  EXPECT_EQ(owned, 0u);
  EXPECT_FALSE(sameVector);
  EXPECT_TRUE(ofNativeWindows);
}

TEST_F(Launch, PlayerLivesOnTheRuntimesCollectorWithTheDescriptorKept) {
  QZgc::GC* runtimeGc = nullptr;
  QZgc::GC* playerGc = nullptr;
  bool descriptorKept = false;
  std::string identity;
  launch({}, {}, [&](ios::TARRORuntime& runtime) {
    runtimeGc = runtime.gc();
    playerGc = runtime.player()->gc;
    ASSERT_NE(runtime.application(), nullptr);
    descriptorKept = runtime.application()->applicationDescriptor() != nullptr;
    identity = runtime.application()->applicationID;
  });
  EXPECT_NE(runtimeGc, nullptr);
  EXPECT_EQ(playerGc, runtimeGc);
  EXPECT_TRUE(descriptorKept);
  EXPECT_EQ(identity, "com.example.launch");
}

// The player reads its own settings from the packaged descriptor: the elements of the descriptor's
// namespace, directly under its root or inside "initialWindow"; the start-up also installed the worker run
// loops' safe lock wait.
TEST_F(Launch, ThePlayerReadsItsSettingsFromThePackagedDescriptor) {
  write("META-INF/TARRO/application.xml",
        std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<application "
                    "xmlns=\"http://ns.quarnel.com/tarro/application/33.1\" xmlns:o=\"urn:other\">"
                    "<id>com.example.launch</id><o:name>Other</o:name><name>Sample<![CDATA[App]]></name>"
                    "<initialWindow><content>Sample.swf</content><o:renderMode>gpu</o:renderMode>"
                    "<renderMode>cpu</renderMode></initialWindow></application>\n"));
  const struct {
    bool window;
    const char* name;
    std::optional<std::string> text;
  } rows[] = {
      {false, "id", "com.example.launch"}, {false, "name", "SampleApp"}, {false, "content", std::nullopt},
      {true, "content", "Sample.swf"},     {true, "renderMode", "cpu"},  {true, "id", std::nullopt},
  };
  std::vector<std::optional<std::string>> read;
  uint32_t renderMode = 99;
  int32_t namespaceIndex = 0;
  launch({}, {}, [&](ios::TARRORuntime& runtime) {
    const coreplayer::ApplicationDescriptor* d = runtime.player()->applicationDescriptor();
    ASSERT_NE(d, nullptr);
    for (const auto& row : rows)
      read.push_back(row.window ? d->initialWindowElement(row.name) : d->applicationElement(row.name));
    namespaceIndex = runtime.player()->descriptorNamespaceIndex();
    runtime.player()->enter([&] { renderMode = runtime.player()->renderMode(); });
  });
  ASSERT_EQ(read.size(), std::size(rows));
  for (size_t i = 0; i < read.size(); i++) EXPECT_EQ(read[i], rows[i].text) << rows[i].name;
  EXPECT_EQ(renderMode, coreplayer::kRenderCpu);
  EXPECT_EQ(namespaceIndex, 77) << "the index of the bundle's descriptor namespace";
  EXPECT_NE(host::WorkerRunLoop::lockWait(), nullptr);
}

// The window-closed hook: the initial window's close sends "exiting" to the application when autoExit is
// on, and nothing when it is off.
// Suites of their own (a process each): a closed window and a termination leave the process's application
// state behind them.
class ClosingLaunch : public Launch {};
class TerminatingLaunch : public Launch {};

TEST_F(ClosingLaunch, ClosingTheInitialWindowEndsTheApplicationWhenItAutoExits) {
  bool closed = false;
  const Lines after = closeTheInitialWindow(true, &closed);
  EXPECT_TRUE(closed);
  const auto close = std::find(after.begin(), after.end(), "event close");
  ASSERT_NE(close, after.end());
  EXPECT_EQ(std::count(close, after.end(), "event exiting"), 1);
}

TEST_F(ClosingLaunch, ClosingTheInitialWindowKeepsAnApplicationThatDoesNotAutoExit) {
  bool closed = false;
  const Lines after = closeTheInitialWindow(false, &closed);
  EXPECT_TRUE(closed);
  EXPECT_NE(std::find(after.begin(), after.end(), "event close"), after.end());
  EXPECT_EQ(std::count(after.begin(), after.end(), "event exiting"), 0);
}

// A termination that finds the player's close pending closes the player and leaves the end of the process
// to that close: the delegate runs no shutdown of its own.
TEST_F(TerminatingLaunch, ATerminationWithAPendingPlayerCloseOnlyClosesThePlayer) {
  bool live = true, terminated = true, shutDown = true;
  launch({}, {}, [&](ios::TARRORuntime& runtime) {
    ios::CTPlayer* player = runtime.player();
    player->requestClose();
    host::ui::Application::sharedApplication()->terminate();
    live = coreplayer::PlatformGlobals::isLivePlayer(player);
    terminated = ios::CTAppController::shared()->terminated();
    shutDown = traced("runtime.shutdown");
  });
  EXPECT_TRUE(traced("app.terminate"));
  EXPECT_FALSE(live);
  EXPECT_FALSE(terminated);
  EXPECT_FALSE(shutDown);
}

// With category 3 on (the administrator's "EnableFileLogging"), the initial window writes the launch time
// and the runtime's construction time, on the launch's virtual clock, to "playerinstancemanagement.txt".
TEST_F(Launch, TheInitialWindowLogsTheLaunchAndRuntimeConstructionTimes) {
  write("qzs.cfg", "EnableFileLogging=8\n");
  uint64_t constructed = 0;
  double inspected = 0;
  launch({}, {}, [&](ios::TARRORuntime& runtime) {
    constructed = runtime.constructionTime();
    inspected = host::getUtcMilliseconds();
  });
  fs::path logFile;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(base() / "data"))
    if (e.path().filename() == "playerinstancemanagement.txt") logFile = e.path();
  ASSERT_FALSE(logFile.empty());
  std::ifstream in(logFile);
  unsigned long long first = 0, second = 0;
  std::string line1, line2;
  std::getline(in, line1);
  std::getline(in, line2);
  ASSERT_EQ(std::sscanf(line1.c_str(), "StartupTime1: %llu", &first), 1) << line1;
  ASSERT_EQ(std::sscanf(line2.c_str(), "StartupTime2: %llu", &second), 1) << line2;
  EXPECT_EQ(second, constructed);
  EXPECT_GE(second, first) << "the runtime is made after the launch began";
  EXPECT_GE(first, static_cast<uint64_t>(1.0e12)) << "the virtual clock's wall time starts there";
  EXPECT_LT(static_cast<double>(second), inspected) << "made before the second the launch ran";
}

TEST_F(Launch, SandboxHomeIsTheCurrentDirectoryOfTheLaunch) {
  std::string cwd;
  launch({}, {}, [&](ios::TARRORuntime&) { cwd = fs::current_path().string(); });
  EXPECT_EQ(fs::canonical(cwd), fs::canonical(base() / "data" / "com.example.launch"));
  EXPECT_TRUE(fs::is_directory(base() / "data/com.example.launch/Library/Preferences"));
}

TEST_F(Launch, VisibleStatusBarGrowsTheWindowFrameFromTheOrigin) {
  host::ui::DeviceProfile profile = host::ui::DeviceProfile::current();
  profile.statusBarVisible = true;
  profile.statusBarHeight = 20;
  profile.screenSize = {320, 480};
  host::ui::DeviceProfile::setCurrent(profile);
  host::ui::CGRect frame;
  launch({}, {}, [&](ios::TARRORuntime&) { frame = ios::CTAppController::shared()->window()->frame(); });
  EXPECT_EQ(frame, host::ui::CGRect::make(0, 0, 320, 480 - 20 + 20));
  host::ui::DeviceProfile::reset();
}

// The launch image shows from the first launch step; the window glue puts it behind the stage, and the
// stage's controller takes the window when the stage has loaded.
TEST_F(Launch, TheLaunchImageShowsUntilTheStageAndStaysBehindIt) {
  host::ui::DeviceProfile profile = host::ui::DeviceProfile::current();
  profile.model = "iPhone";
  profile.screenSize = {320, 480};
  profile.scale = profile.nativeScale = 1;
  host::ui::DeviceProfile::setCurrent(profile);
  coreplayer::PngImage png{32, 48, std::vector<uint32_t>(32 * 48, 0xFF2255AAu)};
  ASSERT_TRUE(coreplayer::writePng((bundle() / "Default.png").string(), png));
  uint32_t atLaunchColour = 0, behindColour = 0;
  bool launchIsRoot = false, stageIsRoot = false, stageLoaded = false;
  launch(
      {}, {},
      [&](ios::TARRORuntime&) {
        host::ui::Window* window = ios::CTAppController::shared()->window();
        ios::CTStandaloneViewController* stage = ios::CTAppController::shared()->controller();
        stageIsRoot = window->rootViewController().get() == stage;
        stageLoaded = stage->isStageLoaded();
        auto* behind = dynamic_cast<host::ui::ImageView*>(window->subviews().front().get());
        if (behind && behind->image()) behindColour = behind->image()->pixel(0, 0);
      },
      [&] {
        host::ui::Window* window = ios::CTAppController::shared()->window();
        auto* launchController =
            dynamic_cast<ios::CTDefaultImageViewController*>(window->rootViewController().get());
        launchIsRoot = launchController != nullptr;
        if (launchController && launchController->defaultImageView() &&
            launchController->defaultImageView()->image())
          atLaunchColour = launchController->defaultImageView()->image()->pixel(0, 0);
      });
  host::ui::DeviceProfile::reset();
  fs::remove(bundle() / "Default.png");
  EXPECT_TRUE(launchIsRoot);
  EXPECT_EQ(atLaunchColour, 0xFF2255AAu);
  EXPECT_TRUE(stageLoaded);
  EXPECT_TRUE(stageIsRoot);
  EXPECT_EQ(behindColour, 0xFF2255AAu);
}

TEST_F(DebugLaunch, PlayerHostAndDelegateRunInDebugMode) {
  bool hostDebug = false, delegateDebug = false;
  launch({}, {}, [&](ios::TARRORuntime& runtime) {
    hostDebug = ios::SWFPlayer::current() && ios::SWFPlayer::current()->debug();
    delegateDebug = ios::CTAppController::shared()->debuggerMode();
    EXPECT_TRUE(runtime.debug);
  });
  EXPECT_TRUE(hostDebug);
  EXPECT_TRUE(delegateDebug);
  EXPECT_TRUE(traced("event invoke"));
}

// The movie loader's report of script blocks of real bytecode reaches the launched player: in a debug
// launch the alert is shown once for two blocks, otherwise never.
TEST_F(DebugLaunch, RealBytecodeShowsTheUncompiledScriptAlertOnce) {
  host::ui::AlertPolicy::reset();
  ASSERT_EQ(launch({}, {},
                   [](ios::TARRORuntime& runtime) {
                     ASSERT_NE(runtime.player(), nullptr);
                     runtime.player()->reportUncompiledScript();
                     runtime.player()->reportUncompiledScript();
                   }),
            0);
  EXPECT_EQ(host::ui::AlertPolicy::shownCount(), 1);
}

// A legacy movie of two frames, each with a DoAction block (bytes that would stop the movie, were they run).
std::vector<uint8_t> actionMovie(uint8_t version) {
  using namespace tarro::movie_tags;
  SwfWriter w = header(version, 320 * 20, 240 * 20, 30, 2);
  for (int frame = 0; frame < 2; frame++) {
    doAction(w, {0x07});
    showFrame(w);
  }
  return finish(w);
}

// Suites of their own: the alert's flag belongs to the process.
class DebugLaunchOfActions : public DebugLaunch {};
class LaunchOfActions : public Launch {};

// The platform player's before-action hook: in a debug launch the first DoAction shows the alert, and a
// second movie's DoActions show none.
TEST_F(DebugLaunchOfActions, TheFirstDoActionShowsTheUncompiledScriptAlert) {
  if (ios::uncompiledScriptAlertShown()) GTEST_SKIP() << "this process showed the alert already";
  write("Sample.swf", actionMovie(6));
  ASSERT_EQ(launch(), 0);
  EXPECT_EQ(host::ui::AlertPolicy::shownCount(), 1);
  EXPECT_TRUE(ios::uncompiledScriptAlertShown());
  host::ui::AlertPolicy::reset();
  write("Sample.swf", actionMovie(7));
  ASSERT_EQ(launch(), 0);
  EXPECT_EQ(host::ui::AlertPolicy::shownCount(), 0) << "once per process";
}

TEST_F(LaunchOfActions, OutsideADebugLaunchDoActionsShowNoAlert) {
  write("Sample.swf", actionMovie(6));
  ASSERT_EQ(launch(), 0);
  EXPECT_EQ(host::ui::AlertPolicy::shownCount(), 0);
  EXPECT_FALSE(ios::uncompiledScriptAlertShown());
}

TEST_F(Launch, OutsideADebugLaunchRealBytecodeShowsNoAlert) {
  host::ui::AlertPolicy::reset();
  ASSERT_EQ(launch({}, {},
                   [](ios::TARRORuntime& runtime) {
                     ASSERT_NE(runtime.player(), nullptr);
                     runtime.player()->reportUncompiledScript();
                   }),
            0);
  EXPECT_EQ(host::ui::AlertPolicy::shownCount(), 0);
}

TEST(UncompiledScriptAlert, ShownOncePerProcess) {
  host::ui::AlertPolicy::reset();
  Lines log;
  host::setLogSink([&](const std::string& line) { log.push_back(line); });
  ios::showUncompiledScriptAlert();
  ios::showUncompiledScriptAlert();
  host::setLogSink({});
  EXPECT_TRUE(ios::uncompiledScriptAlertShown());
  EXPECT_EQ(host::ui::AlertPolicy::shownCount(), 1);
}

// The stage's orientation events reach script listeners of the launched runtime's stage: below API level
// 24 a listener that prevents "orientationChanging" refuses the turn, and a device turn that the stage
// follows reaches the stage as "orientationChange".
class StageOrientationScript : public tarro::support::ScriptAccess<StageOrientationScript> {
 public:
  explicit StageOrientationScript(ios::TARRORuntime& runtime)
      : player(runtime.player()), core(runtime.avmCore()), toplevel(core->toplevel()) {
    tarro::support::loadMovieBlock(core, player->rootMovie(), shelltest_movie::record);
    probe =
        toplevel
            ->resolveClassByName(core->domainEnvOfMovie(player->rootMovie()), "shelltest.ApplicationProbe")
            ->toAtom();
    // The movie's script made the main window's Stage, on the list's root.
    auto* list = dynamic_cast<coreplayer::PlayerDisplayList*>(player->mainDisplayList.get());
    if (!list || !list->root) return;
    stage = static_cast<coreplayer::EventDispatcherObject*>(
        static_cast<korvex::ScriptObject*>(list->root->getScriptObject()));
  }
  // Runs f as the root movie's code.
  template <class F>
  void asMovieCode(F f) {
    coreplayer::ScriptPlayer* movie = player->rootMovie();
    auto* code =
        coreplayer::PlayerCodeContext::create(core->gc(), core->domainEnvOfMovie(movie), movie, nullptr);
    korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(code));
    f();
  }
  void listen(const char* type, const char* listener) {
    asMovieCode([&] {
      stage->addEventListener(core->internStringLatin1(type), object(get(probe, listener)), false, 0, false);
    });
  }
  void forget(const char* type, const char* listener) {
    stage->removeEventListener(core->internStringLatin1(type), object(get(probe, listener)), false);
  }
  std::string seen() { return text(get(probe, "seen")); }

  ios::CTPlayer* player;
  coreplayer::PlayerAvmCore* core;
  coreplayer::PlayerToplevel* toplevel;
  coreplayer::EventDispatcherObject* stage = nullptr;
  Atom probe = korvex::kNullObjectAtom;
  Atom thrown = korvex::kEmptyAtom;
  void* keep[2] = {};
};

// A movie of script VM content, version 17: API level 23 under this descriptor.
std::vector<uint8_t> scriptVmMovie() {
  using namespace tarro::movie_tags;
  SwfWriter w = header(17, 320 * 20, 240 * 20, 30, 2);
  fileAttributes(w, kScriptVmContent);
  backgroundColour(w, 0x4080C0);
  showFrame(w);
  showFrame(w);
  return finish(w);
}

TEST_F(Launch, StageListenersHearTheRotationAndMayRefuseIt) {
  static korvex::CompiledLibraryRecord* const records[] = {&shelltest_movie::record};
  korvex::setCompiledLibraryList(records, 1);
  write("Sample.swf", scriptVmMovie());
  bool refused = true, allowed = false, turned = false;
  host::ui::Color background;
  long orientation = 0;
  std::string heard;
  launch({}, {}, [&](ios::TARRORuntime& runtime) {
    ios::CTStandaloneViewController* controller = ios::CTAppController::shared()->controller();
    ASSERT_TRUE(controller->isStageLoaded());
    ASSERT_EQ(runtime.apiVersion, 23);
    controller->setAspectRatio(ios::kAspectRatioAny);
    controller->setAutoOrients(true);
    std::unique_ptr<StageOrientationScript> made;
    runtime.player()->enter([&] { made = std::make_unique<StageOrientationScript>(runtime); });
    StageOrientationScript& script = *made;
    ASSERT_NE(script.stage, nullptr);
    runtime.player()->enter([&] {
      script.listen("orientationChanging", "record");
      script.listen("orientationChanging", "refuse");
      script.listen("orientationChange", "record");
    });
    refused = !controller->shouldAutorotateToInterfaceOrientation(3);
    runtime.player()->enter([&] { script.forget("orientationChanging", "refuse"); });
    allowed = controller->shouldAutorotateToInterfaceOrientation(3);
    // The device turns; the system rotates the interface and the rotation ends on the next turn.
    host::ui::Device::currentDevice().setOrientation(host::ui::kDeviceOrientationLandscapeLeft);
    turned = host::ui::Application::sharedApplication()->rotateInterfaceToDeviceOrientation();
    host::RunLoop::current().runFor(host::kNanosPerMilli * 20);
    orientation = controller->orientation();
    background = controller->standaloneView()->backgroundColor();
    runtime.player()->enter([&] { heard = script.seen(); });
    host::ui::Device::currentDevice().setOrientation(host::ui::kDeviceOrientationPortrait);
  });
  korvex::setCompiledLibraryList(nullptr, 0);
  EXPECT_TRUE(refused) << "a prevented orientationChanging refuses the turn";
  EXPECT_TRUE(allowed);
  EXPECT_TRUE(turned);
  EXPECT_EQ(orientation, 3);
  EXPECT_EQ(heard, "orientationChanging;orientationChanging;orientationChange;");
  EXPECT_TRUE(traced("event orientationChange default rotatedRight"));
  // The root view takes the stage's colour.
  EXPECT_EQ(background, (host::ui::Color{0x40 / 255.0, 0x80 / 255.0, 0xC0 / 255.0, 1.0}));
}

// The launched runtime's Stage asks the platform player's stage hooks: the display state goes full screen
// through the stage view's client once (asking again is refused with 2152, "normal" returns), the source
// rectangle is kept (the player's root content is below version 17) until one of negative width unsets it,
// the orientation answers come from the
// stage's view, and the drag manager checks its target and its clipboard (2007).
TEST_F(Launch, TheStageAsksThePlatformForItsDisplayStateAndOrientation) {
  static korvex::CompiledLibraryRecord* const records[] = {&shelltest_movie::record};
  korvex::setCompiledLibraryList(records, 1);
  write("Sample.swf", scriptVmMovie());
  std::vector<std::string> seen;
  launch({}, {}, [&](ios::TARRORuntime& runtime) {
    std::unique_ptr<StageOrientationScript> made;
    runtime.player()->enter([&] { made = std::make_unique<StageOrientationScript>(runtime); });
    StageOrientationScript& script = *made;
    ASSERT_NE(script.stage, nullptr);
    const korvex::Atom stage = script.stage->toAtom();
    runtime.player()->enter([&] {
      seen.push_back(script.text(script.get(stage, "displayState")));
      seen.push_back(std::to_string(
          script.errorOf([&] { script.set(stage, "displayState", script.str("fullScreen")); })));
      seen.push_back(script.text(script.get(stage, "displayState")));
      seen.push_back(std::to_string(
          script.errorOf([&] { script.set(stage, "displayState", script.str("fullScreen")); })));
      seen.push_back(
          std::to_string(script.errorOf([&] { script.set(stage, "displayState", script.str("tiny")); })));
      seen.push_back(
          std::to_string(script.errorOf([&] { script.set(stage, "displayState", script.str("normal")); })));
      seen.push_back(script.text(script.get(stage, "displayState")));
      korvex::ClassClosure* rectangle =
          script.toplevel->platformClass(scripts_platform_ids::kClass_Rectangle);
      script.set(
          stage, "fullScreenSourceRect",
          script.construct(rectangle, {script.num(0), script.num(0), script.num(100), script.num(50)}));
      seen.push_back(script.text(script.get(stage, "fullScreenSourceRect")));
      script.set(stage, "fullScreenSourceRect",
                 script.construct(rectangle, {script.num(0), script.num(0), script.num(-1), script.num(50)}));
      seen.push_back(script.text(script.get(stage, "fullScreenSourceRect")));
      seen.push_back(script.text(script.get(stage, "deviceOrientation")));
      seen.push_back(script.text(script.get(stage, "supportedOrientations")));
      seen.push_back(script.text(script.get(stage, "wmodeGPU")));
      korvex::ClassClosure* drag =
          script.toplevel->platformClass(scripts_platform_ids::kClass_NativeDragManager);
      ASSERT_NE(drag, nullptr);
      const korvex::Atom null = korvex::kNullObjectAtom;
      seen.push_back(
          std::to_string(script.errorOf([&] { script.call(drag->toAtom(), "acceptDragDrop", {null}); })));
      seen.push_back(std::to_string(script.errorOf([&] {
        script.call(drag->toAtom(), "doDrag", {null, null});
      })));
      seen.push_back(script.text(script.get(drag->toAtom(), "isSupported")));
    });
  });
  korvex::setCompiledLibraryList(nullptr, 0);
  EXPECT_EQ(seen, (Lines{"normal", "-1", "fullScreen", "2152", "2008", "-1", "normal",
                         "(x=0, y=0, w=100, h=50)", "null", "default",
                         "default,rotatedLeft,rotatedRight,upsideDown", "false", "2007", "2007", "false"}));
}

// Each change of the display state that the status bar follows reaches the stage's listeners as a
// FullScreenEvent with the new state and the request's input flag (the flag reads false outside full
// screen); a change asked for during a rotation is heard only when the rotation ends. Full screen with a
// source rectangle scales the stage view to fill when the bounds change during a rotation.
TEST_F(Launch, TheStageHearsEachFullScreenChangeTheStatusBarFollows) {
  static korvex::CompiledLibraryRecord* const records[] = {&shelltest_movie::record};
  korvex::setCompiledLibraryList(records, 1);
  write("Sample.swf", scriptVmMovie());
  std::vector<std::string> seen;
  std::vector<int> modes;
  launch({}, {}, [&](ios::TARRORuntime& runtime) {
    ios::CTStandaloneViewController* controller = ios::CTAppController::shared()->controller();
    host::ui::Application* app = host::ui::Application::sharedApplication();
    std::unique_ptr<StageOrientationScript> made;
    runtime.player()->enter([&] { made = std::make_unique<StageOrientationScript>(runtime); });
    StageOrientationScript& script = *made;
    ASSERT_NE(script.stage, nullptr);
    const korvex::Atom stage = script.stage->toAtom();
    auto state = [&](const char* name) {
      runtime.player()->enter([&] {
        const int32_t error = script.errorOf([&] { script.set(stage, "displayState", script.str(name)); });
        seen.push_back(std::string(name) + "=" + std::to_string(error) + " " + script.seen() +
                       (app->isStatusBarHidden() ? " hidden" : " shown"));
      });
    };
    runtime.player()->enter([&] { script.listen("fullScreen", "fullScreenHeard"); });
    state("fullScreenInteractive");
    state("normal");
    state("fullScreen");
    state("normal");
    controller->setReorienting(true);
    state("fullScreen");
    controller->didRotateFromInterfaceOrientation(controller->orientation());
    runtime.player()->enter([&] { seen.push_back(script.seen()); });
    // Full screen with a source rectangle: the stage view scales to fill when the bounds change during a
    // rotation, and keeps its top-left mode outside one on a phone.
    runtime.player()->enter([&] {
      korvex::ClassClosure* rectangle =
          script.toplevel->platformClass(scripts_platform_ids::kClass_Rectangle);
      script.set(
          stage, "fullScreenSourceRect",
          script.construct(rectangle, {script.num(0), script.num(0), script.num(100), script.num(50)}));
    });
    ios::CTStandaloneView* view = controller->standaloneView();
    controller->setReorienting(true);
    view->setBounds(view->bounds());
    modes.push_back(view->stageView()->contentMode());
    controller->setReorienting(false);
    view->setBounds(view->bounds());
    modes.push_back(view->stageView()->contentMode());
  });
  korvex::setCompiledLibraryList(nullptr, 0);
  const std::string a = "fullScreen(true,true);", b = a + "fullScreen(false,false);";
  const std::string c = b + "fullScreen(true,false);", d = c + "fullScreen(false,false);";
  EXPECT_EQ(seen, (Lines{"fullScreenInteractive=-1 " + a + " hidden", "normal=-1 " + b + " shown",
                         "fullScreen=-1 " + c + " hidden", "normal=-1 " + d + " shown",
                         "fullScreen=-1 " + d + " shown", d + "fullScreen(true,false);"}));
  EXPECT_TRUE(traced("event fullScreen true true"));
  EXPECT_TRUE(traced("event fullScreen false false"));
  EXPECT_EQ(modes, (std::vector<int>{0, 9}));
}

// The application's invoke events reach the script world: a listener that the movie adds after the launch
// gets the launch's invoke, with the application's arguments, on the next turn, and the return from a
// resignation sends it an invoke without arguments.
TEST_F(Launch, ALateInvokeListenerHearsTheLaunchsInvoke) {
  static korvex::CompiledLibraryRecord* const records[] = {&shelltest_movie::record};
  korvex::setCompiledLibraryList(records, 1);
  write("Sample.swf", scriptVmMovie());
  std::string atOnce, nextTurn, afterReturn;
  launch({"--", "a", "b"}, {}, [&](ios::TARRORuntime& runtime) {
    ASSERT_NE(runtime.application(), nullptr);
    std::unique_ptr<StageOrientationScript> made;
    runtime.player()->enter([&] { made = std::make_unique<StageOrientationScript>(runtime); });
    StageOrientationScript& script = *made;
    const korvex::Atom app = runtime.application()->toAtom();
    runtime.player()->enter([&] {
      script.asMovieCode([&] {
        EXPECT_EQ(script.errorOf([&] {
          script.call(app, "addEventListener", {script.str("invoke"), script.get(script.probe, "invoked")});
        }),
                  -1);
      });
      atOnce = script.seen();
    });
    host::RunLoop::current().runFor(host::kNanosPerMilli * 20);
    runtime.player()->enter([&] { nextTurn = script.seen(); });
    host::ui::Application::sharedApplication()->resignActive();
    host::ui::Application::sharedApplication()->becomeActive();
    host::RunLoop::current().runFor(host::kNanosPerMilli * 20);
    runtime.player()->enter([&] { afterReturn = script.seen(); });
  });
  korvex::setCompiledLibraryList(nullptr, 0);
  EXPECT_EQ(atOnce, "");
  // The current directory arrives as a File.
  EXPECT_EQ(nextTurn, "standard(a,b)[object File];");
  EXPECT_EQ(afterReturn, "standard(a,b)[object File];standard()[object File];");
  EXPECT_TRUE(traced("event invoke reason=standard args=[\"a\",\"b\"]"));
}

// With background tasks on, entering the background begins a task in place of the suspension: coming back
// before its time ends it quietly; when its time is up the player is suspended and paused as without one,
// and resumed on the return. Switching the setting off while a task runs ends it the same way.
TEST_F(Launch, ABackgroundTaskHoldsOffTheSuspensionUntilItsTimeIsUp) {
  static korvex::CompiledLibraryRecord* const records[] = {&shelltest_movie::record};
  korvex::setCompiledLibraryList(records, 1);
  write("Sample.swf", scriptVmMovie());
  host::ui::Application::setBackgroundTaskTime(200 * host::kNanosPerMilli);
  Lines returned, expired, switchedOff;
  size_t tasksAfterExpiry = 99;
  launch({}, {}, [&](ios::TARRORuntime& runtime) {
    std::unique_ptr<StageOrientationScript> made;
    runtime.player()->enter([&] { made = std::make_unique<StageOrientationScript>(runtime); });
    StageOrientationScript& script = *made;
    const korvex::Atom app = runtime.application()->toAtom();
    auto setting = [&](bool on) {
      runtime.player()->enter([&] {
        script.asMovieCode(
            [&] { script.set(app, "executeInBackground", on ? korvex::kTrueAtom : korvex::kFalseAtom); });
      });
    };
    host::ui::Application* application = host::ui::Application::sharedApplication();
    auto turn = [](int64_t ms) { host::RunLoop::current().runFor(ms * host::kNanosPerMilli); };
    const size_t start = trace().size();
    auto since = [&] {
      const Lines all = trace();
      return Lines(all.begin() + std::min(start, all.size()), all.end());
    };
    setting(true);
    application->enterBackground();
    turn(50);
    application->enterForeground();
    turn(20);
    returned = since();
    application->enterBackground();
    turn(300);
    tasksAfterExpiry = application->backgroundTaskCount();
    expired = since();
    application->enterForeground();
    turn(20);
    application->enterBackground();
    setting(false);
    switchedOff = since();
    application->enterForeground();
    turn(20);
  });
  host::ui::Application::setBackgroundTaskTime(180 * host::kNanosPerSecond);
  korvex::setCompiledLibraryList(nullptr, 0);
  auto count = [](const Lines& lines, const std::string& line) {
    return std::count(lines.begin(), lines.end(), line);
  };
  EXPECT_EQ(count(returned, "background.task"), 1) << "begun in place of the suspension";
  EXPECT_EQ(count(returned, "background.task.end"), 1) << "ended quietly on the return";
  EXPECT_EQ(count(returned, "event suspend"), 0);
  EXPECT_EQ(count(returned, "player.pause"), 0);
  EXPECT_EQ(count(expired, "background.task.expired"), 1);
  EXPECT_EQ(count(expired, "event suspend"), 1) << "its time was up";
  EXPECT_EQ(count(expired, "player.pause"), 1);
  EXPECT_EQ(tasksAfterExpiry, 0u);
  EXPECT_EQ(count(switchedOff, "background.task.expired"), 2) << "switching the setting off ends it too";
  EXPECT_EQ(count(switchedOff, "player.pause"), 2);
  EXPECT_EQ(count(switchedOff, "player.resume"), 1) << "the return after the expiry resumed the player";
}

// The application's window object: a NativeWindow made at the start, bound to the one Stage of the main
// display window (the Stage the movie's script sees), and hearing the window glue's events: a listener that
// prevents "closing" makes the window refuse to close. Null options are TypeError 2007.
TEST_F(Launch, TheWindowObjectHasTheOneStageAndHearsTheWindow) {
  static korvex::CompiledLibraryRecord* const records[] = {&shelltest_movie::record};
  korvex::setCompiledLibraryList(records, 1);
  write("Sample.swf", scriptVmMovie());
  bool isNativeWindow = false, oneStage = false, bound = false, mayClose = true;
  int32_t nullOptions = -1;
  launch({}, {}, [&](ios::TARRORuntime& runtime) {
    ASSERT_NE(runtime.application(), nullptr);
    auto* window = dynamic_cast<coreplayer::WindowObject*>(runtime.application()->mainWindow());
    ASSERT_NE(window, nullptr);
    std::unique_ptr<StageOrientationScript> made;
    runtime.player()->enter([&] { made = std::make_unique<StageOrientationScript>(runtime); });
    StageOrientationScript& script = *made;
    korvex::ClassClosure* windowClass =
        script.toplevel->platformClass(scripts_platform_ids::kClass_NativeWindow);
    ASSERT_NE(windowClass, nullptr);
    isNativeWindow = windowClass->isType(window->toAtom());
    oneStage =
        window->stage() && window->stage() == runtime.avmCore()->stage() && window->stage() == script.stage;
    ios::CTWindow* glue = ios::windowOf(*runtime.player());
    ASSERT_NE(glue, nullptr);
    bound = glue->scriptWindow() == window;
    runtime.player()->enter([&] {
      script.asMovieCode([&] {
        window->addEventListener(script.core->internStringLatin1("closing"),
                                 script.object(script.get(script.probe, "refuse")), false, 0, false);
        nullOptions = script.errorOf([&] {
          korvex::Atom argv[2] = {windowClass->toAtom(), korvex::kNullObjectAtom};
          windowClass->construct(1, argv);
        });
      });
    });
    mayClose = glue->mayClose();
  });
  korvex::setCompiledLibraryList(nullptr, 0);
  EXPECT_TRUE(isNativeWindow);
  EXPECT_TRUE(oneStage) << "the window's Stage is the core's and the display list's, never a second one";
  EXPECT_TRUE(bound);
  EXPECT_FALSE(mayClose);
  EXPECT_EQ(nullOptions, 2007);
}

// The window object's script side is the window glue's: its Stage, its bounds in points, closed and active,
// and activation, which the object hears as "activate" (and "deactivate" when the glue lets go of it). A
// worker's player makes no window (IllegalOperationError 3731); with additional windows allowed, a new window
// whose render mode is "gpu" while the player's is not (or the other way round) is ArgumentError 1508, and
// its caller needs the "window" permission.
TEST_F(Launch, TheWindowObjectAnswersForItsWindowAndHearsItsActivation) {
  static korvex::CompiledLibraryRecord* const records[] = {&shelltest_movie::record};
  korvex::setCompiledLibraryList(records, 1);
  write("Sample.swf", scriptVmMovie());
  bool sameStage = false, closedBefore = true, activeAfter = false, closedAfter = false;
  double boundsWidth = -1, boundsHeight = -1, keyWidth = -2, keyHeight = -2;
  std::string heard;
  int32_t inAWorker = -1, mismatched = -1, bothGpu = -1, neitherGpu = -1;
  std::string refused;
  launch({}, {}, [&](ios::TARRORuntime& runtime) {
    ASSERT_NE(runtime.application(), nullptr);
    auto* window = dynamic_cast<coreplayer::WindowObject*>(runtime.application()->mainWindow());
    ASSERT_NE(window, nullptr);
    ios::CTWindow* glue = ios::windowOf(*runtime.player());
    ASSERT_NE(glue, nullptr);
    std::unique_ptr<StageOrientationScript> made;
    runtime.player()->enter([&] { made = std::make_unique<StageOrientationScript>(runtime); });
    StageOrientationScript& script = *made;
    const korvex::Atom w = window->toAtom();
    korvex::ClassClosure* windowClass =
        script.toplevel->platformClass(scripts_platform_ids::kClass_NativeWindow);
    korvex::ClassClosure* optionsClass =
        script.toplevel->platformClass(scripts_platform_ids::kClass_NativeWindowInitOptions);
    host::ui::Window* key = host::ui::Application::sharedApplication()->keyWindow();
    ASSERT_NE(key, nullptr);
    keyWidth = int32_t(key->bounds().width());
    keyHeight = int32_t(key->bounds().height());
    runtime.player()->enter([&] {
      script.asMovieCode([&] {
        sameStage = script.get(w, "stage") == script.stage->toAtom();
        const korvex::Atom bounds = script.get(w, "bounds");
        boundsWidth = script.number(script.get(bounds, "width"));
        boundsHeight = script.number(script.get(bounds, "height"));
        closedBefore = korvex::AvmCore::toBoolean(script.get(w, "closed"));
        for (const char* type : {"activate", "deactivate"})
          window->addEventListener(script.core->internStringLatin1(type),
                                   script.object(script.get(script.probe, "record")), false, 0, false);
        glue->deactivateRequest();
        EXPECT_EQ(script.errorOf([&] { script.call(w, "activate"); }), -1);
        glue->activateRequest();  // already active: nothing more is heard
        activeAfter = korvex::AvmCore::toBoolean(script.get(w, "active"));
        heard = script.seen();

        coreplayer::CorePlayer* root = runtime.player()->rootPlayer;
        runtime.player()->rootPlayer = nullptr;
        inAWorker = script.errorOf([&] { script.construct(windowClass, {script.construct(optionsClass)}); });
        runtime.player()->rootPlayer = root;

        runtime.player()->additionalWindowsAllowed = true;
        runtime.player()->renderModeValue = coreplayer::kRenderAuto;
        runtime.player()->renderModeKnown = true;
        auto initWith = [&](const char* mode) {
          return script.errorOf([&] {
            const korvex::Atom options = script.construct(optionsClass);
            script.set(options, "renderMode", script.str(mode));
            auto* fresh = static_cast<coreplayer::WindowObject*>(
                korvex::ScriptObject::createOf<coreplayer::WindowObject>(windowClass->ivtable(),
                                                                         windowClass->prototypePtr()));
            scripts_platform::natives::NativeWindow_private__init(
                fresh, static_cast<coreplayer::WindowInitOptionsObject*>(script.object(options)), false);
          });
        };
        // Code without a security context holds no permission: the "window" check refuses it.
        EXPECT_EQ(initWith("cpu"), 0);
        refused = script.text(script.thrown);
        // As the root movie's code, with the movie's own security context (the application sandbox).
        coreplayer::ScriptPlayer* movie = runtime.player()->rootMovie();
        auto* code = coreplayer::PlayerCodeContext::create(
            script.core->gc(), script.core->domainEnvOfMovie(movie), movie, movie->securityContext.get());
        korvex::MethodFrame frame(script.core, static_cast<korvex::CodeContext*>(code));
        mismatched = initWith("gpu");
        neitherGpu = initWith("cpu");
        runtime.player()->renderModeValue = coreplayer::kRenderGpu;
        bothGpu = initWith("gpu");
        runtime.player()->additionalWindowsAllowed = false;
      });
    });
    glue->requestClose();
    host::RunLoop::current().runFor(host::kNanosPerMilli * 20);
    runtime.player()->enter([&] { closedAfter = korvex::AvmCore::toBoolean(script.get(w, "closed")); });
  });
  korvex::setCompiledLibraryList(nullptr, 0);
  EXPECT_TRUE(sameStage);
  EXPECT_EQ(boundsWidth, keyWidth);
  EXPECT_EQ(boundsHeight, keyHeight);
  EXPECT_FALSE(closedBefore);
  EXPECT_EQ(heard, "deactivate;activate;");
  EXPECT_TRUE(activeAfter);
  EXPECT_TRUE(closedAfter);
  EXPECT_EQ(inAWorker, 3731);
  EXPECT_EQ(refused, "SecurityError: window");
  EXPECT_EQ(mismatched, 1508);
  EXPECT_EQ(neitherGpu, -1);
  EXPECT_EQ(bothGpu, -1);
}

// With "audio" among its background modes, an application whose sound plays goes to the background as it
// is: the mixer hears it, nothing is suspended or paused, and the device goes on mixing the sound; coming
// back takes the mixer out of the background. Once nothing sounds, the background entry suspends and
// pauses the player as it does without the mode.
TEST_F(AudioBackgroundLaunch, ASoundingApplicationKeepsPlayingInTheBackground) {
  Lines away, back, silent;
  int32_t outputs = 0;
  int64_t before = -1, after = -1;
  bool marked = false;
  launch({}, {}, [&](ios::TARRORuntime& runtime) {
    ios::CTPlayer* player = runtime.player();
    host::ui::Application* application = host::ui::Application::sharedApplication();
    auto turn = [](int64_t ms) { host::RunLoop::current().runFor(ms * host::kNanosPerMilli); };
    const size_t start = trace().size();
    auto since = [&] {
      const Lines all = trace();
      return Lines(all.begin() + std::min(start, all.size()), all.end());
    };
    coreplayer::SoundMix* mix = coreplayer::getSoundMix(player->globals->host());
    auto position = [&] {
      host::CriticalSectionLock guard(mix->lock());
      return mix->channels() ? mix->channels()->decodePosition : int64_t{-1};
    };
    outputs = player->activeSoundOutputCount();
    application->enterBackground();
    marked = mix->inBackground();
    before = position();
    turn(200);
    after = position();
    away = since();
    application->enterForeground();
    turn(20);
    back = since();
    player->enter([&] { player->globals->soundMixer->stopPlayer(player); });
    application->enterBackground();
    silent = since();
    application->enterForeground();
    turn(20);
  });
  auto count = [](const Lines& lines, const std::string& line) {
    return std::count(lines.begin(), lines.end(), line);
  };
  EXPECT_GE(outputs, 1) << "the tone plays";
  EXPECT_TRUE(marked);
  EXPECT_EQ(count(away, "sound.background"), 1);
  EXPECT_EQ(count(away, "background.audio"), 1);
  EXPECT_EQ(count(away, "event suspend"), 0);
  EXPECT_EQ(count(away, "player.pause"), 0);
  EXPECT_GE(before, 0);
  EXPECT_NE(after, before) << "the device went on mixing the tone";
  EXPECT_EQ(count(back, "sound.foreground"), 1);
  EXPECT_EQ(count(back, "player.resume"), 0) << "it was never paused";
  EXPECT_EQ(count(silent, "sound.background"), 1) << "no second time: nothing sounds";
  EXPECT_EQ(count(silent, "background.audio"), 1);
  EXPECT_EQ(count(silent, "event suspend"), 1);
  EXPECT_EQ(count(silent, "player.pause"), 1);
}

// With "location" among its background modes, an application goes to the background as it is while its
// location source has a listener the platform serves; once the last listener is gone, the background
// entry suspends and pauses the player as it does without the mode.
TEST_F(LocationBackgroundLaunch, RunningLocationUpdatesKeepTheApplicationRunning) {
  Lines listened, alone;
  host::TestLocationFeed feed;
  host::setLocationFeed(&feed);
  coreplayer::SensorListener listener;
  launch({}, {}, [&](ios::TARRORuntime& runtime) {
    ios::CTPlayer* player = runtime.player();
    host::ui::Application* application = host::ui::Application::sharedApplication();
    const size_t start = trace().size();
    coreplayer::CTGeolocationEventSource* location =
        coreplayer::SensorServices::of(player)->factory().geolocation();
    ASSERT_NE(location, nullptr);
    location->addListener(&listener, "status");
    application->enterBackground();
    listened = traceSince(start);
    application->enterForeground();
    turn(20);
    location->removeListener(&listener);
    application->enterBackground();
    alone = traceSince(start);
    application->enterForeground();
    turn(20);
    player->globals->sensorServices.reset();
  });
  host::setLocationFeed(nullptr);
  EXPECT_EQ(count(listened, "background.location"), 1);
  EXPECT_EQ(count(listened, "event suspend"), 0);
  EXPECT_EQ(count(listened, "player.pause"), 0);
  EXPECT_EQ(count(alone, "background.location"), 1) << "no second time: nobody listens";
  EXPECT_EQ(count(alone, "event suspend"), 1);
  EXPECT_EQ(count(alone, "player.pause"), 1);
}
