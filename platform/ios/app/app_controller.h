// The application class and the first half of its delegate: `CTApplication` keeps the platform player once
// the second launch step stored it; `CTAppController` runs the launch sequence
// (`applicationDidFinishLaunching` and its wrapper `didFinishLaunchingWithOptions`), the second launch step
// `enterAVM` on the next turn of the main run loop, and the once-per-process alert about uncompiled script
// code. The delegate's reactions to later system events come with the application's lifecycle.
//
// The window and the root stage controller are not made here: the application's interface (the program's
// launch, application_main.h) makes them and connects them with `connectOutlets` before the launch.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/plist/property_list.h"
#include "platform/host/ui/application.h"
#include "platform/host/ui/image.h"
#include "platform/host/ui/view_controller.h"
#include "platform/host/ui/window.h"
#include "platform/ios/player/async_message_relay.h"
#include "platform/ios/player/player_faces.h"
#include "platform/ios/runtime/application_runtime.h"

namespace ios {

class CTPlayer;
class CTStandaloneViewController;

class CTApplication : public host::ui::Application {
 public:
  CTPlayer* platformPlayer() const { return player_; }
  void setPlatformPlayer(CTPlayer* player) { player_ = player; }
  // The three-argument action form answers NO and does nothing.
  bool sendAction(const char* action, void* target, void* sender) { return false; }

  // The shared application as the shell's class (null when none or another class is shared).
  static CTApplication* shared();

 private:
  CTPlayer* player_ = nullptr;
};

// The launch-image controller: its view is the launch image (launch_image.h) until the stage has loaded. It
// follows the first device rotation while the application starts, and gives its image view away to the
// window glue or removes it when the stage has loaded.
class CTDefaultImageViewController : public host::ui::ViewController {
 public:
  ~CTDefaultImageViewController() override;

  void loadView() override;
  void viewDidLoad() override;
  bool shouldAutorotate() const override;
  long supportedInterfaceOrientations() const override;

  void startListeningForRotation();
  void stopListeningForRotation();
  // A device orientation 1 to 4 becomes the status bar's, the image's and the launch orientation; only the
  // first is followed.
  void deviceDidRotate();
  void setImageViewForDeviceOrientation(long orientation);
  // Removes and forgets the image view.
  void stageLoaded();
  // The image view taken from its superview and forgotten, for the caller to keep; null when there is none.
  std::shared_ptr<host::ui::ImageView> detachImageView();

  bool hasLaunchCompleted() const { return hasLaunchCompleted_; }
  void setHasLaunchCompleted(bool completed) { hasLaunchCompleted_ = completed; }
  long orientation() const { return orientation_; }
  void setOrientation(long orientation) { orientation_ = orientation; }
  bool listeningForRotation() const { return listeningForRotation_; }
  void setListeningForRotation(bool listening) { listeningForRotation_ = listening; }
  const std::shared_ptr<host::ui::ImageView>& defaultImageView() const { return defaultImageView_; }

