// CTPlayer: the platform player, the one concrete player of the process. It derives from the core player and
// adds what only the device supplies: the play and network timers (through its timer glue), the stage view it
// draws into, its GL contexts, the input entries through which touches, emulated mouse events and gestures
// reach the core, and the cross-thread wake-up of the main thread.
//
// Every entry from the system into the player runs inside the entry guard, `CorePlayer::enter`: a pending
// close closes the player instead (`closeProtected`, which destroys it), an aborting heap skips the work, and
// an out-of-memory abort inside the work (the fatal unwind) ends at the entry's record. Nested entries on one
// thread run their work inside the outer record. Everything here runs on the main thread, except
// `wakeMainThread`.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/clock.h"
#include "platform/host/runloop/run_loop.h"
#include "platform/host/threads/critical_section.h"
#include "platform/ios/player/player_faces.h"
#include "platform/ios/player/player_state_listener.h"
#include "platform/ios/player/remote_notifier_registry.h"
#include "player/core/player/capabilities.h"
#include "player/core/player/core_player.h"
#include "player/core/player/mouse_dispatch.h"
#include "render/gl/device/display_configuration.h"

namespace host::gfx {
class EAGLContext;
}
namespace host::cg {
class Font;
}
namespace textclassic {
class ECharFormat;
}
namespace coreplayer {
class LoadServices;
class View;
}  // namespace coreplayer

namespace ios {

class CTPlayer;
class SocketConnection;

// The timer object of the platform player: the play timer, the 10 ms network timer that only polls the
// player's sockets, and the play step's tick statistics. Timers run on the run loop that was current when
// they were started; `killTimers` is one-way: neither tick does anything afterwards.
class CTPlayerTimerGlue {
 public:
  static constexpr int64_t kNetworkIntervalNanos = 10 * host::kNanosPerMilli;

  // initWithPlayer: (the player is not owned).
  explicit CTPlayerTimerGlue(CTPlayer* player);
  // Stops both timers.
  ~CTPlayerTimerGlue();
  CTPlayerTimerGlue(const CTPlayerTimerGlue&) = delete;
  CTPlayerTimerGlue& operator=(const CTPlayerTimerGlue&) = delete;

  // A repeating 10 ms timer on the current run loop calling `doNetwork`; true.
  bool startNetworkTimer();
  // Replaces the play timer with a repeating one of `ms` milliseconds calling `doPlay`; true. The shell's
  // own start-up does not use it: the display link drives the play steps.
  bool startPlayTimerWithMilliseconds(int32_t ms);
  void stopPlayTimer();
  void stopNetworkTimer();
  // Marks the glue killed, then stops the network and the play timer.
  void killTimers();

  // The play step (`_doPlay:`): nothing once killed; else, inside the entry guard, the delegate's proximity
  // check, one frame of the core player, `didLoad` to the stage view on the first step after attachment,
  // the socket service, the tick statistics and the sound mixer's service.
  void doPlay();
  // The network tick (`_doNetwork:`): nothing without a network timer or once killed; else the socket
  // service inside the entry guard.
  void doNetwork();

  bool killed() const { return killed_; }
  bool hasPlayTimer() const { return playTimer_ != 0; }
  bool hasNetworkTimer() const { return networkTimer_ != 0; }
  // Tick statistics: the time of the last play step (0 = none yet), the number of intervals counted and
  // their sum in milliseconds. The first step counts no interval.
  int32_t lastTickTime() const { return lastTickTime_; }
  int32_t tickCount() const { return tickCount_; }
  double totalTickInterval() const { return totalTickInterval_; }

 private:
  void cancel(host::TimerId* timer, host::RunLoop** loop);

  CTPlayer* player_;
  host::TimerId playTimer_ = 0;
  host::RunLoop* playLoop_ = nullptr;
  host::TimerId networkTimer_ = 0;
  host::RunLoop* networkLoop_ = nullptr;
  int32_t lastTickTime_ = 0;
  int32_t tickCount_ = 0;
  double totalTickInterval_ = 0;
  bool killed_ = false;
};

// The drain of a player's asynchronous messages on the main thread's next run-loop turn, for a player that
// is not playing (a playing player drains through the application delegate's relay).
class ServiceASyncOnMainThread {
 public:
  static constexpr int32_t kBudgetMs = 3600000;

