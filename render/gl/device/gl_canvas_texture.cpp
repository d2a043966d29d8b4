// The GL canvas textures: texture creation and release, the lock and unlock hooks that stage and upload
// the software renderer's pixels, the render texture's GPU side and the direct stage texture.
#include "render/gl/device/gl_canvas_texture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "diag/telemetry.h"
#include "player/core/player/core_player.h"
#include "render/gl/device/gl_display_context.h"
#include "render/gl/device/gl_framebuffer_set.h"
#include "render/gl/device/gl_support.h"
#include "render/gl/renderer/gl_renderer.h"
#include "render/gl/renderer/render_target.h"
#include "render/soft/bitmap_core.h"

namespace coreplayer {

using namespace host::gfx;

int32_t allocatedTextureSize(int32_t n, bool powerOfTwo) {
  int64_t size = std::max(n, 0);
  if (powerOfTwo) {
    int64_t p = 1;
    while (p < size) p <<= 1;
    size = p;
  }
  size = (size + 31) & ~int64_t{31};
  return int32_t(std::min<int64_t>(size, INT32_MAX & ~31));
}

namespace {

// The lock rectangle clipped to the canvas; empty when nothing of it lies on the canvas.
PixelRect clippedLock(const Canvas& c) {
  PixelRect r = c.lockRect();
  r.xmin = std::clamp(r.xmin, 0, c.width());
  r.xmax = std::clamp(r.xmax, r.xmin, c.width());
  r.ymin = std::clamp(r.ymin, 0, c.height());
  r.ymax = std::clamp(r.ymax, r.ymin, c.height());
  return r;
}

}  // namespace

GLCanvasTexture::GLCanvasTexture(GLDisplayContext* context, int32_t width, int32_t height, uint32_t format,
                                 int32_t flags)
    : BitmapContextCanvas(dynamic_cast<CanvasOwner*>(context ? context->view() : nullptr), width, height,
                          format, flags),
      GLResource(context),
      context_(context) {}

GLCanvasTexture::~GLCanvasTexture() {
  if (!list()) context_ = nullptr;
  GLCanvasTexture::release();
  releaseContext();
  freePixels();
}

uint8_t* GLCanvasTexture::allocatePixels(int32_t, int32_t height, int32_t, int32_t rowBytes) {
  freePixels();
  const uint64_t bytes = uint64_t(rowBytes) * uint64_t(height) + 15;
  allocation_ = std::calloc(1, size_t(bytes));
  if (!allocation_) return nullptr;
  const auto address = reinterpret_cast<uintptr_t>(allocation_);
  return reinterpret_cast<uint8_t*>((address + 15) & ~uintptr_t{15});
}

void GLCanvasTexture::freePixels() {
  std::free(allocation_);
  allocation_ = nullptr;
}

bool GLCanvasTexture::createTexture() {
  if (width() <= 0 || height() <= 0) return true;
  IGPURenderInterface* ri = context_ ? context_->renderInterface() : nullptr;
  if (!ri) return false;
  if (creationFlags() & kCanvasGPUOnly) {
    setPixels(nullptr);
    setRowBytes(0);
    pixelKind_ = 2;
  } else {
    if (context_->kind() == 1 &&
        glHasExtension(ri->extensions().c_str(), "GL_APPLE_texture_format_BGRA8888")) {
      uploadFormat_ = GL_BGRA;
      pixelKind_ = 2;
    }
    if (!pixels() && !initialize()) return false;
  }
  if (width() > ri->maxTextureSize || height() > ri->maxTextureSize) return false;
  allocatedWidth_ = allocatedTextureSize(width(), ri->powerOfTwoTextures);
  allocatedHeight_ = allocatedTextureSize(height(), ri->powerOfTwoTextures);
  if ((creationFlags() & kCanvasScreenSurface) && context_->kind() == 2) return true;
  const GLFunctions& g = gl();
  if (!context_->makeCurrent()) return false;
  if (!texture_) g.glGenTextures(1, &texture_);
  g.glBindTexture(GL_TEXTURE_2D, texture_);
  g.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, allocatedWidth_, allocatedHeight_, 0, uploadFormat_,
                 GL_UNSIGNED_BYTE, nullptr);
  if (drainGLErrors(context_->corePlayer()) != GL_NO_ERROR) {
    g.glDeleteTextures(1, &texture_);
    texture_ = 0;
    return false;
  }
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(filter_));
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(filter_));
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return true;
}

