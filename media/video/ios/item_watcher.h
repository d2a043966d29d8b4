// What the stage video's and the video texture's controllers share of watching a host player's item: the
// player and its play state, the observations of "status", "timedMetadata", the two buffer keys and the end
// (and "playbackLikelyToKeepUp" from the first start), the switch that moves "NetStream.Buffer.Full" to the
// moment playback is likely to keep up, and resuming a stalled player. Each controller says what a status
// change, the end and a report mean for it. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/av/video_player.h"

namespace VexilVideo {

class ItemWatcher {
 public:
  // A URL whose path extension is "m3u8" (in any case) is a live stream.
  static bool isLiveStreamUrl(const std::string& url);

  host::av::VideoPlayer* player() const { return player_.get(); }
  int32_t playState() const { return playState_; }
  // With a player: paused (play state 2) or playing (1).
  void pause(bool paused);

 protected:
  // `deferBufferFull`: the root content's switch that moves "NetStream.Buffer.Full".
  explicit ItemWatcher(bool deferBufferFull) : deferBufferFull_(deferBufferFull) {}
  virtual ~ItemWatcher() = default;
  ItemWatcher(const ItemWatcher&) = delete;
  ItemWatcher& operator=(const ItemWatcher&) = delete;

  virtual void report(const char* code, const char* level) = 0;
  virtual void playerStatusChange() = 0;
  virtual void playerItemDidReachEnd() = 0;
  // The stalled player was told to play again.
  virtual void resumed() {}
  // `pause` changed the player's rate.
  virtual void pauseChanged(bool paused) {}

  // Unless an item is installed already: the play state becomes playing, the item is watched and a new
  // player plays it. False when one was installed.
  bool installItem(std::shared_ptr<host::av::PlayerItem> item);
  // "playbackLikelyToKeepUp" is watched too (once).
  void watchKeepUp();
  // With an installed item: the player pauses and every observation goes.
  void unwatchItem();
  // The play state stops and the first ready status counts as not handled.
  void resetPlayState();
  // The first non-zero width and height of the item's video tracks (0 when none); notes whether it has one.
  void findVideoSize(const host::av::PlayerItem& item, int32_t* width, int32_t* height);
  // When playing and the player stands: it plays again.
  void resume();

  std::unique_ptr<host::av::VideoPlayer> player_;
  int32_t playState_ = 0;  // 0 stopped, 1 playing, 2 paused
  bool haveItem_ = false;
  bool sentMetaData_ = false;
  bool videoTrack_ = false;

 private:
  void observe(const std::string& keyPath);

  const bool deferBufferFull_;
  bool playbackObserver_ = false;
  std::vector<host::av::PlayerItem::ObserverId> observers_;
  host::av::PlayerItem::ObserverId keepUpObserver_ = 0;
};

}  // namespace VexilVideo
