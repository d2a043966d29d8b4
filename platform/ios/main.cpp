// The main program: `tarro [options] <bundle.app | movie.swf> [args...]`. It reads the command line, finds
// the bundle (or writes a default one around a bare movie in a temporary folder), selects the device, opens
// the trace, and hands the bundle, the application's own arguments and the driver of its mode to the
// application entry (`ios::runApplication`): headless (the virtual clock, an input script, frames as PNG
// files and hash lines) or a window. The frames the stage view presents go through one sink that feeds the
// files, the window and the driver's frame count. The run ends the same way on every path (the frame limit,
// the script's terminate, SIGINT, SIGTERM, the window's close): the runtime's shutdown hook once, then exit
// 0.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "game/compiled_libraries.h"
#include "media/sound/natives/sound_objects.h"
#include "platform/host/audio/audio_input.h"
#include "platform/host/audio/audio_output.h"
#include "platform/host/capture/capture_device.h"
#include "platform/host/clock.h"
#include "platform/host/devices/game_controllers.h"
#include "platform/host/devices/sensor_replay.h"
#include "platform/host/drivers/headless_driver.h"
#include "platform/host/drivers/host_options.h"
#include "platform/host/drivers/input_script.h"
#include "platform/host/drivers/sdl_driver.h"
#include "platform/host/drivers/sdl_frame_sink.h"
#include "platform/host/drivers/sdl_test_input.h"
#include "platform/host/gfx/frame_sink.h"
#include "platform/host/gfx/hash_frame_sink.h"
#include "platform/host/gfx/png_frame_sink.h"
#include "platform/host/net/network_change_source.h"
#include "platform/host/net/url_connection.h"
#include "platform/host/runloop/display_link.h"
#include "platform/host/runloop/run_loop.h"
#include "platform/host/settings/app_descriptor.h"
#include "platform/host/settings/bundle.h"
#include "platform/host/settings/languages.h"
#include "platform/host/ui/application.h"
#include "platform/host/ui/device.h"
#include "platform/host/ui/device_profile.h"
#include "platform/host/ui/finger_tracker.h"
#include "platform/host/ui/image.h"
#include "platform/host/ui/window.h"
#include "platform/ios/app/app_controller.h"
#include "platform/ios/app/application_launch.h"
#include "platform/ios/app/root_content.h"
#include "platform/ios/app/shell_trace.h"
#include "platform/ios/app/swf_player.h"
#include "platform/ios/player/ct_player.h"
#include "platform/ios/player/discovery_sockets.h"
#include "platform/ios/runtime/root_swf_version.h"
#include "platform/ios/view/contact_sheet_sink.h"
#include "platform/ios/view/ct_stage_view.h"
#include "render/stage3d/atf/atf_bitmap.h"
#include "tarro_version.h"
#include "tools/bundle/bundle_writer.h"
#include "vm/gc/collection_policy.h"
#include "vm/lib/math_random.h"

