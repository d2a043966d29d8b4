// The application object and its delegate. `ApplicationMain` (application_main.h) makes the one shared
// application and its delegate and sends the launch callbacks; after that the drivers and tests act as the
// system through the application's system-side calls (become active, resign, background, foreground,
// terminate, memory warning, open URL, touch events), each of which calls the delegate and then posts the
// platform's notification on the default notification centre with the application as sender.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/plist/property_list.h"
#include "platform/host/ui/geometry.h"
#include "platform/host/ui/orientation.h"
#include "platform/host/ui/responder.h"

namespace host::ui {

class Application;
class Event;
class Window;

// The launch options: a dictionary (none when the launch has no options), for example the remote
// notification's payload under kLaunchOptionsRemoteNotificationKey.
using LaunchOptions = PlistValue;
inline constexpr const char* kLaunchOptionsRemoteNotificationKey =
    "UIApplicationLaunchOptionsRemoteNotificationKey";
inline constexpr const char* kLaunchOptionsURLKey = "UIApplicationLaunchOptionsURLKey";

inline constexpr const char* kApplicationDidFinishLaunchingNotification =
    "UIApplicationDidFinishLaunchingNotification";
inline constexpr const char* kApplicationDidBecomeActiveNotification =
    "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* kApplicationWillResignActiveNotification =
    "UIApplicationWillResignActiveNotification";
inline constexpr const char* kApplicationDidEnterBackgroundNotification =
    "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* kApplicationWillEnterForegroundNotification =
    "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* kApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
inline constexpr const char* kApplicationDidReceiveMemoryWarningNotification =
    "UIApplicationDidReceiveMemoryWarningNotification";

class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate();

  // The launch. By default the long form calls the short one and answers true.
  virtual bool didFinishLaunchingWithOptions(Application& application, const LaunchOptions& options);
  virtual void applicationDidFinishLaunching(Application&) {}

  virtual void applicationDidBecomeActive(Application&) {}
  virtual void applicationWillResignActive(Application&) {}
  virtual void applicationDidEnterBackground(Application&) {}
  virtual void applicationWillEnterForeground(Application&) {}
  virtual void applicationWillTerminate(Application&) {}
  virtual void applicationDidReceiveMemoryWarning(Application&) {}
  // `annotation` is none when the opener gave none. By default the URL is not handled.
  virtual bool openURL(Application& application, const std::string& url, const std::string& sourceApplication,
                       const PlistValue& annotation);
  // By default the long form with no source and no annotation.
  virtual bool handleOpenURL(Application& application, const std::string& url);
  // Files the user opened with the application (their paths). By default nothing is done and the answer is
  // true.
  virtual bool openFiles(Application&, const std::vector<std::string>&) { return true; }
  // The interface orientations `window` may take; by default all four.
  virtual long supportedInterfaceOrientationsForWindow(const Window* window) const;
};

enum class ApplicationState : int { active = 0, inactive = 1, background = 2 };

class Application : public Responder {
 public:
  Application();
  ~Application() override;

  // The application that ApplicationMain made, or null before (and in tests that make none).
  static Application* sharedApplication();
  // Makes `application` the shared one, destroying the one before (ApplicationMain's step; tests).
  static Application& install(std::unique_ptr<Application> application);

  ApplicationDelegate* delegate() const { return delegate_.get(); }
  void setDelegate(std::unique_ptr<ApplicationDelegate> delegate);

  // The window made key last (null when none is, or it is gone).
  Window* keyWindow() const { return keyWindow_; }
  ApplicationState applicationState() const { return state_; }

  // The status bar: shown as the device profile says until set; (0, 0, screen width, its height) while it
  // shows, empty while hidden.
  bool isStatusBarHidden() const { return statusBarHidden_; }
  void setStatusBarHidden(bool hidden) { statusBarHidden_ = hidden; }
  CGRect statusBarFrame() const;
  long statusBarOrientation() const { return statusBarOrientation_; }
  void setStatusBarOrientation(long orientation) { statusBarOrientation_ = orientation; }
  double statusBarOrientationAnimationDuration() const { return 0.3; }

  // Background tasks. The system lets a task begun in the background run for the background task time,
  // then calls its expiration handler on the main run loop (unless the task ended before). The id is never
  // kInvalidBackgroundTask.
  static constexpr long kInvalidBackgroundTask = 0;
  long beginBackgroundTask(std::function<void()> expirationHandler);
  void endBackgroundTask(long task);
  size_t backgroundTaskCount() const { return backgroundTasks_.size(); }
  // The time a background task may run, for every application (default 180 s; tarro's
  // --background-task-time).
  static void setBackgroundTaskTime(int64_t nanos);
  static int64_t backgroundTaskTime();

  // The idle timer: off keeps the device awake.
  bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
  void setIdleTimerDisabled(bool disabled) { idleTimerDisabled_ = disabled; }

  // The system's side.
  void sendEvent(const Event& event);
  void becomeActive();
  void resignActive();
  void enterBackground();
  void enterForeground();
  void terminate();
  void receiveMemoryWarning();
  bool openURL(const std::string& url, const std::string& sourceApplication = {},
               const PlistValue& annotation = {});
  bool openFiles(const std::vector<std::string>& paths);
  // After the device turned: when the device's orientation is an interface orientation (1 to 4) other than
  // the status bar's, the key window's root controller rotates automatically and both it and the delegate
  // allow that orientation, the status bar takes it, the key window and the root view take the turned size,
  // and the root controller's `viewWillTransitionToSize` runs with a transition of the status bar's
  // animation time. False when nothing turned.
  bool rotateInterfaceToDeviceOrientation();

 private:
  friend class Window;
  void post(const char* name);

  std::unique_ptr<ApplicationDelegate> delegate_;
  Window* keyWindow_ = nullptr;  // cleared by the window when it goes
  ApplicationState state_ = ApplicationState::inactive;
  bool statusBarHidden_;
  long statusBarOrientation_ = kInterfaceOrientationPortrait;
  bool idleTimerDisabled_ = false;
  long nextBackgroundTask_ = 1;
  std::map<long, uint64_t> backgroundTasks_;  // task → its expiry timer on the main run loop
};

}  // namespace host::ui
