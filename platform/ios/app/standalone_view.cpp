#include "platform/ios/app/standalone_view.h"

#include "platform/host/runloop/run_loop.h"
#include "platform/host/ui/application.h"
#include "platform/host/ui/notification_center.h"
#include "platform/host/ui/screen.h"
#include "platform/host/ui/window.h"
#include "platform/ios/app/app_controller.h"
#include "platform/ios/app/ct_utilities.h"
#include "platform/ios/player/ct_player.h"

namespace ios {

namespace {

CTPlayer* runtimePlayer() {
  CTAppController* controller = CTAppController::shared();
  return controller && controller->runtime() ? controller->runtime()->player() : nullptr;
}

constexpr int kFlexibleSize = host::ui::kAutoresizingFlexibleWidth | host::ui::kAutoresizingFlexibleHeight;
constexpr int kContentModeTopLeft = 9;

}  // namespace

// ---- the standalone view

CTStandaloneView::CTStandaloneView(const host::ui::CGRect& frame, CTStandaloneViewController* controller)
    : View(frame), controller_(controller) {
  stageView_ =
      std::make_shared<CTStageView>(host::ui::CGRect::make(0, 0, frame.width(), frame.height()), controller);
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

void CTStandaloneView::updateLayout() {
  updateLayout(controller_ && !controller_->isStageLoaded() && controller_->isStageLoadCodeReady());
}

void CTStandaloneView::updateLayout(bool stageLoading) {
  CTPlayer* player = runtimePlayer();
  if (!player) return;
  player->enter([&] {
    stageView_->setContentSize(int32_t(bounds().width()), int32_t(bounds().height()));
    if (player->mainDisplayList) player->mainDisplayList->resizeView(stageLoading ? 1 : 2);
  });
}

// ---- the controller

CTStandaloneViewController::~CTStandaloneViewController() {
  *alive_ = false;
  if (observing_) host::ui::NotificationCenter::defaultCenter().removeObserver(this);
}

void CTStandaloneViewController::loadView() {
  if (!viewCache_) {
    host::ui::NotificationCenter::defaultCenter().addObserver(
        this, kCTStageViewDidLoadNotification, [this](const host::ui::Notification&) { stageViewDidLoad(); });
    observing_ = true;
    host::ui::Application* app = host::ui::Application::sharedApplication();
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

void CTStandaloneViewController::stageViewDidLoad() {
  stageLoadCodeReady_ = true;
  if (reorienting_ || !viewCache_) return;
  viewCache_->updateLayout(true);
  std::weak_ptr<bool> alive = alive_;
  host::RunLoop::current().post([this, alive] {
    if (auto a = alive.lock(); a && *a) unhideView();
  });
}

void CTStandaloneViewController::unhideView() {
  stageLoaded_ = true;
  if (viewCache_) viewCache_->setHidden(false);
  if (CTAppController* controller = CTAppController::shared()) controller->stageLoaded();
}

}  // namespace ios