 private:
  bool hasLaunchCompleted_ = false;
  long orientation_ = 0;
  std::shared_ptr<host::ui::ImageView> defaultImageView_;
  bool listeningForRotation_ = false;
  // Whether the device orientation notification is observed.
  bool observing_ = false;
};

// The launch window's frame: from iOS 8 on the application frame, and while the status bar shows
// (0, 0, width, height + the status bar's height); before iOS 8 the screen's bounds.
host::ui::CGRect launchWindowFrame();

class CTAppController : public host::ui::ApplicationDelegate,
                        public PlayerAppDelegate,
                        public RuntimeExitListener {
 public:
  // Registers as the shared player delegate; the outlets are connected afterwards.
  CTAppController();
  ~CTAppController() override;

  // The interface's connections: the application window and the root stage controller.
  void connectOutlets(std::shared_ptr<host::ui::Window> window,
                      std::shared_ptr<CTStandaloneViewController> controller);

  // initApp:debugBuiltin:
  void initApp(bool debuggerMode, bool debugBuiltin);

  // ---- the launch
  bool didFinishLaunchingWithOptions(host::ui::Application& application,
                                     const host::ui::LaunchOptions& options) override;
  void applicationDidFinishLaunching(host::ui::Application& application) override;
  // The second launch step; queued on the main run loop, never called directly.
  void enterAVM();
  // A remote notification's payload in the launch options goes to the active descriptor, but only before
  // the second launch step has run.
  void storeLaunchNotification(const host::ui::LaunchOptions& options);

  const host::ui::LaunchOptions& getLaunchOptions() const { return launchOptions_; }
  host::ui::Window* window() const { return contentWindow_.get(); }
  CTStandaloneViewController* controller() const { return standaloneViewController_.get(); }
  bool haveEnteredAvm() const { return haveEnteredAvm_; }
  bool debuggerMode() const { return debuggerMode_; }
  TARRORuntime* runtime() const { return runtime_; }
  // The wall-clock milliseconds at the start of the launch sequence.
  uint64_t launchTime() const { return launchTime_; }

  void storeLaunchOrientation(long orientation) { launchOrientation_ = orientation; }
  long orientationAtLaunchEnd() const { return launchOrientation_; }
  void stopListeningForLaunchRotation();
  // The stage has loaded: the launch-image controller leaves.
  void stageLoaded();

  // Files to open that arrived before the second launch step (the lifecycle queues them).
  std::vector<std::string>& openQueue() { return openQueue_; }

  // ---- RuntimeExitListener
  void setExitCode(int code) override { exitCode_ = code; }
  void setInSystemInitiatedExitSequence(bool on) override { inSystemInitiatedExitSequence_ = on; }
  bool inSystemInitiatedExitSequence() const { return inSystemInitiatedExitSequence_; }
  int exitCode() const { return exitCode_; }

  // ---- the application's lifecycle (app_lifecycle.cpp)
  // Coming back from a resignation: the sound mixer out of the background, the player active again,
  // platform event 8, a paused player resumed, the activate event and an invoke event without arguments.
  // The first activation after the launch does none of this.
  void applicationDidBecomeActive(host::ui::Application& application) override;
  // Once per resignation: the sound mixer told it goes to the background when the "audio" background mode
  // applies (declared, and a sound output open), the deactivate event, platform event 7, the player
  // inactive.
  void applicationWillResignActive(host::ui::Application& application) override;
  // A resignation, then (unless the descriptor's exitsOnSuspend lets the system end the process, or the
  // "audio" background mode keeps a sounding application running as it is) without background tasks
  // "suspend" and the player paused; with them a background task, which is inert here.
  void applicationDidEnterBackground(host::ui::Application& application) override;
  void applicationWillEnterForeground(host::ui::Application& application) override;
  // Once per process: the system's exit sequence; a player with a pending close is closed and nothing else
  // happens; otherwise, inside the player's entry, autoExit off, the window closed at once and "exiting"
  // (not cancelable) on the application object, then the runtime's shutdown hook. The caller ends the
  // process with `exitCode()` (returning from the program's main, so that every log is flushed).
  void applicationWillTerminate(host::ui::Application& application) override;
  // Whether the termination ran its whole sequence (the process is to end with `exitCode()`).
  bool terminated() const { return terminated_; }
  // An opened URL: before the second launch step it waits in the active descriptor for the launch's invoke
  // event; afterwards an invoke event at once, "openUrl" with the URL, the source application and the
  // annotation (as an XML property list; null for none) from API version 25 on, the URL alone before.
  bool openURL(host::ui::Application& application, const std::string& url,
               const std::string& sourceApplication, const host::PlistValue& annotation) override;
  // Before the second launch step, with a second process argument beginning "-psn_", the paths join the
  // launch arguments; after it, they are an invoke event's arguments (no reason), and whether a listener
  // cancelled it is kept.
  bool openFiles(host::ui::Application& application, const std::vector<std::string>& paths) override;
  bool lastInvokeEventCancelled() const { return lastInvokeEventCancelled_; }
  // Logged, then every memory listener is asked to free what it can.
  void applicationDidReceiveMemoryWarning(host::ui::Application& application) override;
  bool inResignation() const { return inResignation_; }
  // A one-shot timer on the current run loop that redraws the whole stage of the player's main window after
  // `millis` (machines whose name begins "iPad3" need it after a reactivation); starting replaces a pending
  // one, and resignation, termination and the controller's end stop it.
  void startRedrawTimer(int64_t millis);
  void stopRedrawTimer();
  // The interface orientations the window may take (windowOrientationMask over this application's state).
  long supportedInterfaceOrientationsForWindow(const host::ui::Window* window) const override;

  // ---- PlayerAppDelegate
  void notifyASyncMessages() override;
  // The proximity sensor: covering it sends the background entry (once until it is uncovered); a play step
  // that finds it uncovered again sends the foreground entry and redraws the whole stage.
  void sensorStateMonitor();
  void checkProximityState() override;
  // Begun on entering the background with background tasks enabled; ended quietly on the return. When its
  // time is up, or the player switches background tasks off, `endBackgroundTask` suspends and pauses the
  // player as a background entry without a task would have, and ends it.
  bool isBackgroundTaskRunning() const override { return backgroundTask_ != 0; }
  void endBackgroundTask() override;

  // The shared application's delegate as the shell's class, or null.
  static CTAppController* shared();

 private:
  void installWindowGlue();
  // The suspend event, then the player paused until the application is active again.
  void suspendPlayer(CTPlayer* player);

  TARRORuntime* runtime_ = nullptr;
  std::shared_ptr<host::ui::Window> contentWindow_;
  std::shared_ptr<CTStandaloneViewController> standaloneViewController_;
  std::vector<std::string> openQueue_;
  std::unique_ptr<AsyncMessageRelay> relay_;
  bool haveEnteredAvm_ = false;
  bool didStartAtLogin_ = false;
  bool debuggerMode_ = false;
  bool debugBuiltin_ = false;
  bool inSystemInitiatedExitSequence_ = false;
  int exitCode_ = 0;
  bool autoExited_ = false;
  bool inResignation_ = false;
  long backgroundTask_ = 0;  // the application's task while one runs
  bool terminated_ = false;
  bool lastProximityState_ = false;
  uint64_t redrawTimer_ = 0;
  bool lastInvokeEventCancelled_ = false;
  bool playerWasPaused_ = false;
  std::shared_ptr<CTDefaultImageViewController> defaultImageViewController_;
  long launchOrientation_ = 1;
  host::ui::LaunchOptions launchOptions_;
  uint64_t launchTime_ = 0;
};

// The inputs of the window's orientation mask: the system version is 8.0 or later; "CTAspectRatio" asks
// for landscape or portrait; a window is given; the status bar's interface orientation; the root
// controller's aspect ratio when there is a root controller (1 portrait, 2 landscape, 3 any).
struct WindowOrientationInputs {
  bool system8OrLater = true;
  bool wantsLandscape = false;
  bool wantsPortrait = false;
  bool hasWindow = false;
  long statusBarOrientation = 1;
  std::optional<long> controllerAspectRatio;
};
// Masks are portrait 2, upside down 4, landscape right 8, landscape left 16: 30 below 8.0; otherwise the
// aspect ratio's base (24, 6 or 30), with a window widened by the status bar's kind (| 24 or | 6; 30 for an
// unknown orientation), then by the root controller's aspect ratio (| 6, | 24, or 30).
long windowOrientationMask(const WindowOrientationInputs& in);

// The alert the movie loader raises, in a debug launch, for a script block of real bytecode: shown at most
// once per process ("Uncompiled ActionScript", button "Continue").
void showUncompiledScriptAlert();
// Whether it was shown (tests).
bool uncompiledScriptAlertShown();

}  // namespace ios
