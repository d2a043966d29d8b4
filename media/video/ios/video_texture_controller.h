// `CTVideoTextureController`: platform playback into a Stage3D video texture through the host media player.
// It loads the URL (a ".m3u8" URL is live and plays from its URL), watches the item as the stage video's
// controller does, pulls BGRA pictures from the item's video output paced by a display link on the main run
// loop (at most one new picture a tick; the link then stays paused until the texture's latch or a playback
// change resumes it), and reports NetStream statuses to the texture's feeding stream. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/video/ios/item_watcher.h"
#include "platform/host/av/video_player.h"

namespace host {
class CTFileManager;
class DisplayLink;
}  // namespace host

namespace VexilVideo {

// What the controller tells the texture's feeding stream. The texture implements it; each operation does
// nothing while the texture has no feeding stream, and a status enters the player's entry guard (dropped
// when a close ran instead or an out-of-memory abort is pending).
class VideoTextureReports {
 public:
  virtual ~VideoTextureReports() = default;
  virtual void sendNetStreamStatus(const char* code, const char* level) = 0;
  // The stream core's platform video size: it keeps the size and its controller delivers onMetaData at its
  // next tick.
  virtual void platformVideoSize(int32_t width, int32_t height) = 0;
  // The stream's controller raises the texture's "renderState" at its next tick.
  virtual void renderStateNotice() = 0;
  // The stream's controller dispatches "textureReady" at its next tick.
  virtual void textureReadyNotice() = 0;
};

class CTVideoTextureController : public ItemWatcher {
 public:
  // The output's notice of media data ahead, in seconds.
  static constexpr double kAdvanceInterval = 0.1;

  // `deferBufferFull`: the root content's switch that moves "NetStream.Buffer.Full" to the moment playback
  // is likely to keep up. `files` (not owned) outlives the controller.
  CTVideoTextureController(host::CTFileManager& files, bool deferBufferFull);
  ~CTVideoTextureController() override;

  // Not owned; null forgets it.
  void setVideoTexture(VideoTextureReports* texture) { texture_ = texture; }
  // False: an asset load still running creates nothing when it completes.
  void setStartInitialization(bool start) { startInitialization_ = start; }

  void initAndPlayMovie(const std::string& url);
  // Reports "NetStream.Seek.Notify" or "NetStream.Seek.InvalidTime" (without a player, or at or after the
  // duration); after the item's end the video tracks are enabled again.
  bool seek(double seconds);
  float getTime() const;
  int64_t getBytesTotal() const;
  float getVideoDuration() const { return float(duration_); }
  double getWidth() const { return width_; }
  double getHeight() const { return height_; }
  bool isTexValid() const { return texValid_; }
  // The newest picture copied from the output; null (and no valid texture) when there is none.
  const host::av::PixelBuffer* getPixelBufferRef();
  void resumeDisplayLink();
  void outputMediaDataWillChange() { resumeDisplayLink(); }
  // The texture could make no URL of the text it was asked to play.
  void urlError();
  // The video tracks of the current item are decoded or not.
  void setVideoTrackStatus(bool on);
  // The item played out (or the texture stops it): the video tracks go, and "NetStream.Play.Stop".
  void playComplete();
  void stop();
  // `stop`, then the player, the output and the picture go.
  void cleanup();

  host::DisplayLink* displayLink() const { return displayLink_.get(); }

 private:
  void initializePlayer(std::shared_ptr<host::av::PlayerItem> item);
  void playerStatusChange() override;
  void startPlaying();
  void playerItemDidReachEnd() override;
  void displayLinkCallback(host::DisplayLink& link);
  void resumed() override { setLinkPaused(false); }
  void pauseChanged(bool paused) override { setLinkPaused(paused); }
  void setLinkPaused(bool paused);
  void report(const char* code, const char* level) override;

  host::CTFileManager& files_;
  VideoTextureReports* texture_ = nullptr;  // not owned
  std::unique_ptr<host::av::Asset> asset_;
  std::unique_ptr<host::av::ItemVideoOutput> output_;
  std::unique_ptr<host::av::PixelBuffer> pixels_;
  std::unique_ptr<host::DisplayLink> displayLink_;
  double duration_ = 0;
  double width_ = 0;
  double height_ = 0;
  bool texValid_ = false;
  bool startInitialization_ = true;
  // `playComplete` is taken under it, as the end notice and the texture's stop may both reach it.
  std::mutex completeLock_;
};

}  // namespace VexilVideo