void GLCanvasTexture::release() {
  // Only a canvas whose texture went loses its size: the first set-up of a display context releases its
  // resources before any texture exists, and the stage surface it is about to make must keep its size.
  if (!texture_) return;
  CorePlayer* p = context_ ? context_->corePlayer() : nullptr;
  if (!(p && p->closeRequested) && context_ && context_->makeCurrent()) gl().glDeleteTextures(1, &texture_);
  texture_ = 0;
  resetSize(0, 0);
}

bool GLCanvasTexture::isValid() const {
  return texture_ != 0;
}

bool GLCanvasTexture::bind(int32_t unit, int32_t smoothing) {
  if (!texture_) return false;
  bindTextureWithSmoothing(texture_, unit, smoothing, &filter_);
  return true;
}

void GLCanvasTexture::unbind(int32_t unit) {
  gl().glActiveTexture(GL_TEXTURE0 + GLenum(unit));
  gl().glBindTexture(GL_TEXTURE_2D, 0);
}

bool GLCanvasTexture::pointAtStaging(uint8_t* buffer, uint64_t bufferBytes) {
  const PixelRect r = clippedLock(*this);
  const uint64_t rowBytes = uint64_t(r.xmax - r.xmin) * 4;
  if (rowBytes * uint64_t(r.ymax - r.ymin) > bufferBytes || rowBytes > uint64_t(INT32_MAX)) return false;
  // Canvas coordinates inside the rectangle address the buffer compactly: (x, y) is at
  // buffer + (y - top) * rowBytes + (x - left) * 4. The stored pointer is that of (0, 0); it is formed in
  // integers, as only the rectangle is ever addressed through it.
  const uintptr_t origin =
      reinterpret_cast<uintptr_t>(buffer) - uintptr_t(r.ymin) * uintptr_t(rowBytes) - uintptr_t(r.xmin) * 4;
  setRowBytes(int32_t(rowBytes));
  setPixels(reinterpret_cast<uint8_t*>(origin));
  setPixelEnd(buffer + rowBytes * uint64_t(r.ymax - r.ymin));
  return true;
}

bool GLCanvasTexture::onLock() {
  if ((creationFlags() & (kCanvasScreenSurface | kCanvasGPUOnly)) && context_ && context_->kind() == 2)
    return false;
  const PixelRect r = clippedLock(*this);
  const uint64_t bytes = uint64_t(r.ymax - r.ymin) * uint64_t(r.xmax - r.xmin) * 4;
  if (bytes == 0 || bytes > kMaxCanvasBytes) return false;
  staging_.reset(new (std::nothrow) uint8_t[size_t(bytes)]());
  if (!staging_) return false;
  stagingBytes_ = bytes;
  return pointAtStaging(staging_.get(), bytes);
}

void GLCanvasTexture::onUnlock(bool discard) {
  if (!staging_) return;
  const PixelRect r = clippedLock(*this);
  if (!discard && texture_ && r.xmax > r.xmin && r.ymax > r.ymin) {
    const GLFunctions& g = gl();
    g.glBindTexture(GL_TEXTURE_2D, texture_);
    g.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    g.glTexSubImage2D(GL_TEXTURE_2D, 0, r.xmin, r.ymin, r.xmax - r.xmin, r.ymax - r.ymin, uploadFormat_,
                      GL_UNSIGNED_BYTE, staging_.get());
  }
  staging_.reset();
  stagingBytes_ = 0;
  setPixels(nullptr);
  setRowBytes(0);
}

// ---- render textures

GLRenderTexture::GLRenderTexture(GLDisplayContext* context, int32_t width, int32_t height, uint32_t format,
                                 int32_t flags)
    : GLCanvasTexture(context, width, height, format, flags) {}

GLRenderTexture::~GLRenderTexture() {
  // A canvas outliving its display context (a cached surface of a display list that stays) leaves the GL
  // alone: the context released its objects when it went.
  if (!list()) context_ = nullptr;
  GLRenderTexture::release();
}

