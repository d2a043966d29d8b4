// The natives of vexil.media::StageVideo: the viewport, pan, zoom and depth a script sets, each checked and
// stored and, when it changed, marking the view for its stage-video layout; the colour spaces of the bound
// plane; the attached source (a NetStream, or a camera once its permission is granted); and the object the
// player makes natively.
#include <algorithm>
#include <cmath>
#include <utility>

#include "media/video/camera/camera_instance.h"
#include "media/video/camera/core_camera.h"
#include "media/video/natives/camera_instances.h"
#include "media/video/natives/camera_object.h"
#include "media/video/natives/net_stream_object.h"
#include "media/video/natives/stage_video_object.h"
#include "media/video/natives/stage_video_view_host.h"
#include "media/video/stream/net_stream_core.h"
#include "natives/events/video_texture_events.h"
#include "natives/events/view/view.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_display_list.h"
#include "player/core/player/video_plane.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_player.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/toplevel.h"
#include "vm/lib/vector_class.h"

namespace coreplayer {

namespace {

constexpr int32_t kViewInvalidArgument = 2004;
constexpr int32_t kViewOutOfBounds = 2006;
// The empty-rectangle marker of the stage's rectangles.
constexpr double kViewEmptyMarker = 134217727;
constexpr int32_t kDetachedStatus = 0;
constexpr int32_t kDetachedColorSpace = 5;

PlayerAvmCore* stageVideoCore(StageVideoObject* self) {
  return static_cast<PlayerAvmCore*>(self->core());
}

PlayerToplevel* stageVideoToplevel(StageVideoObject* self) {
  return static_cast<PlayerToplevel*>(self->toplevel());
}

// The checks' error: ArgumentError for content below version 13, RangeError from 13 on.
[[noreturn]] void throwChecked(StageVideoObject* self, int32_t code) {
  PlayerToplevel* toplevel = stageVideoToplevel(self);
  const ScriptPlayer* movie = toplevel->currentScriptPlayerOrThrow();
  const int32_t index =
      movie && movie->swfVersion >= 13 ? korvex::kRangeErrorClassIndex : korvex::kArgumentErrorClassIndex;
  stageVideoCore(self)->throwErrorWithArgs(toplevel->builtinClass(index), code);
}

// Both components finite and within [low, high] (else the checks' 2004 or 2006), stored when changed.
void setPair(StageVideoObject* self, korvex::ScriptObject* point, const char* name, double low, double high,
             double* stored) {
  PlayerToplevel::checkNull(self, point, name);
  const double* p = scripts_platform::geom::fields(point);
  for (int i = 0; i < 2; ++i)
    if (!std::isfinite(p[i])) throwChecked(self, kViewInvalidArgument);
  for (int i = 0; i < 2; ++i)
    if (p[i] < low || p[i] > high) throwChecked(self, kViewOutOfBounds);
  if (p[0] == stored[0] && p[1] == stored[1]) return;
  stored[0] = p[0];
  stored[1] = p[1];
  requestStageVideoLayout(self);
}

}  // namespace

View* stageVideoView(StageVideoObject* self) {
  if (!self->displayNode) return nullptr;
  // The stage's own node is drawn by no surface of a window: its View is the one whose record it serves.
  auto* list = dynamic_cast<PlayerDisplayList*>(self->displayNode->getWindow());
  return list ? dynamic_cast<View*>(list->view()) : self->linkedView;
}

void requestStageVideoLayout(StageVideoObject* self) {
  ++self->layoutRequests;
  if (StageVideoPlane* record = self->linkedView ? self->linkedView->stageVideoRecord(self) : nullptr) {
    const double* v = self->viewPort;
    std::copy(v, v + 4, record->viewport);
    record->panX = self->pan[0];
    record->panY = self->pan[1];
    record->zoomX = self->zoom[0];
    record->zoomY = self->zoom[1];
    record->depth = self->depth;
    record->plane = self->plane;
    self->linkedView->markStageVideoLayout();
  }
  if (View* view = stageVideoView(self)) view->markStageVideoLayout();
}

StageVideoObject::~StageVideoObject() {
  if (StageVideoPlane* record = linkedView ? linkedView->stageVideoRecord(this) : nullptr)
    record->owner = nullptr;
  source = nullptr;
  colorSpaceNames = nullptr;
  if (platformOutput) platformOutput->ownerGone();
}

void StageVideoObject::dispatchRenderState(int32_t status, int32_t colorSpace, const char* codecInfo) {
  auto* core = static_cast<PlayerAvmCore*>(this->core());
  CorePlayer* player = core->player();
  const char* codec = player && player->isRootFromMakerDomain() ? codecInfo : nullptr;
  dispatchStageVideoEvent(core->internConstantString("renderState"), false, false,
                          core->internConstantString(videoTextureStatusName(status)),
                          core->internConstantString(videoColorSpaceName(colorSpace)), codec);
}

void StageVideoObject::detachSource() {
  if (NetStreamCore* old = std::exchange(feedingStream, nullptr)) {
    if (platformOutput && old->stageVideo.lock() == platformOutput) old->stageVideo.reset();
    if (displayNode) old->detachDisplay(displayNode);
  }
  if (CameraInstance* camera = shownCamera(displayNode)) camera->detachVideo(displayNode);
  source = nullptr;
}

void StageVideoObject::setFrameProvider(VideoDisplayDecoder* provider) {
  frameProvider = provider;
  if (provider) return;
  if (rendering) {
    rendering = false;
    requestStageVideoLayout(this);
  }
  if (View* view = stageVideoView(this)) view->releaseStageVideoPlane(this);
}

void StageVideoObject::detach() {
  dispatchRenderState(kDetachedStatus, kDetachedColorSpace);
  detachSource();
  setFrameProvider(nullptr);
  // Without a stage the platform view cannot show either.
  if (platformOutput) platformOutput->releasePlayback();
  displayNode = nullptr;
}

void StageVideoObject::planeRecordCleared() {
  linkedView = nullptr;
  detach();
}

void layoutVideoOutput(StageVideoObject* self, const SRECT* clip) {
  NetStreamCore* stream = self->feedingStream;
  const SRECT viewport = self->viewPortPixels;
  const SRECT area = clip ? SRECT::intersect(viewport, *clip) : viewport;
  if (!stream) return;
  {
    host::CriticalSectionLock decoding(stream->decoderLock);
    if (!stream->decoder) return;
  }
  if (area.width() <= 0 || area.height() <= 0) return;
  const double sx = double(viewport.width()) / area.width();
  const double sy = double(viewport.height()) / area.height();
  const int32_t videoWidth = int32_t(stream->videoWidth), videoHeight = int32_t(stream->videoHeight);
  const int32_t w = int32_t(int32_t(sx * videoWidth) / self->zoom[0]);
  const int32_t h = int32_t(int32_t(sy * videoHeight) / self->zoom[1]);
  int32_t offX = (videoWidth - w) / 2, offY = (videoHeight - h) / 2;
  offX += int32_t(self->pan[0] * offX);
  offY += int32_t(self->pan[1] * offY);
  self->shownRect = SRECT{offX, offX + w, offY, offY + h};
}

StageVideoObject* createStageVideoObject(korvex::Toplevel* toplevel) {
  auto* platform = static_cast<PlayerToplevel*>(toplevel);
  korvex::ClassClosure* c = platform->platformClass(scripts_platform_ids::kClass_StageVideo);
  return c ? static_cast<StageVideoObject*>(korvex::createInstanceOf<StageVideoObject>(c)) : nullptr;
}

StageVideoObject* createStageVideoForPlane(korvex::Toplevel* toplevel, SObject* stageNode, View* view,
                                           int32_t index) {
  StageVideoObject* stageVideo = createStageVideoObject(toplevel);
  if (!stageVideo) return nullptr;
  stageVideo->displayNode = stageNode;
  if (view && index >= 0 && size_t(index) < view->stageVideos().size()) {
    StageVideoPlane* record = view->stageVideos()[size_t(index)].get();
    if (record->owner) record->owner->planeRecordGone();
    record->owner = stageVideo;
    stageVideo->linkedView = view;
    requestStageVideoLayout(stageVideo);
  }
  return stageVideo;
}

}  // namespace coreplayer

