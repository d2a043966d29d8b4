#include "platform/ios/app/standalone_view.h"

#include <cmath>

#include "natives/events/view/view.h"
#include "platform/host/runloop/run_loop.h"
#include "platform/host/settings/app_descriptor.h"
#include "platform/host/settings/bundle.h"
#include "platform/host/ui/application.h"
#include "platform/host/ui/device.h"
#include "platform/host/ui/notification_center.h"
#include "platform/host/ui/screen.h"
#include "platform/host/ui/window.h"
#include "platform/ios/app/app_controller.h"
#include "platform/ios/app/ct_utilities.h"
#include "platform/ios/app/launch_image.h"
#include "platform/ios/app/shell_trace.h"
#include "platform/ios/player/ct_player.h"
#include "platform/ios/runtime/application_runtime.h"
#include "platform/ios/view/stage_view_client.h"
#include "platform/ios/view/system_version.h"
#include "player/core/player/player_display_list.h"
#include "render/soft/window.h"

namespace ios {

namespace {

CTPlayer* runtimePlayer() {
  CTAppController* controller = CTAppController::shared();
  return controller && controller->runtime() ? controller->runtime()->player() : nullptr;
}

host::ui::Application* sharedApplication() {
  return host::ui::Application::sharedApplication();
}

// The player's API version, 0 without a runtime.
int apiVersion() {
  TARRORuntime* runtime = liveApplicationRuntime();
  return runtime ? runtime->apiVersion : 0;
}

bool isPad() {
  return host::ui::Device::currentDevice().userInterfaceIdiom() == host::ui::UserInterfaceIdiom::pad;
}

bool system8OrLater() {
  return compareSystemVersion("8.0") >= 0;
}

// The core View of the player's main window, and its client (the shell's StageView), when they exist.
coreplayer::View* mainWindowView() {
  CTAppController* controller = CTAppController::shared();
  CTStandaloneViewController* root = controller ? controller->controller() : nullptr;
  CTStandaloneView* view = root ? root->standaloneView() : nullptr;
  return view && view->stageView() ? view->stageView()->coreView() : nullptr;
}

StageView* playerDefaultView() {
  coreplayer::View* view = mainWindowView();
  return view ? dynamic_cast<StageView*>(view->client()) : nullptr;
}

void invalidateWholeStage() {
  CTPlayer* player = runtimePlayer();
  auto* list = player ? dynamic_cast<coreplayer::PlayerDisplayList*>(player->mainDisplayList.get()) : nullptr;
  if (list && list->window()) list->window()->invalidateWholeStage();
}

// The stage's orientation events, each traced as "event <type> <before> <after>"; true when a listener
// prevented it.
bool dispatchOrientationEvent(bool changing, long before, long after) {
  coreplayer::View* view = mainWindowView();
  if (!view) return false;
  const std::string from = StageView::interfaceOrientationName(before);
  const std::string to = StageView::interfaceOrientationName(after);
  ShellTrace::line(std::string(changing ? "event orientationChanging " : "event orientationChange ") + from +
                   " " + to);
  return changing ? view->dispatchOrientationChanging(from, to) : view->dispatchOrientationChange(from, to);
}

bool dispatchOrientationChanging(long before, long after) {
  return dispatchOrientationEvent(true, before, after);
}

// The stage's full-screen event for the state the status bar now shows, with the input flag of the last
// full-screen request while full screen; traced as "event fullScreen <state> <interactive>".
void dispatchFullScreenEvent(bool fullScreen) {
  coreplayer::View* view = mainWindowView();
  StageView* client = playerDefaultView();
  if (!view || !client) return;
  const bool interactive = client->isFullScreenInteractive();
  ShellTrace::line(std::string("event fullScreen ") + (fullScreen ? "true " : "false ") +
                   (interactive ? "true" : "false"));
  view->notifyFullScreen(fullScreen, interactive);
}

long maskOf(long orientation, long fallback) {
  return orientation >= 1 && orientation <= 4 ? 1L << orientation : fallback;
}

constexpr long kMaskPortraits = 6;
constexpr long kMaskLandscapes = 24;
constexpr long kMaskAll = 30;

// The notched phones, whose portrait layout keeps its own full-screen state.
bool isNotchedPhone(const std::string& machine) {
  static const char* const kMachines[] = {"iPhone10,3", "iPhone10,6", "iPhone11,2",
                                          "iPhone11,4", "iPhone11,6", "iPhone11,8"};
  for (const char* m : kMachines) {
    if (machine == m) return true;
  }
  return false;
}

long gLastDeviceOrientation = 0;
int gNotchedPortraitFullScreenMemory = 0;

constexpr const char* kCTViewWillRotateNotification = "CTViewWillRotateNotification";
constexpr const char* kCTViewDidRotateNotification = "CTViewDidRotateNotification";
constexpr const char* kDeviceOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";

constexpr int kFlexibleSize = host::ui::kAutoresizingFlexibleWidth | host::ui::kAutoresizingFlexibleHeight;
constexpr int kContentModeTopLeft = 9;
constexpr int kContentModeScaleToFill = 0;

}  // namespace

// ---- the standalone view

CTStandaloneView::CTStandaloneView(const host::ui::CGRect& frame, CTStandaloneViewController* controller)
    : View(frame), controller_(controller) {
  stageViewController_ =
      std::make_unique<CTStageViewController>(host::ui::CGRect::make(0, 0, frame.width(), frame.height()));
  stageView_ = std::static_pointer_cast<CTStageView>(stageViewController_->view());
  stageView_->setDelegate(this);
  // The standalone view lays the stage out itself.
  stageView_->setAutoScalesContent(false);
  addSubview(stageView_);
  setMultipleTouchEnabled(true);
  setBackgroundColor({0.2, 0.2, 0.2, 1.0});
  setContentScaleFactor(CTUtilities::scale());
  setAutoresizingMask(kFlexibleSize);
  setContentMode(kContentModeTopLeft);
  stageView_->setAutoresizingMask(kFlexibleSize);
  stageView_->setContentMode(kContentModeTopLeft);
}

CTStandaloneView::~CTStandaloneView() = default;

void CTStandaloneView::layoutSubviews() {
  updateLayout();
}

void CTStandaloneView::setBounds(const host::ui::CGRect& bounds) {
  // No native movie player's view is ever added beside the stage view here, so there is none to keep in
  // place across the change.
  stageView_->setContentMode(kContentModeTopLeft);
  View::setBounds(bounds);
  CTPlayer* player = runtimePlayer();
  if (player && !player->fullScreenSourceRect.isEmpty() && controller_ && controller_->isFullScreen() &&
      (isPad() || controller_->isReorienting())) {
    stageView_->setContentMode(kContentModeScaleToFill);
    stageView_->updateFullScreenRect();
  }
  updateLayout();
}

void CTStandaloneView::updateLayout() {
  updateLayout(controller_ && !controller_->isStageLoaded() && controller_->isStageLoadCodeReady());
}

void CTStandaloneView::updateLayout(bool stageLoading) {
  CTPlayer* player = runtimePlayer();
  if (!player) return;
  player->enter([&] {
    // Whole points, as the player's size is.
    stageView_->setContentSize(
        host::ui::CGSize{double(int32_t(bounds().width())), double(int32_t(bounds().height()))});
    if (player->mainDisplayList) player->mainDisplayList->resizeView(stageLoading ? 1 : 2);
  });
}

void CTStandaloneView::syncBackgroundColor() {
  CTPlayer* player = runtimePlayer();
  auto* list = player ? dynamic_cast<coreplayer::PlayerDisplayList*>(player->mainDisplayList.get()) : nullptr;
  if (!list || !list->window()) return;
  const uint32_t argb = list->window()->backgroundColor();
  const host::ui::Color colour{((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                               (argb & 0xFF) / 255.0, ((argb >> 24) & 0xFF) / 255.0};
  setBackgroundColor(colour);
  if (superview()) superview()->setBackgroundColor(colour);
}

// ---- the rotation context

int CTViewRotationContext::angle(long orientation) {
  switch (orientation) {
    case 2:
      return 180;
    case 3:
      return 90;
    case 4:
      return 270;
    default:
      return 0;
  }
}

double CTViewRotationContext::degreesToRadians(int degrees) {
  return double(degrees) * 3.141592653589793 / 180.0;
}

CTViewRotationContext::CTViewRotationContext(const host::ui::View& view, long beforeOrientation,
                                             long afterOrientation,
                                             const host::ui::CGRect& beforeStatusBarFrame,
                                             const host::ui::CGRect& afterStatusBarFrame)
    : beforeOrientation_(beforeOrientation), afterOrientation_(afterOrientation) {
  using host::ui::CGAffineTransform;
  const int before = angle(beforeOrientation);
  const int after = angle(afterOrientation);
  rotationDelta_ = after - before;
  const int delta = rotationDelta_;
  const double step =
      sharedApplication() ? sharedApplication()->statusBarOrientationAnimationDuration() : 0.3;
  if (delta == 90 || delta == -90 || delta == 270 || delta == -270) {
    rotationTime_ = step;
  } else if (delta == 180 || delta == -180) {
    rotationTime_ = 2 * step;
  }
  beforeStatusBarFrame_ =
      CGAffineTransform::makeRotation(degreesToRadians(before)).apply(beforeStatusBarFrame);
  afterStatusBarFrame_ = CGAffineTransform::makeRotation(degreesToRadians(after)).apply(afterStatusBarFrame);
  const double bh = beforeStatusBarFrame_.height();
  const double ah = afterStatusBarFrame_.height();
  const host::ui::CGRect bounds = view.bounds();
  if (delta == 0 || delta == 180 || delta == -180) {
    newBounds_ = bounds;
  } else if (delta == 90 || delta == -90 || delta == 270 || delta == -270) {
    newBounds_ = host::ui::CGRect{bounds.origin, {bounds.size.height + bh, bounds.size.width - ah}};
  }
  oldTransform_ = view.transform();
  newTransform_ = oldTransform_;
  if (delta == 90 || delta == -270) {
    newTransform_ = oldTransform_.rotated(degreesToRadians(90)).translated(-bh / 2, ah / 2);
  } else if (delta == 180) {
    newTransform_ = oldTransform_.rotated(degreesToRadians(180)).translated(0, ah);
  } else if (delta == 270 || delta == -90) {
    newTransform_ = oldTransform_.rotated(degreesToRadians(-90)).translated(bh / 2, ah / 2);
  } else if (delta == -180) {
    newTransform_ = oldTransform_.rotated(degreesToRadians(-180)).translated(0, ah);
  }
}

// ---- the controller

CTStandaloneViewController::~CTStandaloneViewController() {
  *alive_ = false;
  stopListeningForRotation();
  if (observing_) host::ui::NotificationCenter::defaultCenter().removeObserver(this);
}

void CTStandaloneViewController::later(std::function<void()> work) {
  std::weak_ptr<bool> alive = alive_;
  host::RunLoop::current().post([alive, work = std::move(work)] {
    if (auto a = alive.lock(); a && *a) work();
  });
}

void CTStandaloneViewController::loadView() {
  if (!viewCache_) {
    host::ui::NotificationCenter::defaultCenter().addObserver(
        this, kCTStageViewDidLoadNotification, [this](const host::ui::Notification&) { stageViewDidLoad(); });
    observing_ = true;
    host::ui::Application* app = sharedApplication();
    host::ui::Window* key = app ? app->keyWindow() : nullptr;
    const host::ui::CGRect bounds = key ? key->bounds() : host::ui::Screen::mainScreen().bounds();
    viewCache_ = std::make_shared<CTStandaloneView>(bounds, this);
    // Hidden until the stage has loaded.
    viewCache_->setHidden(true);
    stageLoadCodeReady_ = false;
  }
  setView(viewCache_);
  willHideStatusBar_ = false;
}

void CTStandaloneViewController::viewDidLoad() {
  if (CTAppController* delegate = CTAppController::shared()) {
    delegate->stopListeningForLaunchRotation();
    orientation_ = delegate->orientationAtLaunchEnd();
    setOrientation(orientation_);
  }
}

// ---- device orientation

long CTStandaloneViewController::deviceOrientation() {
  return gLastDeviceOrientation;
}

void CTStandaloneViewController::setLastDeviceOrientation(long orientation) {
  gLastDeviceOrientation = orientation;
}

int CTStandaloneViewController::notchedPortraitFullScreenMemory() {
  return gNotchedPortraitFullScreenMemory;
}

void CTStandaloneViewController::setNotchedPortraitFullScreenMemory(int memory) {
  gNotchedPortraitFullScreenMemory = memory;
}

void CTStandaloneViewController::startListeningForRotation() {
  if (listeningForRotation_) return;
  host::ui::NotificationCenter::defaultCenter().addObserver(
      this, kDeviceOrientationDidChangeNotification, [](const host::ui::Notification&) {
        gLastDeviceOrientation = host::ui::Device::currentDevice().orientation();
      });
  listeningForRotation_ = true;
}

void CTStandaloneViewController::stopListeningForRotation() {
  if (!listeningForRotation_) return;
  host::ui::NotificationCenter::defaultCenter().removeObserver(this, kDeviceOrientationDidChangeNotification);
  listeningForRotation_ = false;
}

// ---- full screen

bool CTStandaloneViewController::isFullScreen() const {
  host::ui::Application* app = sharedApplication();
  return app && app->isStatusBarHidden();
}

void CTStandaloneViewController::hideTheStatusBar(bool hidden) {
  if (host::ui::Application* app = sharedApplication()) app->setStatusBarHidden(hidden);
}

void CTStandaloneViewController::setFullScreen(bool fullScreen) {
  if (fullScreen == isFullScreen()) return;
  if (reorienting_) {
    fullScreenChangePending_ = true;
    return;
  }
  hideTheStatusBar(fullScreen);
  if (viewCache_) viewCache_->stageView()->updateFullScreenRect();
  dispatchFullScreenEvent(fullScreen);
  restorePortraitFullScreenMode_ = false;
}

// ---- allowed orientations

bool CTStandaloneViewController::shouldAutorotate() const {
  return !stageLoaded_ || autoOrients_;
}

long CTStandaloneViewController::supportedInterfaceOrientations() const {
  if (willReorientStatusBar_) return 0;
  if (aspectRatio_ == kAspectRatioAny) return autoOrients_ ? kMaskAll : maskOf(orientation_, 2);
  if (isPad() && !stageLoaded_) {
    if (aspectRatio_ == kAspectRatioLandscape) return kMaskLandscapes;
    if (aspectRatio_ == kAspectRatioPortrait) return kMaskPortraits;
    return 0;
  }
  if (aspectRatio_ == kAspectRatioLandscape) return autoOrients_ ? kMaskLandscapes : maskOf(orientation_, 8);
  if (aspectRatio_ == kAspectRatioPortrait) return autoOrients_ ? kMaskPortraits : maskOf(orientation_, 2);
  return 0;
}

bool CTStandaloneViewController::shouldAutorotateAsPerAspectRatio(long o) const {
  if (apiVersion() <= 20 && !system8OrLater()) return true;
  const bool landscape = o == 3 || o == 4;
  if (landscape && aspectRatio_ == kAspectRatioPortrait) return false;
  if (aspectRatio_ == kAspectRatioLandscape) return o != 1 && o != 2;
  return true;
}

bool CTStandaloneViewController::shouldAutorotateToInterfaceOrientation(long o) {
  bool yes;
  if (!stageLoaded_) {
    if (host::CTAppDescriptor::activeDescriptor().hasDefaultOrientation()) {
      if (!isPad() && !autoOrients_ && (o == 2 || o == 4)) {
        yes = false;
      } else if (o == 3 || o == 4) {
        yes = aspectRatio_ == kAspectRatioLandscape;
      } else if (o == 1 || o == 2) {
        yes = aspectRatio_ != kAspectRatioLandscape;
      } else {
        yes = false;
      }
    } else {
      yes = autoOrients_;
    }
  } else if (autoOrients_) {
    yes = !reorienting_ && shouldAutorotateAsPerAspectRatio(o) &&
          !(apiVersion() <= 23 && o != orientation_ && dispatchOrientationChanging(orientation_, o));
  } else {
    yes = o == orientation_;
  }
  if (yes && viewCache_) viewCache_->stageView()->updateOrientation(o);
  return yes;
}

// ---- the system's rotation

void CTStandaloneViewController::viewWillTransitionToSize(
    const host::ui::CGSize& size, host::ui::ViewControllerTransitionCoordinator& coordinator) {
  if (!autoOrients_) return;
  ViewController::viewWillTransitionToSize(size, coordinator);
  const long r = host::ui::Device::currentDevice().orientation();
  const long s = orientation_;
  willRotateToInterfaceOrientation(r, 0);
  std::weak_ptr<bool> alive = alive_;
  auto live = [alive] {
    auto a = alive.lock();
    return a && *a;
  };
  if (r == s) {
    coordinator.animateAlongsideTransition(nullptr, [this, live] {
      if (live()) reorienting_ = false;
    });
    return;
  }
  const double duration = coordinator.transitionDuration();
  coordinator.animateAlongsideTransition(
      [this, live, r, duration] {
        if (live()) willAnimateRotationToInterfaceOrientation(r, duration);
      },
      [this, live, s] {
        if (live()) didRotateFromInterfaceOrientation(s);
      });
}

long launchImageTurn(long a, long o, bool pad) {
  if (!pad) {
    if (a == 3) return 1;
    return o == 2 ? 1 : o == 3 ? 2 : o == 4 ? 3 : 0;
  }
  if (a == o) return 0;
  static constexpr long kTurns[5][5] = {
      {0, 0, 0, 0, 0}, {0, 0, 1, 2, 3}, {0, 1, 0, 3, 2}, {0, 3, 2, 0, 1}, {0, 2, 3, 1, 0},
  };
  return a >= 1 && a <= 4 && o >= 1 && o <= 4 ? kTurns[a][o] : 0;
}

void CTStandaloneViewController::willRotateToInterfaceOrientation(long o, double) {
  if (system8OrLater()) {
    if (userInitiatedRotation_ && viewCache_) {
      viewCache_->setTransform(oldTransform_);
      viewCache_->setBounds(oldBounds_);
    }
    fullScreenBeforeLandscape_ = isFullScreen();
    if (!isNotchedPhone(host::ui::Device::currentDevice().machine())) {
      restorePortraitFullScreenMode_ = true;
    } else if (gLastDeviceOrientation == host::ui::kDeviceOrientationPortrait) {
      gNotchedPortraitFullScreenMemory = isFullScreen() ? 1 : 2;
      restorePortraitFullScreenMode_ = false;
    } else {
      if (gNotchedPortraitFullScreenMemory == 0) {
        gNotchedPortraitFullScreenMemory = host::Bundle::main().infoValue("UIStatusBarHidden") ? 2 : 1;
      }
      restorePortraitFullScreenMode_ = gNotchedPortraitFullScreenMemory == 1;
    }
  }
  if (apiVersion() >= 25) {
    // Before the stage shows, the launch image behind it turns with the rotation (there is never a launch
    // storyboard here).
    std::shared_ptr<host::ui::ImageView> image = defaultImageView_.lock();
    if (!stageLoaded_ && image && system8OrLater()) {
      image->setImage(imageRotatedToOrientation(image->image(), launchImageTurn(orientation_, o, isPad())));
    }
    dispatchOrientationChanging(orientation_, o);
  }
  pendingOrientation_ = o;
  reorienting_ = true;
}

void CTStandaloneViewController::willAnimateRotationToInterfaceOrientation(long, double) {
  if (viewCache_) viewCache_->willReorient();
  if (system8OrLater() && restorePortraitFullScreenMode_) {
    hideTheStatusBar(fullScreenBeforeLandscape_);
    if (viewCache_) viewCache_->stageView()->updateFullScreenRect();
    restorePortraitFullScreenMode_ = false;
  }
}

void CTStandaloneViewController::didRotateFromInterfaceOrientation(long from) {
  orientation_ = pendingOrientation_;
  if (appDidBecomeActive_) {
    gLastDeviceOrientation = host::ui::Device::currentDevice().orientation();
    appDidBecomeActive_ = false;
  }
  didReorientFromOrientation(from);
  if (fullScreenChangePending_) {
    fullScreenChangePending_ = false;
    setFullScreen(!isFullScreen());
  }
  if (system8OrLater()) {
    userInitiatedRotation_ = false;
    if (willHideStatusBar_) {
      hideTheStatusBar(false);
      willHideStatusBar_ = false;
    }
  }
}

void CTStandaloneViewController::didReorientFromOrientation(long from) {
  reorienting_ = false;
  if (stageLoaded_ && playerDefaultView()) {
    if (viewCache_) viewCache_->updateLayout(false);
    invalidateWholeStage();
    if (viewCache_) viewCache_->stageView()->updateOrientation(orientation_);
    dispatchOrientationEvent(false, from, orientation_);
    host::ui::NotificationCenter::defaultCenter().post(kCTViewDidRotateNotification,
                                                       static_cast<const host::ui::ViewController*>(this));
  } else if (!stageLoaded_ && stageLoadCodeReady_) {
    later([this] { stageViewDidLoad(); });
  }
}

// ---- the script world's rotation

void CTStandaloneViewController::setOrientation(long o) {
  pendingOrientation_ = o;
  if (!stageLoaded_ || reorienting_ || o == 0 || o == orientation_ || !viewCache_) return;
  host::ui::NotificationCenter::defaultCenter().post(kCTViewWillRotateNotification,
                                                     static_cast<const host::ui::ViewController*>(this));
  reorienting_ = true;
  host::ui::Application* app = sharedApplication();
  host::ui::CGRect before = app ? app->statusBarFrame() : host::ui::CGRect{};
  const host::ui::CGRect frame = viewCache_->frame();
  if (system8OrLater()) {
    host::ui::Window* key = app ? app->keyWindow() : nullptr;
    oldTransform_ = key ? key->transform() : host::ui::CGAffineTransform{0, 0, 0, 0, 0, 0};
    oldBounds_ = key ? key->bounds() : host::ui::CGRect{};
    userInitiatedRotation_ = true;
    if (!isFullScreen()) willHideStatusBar_ = true;
    if (app && app->statusBarOrientation() == o && willHideStatusBar_) {
      willHideStatusBar_ = false;
      hideTheStatusBar(false);
    }
  } else if (app) {
    willReorientStatusBar_ = true;
    app->setStatusBarOrientation(o);
    willReorientStatusBar_ = false;
  }
  host::ui::CGRect after = app ? app->statusBarFrame() : host::ui::CGRect{};
  if (compareSystemVersion("7.0") >= 0) {
    before.size = {};
    after.size = {};
  }
  viewCache_->setFrame(frame);
  context_ = std::make_unique<CTViewRotationContext>(*viewCache_, orientation_, o, before, after);
  viewCache_->willReorient();
  // The animation jumps to its end; its did-stop callback runs on the next turn of the run loop.
  viewCache_->setTransform(context_->newTransform());
  later([this] {
    if (context_) rotationDidStop(*context_);
  });
  later([this] {
    if (context_) finalizeAnimation(*context_);
  });
}

void CTStandaloneViewController::finalizeAnimation(const CTViewRotationContext& context) {
  if (viewCache_) viewCache_->setBounds(context.newBounds());
  if (system8OrLater() && willHideStatusBar_) hideTheStatusBar(true);
}

void CTStandaloneViewController::rotationDidStop(const CTViewRotationContext& context) {
  if (orientation_ == context.afterOrientation()) return;
  orientation_ = context.afterOrientation();
  didReorientFromOrientation(context.beforeOrientation());
}

// ---- the hand-over

void CTStandaloneViewController::stageViewDidLoad() {
  stageLoadCodeReady_ = true;
  if (reorienting_ || !viewCache_) return;
  viewCache_->updateLayout(true);
  viewCache_->syncBackgroundColor();
  later([this] { unhideView(); });
}

void CTStandaloneViewController::unhideView() {
  stageLoaded_ = true;
  host::ui::Application* app = sharedApplication();
  if (system8OrLater() && app) orientation_ = app->statusBarOrientation();
  if (pendingOrientation_ != 0 && pendingOrientation_ != orientation_) setOrientation(pendingOrientation_);
  startListeningForRotation();
  if (isPad() && autoOrients_) {
    const long device = host::ui::Device::currentDevice().orientation();
    if (device >= 1 && device <= 4 && device != orientation_ &&
        shouldAutorotateToInterfaceOrientation(device))
      setOrientation(device);
  }
  if (viewCache_) viewCache_->setHidden(false);
  if (std::shared_ptr<host::ui::ImageView> image = defaultImageView_.lock(); image && !system8OrLater()) {
    image->removeFromSuperview();
  }
  defaultImageView_.reset();
  if (CTAppController* controller = CTAppController::shared()) controller->stageLoaded();
}

}  // namespace ios
