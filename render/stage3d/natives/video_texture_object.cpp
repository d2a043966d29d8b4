// The VideoTexture natives and the context's createVideoTexture.
#include "render/stage3d/natives/video_texture_object.h"

#include "media/codecs/bitmap_bits.h"
#include "media/video/camera/camera_instance.h"
#include "media/video/natives/camera_object.h"
#include "media/video/natives/net_stream_object.h"
#include "media/video/stream/net_stream_core.h"
#include "media/video/stream/platform_video_output.h"
#include "natives/events/video_texture_events.h"
#include "natives/instance_glue.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"
#include "render/stage3d/gl/gpu_video_frame_source.h"
#include "render/stage3d/natives/context3d_object.h"
#include "render/stage3d/natives/stage3d_error_ids.h"
#include "render/stage3d/texture3d.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/class_closure.h"

namespace coreplayer {

namespace {

// The camera in the platform's device-access numbering.
constexpr int32_t kCameraDevice = 0;
// How the stream's pictures reach the texture: converted to RGB pixels in software.
constexpr int32_t kSoftwareStatus = 1;
// How the platform's pictures reach it: decoded by the platform's media player, in RGB.
constexpr int32_t kAcceleratedStatus = 2;
constexpr int32_t kRgbColorSpace = 6;
constexpr int32_t kTwipsPerPixel = 20;

// The video character every texture's node shows its pictures as: 320 x 240 pixels, no data of a movie.
// Shared and never changed, so a node that outlives its texture still has it.
CharacterDef* textureVideoCharacter() {
  static CharacterDef* character = [] {
    auto* c = new CharacterDef();
    c->kind = kVideoChar;
    c->id = uint16_t(-9);
    c->bounds = SRECT{0, 320 * kTwipsPerPixel, 0, 240 * kTwipsPerPixel};
    c->renderBounds = c->bounds;
    return c;
  }();
  return character;
}

// The player's camera behind a script Camera, null for any other object.
CameraInstance* cameraInstanceOf(CorePlayer* player, korvex::ScriptObject* camera) {
  auto* object = dynamic_cast<CameraObject*>(camera);
  ScriptObject* legacy = object ? object->legacy.get() : nullptr;
  return legacy && player && player->cameras ? player->cameras->findCamera(objectAtom(legacy)) : nullptr;
}

VideoTexture3DResource* videoResourceOf(const DeviceTexture3DObject* object) {
  Texture3DBase* t = object->texture();
  return t && t->kind() == kResourceVideoTexture ? static_cast<VideoTexture3DResource*>(t) : nullptr;
}

}  // namespace

// The stream's core and the node hold each other only through the node's display: whichever goes first lets
// the other go, so the destructor touches neither.
TextureVideo3DObject::~TextureVideo3DObject() {
  attachedSource_ = nullptr;
  if (platformOutput_) platformOutput_->ownerGone();
}

bool TextureVideo3DObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  DeviceTexture3DObject::gcTrace(gc, cursor);
  attachedSource_.trace(gc);
  videoNode_.trace(gc);
  return false;
}

void TextureVideo3DObject::dispose() {
  detachStream();
  detachCamera();
  DeviceTexture3DObject::dispose();
}

VideoTexture3DResource* TextureVideo3DObject::videoResource() const {
  return videoResourceOf(this);
}

uint64_t TextureVideo3DObject::StreamFrames::frameNumber() const {
  const NetStreamCore* stream = texture_.feedingStream();
  return stream ? stream->decodedFrames : 0;
}

NetStreamCore* TextureVideo3DObject::feedingStream() const {
  if (!fedByStream_) return nullptr;
  return static_cast<NetStreamObject*>(attachedSource_.get())->streamCore();
}

uint64_t TextureVideo3DObject::CameraFrames::frameNumber() const {
  const CameraInstance* camera = texture_.feedingCamera();
  return camera ? const_cast<CameraInstance*>(camera)->deliveredFrames().last() : 0;
}

CameraInstance* TextureVideo3DObject::feedingCamera() const {
  SObject* node = videoNode_.get();
  auto* view = node ? dynamic_cast<CameraNodeView*>(node->videoSource()) : nullptr;
  return view ? view->source() : nullptr;
}

