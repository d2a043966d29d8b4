// The Context3D object and its frame natives. Device failures reach the script only while error checking
// is on (the device's own validator then names the error, 3710 when it finds none); a disposed context keeps
// a null device so that every getter still answers, and it never comes back to life: recreation is a new
// Context3D made by the Stage3D's creation step.
#include "render/stage3d/natives/context3d_object.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "diag/telemetry/player/player_telemetry.h"
#include "natives/display/bitmap_objects.h"
#include "natives/events/view/view.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_display_list.h"
#include "player/movie/canvas/canvas.h"
#include "render/soft/bitmap_core.h"
#include "render/soft/window.h"
#include "render/stage3d/device3d.h"
#include "render/stage3d/natives/stage3d_error_ids.h"
#include "render/stage3d/natives/stage3d_object.h"
#include "render/stage3d/natives/stage3d_records.h"
#include "render/stage3d/natives/texture_objects.h"
#include "render/stage3d/natives/video_texture_object.h"
#include "render/stage3d/null_device3d.h"
#include "render/stage3d/texture3d.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/exceptions.h"

namespace coreplayer {

namespace {

constexpr int32_t kMinimumBackBuffer = 32;

const PlayerToplevel::EnumEntry kFillModes[] = {{"solid", 1}, {"wireframe", 2}, {nullptr, 0}};

}  // namespace

const char* stage3DProfileName(int32_t profile) {
  static const char* const kNames[] = {
      "baselineConstrained", "baseline", "baselineExtended", "standardConstrained", "standard",
      "standardExtended",    "enhanced"};
  return profile >= 0 && profile < 7 ? kNames[profile] : nullptr;
}

Context3DObject::Context3DObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate),
      textureUploads_(vtable->toplevel()->core()->gc()),
      cubeUploads_(vtable->toplevel()->core()->gc()),
      rectangleUploads_(vtable->toplevel()->core()->gc()),
      videoFeeds_(vtable->toplevel()->core()->gc()) {}

Context3DObject::~Context3DObject() {
  // A listed texture holds a counted reference to this context, so none can be listed here.
  stage3D_ = nullptr;
  driverInfo_ = nullptr;
  device_.reset();
}

bool Context3DObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  EventDispatcherObject::gcTrace(gc, cursor);
  stage3D_.trace(gc);
  driverInfo_.trace(gc);
  textureUploads_.gcTrace(gc);
  cubeUploads_.gcTrace(gc);
  rectangleUploads_.gcTrace(gc);
  videoFeeds_.gcTrace(gc);
  return false;
}

void Context3DObject::listAsyncUpload(DeviceTexture3DObject* texture) {
  const Texture3DBase* t = texture->texture();
  (t && t->kind() == kResourceCubeTexture        ? cubeUploads_
   : t && t->kind() == kResourceRectangleTexture ? rectangleUploads_
                                                 : textureUploads_)
      .add(texture);
}

void Context3DObject::pollAsyncUploads() {
  for (auto* list : {&textureUploads_, &cubeUploads_, &rectangleUploads_}) {
    for (uint32_t i = 0; i < list->length(); i++) {
      // Finishing dispatches events, whose listeners may dispose this context (which empties the lists)
      // or start uploads (which append).
      DeviceTexture3DObject* texture = list->get(i);
      if (texture->finishAsyncUpload() && i < list->length() && list->get(i) == texture) list->removeAt(i--);
    }
  }
}

void Context3DObject::releaseUploadThreads() {
  for (auto* list : {&textureUploads_, &cubeUploads_, &rectangleUploads_}) {
    for (uint32_t i = 0; i < list->length(); i++) list->get(i)->stopAsyncWork();
    list->clear();
  }
}

void Context3DObject::listVideoFeed(TextureVideo3DObject* texture) {
  for (uint32_t i = 0; i < videoFeeds_.length(); i++)
    if (videoFeeds_.get(i) == texture) return;
  videoFeeds_.add(texture);
}

void Context3DObject::unlistVideoFeed(TextureVideo3DObject* texture) {
  for (uint32_t i = 0; i < videoFeeds_.length(); i++)
    if (videoFeeds_.get(i) == texture) videoFeeds_.removeAt(i--);
}

