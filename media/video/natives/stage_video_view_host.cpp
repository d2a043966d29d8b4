// What a stage video view reaches of its StageVideo and player: the StageVideo held weakly, the stage view
// through the View client of its node's window, its visibility byte and layout request, its "renderState"
// events, and the statuses, size and end raised on the stream core that feeds it, inside the player's entry
// guard.
#include "media/video/natives/stage_video_view_host.h"

#include <algorithm>

#include "media/video/natives/stage_video_object.h"
#include "media/video/stream/net_stream_core.h"
#include "media/video/stream/platform_video_output.h"
#include "natives/events/application_file_path.h"
#include "natives/events/video_texture_events.h"
#include "natives/events/view/view.h"
#include "natives/events/view/view_client.h"
#include "platform/host/ui/screen.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_display_list.h"
#include "player/movie/node/sobject.h"
#include "render/soft/window.h"
#include "vm/gc/rooted_weak.h"

namespace coreplayer {

namespace {

constexpr int32_t kAcceleratedStatus = 2;
constexpr int32_t kUnavailableStatus = 0;
constexpr int32_t kUnknownColorSpace = 5;

class StageVideoObjectHost final : public VexilVideo::StageVideoViewHost {
 public:
  StageVideoObjectHost(StageVideoObject* stageVideo, CorePlayer* player)
      : player_(player), stageVideo_(stageVideo) {}

  bool stageVideoAlive() override { return stageVideo_.get() != nullptr; }
  host::ui::View* stageView() override {
    StageVideoObject* sv = stageVideo_.get();
    View* view = sv ? stageVideoView(sv) : nullptr;
    return view && view->client() ? view->client()->platformView() : nullptr;
  }
  // The stage view's pixels (the View's, in which the planes are placed) per point of its frame; the
  // screen's scale while there is no stage view.
  double screenScale() override {
    StageVideoObject* sv = stageVideo_.get();
    View* view = sv ? stageVideoView(sv) : nullptr;
    const host::ui::View* stage = stageView();
    const double points = stage ? stage->frame().size.width : 0;
    const int32_t pixels = view ? view->bounds().width() : 0;
    return points > 0 && pixels > 0 ? pixels / points : host::ui::Screen::mainScreen().scale();
  }
  bool exchangeVisible(bool visible) override {
    StageVideoObject* sv = stageVideo_.get();
    if (!sv) return visible;
    const bool old = sv->visible;
    sv->visible = visible;
    return old;
  }
  void requestLayout() override {
    if (StageVideoObject* sv = stageVideo_.get()) requestStageVideoLayout(sv);
  }
  std::string applicationPath(const std::string& url) override {
    StageVideoObject* sv = stageVideo_.get();
    return sv ? applicationFilePath(static_cast<PlayerToplevel*>(sv->toplevel()), url) : std::string();
  }
  bool enterPlayer(const std::function<void()>& work) override { return player_->enter(work); }
  bool raiseStatus(const char* code, const char* level) override {
    NetStreamCore* stream = feedingStream();
    if (!stream) return false;
    stream->raiseStatus(code, level, {});
    return true;
  }
  bool platformVideoSize(int32_t width, int32_t height) override {
    NetStreamCore* stream = feedingStream();
    if (!stream) return false;
    stream->platformVideoSize(width, height);
    return true;
  }
  bool playbackEnded() override {
    NetStreamCore* stream = feedingStream();
    if (!stream) return false;
    stream->scriptObject();
    stream->raiseStatus("NetStream.Play.Stop", "status", {});
    // A handler of the stop may have detached the stream.
    if (NetStreamCore* still = feedingStream()) still->signalPlayComplete();
    return true;
  }
  void dispatchRenderState(bool accelerated, const char* codecInfo) override {
    if (StageVideoObject* sv = stageVideo_.get())
      sv->dispatchRenderState(accelerated ? kAcceleratedStatus : kUnavailableStatus, kUnknownColorSpace,
                              codecInfo);
  }

 private:
  NetStreamCore* feedingStream() const {
    StageVideoObject* sv = stageVideo_.get();
    return sv ? sv->feedingStream : nullptr;
  }

  CorePlayer* player_;
  QZgc::RootedWeak<StageVideoObject> stageVideo_;
};

class StageVideoOutput final : public PlatformVideoOutput {
 public:
  explicit StageVideoOutput(StageVideoObject* stageVideo) : stageVideo_(stageVideo) {}
  ~StageVideoOutput() override { releasePlayback(); }
  void ownerGone() override {
    releasePlayback();
    stageVideo_ = nullptr;
  }

  bool available() const override { return stageVideo_ && stageVideo_->displayNode; }
  void playUrl(const std::string& url) override {
    if (!available()) return;
    if (!view_) {
      view_ = createStageVideoView(stageVideo_);
      if (!view_) return;
      auto* window = dynamic_cast<Window*>(stageVideo_->displayNode->getWindow());
      if (View* view = window ? nullptr : stageVideoView(stageVideo_))
        window = view->displayList() ? view->displayList()->window() : nullptr;
      view_->attachToStage(window);
    }
    stageVideo_->plane = view_.get();
    requestStageVideoLayout(stageVideo_);
    view_->play(url);
  }
  void stopPlayback() override {
    if (view_) view_->stop();
  }
  void releasePlayback() override {
    if (!view_) return;
    // Stopped first: the stop still reports through the StageVideo's host.
    view_->stop();
    if (stageVideo_ && stageVideo_->plane == view_.get()) {
      stageVideo_->plane = nullptr;
      requestStageVideoLayout(stageVideo_);
    }
    view_.reset();
  }
  void pausePlayback(bool paused) override {
    if (view_) view_->pause(paused);
  }
  void seekPlayback(int64_t milliseconds) override {
    if (view_) view_->seek(milliseconds);
  }
  double playbackDuration() const override { return view_ ? view_->duration() : 0; }
  int32_t playbackWidth() const override { return view_ ? view_->videoWidth() : 0; }
  int32_t playbackHeight() const override { return view_ ? view_->videoHeight() : 0; }

 private:
  StageVideoObject* stageVideo_;
  std::unique_ptr<VexilVideo::CTStageVideoView> view_;
};

}  // namespace

std::shared_ptr<PlatformVideoOutput> stageVideoOutput(StageVideoObject* stageVideo) {
  if (!stageVideo->platformOutput)
    stageVideo->platformOutput = std::make_shared<StageVideoOutput>(stageVideo);
  return stageVideo->platformOutput;
}

std::unique_ptr<VexilVideo::CTStageVideoView> createStageVideoView(StageVideoObject* stageVideo) {
  if (!stageVideo) return nullptr;
  CorePlayer* player = static_cast<PlayerAvmCore*>(stageVideo->core())->player();
  if (!player || !player->fileManager()) return nullptr;
  return VexilVideo::CTStageVideoView::create(
      player, std::make_unique<StageVideoObjectHost>(stageVideo, player), *player->fileManager(), false);
}

}  // namespace coreplayer
