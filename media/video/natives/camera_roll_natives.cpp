// The CameraRoll's operations and natives. Every request is a `MediaManagerOperation`, a request of the
// player's registry that answers once, by a message delivered on the player thread inside the entry guard,
// and is then cancelled and released; while it waits it keeps its CameraRoll object alive. Without a photo
// album (this platform's default) the operation is the base one, whose saves and browses answer 2037.
// With one (a test installs it on the host) saves are written as JPEG files and browses show the host's
// photo-library picker, one at a time in the process.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <optional>

#include "media/codecs/jpeg_encoder.h"
#include "media/video/natives/camera_roll_object.h"
#include "media/video/natives/camera_ui_object.h"
#include "media/video/natives/input_media_stream_object.h"
#include "media/video/natives/media_buffer.h"
#include "media/video/natives/object_pin.h"
#include "natives/display/bitmap_objects.h"
#include "natives/display/bitmap_png_canvas.h"
#include "natives/events/event_dispatch.h"
#include "platform/host/ui/image_orientation.h"
#include "platform/host/ui/image_picker.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/async_messages.h"
#include "player/core/player/core_player.h"
#include "player/movie/timeline/script_player.h"
#include "render/soft/bitmap_core.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/toplevel.h"
#include "vm/gc/gc_root.h"

namespace coreplayer {

namespace {

constexpr int32_t kRollNotSupported = 2037;
constexpr int32_t kRollBusy = 2041;
constexpr int32_t kRollNoMemory = 3004;
constexpr int32_t kRollInvalidBitmap = 2015;
constexpr int32_t kRollSaveFailed = 2038;
constexpr int32_t kRollBadValue = 2004;
constexpr int kRollJpegQuality = 100;
// The popover's width on a tablet.
constexpr double kRollPopoverMin = 320, kRollPopoverMax = 600;
// Content above this version sees a picked photo drawn upright.
constexpr uint32_t kRollUprightAfterVersion = 55;

std::atomic<bool> gBrowseInProgress{false};

const char* permissionText() {
  return host::cameraPermissionName(host::ui::photoLibraryPermission());
}

class MediaManagerOperation;

// The one answer of an operation.
class OperationResult final : public NetworkASyncMessageImpl {
 public:
  enum class Kind { kSave, kSelection, kImage, kPermission };
  OperationResult(Kind kind, int32_t code) : kind(kind), code(code) {}
  void handle(NetworkASync* request) override;

  Kind kind;
  int32_t code;
  std::shared_ptr<const host::ui::Image> image;
  const char* status = "denied";
};

class MediaManagerOperation : public NetworkASync, public QZgc::GCRoot {
 public:
  MediaManagerOperation(CorePlayer* player, CameraRollObject* object)
      : NetworkASync(player), QZgc::GCRoot(player->collector(), true), object_(object) {
    pin_.set(true);
  }
  ~MediaManagerOperation() override { pin_.set(false); }
  bool gcTrace(QZgc::GC* gc, size_t) override {
    pin_.trace(gc);
    return false;
  }

  virtual void requestPermission() {}
  virtual void addBitmapData(SBitmapCore&) {
    post(new OperationResult(OperationResult::Kind::kSave, kRollNotSupported));
  }
  virtual void browseForImage(const host::ui::PickerPresentation&) {
    post(new OperationResult(OperationResult::Kind::kSelection, kRollNotSupported));
  }

  // The player thread: the answer as the object's event, then the operation is done.
  void deliver(OperationResult& result) {
    CameraRollObject* object = object_;
    korvex::AvmCore* core = object->core();
    switch (result.kind) {
      case OperationResult::Kind::kPermission:
        object->dispatchPermissionEvent(core->internConstantString("permissionStatus"), false, false,
                                        core->internConstantString(result.status));
        break;
      case OperationResult::Kind::kSave:
        if (result.code == 0)
          dispatchSimpleEvent(object, core->internConstantString("complete"), false, false);
        else
          object->dispatchErrorEventById(core->internConstantString("error"), false, false, result.code);
        break;
      case OperationResult::Kind::kSelection:
        if (result.code != 0)
          object->dispatchErrorEventById(core->internConstantString("error"), false, false, result.code);
        else
          dispatchSimpleEvent(object, core->internConstantString("cancel"), false, false);
        break;
      case OperationResult::Kind::kImage: {
        InputMediaStreamObject* stream =
            newInputMediaStream(object, std::make_unique<MediaBuffer>(std::move(result.image)));
        object->dispatchMediaEventForStream(core->internConstantString("select"), false, false, stream,
                                            core->internConstantString("image"));
        break;
      }
    }
    cancelAndRelease();
  }

