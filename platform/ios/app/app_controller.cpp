#include "platform/ios/app/app_controller.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "platform/host/runloop/run_loop.h"
#include "platform/host/settings/app_descriptor.h"
#include "platform/host/time_base.h"
#include "platform/host/ui/alert.h"
#include "platform/host/ui/device.h"
#include "platform/host/ui/notification_center.h"
#include "platform/host/ui/process_info.h"
#include "platform/host/ui/screen.h"
#include "platform/ios/app/launch_arguments.h"
#include "platform/ios/app/launch_image.h"
#include "platform/ios/app/root_content.h"
#include "platform/ios/app/shell_trace.h"
#include "platform/ios/app/standalone_view.h"
#include "platform/ios/player/ct_player.h"
#include "platform/ios/startup.h"
#include "platform/ios/view/client_stage_view.h"
#include "platform/ios/view/code_pages.h"
#include "platform/ios/view/ct_window.h"
#include "platform/ios/view/system_version.h"
#include "platform/ios/view/view_attachment.h"
#include "vm/gc/page_heap.h"

namespace ios {

namespace {

bool gUncompiledAlertShown = false;
CTAppController* gController = nullptr;

// The platform file system's current directory: the process's, or the home directory when that is "/".
std::string currentDirectory() {
  char buffer[PATH_MAX];
  std::string dir = ::getcwd(buffer, sizeof buffer) ? buffer : ".";
  if (dir == "/") {
    const char* home = std::getenv("HOME");
    if (home && *home) dir = home;
  }
  return dir;
}

// The content directory: the application directory joined with the initial content (or the test path of
// "http://" content), less its last component.
std::string contentDirectory(const std::string& applicationDirectory, const std::string& initialContent) {
  const std::string content = initialContent.compare(0, 7, "http://") == 0
                                  ? std::string("TARRO.app/TestApps/URL/application.xml")
                                  : initialContent;
  std::string joined = applicationDirectory;
  if (!joined.empty() && joined.back() != '/') joined += '/';
  joined += content;
  const size_t slash = joined.rfind('/');
  return slash == std::string::npos ? std::string() : joined.substr(0, slash);
}

}  // namespace

// ---- CTApplication

CTApplication* CTApplication::shared() {
  return dynamic_cast<CTApplication*>(host::ui::Application::sharedApplication());
}

namespace {

constexpr const char* kDeviceOrientationDidChange = "UIDeviceOrientationDidChangeNotification";

}  // namespace

CTDefaultImageViewController::~CTDefaultImageViewController() {
  stopListeningForRotation();
}

void CTDefaultImageViewController::loadView() {
  hasLaunchCompleted_ = false;
  listeningForRotation_ = false;
  host::CTAppDescriptor& descriptor = host::CTAppDescriptor::activeDescriptor();
  defaultImageView_ = std::make_shared<host::ui::ImageView>(currentLaunchImage(descriptor));
  if (const ImagePtr& image = defaultImageView_->image()) ShellTrace::line("launch image " + image->file());
  defaultImageView_->setFrame(host::ui::Screen::mainScreen().bounds());
  setView(defaultImageView_);
  if (descriptor.hasDefaultOrientation()) {
    if (CTAppController* delegate = CTAppController::shared()) {
      delegate->storeLaunchOrientation(descriptor.wantsLandscape() ? 3 : 1);
    }
  }
}

void CTDefaultImageViewController::viewDidLoad() {
  startListeningForRotation();
  host::ui::ViewController::viewDidLoad();
}

bool CTDefaultImageViewController::shouldAutorotate() const {
  return compareSystemVersion("8.0") >= 0 && host::ui::ViewController::shouldAutorotate();
}

long CTDefaultImageViewController::supportedInterfaceOrientations() const {
  return compareSystemVersion("8.0") >= 0 ? host::ui::ViewController::supportedInterfaceOrientations() : 0;
}

void CTDefaultImageViewController::startListeningForRotation() {
  if (observing_) return;
  host::ui::NotificationCenter::defaultCenter().addObserver(
      this, kDeviceOrientationDidChange, [this](const host::ui::Notification&) { deviceDidRotate(); });
  observing_ = true;
  listeningForRotation_ = true;
}

void CTDefaultImageViewController::stopListeningForRotation() {
  if (!observing_) return;
  host::ui::NotificationCenter::defaultCenter().removeObserver(this, kDeviceOrientationDidChange);
  observing_ = false;
  listeningForRotation_ = false;
}

void CTDefaultImageViewController::deviceDidRotate() {
  const long o = host::ui::Device::currentDevice().orientation();
  if (o < 1 || o > 4) return;
  if (host::ui::Application* app = host::ui::Application::sharedApplication())
    app->setStatusBarOrientation(o);
  setImageViewForDeviceOrientation(o);
  if (CTAppController* delegate = CTAppController::shared()) delegate->storeLaunchOrientation(o);
  stopListeningForRotation();
}

void CTDefaultImageViewController::setImageViewForDeviceOrientation(long orientation) {
  if (!defaultImageView_) return;
  defaultImageView_->setImage(
      defaultImageForDeviceOrientation(host::CTAppDescriptor::activeDescriptor(), orientation));
  host::ui::Application* app = host::ui::Application::sharedApplication();
  if (host::ui::Window* key = app ? app->keyWindow() : nullptr) defaultImageView_->setFrame(key->bounds());
}

void CTDefaultImageViewController::stageLoaded() {
  hasLaunchCompleted_ = true;
  if (!defaultImageView_) return;
  defaultImageView_->removeFromSuperview();
  defaultImageView_.reset();
}

std::shared_ptr<host::ui::ImageView> CTDefaultImageViewController::detachImageView() {
  std::shared_ptr<host::ui::ImageView> view = std::move(defaultImageView_);
  defaultImageView_.reset();
  if (!view) return nullptr;
  view->removeFromSuperview();
  // The controller stays the window's root until the stage has loaded; its view is then an empty one, so
  // that the root's change does not take the image away from where its new holder put it.
  auto empty = std::make_shared<host::ui::View>(host::ui::Screen::mainScreen().bounds());
  empty->setHidden(true);
  setView(std::move(empty));
  return view;
}

host::ui::CGRect launchWindowFrame() {
  host::ui::Screen& screen = host::ui::Screen::mainScreen();
  if (compareSystemVersion("8.0") < 0) return screen.bounds();
  const host::ui::CGRect frame = screen.applicationFrame();
  host::ui::Application* app = host::ui::Application::sharedApplication();
  if (!app || app->isStatusBarHidden()) return frame;
  return host::ui::CGRect::make(0, 0, frame.width(), frame.height() + app->statusBarFrame().height());
}

// ---- CTAppController

CTAppController::CTAppController() {
  gController = this;
  PlayerAppDelegate::setShared(this);
}

CTAppController::~CTAppController() {
  stopRedrawTimer();
  host::ui::NotificationCenter::defaultCenter().removeObserver(this);
  if (PlayerAppDelegate::shared() == this) PlayerAppDelegate::setShared(nullptr);
  if (runtime_ && runtime_ == liveApplicationRuntime()) runtime_->setExitListener(nullptr);
  if (gController == this) gController = nullptr;
}

CTAppController* CTAppController::shared() {
  return gController;
}

void CTAppController::connectOutlets(std::shared_ptr<host::ui::Window> window,
                                     std::shared_ptr<CTStandaloneViewController> controller) {
  contentWindow_ = std::move(window);
  standaloneViewController_ = std::move(controller);
}

void CTAppController::initApp(bool debuggerMode, bool debugBuiltin) {
  debuggerMode_ = debuggerMode;
  debugBuiltin_ = debugBuiltin;
  haveEnteredAvm_ = false;
  didStartAtLogin_ = false;
  openQueue_.clear();
  autoExited_ = false;
  inResignation_ = false;
  lastProximityState_ = false;
  playerWasPaused_ = false;
  defaultImageViewController_ = std::make_shared<CTDefaultImageViewController>();
  launchOrientation_ = 1;
}

bool CTAppController::didFinishLaunchingWithOptions(host::ui::Application& application,
                                                    const host::ui::LaunchOptions& options) {
  launchOptions_ = options;
  applicationDidFinishLaunching(application);
  storeLaunchNotification(options);
  return true;
}

void CTAppController::storeLaunchNotification(const host::ui::LaunchOptions& options) {
  const host::PlistValue* payload = options.find(host::ui::kLaunchOptionsRemoteNotificationKey);
  if (payload && !haveEnteredAvm_) host::CTAppDescriptor::activeDescriptor().notificationPayload = *payload;
}

void CTAppController::applicationDidFinishLaunching(host::ui::Application& application) {
  installWindowGlue();
  // A launch screen is never present here (storyboards count as absent), so nothing waits for it.
  launchTime_ = static_cast<uint64_t>(host::getUtcMilliseconds());
  // The entry lock and the page heap (256 initial pages); a heap made before the launch (tests) is kept.
  if (!QZgc::GCHeap::instance()) {
    runtime::startMemoryManager();
    ShellTrace::line("heap initialSize=256");
  }
  host::CTAppDescriptor& descriptor = host::CTAppDescriptor::activeDescriptor();
  const std::string applicationDirectory = currentDirectory();
  const std::string content = contentDirectory(applicationDirectory, descriptor.initialWindowContent());
  // The profiling companion's settings would come from the general pasteboard, where any program can put
  // them: they are not read, and telemetry stays as the user's own configuration sets it.
  initApp(descriptor.debugMode(), false);
  std::optional<std::string> debugHost;
  if (debuggerMode_ && descriptor.debugHost() && !descriptor.debugHost()->empty())
    debugHost = descriptor.debugHost();
  runtime_ = getApplicationRuntime();
  runtime_->setExitListener(this);
  runtime_->launch(applicationDirectory, content, debuggerMode_, debugBuiltin_, debugHost, 0);
  ShellTrace::line("runtime.launch");
  host::RunLoop& loop = host::RunLoop::current();
  relay_ = std::make_unique<AsyncMessageRelay>(
      [] {
        CTAppController* c = shared();
        return c && c->runtime_ ? static_cast<coreplayer::CorePlayer*>(c->runtime_->player()) : nullptr;
      },
      loop);
  loop.post([this] { enterAVM(); });
  ShellTrace::line("enterAVM.posted");
  host::ui::NotificationCenter::defaultCenter().addObserver(
      this, "UIDeviceProximityStateDidChangeNotification",
      [this](const host::ui::Notification&) { sensorStateMonitor(); });

  if (contentWindow_) {
    contentWindow_->setFrame(launchWindowFrame());
    // "UIRequiresFullScreen" or not, no launch storyboard opens here: the launch-image controller is the
    // root.
    contentWindow_->setRootViewController(defaultImageViewController_);
    contentWindow_->makeKeyAndVisible();
    // The interface puts the stage controller's view into the window once the window is key (its view is
    // sized from the key window).
    if (standaloneViewController_) contentWindow_->addSubview(standaloneViewController_->view());
    ShellTrace::line("window.key");
  }
  (void)application;
}

void CTAppController::installWindowGlue() {
  // The view layer binds the player to the root controller's stage view (with its window glue), and the
  // glue asks the delegate for that stage view and for the hand-over of the root controller.
  installViewAttachment();
  installCodePageConverters();
  WindowGlueDelegate glue;
  glue.inSystemInitiatedExitSequence = [] {
    CTAppController* c = shared();
    return c && c->inSystemInitiatedExitSequence();
  };
  glue.stageView = []() -> ClientStageView* {
    CTAppController* c = shared();
    CTStandaloneView* view = c && c->controller() ? c->controller()->standaloneView() : nullptr;
    return view ? dynamic_cast<ClientStageView*>(view->stageView()) : nullptr;
  };
  glue.showRootController = [] {
    CTAppController* c = shared();
    if (!c || !c->window() || !c->controller()) return;
    const std::shared_ptr<host::ui::View>& view = c->controller()->view();
    if (view->superview() != c->window()) c->window()->addSubview(view);
    // With or without "UIRequiresFullScreen" (no launch storyboard opens here), the launch image leaves its
    // controller and stays behind the stage, and the stage's controller keeps it until the stage shows.
    auto* launch = dynamic_cast<CTDefaultImageViewController*>(c->window()->rootViewController().get());
    if (std::shared_ptr<host::ui::ImageView> image = launch ? launch->detachImageView() : nullptr) {
      c->window()->insertSubview(image, 0);
      c->controller()->storeImageView(image);
    }
  };
  // The launch time, which a root player's window logs as "StartupTime1".
  glue.launchTime = [] {
    CTAppController* c = shared();
    return c ? c->launchTime() : uint64_t{0};
  };
  // The runtime's construction time, logged as "StartupTime2".
  glue.secondStartupTime = [] {
    TARRORuntime* runtime = liveApplicationRuntime();
    return runtime ? runtime->constructionTime() : uint64_t{0};
  };
  setWindowGlueDelegate(std::move(glue));
}

void CTAppController::enterAVM() {
  CTPlayer* player = runtime_ ? runtime_->player() : nullptr;
  if (CTApplication* app = CTApplication::shared()) app->setPlatformPlayer(player);
  const std::vector<std::string> arguments =
      launchArgumentList(host::ui::ProcessInfo::arguments(), openQueue_);
  haveEnteredAvm_ = true;
  if (runtime_) enterApplication(arguments, *runtime_);
  openQueue_.clear();
  if (player && coreplayer::PlatformGlobals::isLivePlayer(player)) {
    ShellTrace::line("activate");
    player->enter([player] { player->setApplicationActive(true); });
  }
}

void CTAppController::stopListeningForLaunchRotation() {
  if (defaultImageViewController_) defaultImageViewController_->stopListeningForRotation();
}

void CTAppController::stageLoaded() {
  if (!defaultImageViewController_) return;
  defaultImageViewController_->stageLoaded();
  // The stage's controller takes the launch-image controller's place as the window's root, so that the
  // system's rotations reach it.
  if (contentWindow_ && standaloneViewController_ &&
      contentWindow_->rootViewController() == defaultImageViewController_)
    contentWindow_->setRootViewController(standaloneViewController_);
  defaultImageViewController_.reset();
}

void CTAppController::notifyASyncMessages() {
  if (relay_) relay_->notifyASyncMessages();
}

// ---- the uncompiled-script alert

void showUncompiledScriptAlert() {
  if (!gUncompiledAlertShown) {
    host::ui::AlertView alert(
        "Uncompiled ActionScript",
        "Your application is attempting to run uncompiled ActionScript, probably due to "
        "the use of an embedded SWF. This is unsupported on iOS.",
        {}, "Continue");
    alert.show();
  }
  gUncompiledAlertShown = true;
}

bool uncompiledScriptAlertShown() {
  return gUncompiledAlertShown;
}

}  // namespace ios