bool GLRenderTexture::createTexture() {
  if (width() <= 0 || height() <= 0) return true;
  gpuNewer_ = true;
  if (!GLCanvasTexture::createTexture()) return false;
  scaleU_ = allocatedWidth_ ? 1.0f / float(allocatedWidth_) : 0;
  scaleV_ = allocatedHeight_ ? 1.0f / float(allocatedHeight_) : 0;
  const int32_t flags = creationFlags();
  if (flags & kCanvasRenderTarget) {
    if (!(flags & kCanvasGPUOnly) && !(flags & kCanvasScreenSurface)) {
      const GLFunctions& g = gl();
      if (!gpuCopy_) g.glGenTextures(1, &gpuCopy_);
      g.glBindTexture(GL_TEXTURE_2D, gpuCopy_);
      g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, allocatedWidth_, allocatedHeight_, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
      g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      if (g.glGetError() != GL_NO_ERROR) {
        release();
        return false;
      }
    }
  } else if (flags & kCanvasGPUCopyIsTexture) {
    gpuCopy_ = texture_;
  }
  return true;
}

void GLRenderTexture::release() {
  CorePlayer* p = context_ ? context_->corePlayer() : nullptr;
  if (!(p && p->closeRequested) && (set_ || gpuCopy_)) {
    if (set_) {
      endDrawing(nullptr);
    }
    if (gpuCopy_ && gpuCopy_ != texture_ && context_ && context_->makeCurrent())
      gl().glDeleteTextures(1, &gpuCopy_);
  }
  gpuCopy_ = 0;
  GLCanvasTexture::release();
}

bool GLRenderTexture::bindForDrawing(const SRECT* rect, bool singleSample) {
  if (!context_) return false;
  const int32_t flags = creationFlags();
  if (flags & kCanvasScreenSurface) return context_->bindScreen(true, rect, true);
  if (!(flags & kCanvasRenderTarget)) return false;
  if (!set_ || singleSample != singleSample_) {
    if (set_) context_->returnFramebufferSet(set_);
    set_ = context_->acquireFramebufferSet(singleSample, allocatedWidth_, allocatedHeight_);
    singleSample_ = singleSample;
  }
  if (!set_) return false;
  // What the GPU draws from here on is newer than any read-back.
  gpuNewer_ = true;
  set_->configureOwnerTexture(gpuCopy_ ? gpuCopy_ : texture_, allocatedWidth_, allocatedHeight_, true);
  const SRECT whole{0, width(), 0, height()};
  return set_->bind(rect ? rect : &whole, true);
}

void GLRenderTexture::endDrawing(const SRECT* region) {
  if (!set_) return;
  set_->resolve(region);
  set_->detach();
  context_->returnFramebufferSet(set_);
  set_ = nullptr;
}

bool GLRenderTexture::readPixels(uint8_t* dest, int32_t destRowBytes, int32_t x, int32_t y, int32_t width,
                                 int32_t height) {
  if (!dest || width <= 0 || height <= 0 || !bindForDrawing(nullptr, singleSample_)) return false;
  const uint64_t rowBytes = uint64_t(width) * 4;
  const uint64_t bytes = rowBytes * uint64_t(height);
  if (bytes > kMaxCanvasBytes) return false;
  std::unique_ptr<uint8_t[]> temporary(new (std::nothrow) uint8_t[size_t(bytes)]);
  if (!temporary) return false;
  const GLFunctions& g = gl();
  g.glPixelStorei(GL_PACK_ALIGNMENT, 4);
  g.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, temporary.get());
  // GL's rows run bottom-up: the last one read is the destination's first.
  for (int32_t row = 0; row < height; row++) {
    const uint8_t* from = temporary.get() + uint64_t(height - 1 - row) * rowBytes;
    uint8_t* to = dest + int64_t{row} * destRowBytes;
    for (int32_t i = 0; i < width; i++) {
      to[i * 4 + 0] = from[i * 4 + 2];
      to[i * 4 + 1] = from[i * 4 + 1];
      to[i * 4 + 2] = from[i * 4 + 0];
      to[i * 4 + 3] = from[i * 4 + 3];
    }
  }
  return true;
}

namespace {

// A rectangle of the canvas in the rows of the framebuffer it is drawn through: the renderer's targets
// run bottom-up when it flips.
SRECT framebufferRows(const SRECT& r, int32_t height, GLRenderer* renderer) {
  if (!renderer || !renderer->flipY()) return r;
  return SRECT{r.xmin, r.xmax, height - r.ymax, height - r.ymin};
}

}  // namespace