void Context3DObject::serviceVideoTextures() {
  // A listener of the events may dispose the context (which empties the list) or change what is attached.
  for (uint32_t i = 0; i < videoFeeds_.length(); i++) videoFeeds_.get(i)->serviceFrame();
}

PlayerToplevel* Context3DObject::playerToplevel() const {
  return static_cast<PlayerToplevel*>(toplevel());
}

CorePlayer* Context3DObject::player() const {
  return static_cast<PlayerAvmCore*>(core())->player();
}

void Context3DObject::attach(std::unique_ptr<Device3D> device, Stage3DObject* stage3D,
                             const PlayerCompatibilityFlags& flags) {
  device_ = std::move(device);
  stage3D_ = stage3D;
  device_->setCapabilitiesFromFeatures(flags.playerMask, flags.vm.flags8());
  device_->setUploadSwitches(flags.vm.has(korvex::CompatibilityFlags::kStrictMip),
                             flags.vm.has(korvex::CompatibilityFlags::kCompressedUpload));
  descriptorDepth_ = flags.vm.has(korvex::CompatibilityFlags::kDescriptorDepth);
  CorePlayer* p = player();
  if (::Telemetry* telemetry = p ? p->telemetryObject() : nullptr; telemetry && telemetry->active)
    telemetry->writeString(".platform.3d.driverinfo", liveDriverText().c_str());
}

bool Context3DObject::quietWhenDisposed() {
  if (!disposed_) return false;
  if (errorChecking_) toplevel()->throwError(stage3d_errors::kDisposed);
  return true;
}

void Context3DObject::checkNotDisposed() {
  if (disposed_) toplevel()->throwError(stage3d_errors::kDisposed);
}

void Context3DObject::raiseFailedOperation() {
  device_->validateDrawState(toplevel());
  toplevel()->throwError(stage3d_errors::kOperationFailed);
}

// ---- the back buffer

void Context3DObject::configureBackBuffer(int32_t width, int32_t height, int32_t antiAlias,
                                          bool depthAndStencil, bool wantsBestResolution,
                                          bool wantsBestResolutionOnBrowserZoom) {
  // Under the content's switch the flag must be the one the application descriptor names.
  CorePlayer* owner = player();
  if (descriptorDepth_ && owner && !owner->depthAndStencilAllowed(depthAndStencil))
    toplevel()->throwError(stage3d_errors::kDescriptorDepthMismatch);
  checkNotDisposed();
  request_ = BackBufferRequest{width,
                               height,
                               std::clamp(antiAlias, 0, 8),
                               depthAndStencil,
                               wantsBestResolution,
                               wantsBestResolutionOnBrowserZoom};
  applyBackBuffer();
  if (stage3D_) stage3D_->checkConstrainedBounds();
  CorePlayer* p = player();
  if (p && p->contentVersion() >= 30) {
    if (!widthInRange_)
      raiseDeviceError(toplevel(), korvex::kErrorClassIndex, stage3d_errors::kBackBufferWidthRange,
                       {kMinimumBackBuffer, device_->maxBackBufferWidth()});
    if (!heightInRange_)
      raiseDeviceError(toplevel(), korvex::kErrorClassIndex, stage3d_errors::kBackBufferHeightRange,
                       {kMinimumBackBuffer, device_->maxBackBufferHeight()});
  }
  if (!configured_) toplevel()->throwError(stage3d_errors::kBadInputSize);
}

const ContentScale* Context3DObject::windowScale() const {
  View* view = stage3D_ ? stage3D_->view() : nullptr;
  PlayerDisplayList* list = view ? view->displayList() : nullptr;
  return list && list->window() ? &list->window()->contentScale[0] : nullptr;
}