 protected:
  void post(OperationResult* result) { NetworkASync::postMessageIfAlive(result, player.load(), id); }
  CorePlayer* owner() const { return player.load(); }

 private:
  CameraRollObject* object_;
  // The object lives while the operation waits for its answer.
  ObjectPin pin_{object_};
};

void OperationResult::handle(NetworkASync* request) {
  static_cast<MediaManagerOperation*>(request)->deliver(*this);
}

// The operation over the host's photo album.
class AlbumOperation final : public MediaManagerOperation {
 public:
  using MediaManagerOperation::MediaManagerOperation;

  void requestPermission() override {
    auto* result = new OperationResult(OperationResult::Kind::kPermission, 0);
    result->status =
        host::ui::photoLibraryPermission() == host::CameraPermission::kGranted ? "granted" : "denied";
    post(result);
  }

  void addBitmapData(SBitmapCore& bitmap) override {
    const uint32_t* top = bitmap.row(0);
    const int32_t w = bitmap.getWidth(), h = bitmap.getHeight();
    const uint64_t bytes = uint64_t(std::max(w, 0)) * uint64_t(std::max(h, 0)) * 4;
    const std::optional<uint64_t> free = host::ui::PhotoLibrary::freeMemory();
    if (!free || *free < bytes) {
      post(new OperationResult(OperationResult::Kind::kSave, kRollNoMemory));
      return;
    }
    BitmapPngCanvas canvas(bitmap);
    PngBufferOutput output;
    const bool encoded =
        top && JpegEncoder::encode(canvas, PngRect{0, w, 0, h}, output, kRollJpegQuality) > 0;
    if (!encoded) {
      post(new OperationResult(OperationResult::Kind::kSave, kRollInvalidBitmap));
      return;
    }
    const bool saved = host::ui::PhotoLibrary::save(output.bytes);
    post(new OperationResult(OperationResult::Kind::kSave, saved ? 0 : kRollSaveFailed));
  }

  void browseForImage(const host::ui::PickerPresentation& presentation) override {
    if (gBrowseInProgress.exchange(true)) {
      post(new OperationResult(OperationResult::Kind::kSelection, kRollBusy));
      return;
    }
    ScriptPlayer* root = owner() ? owner()->rootMovie() : nullptr;
    const bool upright = root && root->getSwfVersion() > kRollUprightAfterVersion;
    CorePlayer* player = owner();
    const int64_t request = id;
    host::ui::ImagePicker::present(
        host::ui::PickerSource::kPhotoLibrary,
        [player, request, upright](std::optional<host::ui::PickedImage> pick) {
          OperationResult* result;
          std::shared_ptr<const host::ui::Image> image = pick ? pick->image : nullptr;
          if (image && upright)
            image = host::ui::imageRotatedToOrientation(image, pick->orientation, image->scale());
          if (image) {
            result = new OperationResult(OperationResult::Kind::kImage, 0);
            result->image = std::move(image);
          } else {
            result = new OperationResult(OperationResult::Kind::kSelection, 0);
          }
          // The picker's last message frees it.
          gBrowseInProgress = false;
          NetworkASync::postMessageIfAlive(result, player, request);
        },
        presentation);
  }
};

MediaManagerOperation* createOperation(CameraRollObject* self) {
  CorePlayer* player = playerCoreOf(self)->player();
  if (host::ui::PhotoLibrary::installed()) return new AlbumOperation(player, self);
  return new MediaManagerOperation(player, self);
}

// PermissionError 3800 naming "CameraRoll" unless the photo library is granted.
void requireLibraryPermission(korvex::ScriptObject* self) {
  if (host::ui::photoLibraryPermission() == host::CameraPermission::kGranted) return;
  auto* core = static_cast<PlayerAvmCore*>(self->core());
  core->throwErrorWithArgs(static_cast<PlayerToplevel*>(self->toplevel())
                               ->platformClass(scripts_platform_ids::kClass_PermissionError),
                           3800, {core->internStringLatin1("CameraRoll")});
}

[[noreturn]] void throwBadValue(korvex::ScriptObject* self) {
  auto* core = static_cast<PlayerAvmCore*>(self->core());
  core->throwErrorWithArgs(self->toplevel()->builtinClass(korvex::kArgumentErrorClassIndex), kRollBadValue);
}

bool supportedHere(korvex::ScriptObject* self) {
  return calledFromMainPlayer(self) && host::ui::PhotoLibrary::installed();
}

}  // namespace

}  // namespace coreplayer

