// CameraUI's platform half and natives. A launch asks the host's image picker for a picture from the
// camera; its answer comes back on the run loop and reaches the player as a message of the platform half's
// request, delivered inside the player's entry guard: the picture drawn upright in a media buffer behind a
// new InputMediaStream ("complete" with a media promise), or "cancel". Only one picker is open in the
// process; while it is, the platform half keeps its script object alive.
#include <atomic>
#include <optional>
#include <string>

#include "media/video/camera/platform_camera.h"
#include "media/video/natives/camera_object.h"
#include "media/video/natives/camera_ui_object.h"
#include "media/video/natives/input_media_stream_object.h"
#include "media/video/natives/media_buffer.h"
#include "media/video/natives/object_pin.h"
#include "natives/events/event_dispatch.h"
#include "natives/events/event_hooks.h"
#include "natives/instance_glue.h"
#include "platform/host/capture/capture_device.h"
#include "platform/host/ui/image_orientation.h"
#include "platform/host/ui/image_picker.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/async_messages.h"
#include "player/core/player/core_player.h"
#include "player/movie/stream/sandbox_type.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/method_env.h"
#include "vm/core/toplevel.h"
#include "vm/core/vtable.h"
#include "vm/gc/gc_root.h"
#include "vm/gc/rc_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

constexpr int32_t kCameraUINotInContext = 3731;
constexpr int32_t kCameraUISandboxOnly = 3205;

// The process's one picker.
std::atomic<bool> gPickerOpen{false};

enum class CameraUIStatus { kBusy = 1, kIoError = 2 };

struct StatusReport {
  const char* text;
  int32_t errorId;
};

StatusReport statusReport(CameraUIStatus status) {
  switch (status) {
    case CameraUIStatus::kBusy:
      return {"busy", 2041};
    case CameraUIStatus::kIoError:
      return {"ioError", 2038};
  }
  return {"", 0};
}

class PlatformCameraUI;

class CameraUIRequest final : public NetworkASync {
 public:
  explicit CameraUIRequest(CorePlayer* player) : NetworkASync(player) {}
  PlatformCameraUI* ui = nullptr;
};

class PickedMessage final : public NetworkASyncMessageImpl {
 public:
  PickedMessage(std::optional<host::ui::PickedImage> pick, bool video)
      : pick_(std::move(pick)), video_(video) {}
  void handle(NetworkASync* request) override;

 private:
  std::optional<host::ui::PickedImage> pick_;
  bool video_;
};

class PlatformCameraUI final : public CameraUIPlatformBase, public QZgc::GCRoot {
 public:
  PlatformCameraUI(CameraUIObject* object, CorePlayer* player)
      : QZgc::GCRoot(player->collector(), true), object_(object), player_(player) {
    auto* request = new CameraUIRequest(player);
    request->ui = this;
    requestId_ = request->id;
  }
  ~PlatformCameraUI() override {
    if (NetworkASync* r = request()) {
      static_cast<CameraUIRequest*>(r)->ui = nullptr;
      r->cancelAndRelease();
    }
    // An open picker's answer finds no one; the next launch may open one.
    if (busy_.held()) gPickerOpen = false;
  }

  bool gcTrace(QZgc::GC* gc, size_t) override {
    busy_.trace(gc);
    return false;
  }

  void launch(const std::string& mediaType) {
    // No camera: the class's own deferred error (a short timer, so the answer arrives after the launch).
    if (!host::ui::ImagePicker::sourceAvailable(host::ui::PickerSource::kCamera)) {
      korvex::Atom argv[1] = {object_->toAtom()};
      object_->vtable()
          ->method(scripts_platform_ids::kDisp_CameraUI_private_handleUnavailableFeature)
          ->coerceEnter(0, argv);
      return;
    }
    if (gPickerOpen) {
      reportError(CameraUIStatus::kBusy);
      return;
    }
    // Only pictures and videos are taken; anything else opens no picker (and leaves none marked open).
    if (mediaType != "image" && mediaType != "video") {
      reportError(CameraUIStatus::kIoError);
      return;
    }
    gPickerOpen = true;
    setBusy(true);
    const int64_t id = requestId_;
    CorePlayer* player = player_;
    const bool video = mediaType == "video";
    host::ui::ImagePicker::present(
        host::ui::PickerSource::kCamera, [id, player, video](std::optional<host::ui::PickedImage> pick) {
          NetworkASync::postMessageIfAlive(new PickedMessage(std::move(pick), video), player, id);
        });
  }

