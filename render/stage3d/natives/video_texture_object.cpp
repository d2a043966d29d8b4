// The VideoTexture natives and the context's createVideoTexture.
#include "render/stage3d/natives/video_texture_object.h"

#include "media/video/natives/net_stream_object.h"
#include "natives/events/video_texture_events.h"
#include "natives/instance_glue.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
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

VideoTexture3DResource* videoResourceOf(const DeviceTexture3DObject* object) {
  Texture3DBase* t = object->texture();
  return t && t->kind() == kResourceVideoTexture ? static_cast<VideoTexture3DResource*>(t) : nullptr;
}

}  // namespace

TextureVideo3DObject::~TextureVideo3DObject() {
  attachedSource_ = nullptr;
}

bool TextureVideo3DObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  DeviceTexture3DObject::gcTrace(gc, cursor);
  attachedSource_.trace(gc);
  return false;
}

void TextureVideo3DObject::checkAttachable() {
  if (!texture() || !texture()->device()) toplevel()->throwError(stage3d_errors::kDisposed);
}

void TextureVideo3DObject::stopSampling() {
  if (VideoTexture3DResource* resource = videoResourceOf(this)) resource->samplingEnabled = false;
}

void TextureVideo3DObject::attachNetStream(korvex::ScriptObject* netStream) {
  checkAttachable();
  attachedSource_ = netStream;
  if (!netStream) stopSampling();
}

void TextureVideo3DObject::attachCamera(korvex::ScriptObject* camera) {
  checkAttachable();
  if (camera) {
    CorePlayer* player = static_cast<PlayerAvmCore*>(core())->player();
    if (!player || !player->platformDeviceAccess(kCameraDevice))
      static_cast<PlayerToplevel*>(toplevel())
          ->platformClass(kPermissionErrorClass)
          ->throwError(stage3d_errors::kPermissionDenied, core()->internStringLatin1("Camera"));
  }
  attachedSource_ = camera;
  if (!camera) stopSampling();
}

int32_t TextureVideo3DObject::videoWidth() const {
  const VideoTexture3DResource* resource = videoResourceOf(this);
  return resource ? resource->width : 0;
}

int32_t TextureVideo3DObject::videoHeight() const {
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