void Context3DObject::applyBackBuffer() {
  scale_.reset();
  const BackBufferRequest& r = *request_;
  const int32_t maxW = device_->maxBackBufferWidth(), maxH = device_->maxBackBufferHeight();
  const ContentScale* window = windowScale();
  auto scaled = [&](int32_t side) { return int32_t(std::lround(double(scale_.product) * side)); };
  if (r.width <= maxW && r.height <= maxH && (r.wantsBestResolution || r.wantsBestResolutionOnBrowserZoom) &&
      window) {
    if (r.wantsBestResolution) scale_.setFactor(0, window->factor0);
    if (r.wantsBestResolutionOnBrowserZoom) {
      const int32_t g = scaled(r.width), h = scaled(r.height);
      if (scale_.factor1 >= 1 && (g > maxW || h > maxH)) {
        scale_.setFactor(1, 1);
        scale_.setFactor(0, g < h ? float(maxH) / float(r.height) : float(maxW) / float(r.width));
      } else {
        scale_.setFactor(1, window->factor1);
        const int32_t g2 = scaled(r.width), h2 = scaled(r.height);
        if (g2 > maxW || h2 > maxH) {
          scale_.setFactor(1, g2 < h2 ? float(maxH) / float(h) : float(maxW) / float(g));
        } else if (g2 < kMinimumBackBuffer || h2 < kMinimumBackBuffer) {
          scale_.setFactor(
              1, h2 < g2 ? float(kMinimumBackBuffer) / float(h) : float(kMinimumBackBuffer) / float(g));
        }
      }
    }
  }
  const int32_t d = scaled(r.width), e = scaled(r.height);
  configured_ =
      device_->configureBackBuffer(d, e, r.antiAlias, r.depthAndStencil, scale_.factor0, scale_.factor1);
  if (Stage3DRecords rec = stage3DRecordsOf(this); rec.on())
    rec.send(Stage3DCall::kConfigureBackBuffer,
             {diag::TlmRecordValue::int32(d), diag::TlmRecordValue::int32(e),
              diag::TlmRecordValue::int32(r.antiAlias), diag::TlmRecordValue::boolean(r.depthAndStencil)});
  widthInRange_ = d >= kMinimumBackBuffer && d <= device_->maxBackBufferWidth();
  heightInRange_ = e >= kMinimumBackBuffer && e <= device_->maxBackBufferHeight();
  if (stage3D_) stage3D_->updateBounds();
}

int32_t Context3DObject::backBufferWidth() const {
  return configured_ && !disposed_ ? device_->state().backBuffer.width : 0;
}

int32_t Context3DObject::backBufferHeight() const {
  return configured_ && !disposed_ ? device_->state().backBuffer.height : 0;
}

int32_t Context3DObject::maxBackBufferWidth() const {
  return device_->maxBackBufferWidth();
}

int32_t Context3DObject::maxBackBufferHeight() const {
  return device_->maxBackBufferHeight();
}

void Context3DObject::setMaxBackBufferWidth(int32_t value) {
  value = std::max(value, 0);
  if (configured_ && !disposed_ && request_) value = std::max(value, request_->width);
  device_->setMaxBackBufferWidth(value);
}

void Context3DObject::setMaxBackBufferHeight(int32_t value) {
  value = std::max(value, 0);
  if (configured_ && !disposed_ && request_) value = std::max(value, request_->height);
  device_->setMaxBackBufferHeight(value);
}

// ---- the frame

void Context3DObject::clear(double red, double green, double blue, double alpha, double depth,
                            uint32_t stencil, uint32_t mask) {
  if (quietWhenDisposed()) return;
  depth = std::isnan(depth) ? 1.0 : std::clamp(depth, 0.0, 1.0);
  stencil = std::min(stencil, 255u);
  if (Stage3DRecords rec = stage3DRecordsOf(this); rec.on())
    rec.send(Stage3DCall::kClear, {diag::TlmRecordValue::number(red), diag::TlmRecordValue::number(green),
                                   diag::TlmRecordValue::number(blue), diag::TlmRecordValue::number(alpha),
                                   diag::TlmRecordValue::number(depth), diag::TlmRecordValue::uint32(stencil),
                                   diag::TlmRecordValue::uint32(mask)});
  device_->clear(float(red), float(green), float(blue), float(alpha), float(depth), stencil, mask);
  if (errorChecking_ && !device_->lastCommandSucceeded()) raiseFailedOperation();
}

void Context3DObject::present() {
  if (quietWhenDisposed()) return;
  device_->reportResourceStatistics(toplevel());
  bool firstPresent = false;
  device_->presentDevice(errorChecking_, toplevel(), &firstPresent);
  if (Stage3DRecords rec = stage3DRecordsOf(this); rec.on()) rec.send(Stage3DCall::kPresent, {});
  if (stage3D_) stage3D_->presentToView(device_.get(), firstPresent);
}

void Context3DObject::installNullDevice() {
  auto null = std::make_unique<NullDevice3D>(true);
  if (!null->initialize()) toplevel()->throwError(stage3d_errors::kOperationFailed);
  device_ = std::move(null);
}

