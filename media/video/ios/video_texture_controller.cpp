#include "media/video/ios/video_texture_controller.h"

#include <cmath>

#include "platform/host/runloop/display_link.h"
#include "platform/host/runloop/run_loop.h"

namespace VexilVideo {

using host::av::Asset;
using host::av::ItemVideoOutput;
using host::av::PixelBuffer;
using host::av::PlayerItem;
using host::av::VideoPlayer;

CTVideoTextureController::CTVideoTextureController(host::CTFileManager& files, bool deferBufferFull)
    : ItemWatcher(deferBufferFull), files_(files) {}

CTVideoTextureController::~CTVideoTextureController() {
  cleanup();
}

void CTVideoTextureController::cleanup() {
  stop();
  output_.reset();
  player_.reset();
  pixels_.reset();
  asset_.reset();
}

void CTVideoTextureController::report(const char* code, const char* level) {
  if (texture_) texture_->sendNetStreamStatus(code, level);
}

void CTVideoTextureController::setLinkPaused(bool paused) {
  if (displayLink_) displayLink_->setPaused(paused);
}

void CTVideoTextureController::resumeDisplayLink() {
  setLinkPaused(false);
}

void CTVideoTextureController::initAndPlayMovie(const std::string& url) {
  stop();
  const bool live = isLiveStreamUrl(url);
  asset_ = std::make_unique<Asset>(url, files_);
  Asset* asset = asset_.get();
  // The completion comes on this loop, and never after the asset is gone.
  asset->loadTracks([this, asset, url, live] {
    if (!startInitialization_) return;
    const bool loaded = asset->tracksStatus() == Asset::KeyStatus::Loaded;
    displayLink_ = std::make_unique<host::DisplayLink>(
        host::RunLoop::current(), [this](host::DisplayLink& link) { displayLinkCallback(link); });
    displayLink_->start();
    displayLink_->setPaused(true);
    std::shared_ptr<PlayerItem> item =
        loaded && !live ? std::make_shared<PlayerItem>(*asset) : std::make_shared<PlayerItem>(url, files_);
    initializePlayer(std::move(item));
  });
}

void CTVideoTextureController::initializePlayer(std::shared_ptr<PlayerItem> item) {
  if (haveItem_) return;
  output_.reset();
  installItem(std::move(item));
  output_ = std::make_unique<ItemVideoOutput>(*player_);
}

void CTVideoTextureController::playerStatusChange() {
  PlayerItem* item = player_ ? player_->currentItem() : nullptr;
  if (!item) return;
  if (item->status() == PlayerItem::Status::Failed) {
    report("NetStream.Play.Failed", "error");
    stop();
    return;
  }
  if (item->status() != PlayerItem::Status::ReadyToPlay || playState_ != 1) return;
  if (!sentMetaData_) {
    sentMetaData_ = true;
    duration_ = item->duration();
    int32_t width = 0, height = 0;
    findVideoSize(*item, &width, &height);
    width_ = width;
    height_ = height;
    if (texture_) texture_->platformVideoSize(width, height);
  }
  // No readiness poll here: the texture shows pictures as the output gives them.
  startPlaying();
}

void CTVideoTextureController::startPlaying() {
  if (!player_ || player_->rate() != 0) return;
  watchKeepUp();
  player_->play();
  setLinkPaused(false);
  if (texture_) texture_->renderStateNotice();
  report("NetStream.Play.Start", "status");
  texValid_ = true;
}

void CTVideoTextureController::displayLinkCallback(host::DisplayLink& link) {
  const double target = link.timestamp() + link.duration();
  const double itemTime = output_ ? output_->itemTimeForHostTime(std::llround(target * 1e9)) : 0;
  if (!output_ || !output_->hasNewPixelBufferForItemTime(itemTime)) {
    texValid_ = false;
    return;
  }
  auto pixels = std::make_unique<PixelBuffer>();
  pixels_.reset();
  if (output_->copyPixelBufferForItemTime(itemTime, pixels.get())) pixels_ = std::move(pixels);
  texValid_ = true;
  if (texture_) texture_->textureReadyNotice();
  link.setPaused(true);
}

const PixelBuffer* CTVideoTextureController::getPixelBufferRef() {
  if (!pixels_) texValid_ = false;
  return pixels_.get();
}

void CTVideoTextureController::playerItemDidReachEnd() {
  setLinkPaused(true);
  playComplete();
}

void CTVideoTextureController::playComplete() {
  std::lock_guard<std::mutex> hold(completeLock_);
  if (playState_ == 1 || playState_ == 2) {
    setVideoTrackStatus(false);
    playState_ = 0;
  }
  report("NetStream.Play.Stop", "status");
}

void CTVideoTextureController::setVideoTrackStatus(bool on) {
  if (PlayerItem* item = player_ ? player_->currentItem() : nullptr) item->setVideoEnabled(on);
}

bool CTVideoTextureController::seek(double seconds) {
  if (!player_) {
    report("NetStream.Seek.InvalidTime", "error");
    return false;
  }
  const double duration = player_->currentItem() ? player_->currentItem()->duration() : 0;
  if (!(duration > seconds)) {
    report("NetStream.Seek.InvalidTime", "error");
    return false;
  }
  if (playState_ == 0) setVideoTrackStatus(true);
  player_->seekTo(seconds, nullptr);
  if (playState_ != 2) {
    player_->play();
    setLinkPaused(false);
  }
  report("NetStream.Seek.Notify", "status");
  return true;
}

float CTVideoTextureController::getTime() const {
  if (!player_ || !haveItem_) return 0;
  return float(player_->currentTime());
}

int64_t CTVideoTextureController::getBytesTotal() const {
  if (!player_ || !haveItem_ || !player_->currentItem()) return 0;
  return player_->currentItem()->totalSampleDataLength();
}

void CTVideoTextureController::urlError() {
  report("NetStream.Play.Failed", "error");
  stop();
}

void CTVideoTextureController::stop() {
  if (player_ && haveItem_) {
    if (displayLink_) displayLink_->invalidate();
    displayLink_.reset();
    unwatchItem();
  }
  resetPlayState();
}

}  // namespace VexilVideo
