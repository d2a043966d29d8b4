// `CTStageVideoView`: the video plane of a StageVideo that plays a file or an HTTP live stream through the
// host media player. Its surface is a `CTVideoView` placed below the stage view, its picture comes from the
// player a `CTVideoViewController` owns, and it reports back into the player (status events on the stream
// that feeds the StageVideo, the StageVideo's render states). What it needs of the StageVideo and of the
// player is the small `StageVideoViewHost` face, which the StageVideo natives implement; every call runs on
// the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "media/video/ios/platform_url.h"
#include "media/video/ios/video_view_controller.h"
#include "player/core/player/video_plane.h"

namespace coreplayer {
class Window;
}
namespace host {
class CTFileManager;
}
namespace host::ui {
class View;
}

namespace VexilVideo {

class StageVideoViewHost {
 public:
  virtual ~StageVideoViewHost() = default;
  // Whether the StageVideo served is still alive (its weak reference is not empty). Nothing below is asked
  // once it is not.
  virtual bool stageVideoAlive() = 0;
  // The stage view of the StageVideo's player (null: none yet); the video view goes into its superview.
  virtual host::ui::View* stageView() = 0;
  // Points to pixels of the screen.
  virtual double screenScale() = 0;
  // Stores the StageVideo's visibility byte and answers the value it had.
  virtual bool exchangeVisible(bool visible) = 0;
  // The view of the StageVideo's display node needs its stage-video layout (nothing without a node).
  virtual void requestLayout() = 0;
  // The native path the File class gives an "app:/" or "app-storage:/" URL; empty when none.
  virtual std::string applicationPath(const std::string& url) = 0;
  // Runs `work` inside the player's entry guard: false when it did not (a close was pending and ran
  // instead, or an out-of-memory abort is pending).
  virtual bool enterPlayer(const std::function<void()>& work) = 0;
  // ---- on the stream core that feeds the StageVideo; each false without one
  virtual bool raiseStatus(const char* code, const char* level) = 0;
  // The core's platform video size notification.
  virtual bool platformVideoSize(int32_t width, int32_t height) = 0;
  // The core's script object, then "NetStream.Play.Stop"; for content of version 12 or later the
  // onPlayStatus "NetStream.Play.Complete" after it.
  virtual bool playbackEnded() = 0;
  // The StageVideo's "renderState" event: "accelerated" or "unavailable", colour space "Unknown", and
  // `codecInfo` when the root content comes from the maker's own domain (else none).
  virtual void dispatchRenderState(bool accelerated, const char* codecInfo) = 0;
};

// The plane's platform objects: the video view and its controller (owned), and the controller of the stage
// view it was attached to (not owned).
struct IOSVideoViewImpl {
  std::shared_ptr<CTVideoView> videoView;
  std::unique_ptr<CTVideoViewController> viewController;
  host::ui::ViewController* stageViewController = nullptr;
};

class CTStageVideoView final : public coreplayer::IVideoPlane, public StageVideoViewReports {
 public:
  // The plane of a StageVideo, which owns its host; null when a part could not be made. `deferBufferFull`
  // is the root content's switch that moves "NetStream.Buffer.Full".
  static std::unique_ptr<CTStageVideoView> create(coreplayer::CorePlayer* player,
                                                  std::unique_ptr<StageVideoViewHost> host,
                                                  host::CTFileManager& files, bool deferBufferFull);
  // The stage view's controller forgets nothing here (it holds no video view); the controller forgets the
  // plane and the video view leaves the tree.
  ~CTStageVideoView() override;

  // The video view goes into the stage view's superview, below everything else.
  void attachToStage(coreplayer::Window* window);
  void setVisible(bool visible);

  // ---- playback, as the stream's controller calls it
  void play(const std::string& url);
  void stop();
  void pause(bool paused);
  bool seek(int64_t milliseconds);
  float currentTime() const;
  int64_t bytesTotal() const;
  float duration() const;

  bool playing() const { return playing_; }
  coreplayer::Window* window() const { return window_; }
  IOSVideoViewImpl& platformObjects() { return *platformObjects_; }
  CTVideoView* videoView() const { return platformObjects_->videoView.get(); }

  // ---- IVideoPlane
  bool setVideoSize(int32_t width, int32_t height) override;

  // ---- StageVideoViewReports: the controller's reports, each inside the player's entry guard
  void raiseViewStatus(const char* code, const char* level) override;
  void onPlaybackStarted() override;
  void onVideoSize() override;
  void onRenderState(bool accelerated) override;
  void onPlaybackEnded() override;

 protected:
  // The layout: the whole video at the scale that maps the shown source onto the destination.
  void placementChanged() override;

 private:
  CTStageVideoView(coreplayer::CorePlayer* player, std::unique_ptr<StageVideoViewHost> host,
                   host::CTFileManager& files, std::unique_ptr<IOSVideoViewImpl> objects);
  // Runs `work` for a live StageVideo inside the entry guard.
  void report(const std::function<void()>& work);
  void setStageOpaque(bool opaque);

  // The host goes last: the platform objects' teardown may still ask it.
  std::unique_ptr<StageVideoViewHost> ownedHost_;
  StageVideoViewHost& host_;
  std::unique_ptr<IOSVideoViewImpl> platformObjects_;
  host::CTFileManager& files_;
  coreplayer::Window* window_ = nullptr;
  bool playing_ = false;
};

}  // namespace VexilVideo