void Context3DObject::dispose(bool recreate) {
  // No worker may outlive the device it writes into.
  releaseUploadThreads();
  videoFeeds_.clear();
  disposed_ = true;
  device_.reset();
  installNullDevice();
  if (Stage3DObject* owner = stage3D_.get()) {
    stage3D_ = nullptr;
    owner->onContextDisposed(this, recreate);
  }
}

bool Context3DObject::disposeIfLost() {
  if (disposed_ || !device_->isContextLost()) return false;
  dispose(true);
  return true;
}

// ---- read-back

void Context3DObject::drawToBitmapData(BitmapDataObject* destination, korvex::ScriptObject* source,
                                       korvex::ScriptObject* point) {
  checkNotDisposed();
  PlayerToplevel::checkNull(this, destination, "destination");
  const int32_t bbWidth = backBufferWidth(), bbHeight = backBufferHeight();
  SBitmapCore* core = destination->bitmapCore();
  const int32_t destWidth = core && core->isValid() ? core->getWidth() : 0;
  const int32_t destHeight = core && core->isValid() ? core->getHeight() : 0;
  const double* s = source ? scripts_platform::geom::fields(source) : nullptr;
  const double* p = point ? scripts_platform::geom::fields(point) : nullptr;
  if (s && (std::isnan(s[0]) || std::isnan(s[1]) || std::isnan(s[2]) || std::isnan(s[3]) || s[0] < 0 ||
            s[1] < 0 || s[0] > bbWidth || s[1] > bbHeight))
    toplevel()->throwArgumentError(stage3d_errors::kOffsetOutsideStage);
  if (p &&
      (std::isnan(p[0]) || std::isnan(p[1]) || p[0] < 0 || p[1] < 0 || p[0] > destWidth || p[1] > destHeight))
    toplevel()->throwArgumentError(stage3d_errors::kOffsetOutsideStage);
  if (s && (s[0] == bbWidth || s[1] == bbHeight || s[2] <= 0 || s[3] <= 0)) return;
  if (p && (p[0] == destWidth || p[1] == destHeight)) return;
  if (bbWidth == 0 || bbHeight == 0) return;
  BitmapDataObject::checkValid(destination, true);
  Canvas* canvas = core->canvas();
  if (!canvas) toplevel()->throwArgumentError(stage3d_errors::kInvalidBitmapData);
  if (!device_->validateForReadback(nullptr)) return;
  if (!canvas->lock()) return;
  CorePlayer* pl = player();
  const bool partial = pl && pl->maxSwfVersion > 60 && (s || p);
  if (partial) {
    if (s)
      device_->setReadRectangle(int32_t(uint32_t(s[0])), int32_t(uint32_t(s[1])), int32_t(uint32_t(s[2])),
                                int32_t(uint32_t(s[3])));
    if (p) device_->setReadDestination(int32_t(uint32_t(p[0])), int32_t(uint32_t(p[1])));
  }
  if (device_->readPixels(canvas)) {
    // Read-back pixels keep their colour: an alpha below a colour byte would not be premultiplied.
    const int32_t w = std::min(canvas->width(), bbWidth), h = std::min(canvas->height(), bbHeight);
    for (int32_t y = 0; y < h; y++) {
      auto* row = reinterpret_cast<uint32_t*>(canvas->row(y));
      for (int32_t x = 0; x < w; x++) {
        const uint32_t v = row[x];
        const uint32_t top = std::max({(v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF});
        if ((v >> 24) < top) row[x] = (v & 0x00FFFFFFu) | top << 24;
      }
    }
    core->changed(SRECT{0, w, 0, h}, true);
  }
  if (partial) {
    device_->setReadRectangle(0, 0, 0, 0);
    device_->setReadDestination(0, 0);
  }
  canvas->unlock(false);
  device_->resetDrawCalls();
  if (Stage3DRecords rec = stage3DRecordsOf(this); rec.on()) rec.send(Stage3DCall::kDrawToBitmapData, {});
}

// ---- the getters

std::string Context3DObject::liveDriverText() const {
  std::string text;
  device_->driverInfo(text);
  Stage3DObject* owner = stage3D_.get();
  View* view = owner ? owner->view() : nullptr;
  if (view) {
    const uint32_t mode = view->renderMode();
    if (mode == 0 || mode == 1 || mode == 4 || mode == 5) {
      text += " (Embedded)";
    } else if (mode == 2 || mode == 3) {
      static const char* const kSuffix[] = {" (Baseline Constrained)",
                                            "",
                                            " (Baseline Extended)",
                                            " (Standard Constrained)",
                                            " (Standard)",
                                            " (Standard Extended)",
                                            " (Enhanced)"};
      const int32_t profile = device_->profile();
      if (profile >= 0 && profile < 7) text += kSuffix[profile];
    }
  }
  return text;
}

korvex::String* Context3DObject::driverInfo() {
  if (!disposed_ && device_) {
    if (driverInfoState_ == 1) return driverInfo_.get();
    driverInfoState_ = 1;
    driverInfo_ = core()->newStringLatin1(liveDriverText().c_str());
    return driverInfo_.get();
  }
  if (driverInfoState_ != 2) {
    driverInfoState_ = 2;
    driverInfo_ = core()->newStringLatin1("Disposed");
  }
  return driverInfo_.get();
}

korvex::String* Context3DObject::profileName() {
  const char* name = stage3DProfileName(device_->profile());
  return name ? core()->newStringLatin1(name) : nullptr;
}

double Context3DObject::totalGPUMemory() const {
  uint64_t total = 0;
  for (uint32_t kind = 1; kind < kResourceKindCount; kind++) total += device_->memoryInUse(kind);
  return double(total);
}

void Context3DObject::setFillMode(korvex::String* mode) {
  device_->setFillMode(uint32_t(playerToplevel()->enumValueOrThrow(kFillModes, "fillmode", mode)));
}

}  // namespace coreplayer

