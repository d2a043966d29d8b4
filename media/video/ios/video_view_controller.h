// Stage-video playback through the host media player: `CTVideoView` holds the player's picture and
// `CTVideoViewController` owns the player, watches its item and reports to its stage video view. Files and
// HTTP live streams (".m3u8") both play here. Everything runs on the main run loop.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/video/ios/item_watcher.h"
#include "platform/host/av/video_player.h"
#include "platform/host/ui/view.h"

namespace host {
class CTFileManager;
}

namespace VexilVideo {

// What the controller tells the stage video view it plays for.
class StageVideoViewReports {
 public:
  virtual ~StageVideoViewReports() = default;
  virtual bool setVideoSize(int32_t width, int32_t height) = 0;
  virtual void raiseViewStatus(const char* code, const char* level) = 0;
  virtual void onPlaybackStarted() = 0;
  virtual void onVideoSize() = 0;
  virtual void onRenderState(bool accelerated) = 0;
  virtual void onPlaybackEnded() = 0;
};

// The view whose player layer shows the player's picture, the video filling it (aspect not kept) once
// playing. It sits in the view tree below the stage view, where the shell's stage surface shows its picture
// through the stage's transparent pixels.
class CTVideoView : public host::ui::View {
 public:
  // Its layer's picture is the player's current one.
  explicit CTVideoView(const host::ui::CGRect& frame = {}) : host::ui::View(frame) {
    layer().setPictureSource([this](host::ui::Layer::Picture* out) {
      const host::av::PixelBuffer* shown = playerLayer_.currentPicture();
      // A picture whose rows do not fit its bytes is not shown.
      if (!shown || shown->width <= 0 || shown->height <= 0 || shown->bytesPerRow < shown->width * 4 ||
          shown->bgra.size() <
              size_t(shown->bytesPerRow) * size_t(shown->height - 1) + size_t(shown->width) * 4)
        return false;
      *out = {shown->bgra.data(), shown->width, shown->height, shown->bytesPerRow};
      return true;
    });
  }
  host::av::VideoPlayer* player() const { return playerLayer_.player(); }
  void setPlayer(host::av::VideoPlayer* player) { playerLayer_.setPlayer(player); }
  host::av::PlayerLayer& playerLayer() { return playerLayer_; }
  const host::av::PlayerLayer& playerLayer() const { return playerLayer_; }

 private:
  host::av::PlayerLayer playerLayer_;
};

class CTVideoViewController : public ItemWatcher {
 public:
  // The readiness poll's period and leeway.
  static constexpr int64_t kPollNanos = 10000;
  static constexpr int64_t kPollLeewayNanos = 1000;

  // `deferBufferFull`: the compatibility switch of the root content that moves "NetStream.Buffer.Full" to
  // the moment playback is likely to keep up. `files` (not owned) outlives the controller.
  CTVideoViewController(host::CTFileManager& files, bool deferBufferFull);
  ~CTVideoViewController() override;

  void setStageView(StageVideoViewReports* view) { stageView_ = view; }
  CTVideoView& getVideoView() { return *view_; }
  // The view shared, for the view tree that holds it.
  const std::shared_ptr<CTVideoView>& sharedVideoView() const { return view_; }

  void initAndPlayMovie(const std::string& url);
  // False without a player or when `seconds` is not before the item's duration.
  bool seek(double seconds);
  float getTime() const;
  int64_t getBytesTotal() const;
  void stop();
  // `stop`, then the player goes.
  void cleanup();

  double duration() const { return duration_; }
  bool pollRunning() const { return timer_ != 0; }

 private:
  void initializePlayer(std::shared_ptr<host::av::PlayerItem> item);
  void playerStatusChange() override;
  void startPlaying();
  void playerItemDidReachEnd() override;
  void report(const char* code, const char* level) override;

  host::CTFileManager& files_;
  std::shared_ptr<CTVideoView> view_ = std::make_shared<CTVideoView>();
  std::unique_ptr<host::av::Asset> asset_;  // the asset whose tracks are loading or loaded
  double duration_ = 0;
  StageVideoViewReports* stageView_ = nullptr;  // not owned
  uint64_t timer_ = 0;
};

}  // namespace VexilVideo