SObject* TextureVideo3DObject::videoNode() {
  if (!videoNode_) {
    videoNode_ = SObject::create(core()->gc());
    videoNode_->setCharacter(textureVideoCharacter());
  }
  return videoNode_.get();
}

void TextureVideo3DObject::detachCamera() {
  if (CameraInstance* camera = feedingCamera()) camera->detachVideo(videoNode_.get());
  cameraReported_.attach(nullptr);
}

void TextureVideo3DObject::detachStream() {
  if (NetStreamCore* stream = feedingStream()) {
    stream->detachDisplay(videoNode_.get());
    if (stream->videoTexture.lock() == platformOutput_) stream->videoTexture.reset();
  }
  fedByStream_ = false;
  reported_.attach(nullptr);
  if (Context3DObject* owner = context()) owner->unlistVideoFeed(this);
}

void TextureVideo3DObject::checkAttachable() {
  if (!texture() || !texture()->device()) toplevel()->throwError(stage3d_errors::kDisposed);
}

void TextureVideo3DObject::stopSampling() {
  if (VideoTexture3DResource* resource = videoResourceOf(this)) resource->samplingEnabled = false;
}

void TextureVideo3DObject::attachNetStream(korvex::ScriptObject* netStream) {
  checkAttachable();
  auto* ns = static_cast<NetStreamObject*>(netStream);
  coreplayer::ScriptObject* twin = ns ? ns->legacyObject() : nullptr;
  NetStreamCore* stream = twin && twin->kind == kObjectNetStream ? ns->streamCore() : nullptr;
  // The same stream twice attaches it once.
  if (stream && stream == feedingStream()) {
    attachedSource_ = netStream;
    return;
  }
  detachStream();
  detachCamera();
  attachedSource_ = netStream;
  if (!netStream) {
    stopSampling();
    return;
  }
  // A NetStream without a stream core is kept and attaches nothing.
  if (!stream) return;
  stream->attachDisplay(videoNode(), true);
  stream->videoTexture = platformOutput();
  fedByStream_ = true;
  renderStatePending_ = true;
  reported_.attach(&frames_);
  context()->listVideoFeed(this);
}

void TextureVideo3DObject::serviceFrame() {
  if (platformRenderStatePending_) {
    platformRenderStatePending_ = false;
    dispatchRenderState(kAcceleratedStatus, kRgbColorSpace, this);
  }
  if (!platformReported_.source()) platformReported_.attach(&platformFrames_);
  dispatchTextureReadyIfNew(this, platformReported_);
  if (!texture() || !texture()->device()) return;
  if (NetStreamCore* stream = feedingStream()) {
    if (!reported_.hasNewFrame()) return;
    const BitmapBits* picture =
        stream->shownDisplay() == videoNode_.get() ? stream->displayedPicture() : nullptr;
    if (!picture ||
        !handOff(picture->pixels(), picture->getWidth(), picture->getHeight(), picture->rowBytes()))
      return;
    handedOff();
    dispatchTextureReadyIfNew(this, reported_);
    return;
  }
  if (feedingCamera() && cameraReported_.hasNewFrame()) {
    auto* view = static_cast<CameraNodeView*>(videoNode_->videoSource());
    NodeVideoPicture picture;
    if (!view->currentPicture(&picture) ||
        !handOff(picture.pixels, picture.width, picture.height, size_t(picture.width) * 4))
      return;
    handedOff();
    dispatchTextureReadyIfNew(this, cameraReported_);
  }
}

void TextureVideo3DObject::handedOff() {
  if (!renderStatePending_) return;
  renderStatePending_ = false;
  dispatchRenderState(kSoftwareStatus, kRgbColorSpace, this);
}

