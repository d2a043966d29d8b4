// The natives of vexil.media::Camera over the player's camera instances, and the events the instances send
// to their script objects. Almost every member refuses with PermissionError 3800 unless the platform grants
// the camera (it never does by default: there is no camera); an object bound to no instance answers 0,
// false or null and its setters do nothing.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "media/sound/natives/sound_glue.h"
#include "media/video/camera/core_camera.h"
#include "media/video/camera/platform_camera.h"
#include "media/video/natives/camera_instances.h"
#include "media/video/natives/camera_object.h"
#include "natives/display/bitmap_objects.h"
#include "natives/display/display_units.h"
#include "natives/events/event_dispatch.h"
#include "natives/events/platform_permission.h"
#include "platform/host/capture/capture_device.h"
#include "player/core/avm/media_class_support.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/current_context_scope.h"
#include "player/core/player/microphone_instances.h"
#include "render/soft/bitmap_core.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/toplevel.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vector_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

constexpr int32_t kPermissionRefused = 3800;
constexpr int32_t kNullArgument = 2007;

CameraInstanceManager* camerasOf(korvex::ScriptObject* self) {
  PlayerAvmCore* core = playerCoreOf(self);
  CorePlayer* player = core ? core->player() : nullptr;
  return player ? dynamic_cast<CameraInstanceManager*>(player->cameras.get()) : nullptr;
}

CameraObject* asCamera(korvex::ScriptObject* object) {
  return dynamic_cast<CameraObject*>(object);
}

bool wantsActivity(korvex::ScriptObject* object) {
  CameraObject* c = asCamera(object);
  return c && c->hasListenersFor(c->core()->internConstantString("activity"), false);
}

void sendActivity(korvex::ScriptObject* object, bool activating) {
  if (CameraObject* c = asCamera(object))
    c->dispatchActivityEvent(c->core()->internConstantString("activity"), false, false, activating);
}

void sendVideoFrame(korvex::ScriptObject* object) {
  if (CameraObject* c = asCamera(object))
    dispatchSimpleEvent(c, c->core()->internConstantString("videoFrame"), false, false);
}

const bool eventsInstalled = [] {
  CameraScriptEvents events;
  events.wantsActivity = &wantsActivity;
  events.activity = &sendActivity;
  events.videoFrame = &sendVideoFrame;
  setCameraScriptEvents(events);
  return true;
}();

}  // namespace

PlayerCamera* CameraObject::instance() {
  CameraInstanceManager* cameras = legacy.get() ? camerasOf(this) : nullptr;
  return cameras ? cameras->findInstance(objectAtom(legacy.get())) : nullptr;
}

namespace {

// The main player's Camera class: the player's camera instances over the process's cameras.
class PlayerCameraClassImpl final : public CameraClassImpl {
 public:
  using CameraClassImpl::CameraClassImpl;

  // The platform's permission service, or the capture layer's permission where there is none.
  korvex::String* permissionStatus() override {
    if (korvex::String* status = platformPermissionStatus(owner_, kCameraPermission)) return status;
    return owner_->core()->internConstantString(host::cameraPermissionName(host::cameraPermission()));
  }
  bool isSupported() override { return cameraSupported(); }

  korvex::ScriptObject* cameraByName(korvex::String* name) override {
    PlayerAvmCore* core = playerCoreOf(owner_);
    CorePlayer* player = core ? core->player() : nullptr;
    CameraInstanceManager* cameras = camerasOf(owner_);
    if (!player || !cameras) return nullptr;
    auto* toplevel = static_cast<PlayerToplevel*>(owner_->toplevel());
    std::string text;
    if (name) text = korvex::StringUtf8Buffer(name).c_str();
    ScriptAtom legacy = kNullValue;
    {
      CurrentContextScope scope(player, toplevel->currentSecurityContextOrThrow());
      legacy = cameras->getCamera(name ? text.c_str() : nullptr);
    }
    PlayerCamera* instance = cameras->findInstance(legacy);
    return instance ? newDeviceObject<CameraObject>(toplevel, scripts_platform_ids::kClass_Camera, legacy,
                                                    instance)
                    : nullptr;
  }