bool GLRenderTexture::copyToShared(const SRECT& rect) {
  if (!context_ || rect.isEmpty()) return false;
  const SRECT r{std::max(rect.xmin, 0), std::min(rect.xmax, width()), std::max(rect.ymin, 0),
                std::min(rect.ymax, height())};
  if (r.xmin >= r.xmax || r.ymin >= r.ymax) return false;
  if (!bindForDrawing(nullptr, singleSample_)) return false;
  if (!context_->ensureSharedCopyTexture(width(), height())) return false;
  const SRECT rows = framebufferRows(r, height(), context_->renderer());
  const GLFunctions& g = gl();
  g.glActiveTexture(GL_TEXTURE0);
  g.glBindTexture(GL_TEXTURE_2D, context_->sharedCopyTexture());
  g.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, rows.xmin, rows.ymin, rows.xmin, rows.ymin, rows.width(),
                        rows.height());
  g.glBindTexture(GL_TEXTURE_2D, 0);
  return drainGLErrors(context_->corePlayer()) == GL_NO_ERROR;
}

bool GLRenderTexture::redrawRegion(int32_t x, int32_t y, int32_t rows, int32_t columns) {
  GLRenderer* renderer = context_ ? context_->renderer() : nullptr;
  RenderTargetState* target = renderTargetOf(this);
  if (!renderer || !target) return false;
  const int64_t x1 = int64_t{x} + columns, y1 = int64_t{y} + rows;
  const auto clampX = [&](int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, width())); };
  const auto clampY = [&](int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, height())); };
  const SRECT r{clampX(std::min<int64_t>(x, x1)), clampX(std::max<int64_t>(x, x1)),
                clampY(std::min<int64_t>(y, y1)), clampY(std::max<int64_t>(y, y1))};
  if (r.xmin >= r.xmax || r.ymin >= r.ymax) return false;
  // The canvas texture holds what the software renderer drew (rows as uploaded, top first), and is drawn
  // into the GPU's copy. Without a separate copy the texture is the drawing's own target, which the same
  // draw cannot sample: the shared copy texture holds the pixels then, in the framebuffer's rows (the
  // renderer's own).
  GLuint source = texture_;
  int32_t sourceWidth = allocatedWidth_, sourceHeight = allocatedHeight_;
  bool uploadedRows = true;
  if (!texture_ || !gpuCopy_ || gpuCopy_ == texture_) {
    if (!copyToShared(r)) return false;
    source = context_->sharedCopyTexture();
    sourceWidth = context_->sharedCopyWidth();
    sourceHeight = context_->sharedCopyHeight();
    uploadedRows = false;
  }
  const bool ownPass = renderer->currentTarget() != target;
  if (ownPass && !renderer->beginPass(target, r, true)) return false;
  renderer->pushClip(r, true);
  GLTextureRef texture(source, sourceWidth, sourceHeight, width(), height());
  // The copy reads its source in the renderer's rows. Rows uploaded top first are read turned over: from
  // the rectangle's mirror within the canvas's height onto the rectangle drawn upwards.
  GLRectF from{float(r.xmin), float(r.xmax), float(r.ymin), float(r.ymax)}, to = from;
  if (uploadedRows && renderer->flipY()) {
    from.ymin = float(height() - r.ymax);
    from.ymax = float(height() - r.ymin);
    std::swap(to.ymin, to.ymax);
  }
  const bool drawn = renderer->setupTextureCopy(&texture, from, to, nullptr, 1);
  if (drawn) renderer->drawUnitQuad();
  texture.unbindSource(renderer, 0);
  renderer->popClip();
  if (ownPass) renderer->endPass();
  return drawn;
}

bool GLRenderTexture::readBack(SBitmapCore* bitmap) {
  if (!bitmap || width() <= 0 || height() <= 0) return false;
  bool made = false;
  if (!bitmap->pixels()) {
    bitmap->initWithSize(width(), height(), true, 0, false);
    if (!bitmap->pixels()) return false;
    made = true;
  }
  if (!gpuNewer_ && !made) return true;
  const int32_t w = std::min(width(), bitmap->getWidth()), h = std::min(height(), bitmap->getHeight());
  if (!readPixels(reinterpret_cast<uint8_t*>(bitmap->pixels()), bitmap->rowStride() * 4, 0, 0, w, h))
    return false;
  gpuNewer_ = false;
  bitmap->changed(SRECT{0, w, 0, h}, false);
  return true;
}