namespace scripts_platform::natives {

using namespace coreplayer;

void Context3D_configureBackBuffer(Context3DObject* self, int32_t width, int32_t height, int32_t antiAlias,
                                   bool enableDepthAndStencil, bool wantsBestResolution,
                                   bool wantsBestResolutionOnBrowserZoom) {
  self->configureBackBuffer(width, height, antiAlias, enableDepthAndStencil, wantsBestResolution,
                            wantsBestResolutionOnBrowserZoom);
}

void Context3D_clear(Context3DObject* self, double red, double green, double blue, double alpha, double depth,
                     uint32_t stencil, uint32_t mask) {
  self->clear(red, green, blue, alpha, depth, stencil, mask);
}

void Context3D_present(Context3DObject* self) {
  self->present();
}

void Context3D_dispose(Context3DObject* self, bool recreate) {
  self->dispose(recreate);
}

void Context3D_drawToBitmapData(Context3DObject* self, BitmapDataObject* destination,
                                RectangleObject* srcRect, PointObject* destPoint) {
  self->drawToBitmapData(destination, srcRect, destPoint);
}

korvex::String* Context3D_get_driverInfo(Context3DObject* self) {
  return self->driverInfo();
}

korvex::String* Context3D_get_profile(Context3DObject* self) {
  return self->profileName();
}

double Context3D_get_totalGPUMemory(Context3DObject* self) {
  return self->totalGPUMemory();
}

bool Context3D_get_enableErrorChecking(Context3DObject* self) {
  return self->errorChecking();
}

void Context3D_set_enableErrorChecking(Context3DObject* self, bool toggle) {
  self->setErrorChecking(toggle);
}

int32_t Context3D_get_backBufferWidth(Context3DObject* self) {
  return self->backBufferWidth();
}

int32_t Context3D_get_backBufferHeight(Context3DObject* self) {
  return self->backBufferHeight();
}

int32_t Context3D_get_maxBackBufferWidth(Context3DObject* self) {
  return self->maxBackBufferWidth();
}

void Context3D_set_maxBackBufferWidth(Context3DObject* self, int32_t width) {
  self->setMaxBackBufferWidth(width);
}

int32_t Context3D_get_maxBackBufferHeight(Context3DObject* self) {
  return self->maxBackBufferHeight();
}

void Context3D_set_maxBackBufferHeight(Context3DObject* self, int32_t height) {
  self->setMaxBackBufferHeight(height);
}

void Context3D_setFillMode(Context3DObject* self, korvex::String* fillMode) {
  self->setFillMode(fillMode);
}

bool Context3D_static_get_supportsVideoTexture(Context3DClass*) {
  return true;
}

}  // namespace scripts_platform::natives