bool TextureVideo3DObject::handOff(const void* pixels, int32_t width, int32_t height, size_t rowBytes) {
  VideoTexture3DResource* resource = videoResourceOf(this);
  if (!resource || width <= 0 || height <= 0 || !pixels) return false;
  if (!resource->frameSink() && !resource->allocateVideoTexture(width, height)) return false;
  resource->setVideoTextureSize(width, height);
  resource->setVideoTextureColorConversion(nullptr, kRgbColorSpace, 0);
  VideoFrameSink* sink = resource->frameSink();
  if (!sink || !sink->writeFrame(static_cast<const uint8_t*>(pixels), rowBytes)) return false;
  resource->markNewFrame();
  // Frames reach the texture again: it is sampled again.
  resource->samplingEnabled = true;
  return true;
}

void TextureVideo3DObject::attachCamera(korvex::ScriptObject* camera) {
  checkAttachable();
  CorePlayer* player = static_cast<PlayerAvmCore*>(core())->player();
  if (camera) {
    if (!player || !player->platformDeviceAccess(kCameraDevice))
      static_cast<PlayerToplevel*>(toplevel())
          ->platformClass(kPermissionErrorClass)
          ->throwError(stage3d_errors::kPermissionDenied, core()->internStringLatin1("Camera"));
  }
  CameraInstance* instance = cameraInstanceOf(player, camera);
  // The same camera twice attaches it once.
  if (instance && instance == feedingCamera()) {
    attachedSource_ = camera;
    return;
  }
  // A camera replaces the stream; one without a capture source attaches nothing.
  detachStream();
  detachCamera();
  attachedSource_ = camera;
  if (!camera) {
    stopSampling();
    return;
  }
  if (!instance) return;
  instance->attachVideo(videoNode());
  renderStatePending_ = true;
  cameraReported_.attach(&cameraFrames_);
  context()->listVideoFeed(this);
}

int32_t TextureVideo3DObject::videoWidth() const {
  if (const NetStreamCore* stream = feedingStream()) return int32_t(stream->videoWidth);
  const VideoTexture3DResource* resource = videoResourceOf(this);
  return resource ? resource->width : 0;
}

int32_t TextureVideo3DObject::videoHeight() const {
  if (const NetStreamCore* stream = feedingStream()) return int32_t(stream->videoHeight);
  const VideoTexture3DResource* resource = videoResourceOf(this);
  return resource ? resource->height : 0;
}

}  // namespace coreplayer

namespace scripts_platform::natives {

using namespace coreplayer;

TextureVideo3DObject* Context3D_createVideoTexture(Context3DObject* self) {
  self->checkNotDisposed();
  if (!self->device()->chargeResource(kResourceVideoTexture, 1, 0))
    self->toplevel()->throwError(stage3d_errors::kResourceLimit);
  // The device's video texture behind a new VideoTexture; the charge goes with it, or back at once.
  class Maker final : public VideoTextureContext {
   public:
    explicit Maker(Context3DObject* context) : context_(context) {}
    EventDispatcherObject* contextObject() const override { return context_; }
    EventDispatcherObject* makeVideoTexture() override {
      Device3D* device = context_->device();
      Texture3DBase* texture = device->createVideoTexture();
      if (!texture) {
        device->releaseResourceCharge(kResourceVideoTexture, 1, 0);
        return nullptr;
      }
      texture->setChargedMemory(1);
      auto* object = static_cast<TextureVideo3DObject*>(korvex::createInstanceOf<TextureVideo3DObject>(
          context_->playerToplevel()->platformClass(scripts_platform_ids::kClass_VideoTexture)));
      object->initialize(context_, texture);
      return object;
    }

   private:
    Context3DObject* context_;
  } maker(self);
  return static_cast<TextureVideo3DObject*>(createVideoTexture(maker));
}

void VideoTexture_attachNetStream(TextureVideo3DObject* self, NetStreamObject* netStream) {
  self->attachNetStream(netStream);
}

void VideoTexture_attachCamera(TextureVideo3DObject* self, CameraObject* theCamera) {
  self->attachCamera(theCamera);
}

int32_t VideoTexture_get_videoWidth(TextureVideo3DObject* self) {
  return self->videoWidth();
}

int32_t VideoTexture_get_videoHeight(TextureVideo3DObject* self) {
  return self->videoHeight();
}

}  // namespace scripts_platform::natives
