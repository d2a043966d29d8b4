// What a stage video view reaches of its StageVideo and player: the StageVideo held weakly, the stage view
// through the View client of its node's window, its visibility byte and layout request, its "renderState"
// events, and the statuses, size and end raised on the stream core that feeds it, inside the player's entry
// guard.
#include "media/video/natives/stage_video_view_host.h"

#include <algorithm>

#include "media/video/natives/stage_video_object.h"
#include "media/video/stream/net_stream_core.h"
#include "natives/events/application_file_path.h"
#include "natives/events/video_texture_events.h"
#include "natives/events/view/view.h"
#include "natives/events/view/view_client.h"
#include "platform/host/ui/screen.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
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
  double screenScale() override { return host::ui::Screen::mainScreen().scale(); }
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
    stream->videoWidth = uint32_t(std::max(width, 0));
    stream->videoHeight = uint32_t(std::max(height, 0));
    return true;
  }
  bool playbackEnded() override {
    NetStreamCore* stream = feedingStream();
    if (!stream) return false;
    stream->scriptObject();
    stream->raiseStatus("NetStream.Play.Stop", "status", {});
    return true;
  }
  void dispatchRenderState(bool accelerated, const char* codecInfo) override {
    StageVideoObject* sv = stageVideo_.get();
    if (!sv) return;
    auto* core = static_cast<PlayerAvmCore*>(sv->core());
    sv->dispatchStageVideoEvent(core->internConstantString("renderState"), false, false,
                                core->internConstantString(videoTextureStatusName(
                                    accelerated ? kAcceleratedStatus : kUnavailableStatus)),
                                core->internConstantString(videoColorSpaceName(kUnknownColorSpace)),
                                player_->isRootFromMakerDomain() ? codecInfo : nullptr);
  }

 private:
  NetStreamCore* feedingStream() const {
    StageVideoObject* sv = stageVideo_.get();
    return sv ? sv->feedingStream : nullptr;
  }

  CorePlayer* player_;
  QZgc::RootedWeak<StageVideoObject> stageVideo_;
};

}  // namespace

std::unique_ptr<VexilVideo::CTStageVideoView> createStageVideoView(StageVideoObject* stageVideo) {
  if (!stageVideo) return nullptr;
  CorePlayer* player = static_cast<PlayerAvmCore*>(stageVideo->core())->player();
  if (!player || !player->fileManager()) return nullptr;
  return VexilVideo::CTStageVideoView::create(
      player, std::make_unique<StageVideoObjectHost>(stageVideo, player), *player->fileManager(), false);
}

}  // namespace coreplayer
