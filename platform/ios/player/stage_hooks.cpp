#include "platform/ios/player/stage_hooks.h"

#include <algorithm>

#include "natives/events/event_dispatcher_object.h"
#include "natives/events/view/view.h"
#include "natives/events/view/view_client.h"
#include "net/filereference/platform_file_reference.h"
#include "platform/host/settings/app_descriptor.h"
#include "platform/ios/player/ct_player.h"
#include "platform/ios/player/platform_datagram_transport.h"
#include "platform/ios/player/platform_listening_transport.h"
#include "platform/ios/view/view_attachment.h"
#include "player/core/player/player_display_list.h"
#include "player/movie/timeline/script_player.h"
#include "vm/core/avm_core.h"
#include "vm/core/toplevel.h"

namespace ios {

namespace {

constexpr int32_t kLastSourceRectVersion = 16;

}  // namespace

void StageHooks::fullScreenSizeFor(int32_t width, int32_t height, int32_t mode, uint32_t* outWidth,
                                   uint32_t* outHeight) {
  const auto w = static_cast<uint32_t>(std::max(width, 0));
  const auto h = static_cast<uint32_t>(std::max(height, 0));
  switch (mode) {
    case 1:
      *outWidth = std::min(w, h);
      *outHeight = std::max(w, h);
      return;
    case 2:
      *outWidth = std::max(w, h);
      *outHeight = std::min(w, h);
      return;
    default:
      *outWidth = w;
      *outHeight = h;
  }
}

int32_t StageHooks::orientationMode() {
  return host::CTAppDescriptor::activeDescriptor().orientationMode();
}

StageHooks::StageHooks(coreplayer::DisplayListPart* window, korvex::Toplevel* toplevel, CTPlayer* player,
                       bool worker)
    : coreplayer::PlatformStageServices(window, toplevel),
      player_(player),
      stagePlayer_(player),
      worker_(worker) {}

StageHooks::StageHooks(coreplayer::DisplayListPart* window, korvex::Toplevel* toplevel,
                       coreplayer::CorePlayer* worker)
    : coreplayer::PlatformStageServices(window, toplevel),
      player_(nullptr),
      stagePlayer_(worker),
      worker_(true) {}

coreplayer::CorePlayer* StageHooks::stagePlayer() const {
  return stagePlayer_;
}

coreplayer::View* StageHooks::view() const {
  auto* list = dynamic_cast<coreplayer::PlayerDisplayList*>(window());
  return list ? dynamic_cast<coreplayer::View*>(list->view()) : nullptr;
}

int32_t StageHooks::stageVideoCount() {
  coreplayer::View* v = worker_ ? nullptr : view();
  return v && v->updateStageVideos() ? int32_t(v->stageVideos().size()) : 0;
}

int32_t StageHooks::displayState() const {
  coreplayer::View* v = view();
  if (!v || !v->isFullScreen()) return kNormal;
  return v->isFullScreenInteractive() ? kFullScreenInteractive : kFullScreen;
}

int32_t StageHooks::setDisplayState(int32_t state) {
  // A worker's stage asks a query that answers nothing on this platform.
  if (worker_) return kNotInThisContext;
  coreplayer::View* v = view();
  if (!v || !player_) return state == kNormal ? 0 : kFullScreenRefused;
  const bool wantsFullScreen = state != kNormal;
  if (wantsFullScreen) {
    // The device shows the stage full screen at most once: asking again is refused, as is asking while a
    // change is under way, or without the player's (and the administrator's) permission.
    if (v->isFullScreen() || v->changingFullScreen) return kFullScreenRefused;
    const host::AdminSettings& admin = player_->globals->host().admin();
    if (state == kFullScreenInteractive &&
        (!player_->isFullScreenInteractiveAllowed() || admin.fullScreenInteractiveDisable))
      return kFullScreenRefused;
    if (state == kFullScreen && (!player_->isFullScreenAllowed() || admin.fullScreenDisable))
      return kFullScreenRefused;
  }
  v->setFullScreen(wantsFullScreen, state == kFullScreenInteractive);
  return 0;
}

void StageHooks::setFullScreenSourceRect(const coreplayer::SRECT* rect) {
  if (!worker_ && player_) {
    const coreplayer::ScriptPlayer* root = player_->rootMovie();
    if (root && root->getSwfVersion() > kLastSourceRectVersion) return;
  }
  coreplayer::PlatformStageServices::setFullScreenSourceRect(rect);
}

bool StageHooks::fullScreenSize(uint32_t* width, uint32_t* height) const {
  if (!player_) return false;
  int32_t w = 0, h = 0;
  player_->getViewPixelSize(&w, &h);
  auto* list = dynamic_cast<coreplayer::PlayerDisplayList*>(window());
  const float scale = list && list->contentScale > 0 ? list->contentScale : 1.0f;
  fullScreenSizeFor(static_cast<int32_t>(w / scale), static_cast<int32_t>(h / scale), orientationMode(),
                    width, height);
  return true;
}

std::string StageHooks::orientation() const {
  coreplayer::View* v = view();
  if (worker_ || !v) return "default";
  return v->client()->orientation();
}

void StageHooks::setOrientation(const std::string& name) {
  if (coreplayer::View* v = view(); v && !worker_) v->client()->setOrientation(name);
}

void StageHooks::setAspectRatio(const std::string& name) {
  if (coreplayer::View* v = view(); v && !worker_) v->client()->setAspectRatio(name);
}

std::string StageHooks::deviceOrientation() const {
  coreplayer::View* v = view();
  if (worker_ || !v) return "default";
  return v->client()->deviceOrientation();
}

bool StageHooks::autoOrients() const {
  coreplayer::View* v = view();
  return !worker_ && v && v->client()->autoOrients();
}

void StageHooks::setAutoOrients(bool on) {
  if (coreplayer::View* v = view(); v && !worker_) v->client()->setAutoOrients(on);
}

bool StageHooks::supportedOrientations(std::vector<std::string>* out) {
  coreplayer::View* v = view();
  if (worker_ || !v) return false;
  *out = v->supportedOrientations();
  return true;
}

bool StageHooks::gpuMode() const {
  coreplayer::View* v = view();
  return !worker_ && v && v->renderMode() == 2;
}

bool StageHooks::allowsFullScreen() const {
  return !worker_ && player_ && player_->isFullScreenAllowed() &&
         !player_->globals->host().admin().fullScreenDisable;
}

korvex::ScriptObject* StageHooks::nativeWindow(korvex::ScriptObject*) const {
  if (worker_ || !player_ || window() != player_->mainDisplayList.get()) return nullptr;
  CTWindow* glue = windowOf(*player_);
  return glue ? glue->scriptWindow() : nullptr;
}

namespace {

class RotatingOrientationServices final : public coreplayer::PlatformStageServices {
 public:
  using PlatformStageServices::PlatformStageServices;
  bool supportsOrientationChange() const override { return true; }
};

}  // namespace

std::unique_ptr<coreplayer::DatagramTransport> CTComponentFactory::makeDatagramSocketPeer(
    coreplayer::CorePlayer*) {
  return makePlatformDatagramTransport();
}

std::unique_ptr<coreplayer::ListeningTransport> CTComponentFactory::makeListeningTransport(
    coreplayer::CorePlayer*) {
  return makePlatformListeningTransport();
}

std::unique_ptr<coreplayer::FileReferenceManager> CTComponentFactory::makeFileReferenceManager(
    coreplayer::CorePlayer* player, coreplayer::FileDialogs* dialogs, coreplayer::FileWorkerHost* workers) {
  return std::make_unique<coreplayer::PlatformFileReferenceManager>(player, dialogs, workers);
}

coreplayer::PlatformStageServices* CTComponentFactory::makeOrientationServices(
    coreplayer::CorePlayer* player) {
  return player ? QZgc::newRC<RotatingOrientationServices>(player->gc, player) : nullptr;
}

coreplayer::PlatformStageServices* CTComponentFactory::makeStageServices(coreplayer::DisplayListPart* window,
                                                                         korvex::Toplevel* toplevel) {
  return toplevel ? QZgc::newRC<StageHooks>(toplevel->core()->gc(), window, toplevel, player_, false)
                  : nullptr;
}

}  // namespace ios
