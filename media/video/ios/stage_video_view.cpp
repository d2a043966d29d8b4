#include "media/video/ios/stage_video_view.h"

#include "platform/host/ui/view.h"

namespace VexilVideo {

std::unique_ptr<CTStageVideoView> CTStageVideoView::create(coreplayer::CorePlayer* player,
                                                           std::unique_ptr<StageVideoViewHost> host,
                                                           host::CTFileManager& files, bool deferBufferFull) {
  if (!host) return nullptr;
  auto objects = std::make_unique<IOSVideoViewImpl>();
  objects->viewController = std::make_unique<CTVideoViewController>(files, deferBufferFull);
  objects->videoView = objects->viewController->sharedVideoView();
  if (!objects->videoView) return nullptr;
  std::unique_ptr<CTStageVideoView> plane(
      new CTStageVideoView(player, std::move(host), files, std::move(objects)));
  plane->platformObjects_->viewController->setStageView(plane.get());
  return plane;
}

CTStageVideoView::CTStageVideoView(coreplayer::CorePlayer* player, std::unique_ptr<StageVideoViewHost> host,
                                   host::CTFileManager& files, std::unique_ptr<IOSVideoViewImpl> objects)
    : IVideoPlane(player),
      ownedHost_(std::move(host)),
      host_(*ownedHost_),
      platformObjects_(std::move(objects)),
      files_(files) {}

CTStageVideoView::~CTStageVideoView() {
  IOSVideoViewImpl& objects = *platformObjects_;
  objects.stageViewController = nullptr;
  // The controller's own teardown stops its player and would report to this plane: it forgets it first.
  objects.viewController->setStageView(nullptr);
  objects.videoView->removeFromSuperview();
  objects.viewController.reset();
  objects.videoView.reset();
}

void CTStageVideoView::attachToStage(coreplayer::Window* window) {
  if (!host_.stageVideoAlive()) return;
  host::ui::View* stage = host_.stageView();
  if (!stage) return;
  window_ = window;
  if (host::ui::View* superview = stage->superview())
    superview->insertSubview(platformObjects_->videoView, 0);
  platformObjects_->stageViewController = stage->viewController();
}

void CTStageVideoView::setStageOpaque(bool opaque) {
  if (host::ui::View* stage = host_.stageView()) stage->layer().setOpaque(opaque);
}

void CTStageVideoView::setVisible(bool visible) {
  if (!host_.stageVideoAlive()) return;
  setStageOpaque(!visible);
  platformObjects_->videoView->setHidden(!visible);
  if (host_.exchangeVisible(visible) != visible) host_.requestLayout();
}

bool CTStageVideoView::setVideoSize(int32_t width, int32_t height) {
  if (width != videoWidth() || height != videoHeight()) {
    setSourceSize(width, height);
    if (playing_) host_.requestLayout();
  }
  return true;
}

void CTStageVideoView::placementChanged() {
  const coreplayer::SRECT& dest = destination();
  const coreplayer::SRECT& src = source();
  if (dest.xmin == dest.xmax || dest.ymin == dest.ymax) {
    setVisible(false);
    return;
  }
  const double s = host_.screenScale() > 0 ? host_.screenScale() : 1.0;
  const double srcWidth = double(src.xmax) - src.xmin;
  const double srcHeight = double(src.ymax) - src.ymin;
  // Pixels of the destination per pixel of the video.
  const double kx = srcWidth != 0 ? (double(dest.xmax) - dest.xmin) / srcWidth : 0;
  const double ky = srcHeight != 0 ? (double(dest.ymax) - dest.ymin) / srcHeight : 0;
  CTVideoView& view = *platformObjects_->videoView;
  const double ty = view.transform().ty;
  // The whole video, placed so that the shown source lands on the destination; the view's geometry is in
  // points of the stage view's superview, the rectangles in pixels of the stage view.
  host::ui::CGPoint stage{0, 0};
  if (host::ui::View* shown = host_.stageView()) stage = shown->frame().origin;
  view.setFrame(host::ui::CGRect::make(stage.x + (dest.xmin - kx * src.xmin) / s,
                                       stage.y + (dest.ymin - ky * src.ymin + ty) / s, kx * videoWidth() / s,
                                       ky * videoHeight() / s));
}

void CTStageVideoView::play(const std::string& url) {
  const std::optional<std::string> target =
      platformMediaUrl(url, files_, [this](const std::string& u) { return host_.applicationPath(u); });
  if (!target) {
    raiseViewStatus("NetStream.Play.StreamNotFound", "error");
    return;
  }
  platformObjects_->viewController->initAndPlayMovie(*target);
  playing_ = true;
}

void CTStageVideoView::stop() {
  if (!playing_) return;
  playing_ = false;
  platformObjects_->viewController->stop();
  onPlaybackEnded();
  if (!host_.stageVideoAlive()) return;
  setStageOpaque(true);
  platformObjects_->videoView->setHidden(true);
  if (host_.exchangeVisible(false)) host_.requestLayout();
}

void CTStageVideoView::pause(bool paused) {
  platformObjects_->viewController->pause(paused);
}

bool CTStageVideoView::seek(int64_t milliseconds) {
  const bool done = platformObjects_->viewController->seek(double(milliseconds) / 1000.0);
  if (done)
    raiseViewStatus("NetStream.Seek.Notify", "status");
  else
    raiseViewStatus("NetStream.Seek.InvalidTime", "error");
  return done;
}

float CTStageVideoView::currentTime() const {
  return platformObjects_->viewController->getTime();
}

int64_t CTStageVideoView::bytesTotal() const {
  return platformObjects_->viewController->getBytesTotal();
}

float CTStageVideoView::duration() const {
  if (!platformObjects_->videoView || !platformObjects_->viewController) return 0;
  return float(platformObjects_->viewController->duration());
}

void CTStageVideoView::report(const std::function<void()>& work) {
  if (!host_.stageVideoAlive()) return;
  host_.enterPlayer(work);
}

void CTStageVideoView::raiseViewStatus(const char* code, const char* level) {
  report([&] { host_.raiseStatus(code, level); });
}

void CTStageVideoView::onPlaybackStarted() {
  report([&] {
    setVisible(true);
    host_.dispatchRenderState(true, "iOS,H264,,,StageVideo");
    host_.raiseStatus("NetStream.Play.Start", "status");
  });
}

void CTStageVideoView::onVideoSize() {
  report([&] { host_.platformVideoSize(videoWidth(), videoHeight()); });
}

void CTStageVideoView::onRenderState(bool accelerated) {
  if (!accelerated) {
    playing_ = false;
    setVisible(false);
  }
  report([&] { host_.dispatchRenderState(accelerated, "iOS,StageVideoView"); });
}

void CTStageVideoView::onPlaybackEnded() {
  report([&] { host_.playbackEnded(); });
}

}  // namespace VexilVideo