namespace scripts_platform::natives {

using coreplayer::StageVideoObject;

void StageVideo_attachNetStream(StageVideoObject* self, coreplayer::NetStreamObject* netStream) {
  coreplayer::NetStreamCore* core = netStream ? netStream->streamCore() : nullptr;
  // The stream already shown stays attached.
  if (core && core == self->feedingStream && self->displayNode) {
    self->source = netStream;
    return;
  }
  self->detachSource();
  self->source = netStream;
  // The stream shows on the stage video's node once the stage gives it one; until then nothing is attached.
  if (!core || !self->displayNode) return;
  core->attachDisplay(self->displayNode, true);
  core->stageVideo = coreplayer::stageVideoOutput(self);
  self->feedingStream = core;
}

void StageVideo_attachCamera(StageVideoObject* self, coreplayer::CameraObject* camera) {
  coreplayer::cameraPermissionGuard(self);
  self->detachSource();
  self->source = camera;
  // The camera's pictures go to the stage video's node once the stage gives it one.
  coreplayer::PlayerCamera* instance = camera && self->displayNode ? camera->instance() : nullptr;
  if (instance) instance->attachVideo(self->displayNode);
}

coreplayer::RectangleObject* StageVideo_get_viewPort(StageVideoObject* self) {
  const double* v = self->viewPort;
  return coreplayer::stageVideoToplevel(self)->newRectangle(v[0], v[1], v[2] - v[0], v[3] - v[1]);
}

void StageVideo_set_viewPort(StageVideoObject* self, coreplayer::RectangleObject* rect) {
  coreplayer::PlayerToplevel::checkNull(self, rect, "rect");
  const double* r = scripts_platform::geom::fields(rect);
  const double x = r[0], y = r[1], width = r[2], height = r[3];
  for (double v : {x, y, width, height})
    if (!std::isfinite(v)) coreplayer::throwChecked(self, coreplayer::kViewInvalidArgument);
  const double right = x + width, bottom = y + height;
  if (y > 8191 || x < -8192 || x > 8191 || y < -8192 || right - x > 8191 || bottom - y > 8191)
    coreplayer::throwChecked(self, coreplayer::kViewOutOfBounds);
  for (double v : {x, y, right, bottom})
    if (v == coreplayer::kViewEmptyMarker) coreplayer::throwChecked(self, coreplayer::kViewInvalidArgument);
  if (x > right || y > bottom) coreplayer::throwChecked(self, coreplayer::kViewInvalidArgument);
  double* stored = self->viewPort;
  if (stored[0] == x && stored[1] == y && stored[2] == right && stored[3] == bottom) return;
  stored[0] = x;
  stored[1] = y;
  stored[2] = right;
  stored[3] = bottom;
  coreplayer::requestStageVideoLayout(self);
}

coreplayer::PointObject* StageVideo_get_pan(StageVideoObject* self) {
  return coreplayer::stageVideoToplevel(self)->newPoint(self->pan[0], self->pan[1]);
}

void StageVideo_set_pan(StageVideoObject* self, coreplayer::PointObject* point) {
  coreplayer::setPair(self, point, "pan", -1, 1, self->pan);
}

coreplayer::PointObject* StageVideo_get_zoom(StageVideoObject* self) {
  return coreplayer::stageVideoToplevel(self)->newPoint(self->zoom[0], self->zoom[1]);
}

void StageVideo_set_zoom(StageVideoObject* self, coreplayer::PointObject* point) {
  coreplayer::setPair(self, point, "zoom", 1, 16, self->zoom);
}

int32_t StageVideo_get_depth(StageVideoObject* self) {
  return self->depth;
}

void StageVideo_set_depth(StageVideoObject* self, int32_t depth) {
  if (depth == self->depth) return;
  self->depth = depth;
  coreplayer::requestStageVideoLayout(self);
}

int32_t StageVideo_get_videoWidth(StageVideoObject* self) {
  if (self->feedingStream) return int32_t(self->feedingStream->videoWidth);
  if (self->plane) return self->plane->displayWidth();
  const coreplayer::CameraInstance* shown = coreplayer::shownCamera(self->displayNode);
  return shown && shown->camera() ? shown->camera()->width() : 0;
}

int32_t StageVideo_get_videoHeight(StageVideoObject* self) {
  if (self->feedingStream) return int32_t(self->feedingStream->videoHeight);
  if (self->plane) return self->plane->displayHeight();
  const coreplayer::CameraInstance* shown = coreplayer::shownCamera(self->displayNode);
  return shown && shown->camera() ? shown->camera()->height() : 0;
}

korvex::ObjectVectorObject* StageVideo_get_colorSpaces(StageVideoObject* self) {
  coreplayer::PlayerToplevel* toplevel = coreplayer::stageVideoToplevel(self);
  if (!self->colorSpaceNames)
    self->colorSpaceNames = korvex::VectorClass::newVector(toplevel, toplevel->stringClass(), 0);
  auto* names = static_cast<korvex::ObjectVectorObject*>(self->colorSpaceNames.get());
  // The bound plane's colour spaces; without one those of the view client of the node's window.
  coreplayer::View* view = self->plane ? nullptr : coreplayer::stageVideoView(self);
  coreplayer::ViewClient* client = view ? view->client() : nullptr;
  const auto colorSpaceAt = [&](int32_t* id, int32_t index) {
    if (self->plane) return coreplayer::IVideoPlane::colorSpaceAt(id, index);
    return client && client->stageVideoColorSpaceAt(id, index);
  };
  uint32_t count = 0;
  int32_t id = 0;
  for (int32_t index = 0; colorSpaceAt(&id, index); ++index)
    names->setUintProperty(
        count++,
        coreplayer::stageVideoCore(self)->internStringLatin1(coreplayer::videoColorSpaceName(id))->toAtom());
  names->setLength(count);
  return names;
}

}  // namespace scripts_platform::natives