  korvex::ArrayObject* names() override {
    CameraInstanceManager* cameras = camerasOf(owner_);
    return cameras ? namesFromLegacyList(owner_, cameras->names()) : nullptr;
  }
};

}  // namespace

std::unique_ptr<CameraClassImpl> createCameraClassImpl(korvex::ClassClosure* owner) {
  return std::make_unique<PlayerCameraClassImpl>(owner);
}

CameraClassImpl* cameraSupport(korvex::ClassClosure* cameraClass) {
  return static_cast<PlayerToplevel*>(cameraClass->toplevel())->cameraClassImpl(cameraClass);
}

}  // namespace coreplayer

namespace scripts_platform::natives {

using coreplayer::CameraClass;
using coreplayer::CameraInstanceManager;
using coreplayer::CameraObject;
using coreplayer::CoreCamera;
using coreplayer::PlayerCamera;

namespace {

void guard(korvex::ScriptObject* self) {
  coreplayer::cameraPermissionGuard(self);
}

CoreCamera* cameraOf(CameraObject* self) {
  PlayerCamera* instance = self->instance();
  return instance ? instance->camera() : nullptr;
}

CoreCamera* guardedCamera(CameraObject* self) {
  guard(self);
  return cameraOf(self);
}

template <typename T>
T* required(korvex::ScriptObject* self, T* value, const char* name) {
  if (!value) self->toplevel()->throwTypeErrorWithName(coreplayer::kNullArgument, name);
  return value;
}

// The front buffer when the camera has one to copy from.
const uint8_t* frontBuffer(CoreCamera* camera) {
  return camera && camera->platform() ? camera->buffer(camera->front()) : nullptr;
}

// The script rectangle as whole pixels within the picture; empty when it lies outside.
coreplayer::CameraRect pictureRect(CoreCamera* camera, korvex::ScriptObject* rect) {
  const double* f = scripts_platform::geom::fields(rect);
  const coreplayer::SRECT r = coreplayer::rectangleToIntRect(f[0], f[1], f[2], f[3]);
  coreplayer::CameraRect out{std::max(r.xmin, 0), std::min(r.xmax, camera->width()), std::max(r.ymin, 0),
                             std::min(r.ymax, camera->height())};
  if (out.right < out.left || out.bottom < out.top) out = {};
  return out;
}

uint64_t pixelCount(const coreplayer::CameraRect& r) {
  return uint64_t(std::max(r.right - r.left, 0)) * uint64_t(std::max(r.bottom - r.top, 0));
}

void rescanAll(korvex::ScriptObject* self) {
  if (CameraInstanceManager* cameras = coreplayer::camerasOf(self)) cameras->rescanHardware();
  coreplayer::PlayerAvmCore* core = coreplayer::playerCoreOf(self);
  coreplayer::CorePlayer* player = core ? core->player() : nullptr;
  if (player && player->microphones) player->microphones->refreshDevices();
}

}  // namespace

void global_scanHardware(korvex::ScriptObject* self, korvex::MethodEnv*) {
  rescanAll(self);
}

void Camera_static_private__scanHardware(CameraClass* self) {
  rescanAll(self);
}

korvex::ArrayObject* Camera_static_get_names(CameraClass* self) {
  coreplayer::CameraClassImpl* support = coreplayer::cameraSupport(self);
  return support ? support->names() : nullptr;
}

bool Camera_static_get_isSupported(CameraClass* self) {
  coreplayer::CameraClassImpl* support = coreplayer::cameraSupport(self);
  return support && support->isSupported();
}

CameraObject* Camera_static_getCamera(CameraClass* self, korvex::String* name) {
  coreplayer::CameraClassImpl* support = coreplayer::cameraSupport(self);
  return support ? static_cast<CameraObject*>(support->cameraByName(name)) : nullptr;
}

korvex::String* Camera_static_get_permissionStatus(CameraClass* self) {
  coreplayer::CameraClassImpl* support = coreplayer::cameraSupport(self);
  return support ? support->permissionStatus() : self->core()->internConstantString("denied");
}

coreplayer::PermissionManagerObject* Camera_static_private_get_permissionManager(CameraClass*) {
  return nullptr;
}

double Camera_get_activityLevel(CameraObject* self) {
  guard(self);
  PlayerCamera* instance = self->instance();
  return instance ? instance->activityLevel() : 0;
}

int32_t Camera_get_bandwidth(CameraObject* self) {
  CoreCamera* c = guardedCamera(self);
  return c ? int32_t(c->bandwidth()) : 0;
}

double Camera_get_currentFPS(CameraObject* self) {
  guard(self);
  PlayerCamera* instance = self->instance();
  return instance ? instance->currentFPS() : 0;
}

double Camera_get_fps(CameraObject* self) {
  CoreCamera* c = guardedCamera(self);
  return c ? c->fps() : 0;
}

int32_t Camera_get_height(CameraObject* self) {
  CoreCamera* c = guardedCamera(self);
  return c ? c->height() : 0;
}

int32_t Camera_get_index(CameraObject* self) {
  CoreCamera* c = cameraOf(self);
  if (!c) return 0;
  char* end = nullptr;
  const long index = std::strtol(c->name().c_str(), &end, 10);
  return end && !*end && !c->name().empty() ? int32_t(index) : 0;
}

int32_t Camera_get_keyFrameInterval(CameraObject* self) {
  CoreCamera* c = guardedCamera(self);
  return c ? int32_t(c->keyFrameInterval()) : 0;
}

bool Camera_get_loopback(CameraObject* self) {
  CoreCamera* c = guardedCamera(self);
  return c && c->loopback();
}

int32_t Camera_get_motionLevel(CameraObject* self) {
  CoreCamera* c = guardedCamera(self);
  return c ? c->motionLevel() : 0;
}

int32_t Camera_get_motionTimeout(CameraObject* self) {
  CoreCamera* c = guardedCamera(self);
  return c ? c->motionTimeout() : 0;
}

bool Camera_get_muted(CameraObject* self) {
  PlayerCamera* instance = self->instance();
  return instance && instance->isMuted();
}

korvex::String* Camera_get_name(CameraObject* self) {
  CoreCamera* c = guardedCamera(self);
  return c && c->platform() ? self->core()->newStringUTF8Cstr(c->platform()->name().c_str()) : nullptr;
}

korvex::String* Camera_get_position(CameraObject* self) {
  CoreCamera* c = guardedCamera(self);
  return c && c->platform() ? self->core()->internConstantString(c->platform()->position()) : nullptr;
}

int32_t Camera_get_quality(CameraObject* self) {
  CoreCamera* c = guardedCamera(self);
  return c ? int32_t(c->quality()) : 0;
}

int32_t Camera_get_width(CameraObject* self) {
  CoreCamera* c = guardedCamera(self);
  return c ? c->width() : 0;
}

void Camera_setCursor(CameraObject* self, bool) {
  guard(self);
}

void Camera_setKeyFrameInterval(CameraObject* self, int32_t keyFrameInterval) {
  if (CoreCamera* c = guardedCamera(self)) c->setKeyFrameInterval(keyFrameInterval);
}

void Camera_setLoopback(CameraObject* self, bool compress) {
  if (CoreCamera* c = guardedCamera(self)) c->setLoopback(compress);
}

void Camera_setMode(CameraObject* self, int32_t width, int32_t height, double fps, bool favorArea) {
  if (CoreCamera* c = guardedCamera(self)) c->setMode(width, height, favorArea, fps);
}

void Camera_setMotionLevel(CameraObject* self, int32_t motionLevel, int32_t timeout) {
  if (CoreCamera* c = guardedCamera(self)) c->setMotionLevel(motionLevel, timeout);
}

void Camera_setQuality(CameraObject* self, int32_t bandwidth, int32_t quality) {
  if (CoreCamera* c = guardedCamera(self)) c->setQuality(bandwidth, quality);
}

void Camera_drawToBitmapData(CameraObject* self, coreplayer::BitmapDataObject* destination) {
  guard(self);
  required(self, destination, "destination");
  CoreCamera* c = cameraOf(self);
  const uint8_t* front = frontBuffer(c);
  if (!front) return;
  coreplayer::BitmapDataObject::checkValid(destination, true);
  coreplayer::SBitmapCore* core = destination->bitmapCore();
  const int32_t rows = std::min(c->height(), core->getHeight());
  const int32_t columns = std::min(c->width(), core->getWidth());
  // Row by row as opaque 0xFFRRGGBB words, the picture's top row first.
  for (int32_t y = 0; y < rows; ++y)
    c->platform()->copyRectToPixels(front, coreplayer::CameraRect{0, columns, y, y + 1}, core->row(y));
  core->changed(coreplayer::SRECT{0, c->width(), 0, c->height()}, true);
}

void Camera_copyToByteArray(CameraObject* self, coreplayer::RectangleObject* rect,
                            korvex::ByteArrayObject* destination) {
  guard(self);
  required(self, rect, "rect");
  required(self, destination, "destination");
  CoreCamera* c = cameraOf(self);
  const uint8_t* front = frontBuffer(c);
  if (!front) return;
  const coreplayer::CameraRect r = pictureRect(c, rect);
  korvex::ByteArray& bytes = destination->array();
  const uint64_t n = pixelCount(r);
  const uint64_t start = bytes.position();
  if (start + 4 * n > 0xFFFFFFFFu || n == 0) return;
  if (bytes.length() < start + 4 * n) bytes.setLength(uint32_t(start + 4 * n));
  uint8_t* out = bytes.writableBytesAt(uint32_t(start));
  if (!out) return;
  std::vector<uint32_t> pixels(n);
  c->platform()->copyRectToPixels(front, r, pixels.data());
  const bool little = bytes.littleEndian();
  for (uint32_t p : pixels) {
    const uint32_t w = little ? p : __builtin_bswap32(p);
    std::memcpy(out, &w, 4);
    out += 4;
  }
  bytes.setPosition(uint32_t(start + 4 * n));
}

void Camera_copyToVector(CameraObject* self, coreplayer::RectangleObject* rect,
                         korvex::UIntVectorObject* destination) {
  guard(self);
  required(self, rect, "rect");
  required(self, destination, "destination");
  CoreCamera* c = cameraOf(self);
  const uint8_t* front = frontBuffer(c);
  if (!front) return;
  const coreplayer::CameraRect r = pictureRect(c, rect);
  const uint64_t n = pixelCount(r);
  if (n > 0xFFFFFFFFu) return;
  if (destination->length() < n) destination->setLength(uint32_t(n));
  std::vector<uint32_t> pixels(n);
  c->platform()->copyRectToPixels(front, r, pixels.data());
  for (uint32_t i = 0; i < n; ++i) destination->setElementAt(i, pixels[i]);
}

// The platform's permission service answers (at once for a known status); without one the capture layer's
// permission answers at once.
void Camera_requestPermission(CameraObject* self) {
  if (coreplayer::requestPlatformPermission(self, coreplayer::kCameraPermission, self->permissionWait))
    return;
  self->dispatchPermissionEvent(
      self->core()->internConstantString("permissionStatus"), false, false,
      self->core()->internConstantString(host::cameraPermissionName(host::cameraPermission())));
}

}  // namespace scripts_platform::natives

namespace coreplayer {

void cameraPermissionGuard(korvex::ScriptObject* self, const char* name) {
  if (host::cameraPermission() == host::CameraPermission::kGranted) return;
  auto* core = static_cast<PlayerAvmCore*>(self->core());
  core->throwErrorWithArgs(static_cast<PlayerToplevel*>(self->toplevel())
                               ->platformClass(scripts_platform_ids::kClass_PermissionError),
                           kPermissionRefused, {core->internStringLatin1(name)});
}

}  // namespace coreplayer