  // initWithCorePlayer: null for a null player. `mainLoop` is the main thread's run loop.
  static std::unique_ptr<ServiceASyncOnMainThread> initWithCorePlayer(coreplayer::CorePlayer* player,
                                                                      host::RunLoop& mainLoop);
  // Any thread: `doService` runs on the main loop's next turn (not waited for). A player destroyed
  // meanwhile is not touched.
  void service();
  // Main thread: the player's message pass with a budget of 3600000 ms, inside its entry guard.
  static void doService(coreplayer::CorePlayer* player);

 private:
  ServiceASyncOnMainThread(coreplayer::CorePlayer* player, host::RunLoop& mainLoop)
      : player_(player), mainLoop_(mainLoop) {}
  coreplayer::CorePlayer* player_;
  host::RunLoop& mainLoop_;
};

class CTPlayer : public coreplayer::CorePlayer, public coreplayer::GPUPlatformPlayer {
 public:
  // Kinds of the main GL context (`renderEngine`).
  enum RenderEngine : int32_t { kEngineES1 = 1, kEngineES2 = 3, kEngineES3 = 4 };
  // The offscreen context's colour buffer asks for this size.
  static constexpr int32_t kOffscreenSize = 200;

  // Built through `CorePlayer::make<CTPlayer>` (null when the first entry finds the heap aborting). The
  // constructor runs on the main thread, whose run loop becomes the player's.
  CTPlayer(coreplayer::PlatformGlobalsPtr globals, QZgc::GC* gc, coreplayer::CorePlayer* parent = nullptr);
  ~CTPlayer() override;

  // ---- teardown
  // Kills the timers, marks the player closing and, inside the entry guard, tears down its content and its
  // platform resources (network timer, movie parameters, timer glue). The player is destroyed afterwards
  // by `closeProtected`.
  void close();
  // The core teardown runs through `close` first.
  void teardown() override;

  // ---- stage view binding
  void setRunLoop(host::RunLoop* loop) { runLoop = loop; }
  host::RunLoop& mainRunLoop() const { return *runLoop; }
  void setMovieParameters(const std::string& text) { movieParameters = text; }
  PlayerStageView* getStageView() const { return stageView; }
  void setStageView(PlayerStageView* view) { stageView = view; }
  // Stores the view, then lets the view layer make the core View, its window glue and client (the
  // binding the player keeps; a second attachment replaces the first). Null drops the binding (a stage
  // view that goes does so).
  void attachStageView(PlayerStageView* view);
  StageViewBinding* stageViewBinding() const { return viewBinding_.get(); }

  // ---- movie loading
  // The loads' services (the shell's "app:" loader); not owned. Without them no load starts. The player's
  // request queue takes its loaders from them too.
  void setLoadServices(coreplayer::LoadServices* services) {
    loadServices_ = services;
    streamLoadServices = services;
  }
  // Inside the entry guard: the root movie load, the content size, the network timer; false when the guard
  // refused the entry (the player may then be gone).
  bool loadMovie(const std::string& url);
  // The stage view's content size: the root movie's frame size in whole pixels.
  void updateContentSize();
  // The root movie's header is in: its frame size (whole pixels) goes to the stage view, as at the load.
  void setContentSize(int width, int height) override;
  // Stops both timers, then unloads the movies inside the entry guard.
  void unloadMovie();