namespace {

namespace fs = std::filesystem;
using host::drivers::HostOptions;

void printBanner() {
  std::printf("tarro runtime %s (%s)\n", TARRO_VERSION, TARRO_BUILD_TYPE);
}

// The largest side of the desktop screen a bare movie's stage gets; a larger stage plays on the default
// device.
constexpr int kMaxDesktopSide = 8192;

// The collectors' time line on the virtual clock: its nanoseconds, the same ticks as the collector's real
// clock.
uint64_t collectorTicks() {
  return static_cast<uint64_t>(host::monotonicNanos());
}

// One line on stderr, the exit code of a refused start.
int refuse(const std::string& line) {
  std::fprintf(stderr, "tarro: %s\n", line.c_str());
  return 2;
}

// The temporary folder of a bare movie's bundle, removed when the run ends.
class TemporaryFolder {
 public:
  TemporaryFolder() = default;
  ~TemporaryFolder() { remove(); }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  bool make() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarro-movie-XXXXXX";
    if (!mkdtemp(pattern.data())) return false;
    path_ = pattern;
    return true;
  }
  void remove() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
    path_.clear();
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The stage view's GL layer, found in the key window's tree.
std::shared_ptr<host::gfx::EAGLLayer> findStageLayer(host::ui::View& view) {
  if (auto* stage = dynamic_cast<ios::CTStageView*>(&view)) return stage->glLayer();
  for (const auto& child : view.subviews()) {
    if (auto layer = findStageLayer(*child)) return layer;
  }
  return nullptr;
}

// The launch image's view, found in the key window's tree; null when none holds an image.
const host::ui::ImageView* findLaunchImage(const host::ui::View& view) {
  if (auto* image = dynamic_cast<const host::ui::ImageView*>(&view); image && image->image()) return image;
  for (const auto& child : view.subviews()) {
    if (const host::ui::ImageView* found = findLaunchImage(*child)) return found;
  }
  return nullptr;
}

// The launch image's pixels put on the window, where they stay until the stage's first present replaces
// them. Given to the window's sink alone: the run's frames are the stage's.
void showLaunchImage(const host::ui::View& window, host::gfx::FrameSink& sink) {
  const host::ui::ImageView* view = findLaunchImage(window);
  if (!view) return;
  const host::ui::Image& image = *view->image();
  host::gfx::Frame frame;
  frame.pixels = reinterpret_cast<const uint8_t*>(image.pixels().data());
  frame.width = image.pixelWidth();
  frame.height = image.pixelHeight();
  frame.rowBytes = size_t(image.pixelWidth()) * 4;
  // Premultiplied 0xAARRGGBB words, as the software canvas keeps its pixels.
  frame.order = host::gfx::PixelOrder::Bgra;
  if (image.pixels().size() == size_t(frame.width) * size_t(frame.height) && sink.submit(frame))
    ios::ShellTrace::line("launch image shown");
}

// Every presented frame: to the files and the window, then counted by the driver (which may end the run or
// feed the input script's next events). Frames presented once the run is ending are dropped, so a run of
// --frames N keeps exactly N.
//
// The run's own frame clock stands in when the application shows nothing: once a second of its refreshes
// has passed without a present (no root content, a movie that does not load), each further refresh counts as
// an empty frame, so that --frames and the input script still end the run instead of waiting for ever.
class ShownFrames : public host::gfx::FrameSink {
 public:
  static constexpr uint64_t kIdleRefreshes = host::DisplayLink::kRefreshRate;

  explicit ShownFrames(host::drivers::Driver& driver) : driver_(driver) {}
  void add(std::shared_ptr<host::gfx::FrameSink> sink) { outputs_.add(std::move(sink)); }
  void setTestInput(std::unique_ptr<host::drivers::SdlTestInput> input) { testInput_ = std::move(input); }
  // Only the file sinks need a windowed present's pixels; the count needs none.
  bool needsShownFramePixels() const override { return outputs_.needsShownFramePixels(); }

  // One refresh of the run's frame clock.
  void refresh() {
    if (presented_) {
      presented_ = false;
      idleRefreshes_ = 0;
    } else if (++idleRefreshes_ > kIdleRefreshes) {
      count();
    }
  }

 protected:
  bool deliver(const host::gfx::Frame& frame, uint64_t) override {
    if (driver_.ending()) return false;
    presented_ = true;
    const bool kept = outputs_.size() == 0 || outputs_.submit(frame);
    count();
    return kept;
  }

 private:
  void count() {
    if (driver_.ending()) return;
    const uint64_t index = shown_++;
    driver_.frameShown(index);
    if (testInput_) testInput_->frameShown(index);
  }