namespace scripts_platform::natives {

using coreplayer::CameraRollBrowseOptionsObject;
using coreplayer::CameraRollObject;

bool CameraRoll_static_get_supportsAddBitmapData(coreplayer::CameraRollClass* self) {
  return coreplayer::supportedHere(self);
}

bool CameraRoll_static_get_supportsBrowseForImage(coreplayer::CameraRollClass* self) {
  return coreplayer::supportedHere(self);
}

korvex::String* CameraRoll_static_get_permissionStatus(coreplayer::CameraRollClass* self) {
  return self->core()->internConstantString(
      coreplayer::calledFromMainPlayer(self) ? coreplayer::permissionText() : "denied");
}

void CameraRoll_requestPermission(CameraRollObject* self) {
  coreplayer::createOperation(self)->requestPermission();
}

void CameraRoll_addBitmapData(CameraRollObject* self, coreplayer::BitmapDataObject* bitmapData) {
  coreplayer::requireLibraryPermission(self);
  if (!bitmapData) self->toplevel()->throwNullArgumentError("bitmapData");
  coreplayer::BitmapDataObject::checkValid(bitmapData, true);
  coreplayer::SBitmapCore* bitmap = bitmapData->bitmapCore();
  if (!bitmap || !bitmap->pixels()) coreplayer::throwBadValue(self);
  coreplayer::createOperation(self)->addBitmapData(*bitmap);
}

void CameraRoll_browseForImage(CameraRollObject* self, CameraRollBrowseOptionsObject* options) {
  coreplayer::requireLibraryPermission(self);
  host::ui::PickerPresentation presentation;
  if (options) {
    presentation.width = options->width;
    presentation.height = options->height;
    presentation.left = options->left;
    presentation.right = options->right;
    presentation.top = options->top;
    presentation.bottom = options->bottom;
  }
  presentation.customized = presentation.width != 0 || presentation.height != 0 ||
                            presentation.left != presentation.right ||
                            presentation.top != presentation.bottom;
  if (presentation.customized)
    presentation.width =
        std::clamp(presentation.width, coreplayer::kRollPopoverMin, coreplayer::kRollPopoverMax);
  coreplayer::createOperation(self)->browseForImage(presentation);
}

double CameraRollBrowseOptions_get_width(CameraRollBrowseOptionsObject* self) {
  return self->width;
}
void CameraRollBrowseOptions_set_width(CameraRollBrowseOptionsObject* self, double value) {
  if (!(value >= 0)) coreplayer::throwBadValue(self);
  self->width = value;
}
double CameraRollBrowseOptions_get_height(CameraRollBrowseOptionsObject* self) {
  return self->height;
}
void CameraRollBrowseOptions_set_height(CameraRollBrowseOptionsObject* self, double value) {
  if (!(value >= 0)) coreplayer::throwBadValue(self);
  self->height = value;
}

coreplayer::RectangleObject* CameraRollBrowseOptions_get_origin(CameraRollBrowseOptionsObject* self) {
  korvex::ClassClosure* cls = static_cast<coreplayer::PlayerToplevel*>(self->toplevel())
                                  ->platformClass(scripts_platform_ids::kClass_Rectangle);
  return cls ? static_cast<coreplayer::RectangleObject*>(scripts_platform::geom::newInstanceOf(
                   cls, {double(self->left), double(self->top), double(self->right - self->left),
                         double(self->bottom - self->top)}))
             : nullptr;
}

void CameraRollBrowseOptions_set_origin(CameraRollBrowseOptionsObject* self,
                                        coreplayer::RectangleObject* value) {
  if (!value) self->toplevel()->throwNullArgumentError("origin");
  const double* f = scripts_platform::geom::fields(value);
  const double x = f[0], y = f[1], w = f[2], h = f[3];
  if (std::isnan(x) || std::isnan(y) || !(w >= 0) || !(h >= 0)) coreplayer::throwBadValue(self);
  // To the nearest integer, ties to even.
  const auto whole = [](double d) {
    return int32_t(std::clamp(std::nearbyint(d), -2147483648.0, 2147483647.0));
  };
  self->left = whole(x);
  self->right = whole(x + w);
  self->top = whole(y);
  self->bottom = whole(y + h);
}

}  // namespace scripts_platform::natives