  // ---- input entries, each inside the entry guard: the View installed on the player's main display list
  // takes the input through its handlers (which gate it), and nothing happens without one. Coordinates
  // are truncated to integers.
  coreplayer::View* installedView() const;
  void doubleClick(float x, float y);
  // Only while the core player maps touches to the mouse (Multitouch.mapTouchToMouse): phase 0 a forced
  // move then a press, 1 a release, 2 a plain move, each with click count 1; other phases nothing.
  void emulateMouse(int32_t phase, float x, float y);
  // Only in input mode 1 (touch points).
  void dispatchTouch(const coreplayer::TouchEventData& touch);
  // Only in input mode 2 (gestures); the record continues the gesture in progress unless its phase is 2
  // (begin) or 8 (a single-shot gesture).
  void dispatchGesture(coreplayer::GestureEventData gesture);
  // A key of the device's keyboard by its USB HID usage code: a press is the View's key-down followed by
  // its key press, a release its key-up. Keys the player has no character or special key for are dropped.
  void keyEvent(bool down, int32_t usage);
  // A non-zero mode sharing no bit with the supported modes is refused.
  bool setInputMode(int32_t mode) override;
  // The platform permissions (platform_permissions.h) for the Camera and Microphone classes.
  int32_t devicePermissionStatus(int32_t type) override;
  std::unique_ptr<coreplayer::DevicePermissionWait> requestDevicePermission(
      int32_t type, std::function<void(int32_t status)> answered) override;
  // 3 (touch points and gestures).
  int32_t supportedInputModes() override;
  int32_t getInputMode() const override { return inputMode; }

  // ---- sound
  // AAC (format code 10) through the host's decoder, at 44.1 kHz 16-bit stereo; every other code has none.
  std::unique_ptr<coreplayer::SoundDecompressor> platformSoundDecompressor(uint32_t format) override;

  // ---- video
  // An embedded video stream's node shows its frames through the display decoder of its codec.
  void createEmbeddedVideo(coreplayer::SObject* node) override;

  // ---- frame clock and services
  // Each display-link tick: a play step while the core player plays, else nothing.
  void displayTick();
  // Polls this player's socket connections (each registers itself with its owning player).
  void serviceSockets();
  void addSocket(SocketConnection* connection);
  void removeSocket(SocketConnection* connection);
  // Any thread: while playing, the delegate's relay drains the queue; otherwise a main-thread service with
  // a budget of 3600000 ms.
  void wakeMainThread() override;
  // A script worker's player (worker_player.h), with a collector of its own, on the calling thread.
  coreplayer::CorePlayer* createWorkerPlayer() override;
  // The movie loader's report of a script block of real bytecode: the once-per-process alert, only in a
  // debug launch (the platform globals' debug flag).
  bool uncompiledScriptAlertEnabled() const override;
  void showUncompiledScriptAlert() override;
  // The script console's lines (trace and uncaught errors): into the platform globals' trace output, one
  // line each.
  void writeLog(const std::string& line) override;

  // ---- GL contexts
  // The main context (made current) for the configured rendering engine
  // (`CTPlayerConfiguration::renderingEngineType`), or for `engineType`: type 4 ES 3 (ES 2 when that is
  // refused) with engine 4, type 3 ES 2 with engine 3, both with surface kind 2; otherwise, or when those
  // fail, ES 1 with engine 1 and the surface kind left as it was (a failed ES 2 or 3 request is logged and
  // traced, "display.fallback reason=context"). False when no context could be made.
  bool createRenderContext();
  bool createRenderContext(int32_t engineType);
  // A context in the main context's share group (engine 4: ES 3, else ES 2; engine 3: ES 2; none for
  // engine 1), made current, with a framebuffer of a 200 x 200 RGBA8 colour buffer and a DEPTH24 buffer of
  // the colour buffer's real size; false when none could be made.
  bool createOffscreenContext();
  // Deletes the offscreen buffers and context, and leaves the thread without a current context.
  void destroyOffscreenContext();

  // ---- activity states: the application's background and foreground (the delegate's), offscreen, forced
  // pauses and the pause and resume events.
  PlayerStateListener& stateListener() { return stateListener_; }

