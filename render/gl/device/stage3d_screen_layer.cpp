// The Stage3D screen layer: attach and detach of the 3D device, the surface the device renders into, the
// frame's begin (the letterbox bands) and present, and the read-back into bitmaps.
#include "render/gl/device/stage3d_screen_layer.h"

#include <cstring>

#include "diag/telemetry.h"
#include "player/movie/canvas/canvas.h"
#include "render/gl/device/gl_display_context.h"
#include "render/gl/device/gl_framebuffer_set.h"
#include "render/gl/video/gl_planar_texture.h"
#include "render/gl/video/gl_video_plane.h"
#include "render/stage3d/gl/gl_device3d.h"
#include "render/stage3d/gl/gl_render_target.h"
#include "render/stage3d/pixel_convert.h"

namespace coreplayer {

using namespace host::gfx;

int32_t stage3DSampleCount(int32_t level) {
  if (level < 1) return level;
  return level >= 2 ? 4 : 1 << level;
}

bool extensionListHas(const char* list, const char* name) {
  if (!list || !name || !*name) return false;
  const size_t n = std::strlen(name);
  for (const char* at = std::strstr(list, name); at; at = std::strstr(at + 1, name)) {
    if (at[n] == ' ' || at[n] == '\0') return true;
  }
  return false;
}

std::unique_ptr<Stage3DScreenLayer> createStage3DScreenLayer(DisplayContext* display, int32_t renderMode,
                                                             int32_t layerIndex) {
  if (renderMode < 0 || renderMode > 4 || !((0x15 >> renderMode) & 1)) return nullptr;
  if (!display || display->kind() != 1) return nullptr;
  auto* gl = dynamic_cast<GLDisplayContext*>(display);
  if (!gl) return nullptr;
  return std::make_unique<Stage3DScreenLayer>(gl, layerIndex);
}

// ---- the texture face

void Stage3DScreenLayer::ScreenTexture::reciprocalSize(float* u, float* v) const {
  if (!layer_->device_ || layer_->disposed_) return;
  int64_t w = layer_->device_->state().backBuffer.width, h = layer_->device_->state().backBuffer.height;
  if (w <= 0 || h <= 0) return;
  w = roundedPlaneSize(w, layer_->needsPowerOfTwo());
  h = roundedPlaneSize(h, layer_->needsPowerOfTwo());
  *u = 1.0f / float(w);
  *v = 1.0f / float(h);
}

// ---- life

Stage3DScreenLayer::Stage3DScreenLayer(GLDisplayContext* display, int32_t index)
    : StageLayer(display->view()), display_(display), index_(index) {
  if (index_ == 0) display_->setLayer(this, 2);
}

Stage3DScreenLayer::~Stage3DScreenLayer() {
  if (index_ == 0 && display_->layer(2) == this) display_->setLayer(nullptr, 2);
  display_->setStage3DOwnsScreen(false);
}

bool Stage3DScreenLayer::update() {
  const SRECT& r = stageRect();
  display_->setStage3DOwnsScreen(r.xmin != r.xmax && r.ymin != r.ymax);
  return true;
}

bool Stage3DScreenLayer::attachDevice(GlDevice3D* device) {
  {
    DisplayGPULock::Scope hold(display_->lock(), GLDisplayContext::kLockPresent);
    if (display_->makeCurrent()) {
      display_->resetState();
      display_->markAllDirty();
      display_->beginFrame();
    }
  }
  device_ = device;
  return true;
}

void Stage3DScreenLayer::detachDevice(GlDevice3D* device) {
  if (device != device_) return;
  display_->setStage3DOwnsScreen(false);
  device_ = nullptr;
}

// ---- the shared context

bool Stage3DScreenLayer::makeCurrent(bool stateChanged) {
  if (disposed_ || !device_) return false;
  // The 3D device changes GL state behind the display context's cache.
  if (stateChanged) display_->markAllDirty();
  return display_->makeCurrent();
}

bool Stage3DScreenLayer::needsPowerOfTwo() const {
  return !disposed_ && display_->renderInterface() && display_->renderInterface()->powerOfTwoTextures;
}

bool Stage3DScreenLayer::hasExtension(const char* name) {
  if (disposed_ || !name) return false;
  return extensionListHas(glStringOrEmpty(GL_EXTENSIONS), name);
}

DisplayGPULock* Stage3DScreenLayer::sharedLock() {
  return display_->lock();
}

void Stage3DScreenLayer::displaySurfaceSize(int32_t* width, int32_t* height) {
  *width = display_->drawableWidth();
  *height = display_->drawableHeight();
}

int32_t Stage3DScreenLayer::glesMajorVersion() {
  return display_->renderInterface() ? display_->renderInterface()->glMajor() : 0;
}

bool Stage3DScreenLayer::configureSurface(int32_t, int32_t, int32_t antialias, bool depthAndStencil) {
  configuredAntialias_ = antialias;
  display_->setStage3DOwnsScreen(depthAndStencil == display_->wantsDepthAndStencil());
  return true;
}

bool Stage3DScreenLayer::setSurfaceAntialias(int32_t level) {
  antialiasing_ = level > 0;
  if (IGPURenderInterface* ri = display_->renderInterface())
    ri->setPendingSampleCount(stage3DSampleCount(level));
  return true;
}

bool Stage3DScreenLayer::bindSurfaceFramebuffer() {
  display_->markFramebufferUnbound();
  return display_->bindScreen(false, nullptr, false);
}

int32_t Stage3DScreenLayer::surfaceOffsetX() {
  return isAvailable() ? stageRect().xmin : 0;
}

int32_t Stage3DScreenLayer::surfaceOffsetY() {
  return isAvailable() ? display_->targetHeight() - stageRect().ymax : 0;
}

int32_t Stage3DScreenLayer::stageRectWidth() {
  return isAvailable() ? stageRect().xmax - stageRect().xmin : 0;
}

int32_t Stage3DScreenLayer::stageRectHeight() {
  return isAvailable() ? stageRect().ymax - stageRect().ymin : 0;
}

void Stage3DScreenLayer::placeLayer(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  setStageRect(SRECT{left, right, top, bottom});
  update();
}

std::unique_ptr<GpuVideoFrameSource> Stage3DScreenLayer::createVideoFrameSource() {
  if (disposed_) return nullptr;
  return std::make_unique<GLVideoFrameSource>(display_);
}

// ---- frames

bool Stage3DScreenLayer::presentSurface(GlRenderTarget3D*, void*) {
  if (disposed_ || !device_) return false;
  setContentRect(SRECT{0, device_->state().backBuffer.width, 0, device_->state().backBuffer.height});
  {
    DisplayGPULock::Scope hold(display_->lock(), GLDisplayContext::kLockPresent);
    if (!display_->makeCurrent()) return false;
    display_->resetState();
    display_->markAllDirty();
    display_->bindScreen(false, nullptr, true);
    // The software stage goes over the 3D image, blended.
    display_->setLayersDrew(true);
    display_->drawStage();
    if (GLFramebufferSet* screen = display_->screenSet()) screen->resolve(nullptr);
    TelemetrySpanScope swap(".rend.gl.swap", display_->telemetry());
    if (IGPURenderInterface* ri = display_->renderInterface()) ri->present();
  }
  presentedSinceFrame_ = true;
  return true;
}

bool Stage3DScreenLayer::beginFrame(bool newFrame) {
  if (disposed_ || !device_) return false;
  if (newFrame) display_->markAllDirty();
  if (!presentedSinceFrame_) return true;
  presentedSinceFrame_ = false;
  DisplayView* v = view();
  if (display_->installedLayers() == 0 && !(v && v->showsDisplayList())) {
    Canvas* stage = display_->stageSurface();
    const int32_t W = stage ? stage->width() : display_->drawableWidth();
    const int32_t H = stage ? stage->height() : display_->drawableHeight();
    const SRECT& r = stageRect();
    const int32_t x0 = r.xmin, x1 = r.xmax, y0 = r.ymin, y1 = r.ymax;
    const GLint bands[4][4] = {
        {0, H - y0, W, y0}, {0, 0, W, H - y1}, {0, H - y1, x0, y1 - y0}, {x1, H - y1, W - x1, y1 - y0}};
    const GLFunctions& g = gl();
    g.glEnable(GL_SCISSOR_TEST);
    for (const GLint* b : bands) {
      if (b[2] <= 0 || b[3] <= 0) continue;
      g.glScissor(b[0], b[1], b[2], b[3]);
      display_->clearStage();
    }
    g.glDisable(GL_SCISSOR_TEST);
    display_->markScissorDirty();
  } else {
    display_->beginFrame();
  }
  return true;
}

bool Stage3DScreenLayer::drawBackBufferToCanvas(GlRenderTarget3D* backBuffer, Canvas* canvas) {
  if (disposed_ || !device_ || !backBuffer || !canvas) return false;
  if (canvas->format() != kPixelRgb32 && canvas->format() != kPixelArgb32) return false;
  GlContextScope guard(this, kScopeReadback, nullptr, kScopeAnyOwner, nullptr);
  if (guard.failed() || device_->isExecuting()) return false;
  if (!canvas->lock()) return false;
  uint8_t* pixels = canvas->pixels();
  backBuffer->readPixels(pixels, canvas->width(), canvas->height(), canvas->getRowBytes(),
                         canvas->format() == kPixelRgb32);
  // The read lands top row first.
  if (canvas->isBottomUp())
    flipRowsVertically(pixels, uint32_t(canvas->width()), uint32_t(canvas->height()),
                       size_t(canvas->getRowBytes()));
  canvas->unlock(false);
  return true;
}

}  // namespace coreplayer