bool GLRenderTexture::bindForSampling(int32_t smoothing) {
  const GLuint name = sampledTexture();
  if (!name) return false;
  bindTextureWithSmoothing(name, 0, smoothing, &filter_);
  return true;
}

bool GLRenderTexture::fill(const SRECT* rect, uint32_t argb) {
  GLRenderer* renderer = context_ ? context_->renderer() : nullptr;
  RenderTargetState* target = renderTargetOf(this);
  if (!renderer || !target) return false;
  const SRECT whole{0, width(), 0, height()};
  const SRECT area = rect ? SRECT::intersect(*rect, whole) : whole;
  if (area.isEmpty() || area.width() <= 0 || area.height() <= 0) return false;
  const bool ownPass = renderer->currentTarget() != target;
  if (ownPass && !renderer->beginPass(target, area, true)) return false;
  renderer->clearToColor(&area, argb);
  renderer->applyPendingClears();
  if (ownPass) renderer->endPass();
  return true;
}

// ---- the direct stage texture

DirectStageTexture::DirectStageTexture(GLDisplayContext* context, int32_t width, int32_t height,
                                       uint32_t format, int32_t flags)
    : GLCanvasTexture(context, width, height, format, flags) {}

DirectStageTexture::~DirectStageTexture() {
  DirectStageTexture::release();
}

bool DirectStageTexture::createTexture() {
  if (width() > 0 && height() > 0 && uint64_t(width()) * uint64_t(height()) >= kMaxPixels) return false;
  if (!GLCanvasTexture::createTexture()) return false;
  if (!pixels() && width() > 0 && height() > 0) {
    const uint64_t bytes = uint64_t(width()) * uint64_t(height()) * 4;
    staging_.reset(new (std::nothrow) uint8_t[size_t(bytes)]());
    if (!staging_) return false;
    wholeStaging_ = bytes;
    // The whole-stage buffer stays the canvas's pixels, locked or not, as a memory canvas's do: the
    // software renderer asks for storage also outside its locks.
    setRowBytes(int32_t(int64_t{width()} * 4));
    setPixels(staging_.get());
    setPixelEnd(staging_.get() + bytes);
  }
  return true;
}

void DirectStageTexture::release() {
  if (staging_) {
    setPixels(nullptr);
    setRowBytes(0);
    setPixelEnd(nullptr);
  }
  staging_.reset();
  wholeStaging_ = 0;
  GLCanvasTexture::release();
}

int64_t DirectStageTexture::getByteSize() const {
  return wholeStaging_ ? int64_t(wholeStaging_) : int64_t{getRowBytes()} * height();
}

bool DirectStageTexture::onLock() {
  TelemetrySpanScope span(".rend.gl.lock", context_ ? context_->telemetry() : nullptr);
  // The whole-stage buffer keeps every row at its place between locks (not compact rows of each lock
  // rectangle): the software renderer redraws only what changed and relies on the rest of the stage's
  // pixels staying as the last frame left them.
  if ((creationFlags() & kCanvasExternalPixels) && pixels()) {
    const PixelRect r = clippedLock(*this);
    setExternalPixels(pixels() + int64_t{r.ymin} * getRowBytes() + int64_t{r.xmin} * 4);
  }
  return pixels() != nullptr;
}

void DirectStageTexture::onUnlock(bool discard) {
  TelemetrySpanScope span(".rend.gl.unlock", context_ ? context_->telemetry() : nullptr);
  const PixelRect r = clippedLock(*this);
  if (!discard && texture_ && pixels() && r.ymax > r.ymin && context_ && context_->makeCurrent()) {
    const GLFunctions& g = gl();
    g.glBindTexture(GL_TEXTURE_2D, texture_);
    g.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    g.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, r.ymin, width(), r.ymax - r.ymin, uploadFormat_, GL_UNSIGNED_BYTE,
                      pixels() + int64_t{r.ymin} * getRowBytes());
  }
  if (creationFlags() & kCanvasExternalPixels) releaseExternalContext();
}

}  // namespace coreplayer