  // ---- device services
  // The machine name (`hw.machine`): the device profile's, which defaults to the kernel's (`uname -m`).
  static std::string machine();
  // The screen density: 163 for a phone and 132 for a pad at scale 1; at scale 2 (both the stage's and the
  // screen's, system 4 or later) 326, or 264 for a pad other than the eight listed 326-DPI ones; 458 for
  // "iPhone10,3" and "iPhone10,6"; else 401 at scale 3 on system 8 or later.
  static int32_t screenDPI();
  // The player's language code of the first preferred language: "zh-Hant" → "zh-TW", "zh-Hans" → "zh-CN",
  // else one of the eighteen codes or "xu". Computed once per player.
  const std::string& languageCode();
  // The rule over a first preferred language (a locale identifier).
  static std::string languageCodeOf(const char* firstLanguage);
  // The device's part of the capabilities for content of `swfVersion` (and the four screen-resolution
  // lines of the log).
  coreplayer::DeviceDescription getCapabilities(int32_t swfVersion);
  coreplayer::DeviceDescription describeDevice() override { return getCapabilities(contentVersion()); }
  // "&M=…&CAS=64&LS=<languages>".
  coreplayer::VexilString capabilitiesServerString(int32_t swfVersion);
  // The stage view's bounds in device pixels (truncated); 0 x 0 without a stage view.
  void getViewPixelSize(int32_t* width, int32_t* height) const;
  bool isFullScreen() const;
  // (0, content width, 0, content height) of the stage view, in whole points.
  coreplayer::SRECT stageContentRect() const;
  // A script's fscommand: false without the "FSCommand:" prefix (after leading white space, any case), for
  // "quit" and for "exec"; true otherwise. "allowscale" sets the stage's scale mode (0 when the arguments
  // read as true, else 3) and resizes the view; "showmenu" sets the stage's menu flag.
  bool handleFSCommand(const char* command, const char* arguments) override;
  // Opens the URL (leading blanks dropped, the variables appended after "?" unless the URL already ends
  // with them) outside the application; false when no URL can be made of the text or it is not opened.
  bool openURL(const std::string& url, const std::string& variables);
  bool navigateToURL(const std::string& url, const std::string& variables) override {
    return openURL(url, variables);
  }
  // An alert with the title, the message, " Cancel ? " and " OK ? ", shown without waiting.
  void showAlert(const std::string& title, const std::string& message);
  // The host prompt: a non-empty answer becomes "debuggerMachine" (and clears "debuggerLocalhost").
  std::optional<std::string> promptForDebuggerHost() override;
  // The waiting alert on the address and port, with debuggingAlertShown set around it: the accepted
  // descriptor, or -1.
  int32_t acceptDebuggerConnection(const std::string& address, int32_t port) override;
  // The application object of the live runtime, with this as its player and a VM core.
  bool hasApplicationObject() override;
  // Refused: on this platform the application never ends on a script's or a tool's word (one log line).
  bool exitApplication(int32_t code) override;
  // The first IPv4 address of an interface that is up and not a loopback, as text; empty for none.
  static std::string getDeviceAddress();
  // Always with the "audio" or "location" background mode of the application's settings, else
  // backgroundTasksEnabled.
  bool mayRunInBackground() override;
  // Switching them off while a background task runs ends the task through the application delegate.
  void setBackgroundTasksEnabled(bool enabled);
  // The performance line for reasons 1 (asked for) and 2 (every 10 s of play while file logging is on);
  // the core player writes it for reason 1 only.
  void reportStatistics(int32_t kind) override;
  // 11 on a pad, else 5.
  int32_t maxTouchPoints() override;
  // The five gesture names, made once, while the supported input modes include gestures.
  std::vector<const char*> supportedGestures() override;
  // The accelerometer raises shorter requested intervals to this.
  static constexpr int32_t kMinimumAccelerometerInterval = 15;
  int32_t minimumAccelerometerInterval() const { return kMinimumAccelerometerInterval; }
  // "alert", "sound", "badge", made once.
  const std::vector<std::string>& supportedNotificationStyles();
  // The notification types of the styles (alert 4, sound 2, badge 1; none or no styles 7); another entry
  // registers nothing and answers -1. Registration is inert here: it is logged and recorded.
  int32_t subscribeNotifications(const std::vector<std::string>* styles);
  void unsubscribeNotifications();
  int32_t registeredNotificationTypes = -1;  // -1 none asked for yet
  // The registered remote notifiers, made on first use.
  RemoteNotifierRegistry& remoteNotifiers();
  // The lowest address the calling thread's stack may reach: a local's address minus the soft stack limit
  // (524288 bytes when the limit is infinite or unknown).
  static uintptr_t stackLimit();
  // ---- what the GL device asks of the platform player
  // The stage view's configuration: its bounds times the screen scale, visible, 8 bits a channel, the
  // player's depth-and-stencil request and the GPU-mode bytes (1 in render mode "gpu"); false without a
  // stage view.
  bool getDisplayConfiguration(coreplayer::DisplayConfiguration* record) override;
  std::shared_ptr<host::gfx::EAGLContext> mainGLContext() override { return mainContext; }
  std::shared_ptr<host::gfx::EAGLLayer> stageGLLayer() override;
  double systemVersion() override;
  coreplayer::CorePlayer* gpuCorePlayer() override { return this; }
  ::Telemetry* gpuTelemetry() override { return telemetryObject(); }
  // A GL device over the GPU renderer's Stage3D screen layer of the view's display context (kind 1) for
  // render modes 0, 2 and 4; none otherwise. No view, or a view without its display context yet: try again.
  coreplayer::Device3D* createStage3DDevice(void* view, int32_t renderMode, int32_t profile, int32_t index,
                                            bool* retry) override;
  // The device-font cache (names without regard to case, four entries, most recent first).
  std::shared_ptr<host::cg::Font> lookupFont(const std::string& name, int32_t style, double size);
  void addFont(std::shared_ptr<host::cg::Font> font, const std::string& name, int32_t style, double size);
  // The player's one kept character format: made as a copy of the first, then each given one copied into it.
  textclassic::ECharFormat& charFormatFor(const textclassic::ECharFormat& format);