  // The player thread, inside the entry guard: the picker finished.
  void finish(std::optional<host::ui::PickedImage> pick, bool video) {
    gPickerOpen = false;
    // The events may run script that drops the last reference: the object is held while they run.
    CameraUIObject* object = object_;
    QZgc::incrementRC(reinterpret_cast<uintptr_t>(object));
    if (!pick) {
      dispatchSimpleEvent(object, object->core()->internConstantString("cancel"), false, false);
    } else if (video || !pick->image) {
      // This camera records no videos: a movie without a file.
      reportError(CameraUIStatus::kIoError);
    } else {
      // Drawn upright, one pixel per pixel.
      auto upright =
          host::ui::imageRotatedToOrientation(pick->image, pick->orientation, pick->image->scale());
      InputMediaStreamObject* stream =
          upright ? newInputMediaStream(object, std::make_unique<MediaBuffer>(std::move(upright))) : nullptr;
      if (stream)
        object->dispatchMediaEventForStream(object->core()->internConstantString("complete"), false, false,
                                            stream, object->core()->internConstantString("image"));
      else
        reportError(CameraUIStatus::kIoError);
    }
    if (object->platform.get() == this) setBusy(false);
    QZgc::decrementRC(reinterpret_cast<uintptr_t>(object));
  }

  void reportError(CameraUIStatus status) {
    const StatusReport r = statusReport(status);
    korvex::AvmCore* core = object_->core();
    object_->dispatchErrorEvent(core->internConstantString("error"), false, false,
                                core->internConstantString(r.text), r.errorId);
  }

 private:
  void setBusy(bool busy) { busy_.set(busy); }
  NetworkASync* request() const { return requestById(requestId_); }

  CameraUIObject* object_;
  CorePlayer* player_;
  int64_t requestId_ = 0;
  ObjectPin busy_{object_};
};

void PickedMessage::handle(NetworkASync* request) {
  if (PlatformCameraUI* ui = static_cast<CameraUIRequest*>(request)->ui) ui->finish(std::move(pick_), video_);
}

}  // namespace

}  // namespace coreplayer

namespace coreplayer {

bool calledFromMainPlayer(korvex::ScriptObject* self) {
  PlayerAvmCore* core = playerCoreOf(self);
  CorePlayer* player = core ? core->player() : nullptr;
  return player && player->isRootPlayer();
}

void requireMainPlayerApplication(korvex::ScriptObject* classObject) {
  if (!calledFromMainPlayer(classObject))
    classObject->toplevel()->throwIllegalOperationError(kCameraUINotInContext);
  PlayerAvmCore* core = playerCoreOf(classObject);
  PlayerCodeContext* running = currentCodeContext(core);
  const int32_t sandbox =
      eventHooksOf(core).security->getSandboxType(running ? running->securityContext() : nullptr);
  if (sandbox != kSandboxRuntime && sandbox != kSandboxApplication)
    core->throwErrorWithArgs(classObject->toplevel()->builtinClass(korvex::kSecurityErrorClassIndex),
                             kCameraUISandboxOnly);
}

korvex::ScriptObject* newCameraUIObject(korvex::ScriptObject* classObject) {
  requireMainPlayerApplication(classObject);
  auto* object = static_cast<CameraUIObject*>(korvex::createInstanceOf<CameraUIObject>(classObject));
  object->platform = std::make_unique<PlatformCameraUI>(object, playerCoreOf(classObject)->player());
  return object;
}

}  // namespace coreplayer

namespace scripts_platform::natives {

using coreplayer::CameraUIObject;

bool CameraUI_static_get_isSupported(coreplayer::CameraUIClass* self) {
  return coreplayer::calledFromMainPlayer(self) && coreplayer::cameraSupported();
}

korvex::String* CameraUI_static_get_permissionStatus(coreplayer::CameraUIClass* self) {
  return self->core()->internConstantString(coreplayer::calledFromMainPlayer(self)
                                                ? host::cameraPermissionName(host::cameraPermission())
                                                : "denied");
}

void CameraUI_requestPermission(CameraUIObject* self) {
  if (!coreplayer::calledFromMainPlayer(self))
    self->toplevel()->throwIllegalOperationError(coreplayer::kCameraUINotInContext);
  // The platform answers at once.
  self->dispatchPermissionEvent(
      self->core()->internConstantString("permissionStatus"), false, false,
      self->core()->internConstantString(host::cameraPermissionName(host::cameraPermission())));
}

void CameraUI_private_internalLaunch(CameraUIObject* self, korvex::String* requestedMediaType) {
  auto* ui = static_cast<coreplayer::PlatformCameraUI*>(self->platform.get());
  if (!ui) return;
  // Without a camera there is nothing to ask the permission for: the launch answers "unavailable".
  if (host::ui::ImagePicker::sourceAvailable(host::ui::PickerSource::kCamera))
    coreplayer::cameraPermissionGuard(self, "CameraUI");
  ui->launch(requestedMediaType ? std::string(korvex::StringUtf8Buffer(requestedMediaType).c_str())
                                : std::string());
}

}  // namespace scripts_platform::natives
