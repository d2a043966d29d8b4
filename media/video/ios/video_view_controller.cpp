#include "media/video/ios/video_view_controller.h"

#include <strings.h>

#include "platform/host/runloop/run_loop.h"

namespace VexilVideo {

using host::av::Asset;
using host::av::MediaTrack;
using host::av::MediaType;
using host::av::PlayerItem;
using host::av::VideoPlayer;

CTVideoViewController::CTVideoViewController(host::CTFileManager& files, bool deferBufferFull)
    : files_(files), deferBufferFull_(deferBufferFull) {}

CTVideoViewController::~CTVideoViewController() {
  cleanup();
}

void CTVideoViewController::cleanup() {
  stop();
  view_->setPlayer(nullptr);
  player_.reset();
  asset_.reset();
}

bool CTVideoViewController::isLiveStreamUrl(const std::string& url) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  return strcasecmp(path.c_str() + dot + 1, "m3u8") == 0;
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
  playState_ = 1;
  haveItem_ = true;
  PlayerItem& observed = *item;
  view_->setPlayer(nullptr);
  player_ = std::make_unique<VideoPlayer>(std::move(item));
  for (const char* key : {"status", "timedMetadata", "playbackBufferFull", "playbackBufferEmpty"}) {
    observers_.push_back(observed.addObserver(key, [this, key] { observe(key); }));
  }
  observers_.push_back(observed.addEndObserver([this] { playerItemDidReachEnd(); }));
  view_->setPlayer(player_.get());
  view_->playerLayer().setVideoGravity(host::av::PlayerLayer::VideoGravity::Resize);
}

void CTVideoViewController::report(const char* code, const char* level) {
  if (stageView_) stageView_->raiseViewStatus(code, level);
}

void CTVideoViewController::resume() {
  if (playState_ == 1 && player_ && player_->rate() == 0) player_->play();
}

void CTVideoViewController::observe(const std::string& keyPath) {
  PlayerItem* item = player_ ? player_->currentItem() : nullptr;
  if (!item) return;
  if (keyPath == "status") {
    playerStatusChange();
  } else if (keyPath == "playbackBufferFull") {
    if (item->playbackBufferFull() && sentMetaData_) {
      resume();
      if (!deferBufferFull_) report("NetStream.Buffer.Full", "status");
    }
  } else if (keyPath == "playbackBufferEmpty") {
    if (item->playbackBufferEmpty()) report("NetStream.Buffer.Empty", "status");
  } else if (keyPath == "playbackLikelyToKeepUp") {
    if (item->playbackLikelyToKeepUp()) {
      resume();
      if (deferBufferFull_) report("NetStream.Buffer.Full", "status");
    }
  }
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
    for (const MediaTrack& t : item->tracks()) {
      if (t.mediaType != MediaType::Video) continue;
      videoTrack_ = true;
      if (width == 0) width = t.naturalWidth;
      if (height == 0) height = t.naturalHeight;
    }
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
  if (!playbackObserver_ && player_->currentItem()) {
    playbackObserver_ = true;
    keepUpObserver_ = player_->currentItem()->addObserver("playbackLikelyToKeepUp",
                                                          [this] { observe("playbackLikelyToKeepUp"); });
  }
  player_->play();
}

void CTVideoViewController::playerItemDidReachEnd() {
  if (stageView_) stageView_->onPlaybackEnded();
  playState_ = 0;
}

void CTVideoViewController::pause(bool paused) {
  if (!player_) return;
  if (paused) {
    playState_ = 2;
    player_->pause();
  } else {
    playState_ = 1;
    player_->play();
  }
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
  if (player_ && haveItem_) {
    haveItem_ = false;
    player_->pause();
    if (PlayerItem* item = player_->currentItem()) {
      for (PlayerItem::ObserverId id : observers_) item->removeObserver(id);
      if (playbackObserver_) item->removeObserver(keepUpObserver_);
    }
    observers_.clear();
    playbackObserver_ = false;
  }
  if (stageView_) stageView_->setVideoSize(0, 0);
  playState_ = 0;
  sentMetaData_ = false;
  videoTrack_ = false;
}

}  // namespace VexilVideo