  // ---- CorePlayer
  const coreplayer::ApplicationDescriptor* applicationDescriptor() override { return descriptor_; }
  void setApplicationDescriptor(const coreplayer::ApplicationDescriptor* descriptor) {
    descriptor_ = descriptor;
  }

  // The system idle mode the script world asked for (0 normal, 1 keep awake), and its application: the
  // shared application's idle timer is off while the device is kept awake.
  int32_t idleMode = 0;
  void applyIdleMode();
  // Whether the application keeps running in the background through a background task.
  bool backgroundTasksEnabled = false;
  // Whether scripts may open windows beyond the application's own (never on this platform; a setting so
  // that the checks a new window passes can run): a NativeWindow then checks its render mode against the
  // player's and the "window" permission of its caller.
  bool additionalWindowsAllowed = false;

  // ---- fields, in the order of the platform player's record
  bool debuggingAlertShown = false;
  std::unique_ptr<CTPlayerTimerGlue> timerGlue;
  bool active = false;
  host::RunLoop* runLoop = nullptr;
  PlayerStageView* stageView = nullptr;
  host::TMutex mutex;
  std::string movieParameters;
  bool didLoadSent = false;
  int32_t renderEngine = kEngineES1;
  std::shared_ptr<host::gfx::EAGLContext> mainContext;
  std::shared_ptr<host::gfx::EAGLContext> offscreenContext;
  uint32_t offscreenFramebuffer = 0;
  uint32_t offscreenColourBuffer = 0;
  uint32_t offscreenDepthBuffer = 0;
  // The frame work of a tick goes ahead without asking the display context.
  bool platformFlag = true;
  // The base against which relative URLs are resolved.
  std::string baseUrl = ".";
  // The render-surface kind (2 = GPU surfaces for the GL engines).
  int32_t renderSurfaceKind = 0;
  // The multitouch input mode (0 none, 1 touch points, 2 gestures).
  int32_t inputMode = 0;
  // The playing flag as the main thread last saw it (each display tick and play step records it), for
  // `wakeMainThread` on other threads.
  std::atomic<bool> playingSeen{false};

 private:
  std::unique_ptr<StageViewBinding> viewBinding_;
  std::vector<SocketConnection*> sockets_;
  PlayerStateListener stateListener_{*this};
  std::string languageCode_;
  std::optional<bool> backgroundModes_;  // the settings' audio or location mode, read once
  std::vector<std::string> notificationStyles_;
  std::unique_ptr<RemoteNotifierRegistry> remoteNotifiers_;
  std::vector<const char*> gestures_;
  std::unique_ptr<textclassic::ECharFormat> charFormat_;
  coreplayer::LoadServices* loadServices_ = nullptr;
  const coreplayer::ApplicationDescriptor* descriptor_ = nullptr;
  bool closing_ = false;
};

}  // namespace ios