  host::drivers::Driver& driver_;
  host::gfx::FanOutFrameSink outputs_;
  std::unique_ptr<host::drivers::SdlTestInput> testInput_;
  uint64_t shown_ = 0;
  bool presented_ = false;
  uint64_t idleRefreshes_ = 0;
};

// A driver's fingers become the view tree's touches on the key window, which delivers them to the stage view.
void deliverPointers(host::ui::FingerTracker& fingers,
                     const std::vector<host::drivers::PointerEvent>& events) {
  std::vector<host::ui::FingerTracker::FingerChange> changes;
  for (const host::drivers::PointerEvent& e : events) {
    host::ui::FingerTracker::FingerChange c;
    c.finger = e.finger;
    switch (e.phase) {
      case host::drivers::PointerPhase::kBegan:
        c.phase = host::ui::TouchPhase::began;
        break;
      case host::drivers::PointerPhase::kMoved:
        c.phase = host::ui::TouchPhase::moved;
        break;
      case host::drivers::PointerPhase::kEnded:
        c.phase = host::ui::TouchPhase::ended;
        break;
      case host::drivers::PointerPhase::kCancelled:
        c.phase = host::ui::TouchPhase::cancelled;
        break;
    }
    c.location = host::ui::CGPoint{e.x, e.y};
    c.timestamp = e.timestamp;
    c.tapCount = e.tapCount;
    changes.push_back(c);
  }
  host::ui::Application* app = host::ui::Application::sharedApplication();
  fingers.deliver(changes, app ? app->keyWindow() : nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  HostOptions options;
  host::drivers::ParseResult parsed = host::drivers::parseHostOptions(argc, argv, &options);
  if (parsed.outcome == host::drivers::ParseOutcome::kVersion) {
    printBanner();
    return 0;
  }
  if (parsed.outcome == host::drivers::ParseOutcome::kHelp) {
    std::fputs(host::drivers::hostUsage().c_str(), stdout);
    return 0;
  }
  if (parsed.outcome == host::drivers::ParseOutcome::kUsage) {
    std::fprintf(stderr, "tarro: %s\n%s", parsed.error.c_str(), host::drivers::hostUsage().c_str());
    return 2;
  }

  // The bundle: a folder as it is, a movie file inside a default bundle of its own.
  std::error_code ec;
  std::string bundlePath = options.bundlePath;
  TemporaryFolder movieFolder;
  if (!fs::is_directory(bundlePath, ec)) {
    if (!fs::exists(bundlePath, ec)) return refuse("no bundle or movie at " + bundlePath);
    if (!movieFolder.make()) return refuse("cannot make a temporary folder for " + bundlePath);
    std::string error;
    if (!tarro::bundle::writeMovieBundle(options.bundlePath, movieFolder.path(), &bundlePath, &error)) {
      return refuse(error);
    }
  }
  bundlePath = fs::absolute(bundlePath, ec).lexically_normal().string();
  if (!bundlePath.empty() && bundlePath.back() == '/') bundlePath.pop_back();

  host::drivers::InputScript script;
  std::string error;
  if (!options.inputScript.empty() && !script.load(options.inputScript, &error)) return refuse(error);
  if (!options.device.empty() && !host::ui::DeviceProfile::select(options.device)) {
    return refuse("unknown device " + options.device);
  }
  // A bare movie plays at its own stage size unless a device is named.
  if (options.device.empty() && !movieFolder.path().empty()) {
    if (std::optional<ios::SwfStageSize> stage = ios::readSwfStageSize(options.bundlePath);
        stage && stage->width >= 1 && stage->height >= 1 && stage->width <= kMaxDesktopSide &&
        stage->height <= kMaxDesktopSide) {
      host::ui::DeviceProfile::setCurrent(
          host::ui::DeviceProfile::desktop({double(stage->width), double(stage->height)}));
    }
  }
  if (!options.traceFile.empty() && !ios::ShellTrace::open(options.traceFile)) {
    return refuse("cannot write the trace file " + options.traceFile);
  }
  // The launch makes the sandbox home the current directory: paths of the command line are taken from here.
  if (!options.contactSheet.empty() && options.frames == 0) return refuse("--contact-sheet needs --frames N");
  for (std::string* path : {&options.frameDir, &options.frameHashes, &options.contactSheet,
                            &options.soundRecord, &options.dataDir}) {
    if (!path->empty()) *path = fs::absolute(*path, ec).string();
  }

  // The command line's render mode stands in for the bundle's "renderMode", which picks the render engine
  // (the active descriptor is made from the bundle with that key before the launch reads it; it is made
  // once, on first use), and for the initial window's, which gives the View its display mode.
  if (options.renderMode != host::drivers::RenderModeChoice::kDefault) {
    ios::PackagedDescriptor::setRenderModeOverride(options.renderModeName());
    host::PlistValue info = host::Bundle::load(bundlePath).info();
    info.set("renderMode", host::PlistValue::string(options.renderModeName()));
    host::Bundle::setMain(host::Bundle::withInfo(bundlePath, std::move(info)));
    host::CTAppDescriptor::activeDescriptor();
  }
  // A seeded script random generator repeats the run's random draws.
  if (options.randomSeed != 0) korvex::setRandomSeedOverride(uint32_t(options.randomSeed));
  // The preferred language, ahead of the environment's (when the user defaults hold no language list).
  host::setCommandLineLanguage(options.lang);
  if (options.backgroundTaskSeconds >= 0)
    host::ui::Application::setBackgroundTaskTime(options.backgroundTaskSeconds * host::kNanosPerSecond);

  host::AudioSinkChoice audio;
  if (host::parseAudioSink(options.audioSink(), &audio)) host::AudioOutput::select(audio);
  host::AudioInputChoice microphone;
  if (host::parseAudioInput(options.microphone, &microphone)) host::AudioInput::select(microphone);
  host::selectCameraSource(options.camera);

  host::RunLoop& loop = host::RunLoop::current();
  std::unique_ptr<host::drivers::Driver> driver;
  std::shared_ptr<ShownFrames> frames;
  // The window's own sink (none headless).
  std::shared_ptr<host::drivers::SdlFrameSink> windowSink;
  if (options.headless) {
    // Headless frames are compared byte for byte across runs and machines: the stage is presented by the
    // software GL driver even where a GPU is there (an explicit setting in the environment stays).
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    // A headless run reaches no address outside this machine: its loads are repeatable and its content
    // talks to nobody.
    host::net::setLoopbackOnly(true);
    // Nor does the host's network changing reach it.
    host::net::useHeadlessNetworkChanges(true);
    auto headless = std::make_unique<host::drivers::HeadlessDriver>(loop, options.usesVirtualClock());
    headless->setScript(std::move(script));
    driver = std::move(headless);
    frames = std::make_shared<ShownFrames>(*driver);
  } else {
    // A window on the virtual clock plays as fast as frames can be made.
    if (options.usesVirtualClock() && !host::VirtualClock::enabled()) host::VirtualClock::enable(0);
    // A window reads the machine's game controllers.
    host::useGameControllers(true);
    auto sdl = std::make_unique<host::drivers::SdlDriver>(loop);
    host::ui::DeviceProfile profile = host::ui::DeviceProfile::current();
    host::drivers::SdlWindowOptions windowOptions;
    windowOptions.title = "tarro - " + fs::path(bundlePath).filename().string();
    windowOptions.widthPoints = int(profile.screenSize.width);
    windowOptions.heightPoints = int(profile.screenSize.height);
    // The GPU render modes draw in the window's own GL contexts and present into it.
    windowOptions.gl = options.renderMode == host::drivers::RenderModeChoice::kGpu ||
                       options.renderMode == host::drivers::RenderModeChoice::kDirect;
    if (!sdl->open(windowOptions, &error)) {
      std::fprintf(stderr, "tarro: %s (run with --headless where there is no display)\n", error.c_str());
      return 1;
    }
    frames = std::make_shared<ShownFrames>(*sdl);
    windowSink = std::make_shared<host::drivers::SdlFrameSink>(*sdl);
    frames->add(windowSink);
    if (const char* testInput = std::getenv(host::drivers::kSdlTestInputVariable)) {
      host::drivers::InputScript events;
      if (!events.load(testInput, &error)) return refuse(error);
      frames->setTestInput(
          std::make_unique<host::drivers::SdlTestInput>(std::move(events), sdl->options().scale));
    }
    driver = std::move(sdl);
  }
  // Proxy discovery sends through the shell's sockets (it runs only where the discovery policy allows it; a
  // headless run's sockets reach the loopback alone).
  ios::ShellDiscoveryScope discovery;
  // On the virtual clock the collectors pace their work by the run's own time and the work they did, so that
  // the run repeats exactly (their first one is made when the application launches, below).
  if (host::VirtualClock::enabled()) QZgc::CollectionPolicy::setWorkPacedClock(&collectorTicks);
  if (!options.frameDir.empty()) {
    frames->add(std::make_shared<host::gfx::PngFrameSink>(options.frameDir, uint64_t(options.frameEvery)));
  }
  if (!options.frameHashes.empty()) {
    auto hashes = std::make_shared<host::gfx::HashFrameSink>(options.frameHashes);
    if (!hashes->isOpen()) return refuse("cannot write the frame hashes to " + options.frameHashes);
    frames->add(hashes);
  }
  std::shared_ptr<ios::ContactSheetSink> sheet;
  if (!options.contactSheet.empty()) {
    sheet = std::make_shared<ios::ContactSheetSink>(options.contactSheet, uint64_t(options.frames));
    frames->add(sheet);
  }
  driver->setFrameLimit(uint64_t(options.frames));

  // The sound record: "<frame> start <class> <from ms>", "<frame> stop <class>" or "<frame> end <class>",
  // the frame counted as the input script counts it (the frames shown before the note).
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> soundRecord(nullptr, &std::fclose);
  if (!options.soundRecord.empty()) {
    soundRecord.reset(std::fopen(options.soundRecord.c_str(), "w"));
    if (!soundRecord) return refuse("cannot write the sound record to " + options.soundRecord);
    coreplayer::setSoundNoteObserver(
        [file = soundRecord.get(), shown = driver.get()](const coreplayer::SoundNote& note) {
          const unsigned long long frame = shown->framesShown();
          switch (note.kind) {
            case coreplayer::SoundNote::Kind::kStart:
              std::fprintf(file, "%llu start %s %.17g\n", frame, note.sound.c_str(), note.fromMs);
              break;
            case coreplayer::SoundNote::Kind::kStop:
              std::fprintf(file, "%llu stop %s\n", frame, note.sound.c_str());
              break;
            case coreplayer::SoundNote::Kind::kEnd:
              std::fprintf(file, "%llu end %s\n", frame, note.sound.c_str());
              break;
          }
        });
  }

  driver->setEndOfRunHandler([](host::drivers::EndReason reason) {
    ios::ShellTrace::line(std::string("run.end reason=") + host::drivers::endReasonName(reason));
  });

  // The system's events go to the shared application, which sends what the system sends.
  driver->setSystemHandler([](const host::drivers::ScriptEvent& event) {
    host::ui::Application* app = host::ui::Application::sharedApplication();
    if (!app) return;
    switch (event.system) {
      case host::drivers::SystemEvent::kResign:
        app->resignActive();
        break;
      case host::drivers::SystemEvent::kBackground:
        app->enterBackground();
        break;
      case host::drivers::SystemEvent::kForeground:
        app->enterForeground();
        break;
      case host::drivers::SystemEvent::kActive:
        app->becomeActive();
        break;
      case host::drivers::SystemEvent::kMemoryWarning:
        app->receiveMemoryWarning();
        break;
      case host::drivers::SystemEvent::kOpenUrl:
        app->openURL(event.url, event.source);
        break;
      case host::drivers::SystemEvent::kRotate:
        // The device posts its change, then the system turns the interface when the application allows it.
        host::ui::Device::currentDevice().setOrientation(event.orientation);
        app->rotateInterfaceToDeviceOrientation();
        break;
      case host::drivers::SystemEvent::kOpenFile:
        app->openFiles({event.url});
        break;
      case host::drivers::SystemEvent::kProximity:
        host::ui::Device::currentDevice().reportProximity(event.covered);
        break;
      case host::drivers::SystemEvent::kSensors: {
        // The replay becomes the machine's motion and location hardware for the rest of the process (the
        // sensor sources that use it may outlive the run loop, so it is never destroyed).
        static auto* replay = new host::SensorReplay;
        std::string error;
        if (!replay->load(event.url, &error)) {
          std::fprintf(stderr, "tarro: %s\n", error.c_str());
          break;
        }
        host::setMotionFeed(replay);
        host::setLocationFeed(replay);
        replay->start(host::RunLoop::current());
        break;
      }
      case host::drivers::SystemEvent::kNetworkChange:
        host::net::reportHeadlessNetworkChange();
        break;
    }
  });

  // The keyboard's keys go to the platform player, which hands them to its View.
  driver->setKeyHandler([](const host::drivers::KeyEvent& key) {
    if (ios::SWFPlayer* host = ios::SWFPlayer::current()) {
      if (ios::CTPlayer* player = host->player()) player->keyEvent(key.down, key.code);
    }
  });

  host::ui::FingerTracker fingers;
  driver->setPointerHandler([&fingers](const std::vector<host::drivers::PointerEvent>& events) {
    deliverPointers(fingers, events);
  });

  // The records of the compiled script blocks a root movie's stub may name (the game's and its extension's),
  // in place before the launch loads the root movie.
  game::installCompiledLibraryList();
  // The image decoders that the movie loader reaches through its hooks: JPEG XR and texture containers.
  coreplayer::installAtfImageDecoders();

  ios::ApplicationLaunch launch;
  launch.bundlePath = bundlePath;
  launch.dataDirectory = options.dataDir;
  launch.arguments = options.appArgs;
  launch.run = [&](host::RunLoop&) {
    // A URL to open at launch reaches the delegate before the second launch step, as the system sends it.
    if (!options.openUrl.empty()) {
      if (host::ui::Application* app = host::ui::Application::sharedApplication())
        app->openURL(options.openUrl, options.sourceApp);
    }
    // The launch made the window and its stage view; from here on the frames the stage view presents are
    // shown.
    std::shared_ptr<host::gfx::EAGLLayer> drawable;
    if (host::ui::Application* app = host::ui::Application::sharedApplication()) {
      if (host::ui::Window* key = app->keyWindow()) {
        drawable = findStageLayer(*key);
        if (windowSink) showLaunchImage(*key, *windowSink);
      }
    }
    if (drawable) drawable->setFrameSink(frames);
    host::DisplayLink frameClock(loop, [&](host::DisplayLink&) { frames->refresh(); });
    frameClock.start();
    const host::drivers::EndReason reason = driver->run();
    frameClock.invalidate();
    // The script's terminate and the signals are the system's termination: the delegate's exit sequence,
    // after which the process ends with the delegate's exit code.
    int exitCode = 0;
    if (reason == host::drivers::EndReason::kTerminate || reason == host::drivers::EndReason::kSignal) {
      if (host::ui::Application* app = host::ui::Application::sharedApplication()) app->terminate();
      if (ios::CTAppController* delegate = ios::CTAppController::shared(); delegate && delegate->terminated())
        exitCode = delegate->exitCode();
    }
    // The sinks go before the driver: the window's sink draws into the driver's window.
    if (drawable) drawable->setFrameSink(nullptr);
    if (sheet && !sheet->write()) {
      std::fprintf(stderr, "tarro: cannot write the contact sheet %s\n", options.contactSheet.c_str());
      if (exitCode == 0) exitCode = 1;
    }
    return exitCode;
  };
  const int code = ios::runApplication(launch);
  coreplayer::setSoundNoteObserver(nullptr);
  frames.reset();
  driver.reset();
  ios::ShellTrace::close();
  return code;
}
