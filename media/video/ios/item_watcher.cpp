#include "media/video/ios/item_watcher.h"

#include <strings.h>

namespace VexilVideo {

using host::av::MediaTrack;
using host::av::MediaType;
using host::av::PlayerItem;

bool ItemWatcher::isLiveStreamUrl(const std::string& url) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  return strcasecmp(path.c_str() + dot + 1, "m3u8") == 0;
}

bool ItemWatcher::installItem(std::shared_ptr<PlayerItem> item) {
  if (haveItem_) return false;
  playState_ = 1;
  haveItem_ = true;
  PlayerItem& observed = *item;
  for (const char* key : {"status", "timedMetadata", "playbackBufferFull", "playbackBufferEmpty"})
    observers_.push_back(observed.addObserver(key, [this, key] { observe(key); }));
  observers_.push_back(observed.addEndObserver([this] { playerItemDidReachEnd(); }));
  player_ = std::make_unique<host::av::VideoPlayer>(std::move(item));
  return true;
}

void ItemWatcher::watchKeepUp() {
  if (playbackObserver_ || !player_ || !player_->currentItem()) return;
  playbackObserver_ = true;
  keepUpObserver_ = player_->currentItem()->addObserver("playbackLikelyToKeepUp",
                                                        [this] { observe("playbackLikelyToKeepUp"); });
}

void ItemWatcher::unwatchItem() {
  if (!player_ || !haveItem_) return;
  haveItem_ = false;
  player_->pause();
  if (PlayerItem* item = player_->currentItem()) {
    for (PlayerItem::ObserverId id : observers_) item->removeObserver(id);
    if (playbackObserver_) item->removeObserver(keepUpObserver_);
  }
  observers_.clear();
  playbackObserver_ = false;
}

void ItemWatcher::resetPlayState() {
  playState_ = 0;
  sentMetaData_ = false;
  videoTrack_ = false;
}

void ItemWatcher::findVideoSize(const PlayerItem& item, int32_t* width, int32_t* height) {
  *width = *height = 0;
  for (const MediaTrack& t : item.tracks()) {
    if (t.mediaType != MediaType::Video) continue;
    videoTrack_ = true;
    if (*width == 0) *width = t.naturalWidth;
    if (*height == 0) *height = t.naturalHeight;
  }
}

void ItemWatcher::resume() {
  if (playState_ != 1 || !player_ || player_->rate() != 0) return;
  player_->play();
  resumed();
}

void ItemWatcher::pause(bool paused) {
  if (!player_) return;
  playState_ = paused ? 2 : 1;
  if (paused)
    player_->pause();
  else
    player_->play();
  pauseChanged(paused);
}

void ItemWatcher::observe(const std::string& keyPath) {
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

}  // namespace VexilVideo
