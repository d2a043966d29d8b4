// Context3DObject: a 3D context as scripts see it. It owns the device the creation step made (after dispose
// a null device, so that the getters still answer), the back-buffer request with its scale triple, the
// error-checking switch and the cached driver text, and turns the frame calls (configureBackBuffer, clear,
// present, dispose, drawToBitmapData) into device operations with the script-visible checks. The draw and
// state natives (context3d_draw_natives.cpp) and the creation natives (context3d_resources.cpp) work on the
// same object through `device()` and the error-checking convention here.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "natives/events/event_dispatcher_object.h"
#include "render/soft/content_scale.h"
#include "vm/core/guarded_list.h"
#include "vm/gc/gc_member.h"

namespace korvex {
class String;
}  // namespace korvex

namespace coreplayer {

class BitmapDataObject;
class CorePlayer;
class Device3D;
class DeviceTexture3DObject;
class PlayerToplevel;
class Stage3DObject;
class TextureVideo3DObject;
struct PlayerCompatibilityFlags;

class Context3DObject : public EventDispatcherObject {
 public:
  // What configureBackBuffer asked for (antiAlias clamped to 0 .. 8).
  struct BackBufferRequest {
    int32_t width = 0;
    int32_t height = 0;
    int32_t antiAlias = 0;
    bool depthAndStencil = false;
    bool wantsBestResolution = false;
    bool wantsBestResolutionOnBrowserZoom = false;
  };

  Context3DObject(korvex::VTable* vtable, korvex::ScriptObject* delegate);
  ~Context3DObject() override;

  // The creation step's hand-over: the device (owned from now on), the Stage3D that asked, and the
  // compatibility record of the asking content, whose switches the device takes (its six capabilities from
  // the player mask and the 8-bit set, the upload switches from the 3D set).
  void attach(std::unique_ptr<Device3D> device, Stage3DObject* stage3D,
              const PlayerCompatibilityFlags& flags);

  // ---- the natives of the frame
  void configureBackBuffer(int32_t width, int32_t height, int32_t antiAlias, bool depthAndStencil,
                           bool wantsBestResolution, bool wantsBestResolutionOnBrowserZoom);
  void clear(double red, double green, double blue, double alpha, double depth, uint32_t stencil,
             uint32_t mask);
  void present();
  void dispose(bool recreate);
  void drawToBitmapData(BitmapDataObject* destination, korvex::ScriptObject* source,
                        korvex::ScriptObject* point);
  korvex::String* driverInfo();
  korvex::String* profileName();
  double totalGPUMemory() const;
  int32_t backBufferWidth() const;
  int32_t backBufferHeight() const;
  int32_t maxBackBufferWidth() const;
  int32_t maxBackBufferHeight() const;
  void setMaxBackBufferWidth(int32_t value);
  void setMaxBackBufferHeight(int32_t value);
  void setFillMode(korvex::String* mode);
  bool errorChecking() const { return errorChecking_; }
  void setErrorChecking(bool on) { errorChecking_ = on; }

  // ---- for the other natives
  Device3D* device() const { return device_.get(); }
  bool disposed() const { return disposed_; }
  bool configured() const { return configured_; }
  Stage3DObject* stage3D() const { return stage3D_.get(); }
  // The back buffer's content scale (factor 0), zoom (factor 1) and their product.
  const ContentScale& scale() const { return scale_; }
  const std::optional<BackBufferRequest>& backBufferRequest() const { return request_; }
  PlayerToplevel* playerToplevel() const;
  CorePlayer* player() const;
  // The draw-family rule on a disposed context: Error 3694 with error checking, else true (return quietly).
  bool quietWhenDisposed();
  // After a device call that reported failure, with error checking on: the device's validator raises the
  // error it finds, else Error 3710.
  [[noreturn]] void raiseFailedOperation();
  // Error 3694 when disposed.
  void checkNotDisposed();

  // ---- asynchronous texture uploads
  // A texture whose worker was started: on the list of its class until the poll has dispatched its event.
  void listAsyncUpload(DeviceTexture3DObject* texture);
  // The main thread's share of asynchronous texture uploads, once a tick: textures, then cube textures,
  // then rectangle textures whose workers are done are finished and leave their lists.
  void pollAsyncUploads();
  // Stops the worker of every listed texture and empties the lists (dispose, before the device goes: no
  // event of a disposed context's uploads follows).
  void releaseUploadThreads();

  // ---- video textures fed by a stream
  // On the list while a stream feeds it (a texture is listed once).
  void listVideoFeed(TextureVideo3DObject* texture);
  void unlistVideoFeed(TextureVideo3DObject* texture);
  // Once a tick, after the uploads: each listed texture takes its stream's new picture.
  void serviceVideoTextures();

  // ---- for the Stage3D
  // Disposes with recreation when the device reports the context lost; true then.
  bool disposeIfLost();

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  void applyBackBuffer();
  // The scale of the Stage3D's window (null without one).
  const ContentScale* windowScale() const;
  // The device's description with the suffix of the view's render mode and the device profile.
  std::string liveDriverText() const;
  void installNullDevice();

  bool disposed_ = false;
  bool errorChecking_ = false;
  bool configured_ = false;
  bool widthInRange_ = false;
  bool heightInRange_ = false;
  // The asking content's descriptor-depth switch.
  bool descriptorDepth_ = false;
  QZgc::RCMember<Stage3DObject> stage3D_;
  std::unique_ptr<Device3D> device_;
  ContentScale scale_;
  std::optional<BackBufferRequest> request_;
  int32_t driverInfoState_ = 0;  // 0 none, 1 a live device's text, 2 "Disposed"
  QZgc::RCMember<korvex::String> driverInfo_;
  // The textures, cube textures and rectangle textures with an asynchronous upload under way.
  korvex::RCList<DeviceTexture3DObject> textureUploads_;
  korvex::RCList<DeviceTexture3DObject> cubeUploads_;
  korvex::RCList<DeviceTexture3DObject> rectangleUploads_;
  korvex::RCList<TextureVideo3DObject> videoFeeds_;
};

// The profile names of the request tables, by device profile (null outside 0 .. 6).
const char* stage3DProfileName(int32_t profile);

}  // namespace coreplayer
