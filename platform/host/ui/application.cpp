// The shared application: its delegate, key window, status bar, and the system's calls, each forwarded to
// the delegate before its notification goes out.
#include "platform/host/ui/application.h"

#include <atomic>

#include "platform/host/clock.h"
#include "platform/host/runloop/run_loop.h"

#include "platform/host/ui/device.h"
#include "platform/host/ui/device_profile.h"
#include "platform/host/ui/notification_center.h"
#include "platform/host/ui/screen.h"
#include "platform/host/ui/view_controller.h"
#include "platform/host/ui/window.h"

namespace host::ui {
namespace {

// Lives until the next install, never destroyed at exit: on the platform the application outlives every
// static, and its delegate's teardown must not run after the statics it uses are gone.
Application* gShared = nullptr;
std::atomic<int64_t> gBackgroundTaskTime{int64_t{180} * kNanosPerSecond};

}  // namespace

ApplicationDelegate::~ApplicationDelegate() = default;

bool ApplicationDelegate::didFinishLaunchingWithOptions(Application& application, const LaunchOptions&) {
  applicationDidFinishLaunching(application);
  return true;
}

bool ApplicationDelegate::openURL(Application&, const std::string&, const std::string&, const PlistValue&) {
  return false;
}

bool ApplicationDelegate::handleOpenURL(Application& application, const std::string& url) {
  return openURL(application, url, {}, PlistValue());
}

Application::Application() : statusBarHidden_(!DeviceProfile::current().statusBarVisible) {}

Application::~Application() {
  for (const auto& [task, timer] : backgroundTasks_) RunLoop::current().cancelTimer(timer);
  if (gShared == this) gShared = nullptr;
}

long Application::beginBackgroundTask(std::function<void()> expirationHandler) {
  const long task = nextBackgroundTask_++;
  backgroundTasks_[task] = RunLoop::current().addTimer(backgroundTaskTime(), Period::none(),
                                                       [this, task, handler = std::move(expirationHandler)] {
                                                         // The task's time is up: it no longer counts as
                                                         // begun, whatever its handler does.
                                                         backgroundTasks_.erase(task);
                                                         if (handler) handler();
                                                       });
  return task;
}

void Application::endBackgroundTask(long task) {
  auto found = backgroundTasks_.find(task);
  if (found == backgroundTasks_.end()) return;
  RunLoop::current().cancelTimer(found->second);
  backgroundTasks_.erase(found);
}

void Application::setBackgroundTaskTime(int64_t nanos) {
  gBackgroundTaskTime.store(nanos < 0 ? 0 : nanos);
}

int64_t Application::backgroundTaskTime() {
  return gBackgroundTaskTime.load();
}

Application* Application::sharedApplication() {
  return gShared;
}

Application& Application::install(std::unique_ptr<Application> application) {
  if (!application) application = std::make_unique<Application>();
  Application* old = gShared;
  gShared = application.release();
  delete old;
  return *gShared;
}

void Application::setDelegate(std::unique_ptr<ApplicationDelegate> delegate) {
  delegate_ = std::move(delegate);
}

long ApplicationDelegate::supportedInterfaceOrientationsForWindow(const Window*) const {
  return kInterfaceOrientationMaskAll;
}

bool Application::rotateInterfaceToDeviceOrientation() {
  const long turned = Device::currentDevice().orientation();
  // Device orientations 1 to 4 are the interface orientations of the same number.
  if (turned < kInterfaceOrientationPortrait || turned > kInterfaceOrientationLandscapeLeft) return false;
  if (turned == statusBarOrientation_ || !keyWindow_) return false;
  const std::shared_ptr<ViewController> root = keyWindow_->rootViewController();
  if (!root || !root->shouldAutorotate()) return false;
  long mask = root->supportedInterfaceOrientations();
  if (delegate_) mask &= delegate_->supportedInterfaceOrientationsForWindow(keyWindow_);
  if ((mask & (1L << turned)) == 0) return false;
  auto landscape = [](long o) {
    return o == kInterfaceOrientationLandscapeRight || o == kInterfaceOrientationLandscapeLeft;
  };
  CGSize size = keyWindow_->bounds().size;
  if (landscape(turned) != landscape(statusBarOrientation_)) size = {size.height, size.width};
  statusBarOrientation_ = turned;
  ViewControllerTransitionCoordinator coordinator(statusBarOrientationAnimationDuration());
  root->viewWillTransitionToSize(size, coordinator);
  keyWindow_->setFrame(CGRect::make(0, 0, size.width, size.height));
  if (root->isViewLoaded()) root->view()->setFrame(keyWindow_->bounds());
  coordinator.finish();
  return true;
}

CGRect Application::statusBarFrame() const {
  if (statusBarHidden_) return {};
  return CGRect::make(0, 0, Screen::mainScreen().bounds().size.width,
                      DeviceProfile::current().statusBarHeight);
}

void Application::post(const char* name) {
  NotificationCenter::defaultCenter().post(name, this);
}

void Application::sendEvent(const Event& event) {
  if (keyWindow_) keyWindow_->sendEvent(event);
}

void Application::becomeActive() {
  state_ = ApplicationState::active;
  if (delegate_) delegate_->applicationDidBecomeActive(*this);
  post(kApplicationDidBecomeActiveNotification);
}

void Application::resignActive() {
  if (delegate_) delegate_->applicationWillResignActive(*this);
  state_ = ApplicationState::inactive;
  post(kApplicationWillResignActiveNotification);
}

void Application::enterBackground() {
  state_ = ApplicationState::background;
  if (delegate_) delegate_->applicationDidEnterBackground(*this);
  post(kApplicationDidEnterBackgroundNotification);
}

void Application::enterForeground() {
  state_ = ApplicationState::inactive;
  if (delegate_) delegate_->applicationWillEnterForeground(*this);
  post(kApplicationWillEnterForegroundNotification);
}

void Application::terminate() {
  if (delegate_) delegate_->applicationWillTerminate(*this);
  post(kApplicationWillTerminateNotification);
}

void Application::receiveMemoryWarning() {
  if (delegate_) delegate_->applicationDidReceiveMemoryWarning(*this);
  post(kApplicationDidReceiveMemoryWarningNotification);
}

bool Application::openURL(const std::string& url, const std::string& sourceApplication,
                          const PlistValue& annotation) {
  return delegate_ && delegate_->openURL(*this, url, sourceApplication, annotation);
}

bool Application::openFiles(const std::vector<std::string>& paths) {
  return delegate_ && delegate_->openFiles(*this, paths);
}

}  // namespace host::ui
