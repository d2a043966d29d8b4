#include "media/video/ios/video_view_controller.h"

#include "platform/host/runloop/run_loop.h"

namespace VexilVideo {

using host::av::Asset;
using host::av::MediaTrack;
using host::av::PlayerItem;
using host::av::VideoPlayer;

CTVideoViewController::CTVideoViewController(host::CTFileManager& files, bool deferBufferFull)
    : ItemWatcher(deferBufferFull), files_(files) {}

CTVideoViewController::~CTVideoViewController() {
  cleanup();
}

void CTVideoViewController::cleanup() {
  stop();
  view_->setPlayer(nullptr);
  player_.reset();
  asset_.reset();
}

void CTVideoViewController::initAndPlayMovie(const std::string& url) {
  stop();
  const bool live = isLiveStreamUrl(url);
  asset_ = std::make_unique<Asset>(url, files_);
  Asset* asset = asset_.get();
  // The asset's completion comes on this loop, and never after the asset is gone.
  asset->loadTracks([this, asset, url, live] {
    std::shared_ptr<PlayerItem> item;
    if (asset->tracksStatus() != Asset::KeyStatus::Loaded || live) {
      item = std::make_shared<PlayerItem>(url, files_);
    } else {
      item = std::make_shared<PlayerItem>(*asset);
      int32_t width = 0, height = 0;
      if (player_ && player_->currentItem()) {
        for (const MediaTrack& t : player_->currentItem()->tracks()) {
          if (t.naturalWidth != 0 && t.naturalHeight != 0) {
            width = t.naturalWidth;
            height = t.naturalHeight;
            break;
          }
        }
      }
      if (stageView_) stageView_->setVideoSize(width, height);
    }
    initializePlayer(std::move(item));
  });
}

void CTVideoViewController::initializePlayer(std::shared_ptr<PlayerItem> item) {
  if (haveItem_) return;
  view_->setPlayer(nullptr);
  installItem(std::move(item));
  view_->setPlayer(player_.get());
  view_->playerLayer().setVideoGravity(host::av::PlayerLayer::VideoGravity::Resize);
}

void CTVideoViewController::report(const char* code, const char* level) {
  if (stageView_) stageView_->raiseViewStatus(code, level);
}

void CTVideoViewController::playerStatusChange() {
  PlayerItem* item = player_ ? player_->currentItem() : nullptr;
  if (!item) return;
  if (item->status() == PlayerItem::Status::Failed) {
    if (stageView_) {
      stageView_->onRenderState(false);
      stageView_->raiseViewStatus("NetStream.Play.Failed", "error");
    }
    stop();
    return;
  }
  if (item->status() != PlayerItem::Status::ReadyToPlay || playState_ != 1) return;
  if (!sentMetaData_) {
    sentMetaData_ = true;
    duration_ = item->duration();
    int32_t width = 0, height = 0;
    findVideoSize(*item, &width, &height);
    if (stageView_) {
      stageView_->setVideoSize(width, height);
      stageView_->onVideoSize();
    }
  }
  if (videoTrack_ && !view_->playerLayer().isReadyForDisplay()) {
    if (timer_ != 0) return;
    host::RunLoop& loop = host::RunLoop::current();
    timer_ = loop.addTimer(kPollNanos, host::Period::nanos(kPollNanos), [this] {
      if (!view_->playerLayer().isReadyForDisplay()) return;
      host::RunLoop::current().cancelTimer(timer_);
      timer_ = 0;
      startPlaying();
    });
    return;
  }
  startPlaying();
}

void CTVideoViewController::startPlaying() {
  if (!player_ || player_->rate() != 0) return;
  if (stageView_) stageView_->onPlaybackStarted();
  watchKeepUp();
  player_->play();
}

void CTVideoViewController::playerItemDidReachEnd() {
  if (stageView_) stageView_->onPlaybackEnded();
  playState_ = 0;
}

bool CTVideoViewController::seek(double seconds) {
  if (!player_) return false;
  const double duration = player_->currentItem() ? player_->currentItem()->duration() : 0;
  if (!(duration > seconds)) return false;
  player_->seekTo(seconds, nullptr);
  if (playState_ != 2) player_->play();
  return true;
}

float CTVideoViewController::getTime() const {
  if (!player_ || !player_->currentItem()) return 0;
  return static_cast<float>(player_->currentTime());
}

int64_t CTVideoViewController::getBytesTotal() const {
  if (!player_ || !player_->currentItem()) return 0;
  return player_->currentItem()->totalSampleDataLength();
}

void CTVideoViewController::stop() {
  if (timer_ != 0) host::RunLoop::current().cancelTimer(timer_);
  timer_ = 0;
  unwatchItem();
  if (stageView_) stageView_->setVideoSize(0, 0);
  resetPlayState();
}

}  // namespace VexilVideo
