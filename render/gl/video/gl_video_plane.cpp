// The GL video plane: frame slots, the current frame, its conversion into an RGBA texture; its use as a
// Stage3D frame source; the double buffer and the buffered plane.
#include "render/gl/video/gl_video_plane.h"

#include <cmath>
#include <cstring>
#include <new>

#include "render/gl/device/gl_display_context.h"

namespace coreplayer {

using namespace host::gfx;

namespace {

int32_t roundUpTo32(int32_t n) {
  return int32_t((int64_t(n) + 31) & ~int64_t{31});
}

bool powerOfTwoPlanes(const GLDisplayContext* display) {
  return display->renderInterface() && display->renderInterface()->powerOfTwoTextures;
}

}  // namespace

// ---- the plane

GLVideoPlane::GLVideoPlane(GLDisplayContext* display) : StageLayer(display->view()), display_(display) {}

GLVideoPlane::~GLVideoPlane() {
  releaseGLObjects(false);
}

GLVideoFrameTexture* GLVideoPlane::createFrame(int32_t slot, int32_t width, int32_t height, int32_t flags) {
  if (slot < 0 || slot >= kFrameSlots) return nullptr;
  destroyFrame(slot);
  frames_[slot] =
      std::make_unique<GLVideoFrameTexture>(this, width, height, flags, powerOfTwoPlanes(display_));
  return frames_[slot].get();
}

void GLVideoPlane::destroyFrame(int32_t slot) {
  if (slot < 0 || slot >= kFrameSlots || !frames_[slot]) return;
  if (current_.load() == slot) current_.store(-1);
  if (frames_[slot]->hasTexture() && display_->makeCurrent()) frames_[slot]->deleteTextures(false);
  frames_[slot].reset();
}

GLVideoFrameTexture* GLVideoPlane::frameAt(int32_t slot) const {
  return slot >= 0 && slot < kFrameSlots ? frames_[slot].get() : nullptr;
}

bool GLVideoPlane::setCurrentFrame(GLVideoFrameTexture* frame) {
  changed_.store(true, std::memory_order_release);
  for (int32_t i = 0; i < kFrameSlots; i++) {
    if (!frame || frames_[i].get() != frame) continue;
    current_.store(i, std::memory_order_release);
    const SRECT& c = contentRect();
    if (c.xmax != frame->requestedWidth() || c.ymax != frame->requestedHeight())
      setContentSize(frame->requestedWidth(), frame->requestedHeight());
    return true;
  }
  return false;
}

GLVideoFrameTexture* GLVideoPlane::currentFrame() const {
  return frameAt(current_.load(std::memory_order_acquire));
}

bool GLVideoPlane::prepareCurrentFrame(int32_t smoothing) {
  GLVideoFrameTexture* f = currentFrame();
  if (!f) return false;
  f->lock();
  f->bindPlanes(0, smoothing);
  f->unlock();
  return f->hasTexture();
}

void GLVideoPlane::unbindCurrentFrame() {
  if (GLVideoFrameTexture* f = currentFrame()) f->unbindPlanes(0);
}

bool GLVideoPlane::convertCurrentFrame(const GLColourMatrix* matrix, bool* converted, int32_t blackLevel) {
  GLVideoFrameTexture* f = currentFrame();
  if (!f) return false;
  if (f->copyKind() == 3) return true;
  *converted = true;
  return drawIntoTexture(matrix, f->requestedWidth(), f->requestedHeight(), f->copyKind(), blackLevel,
                         f->reciprocalWidth(), f->reciprocalHeight());
}

bool GLVideoPlane::drawIntoTexture(const GLColourMatrix* matrix, int32_t width, int32_t height, int32_t kind,
                                   int32_t blackLevel, float uScale, float vScale) {
  if (!changed_.exchange(false, std::memory_order_acq_rel)) return true;
  if (width <= 0 || height <= 0) return false;
  const GLFunctions& g = gl();
  const int32_t W = roundUpTo32(width), H = roundUpTo32(height);
  if (W != convertedWidth_ || H != convertedHeight_) deleteConversionTarget();
  convertedWidth_ = W;
  convertedHeight_ = H;
  if (!converted_) {
    g.glGenTextures(1, &converted_);
    if (!converted_) return false;
    g.glBindTexture(GL_TEXTURE_2D, converted_);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    g.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    g.glBindTexture(GL_TEXTURE_2D, 0);
  }
  GLint previous = 0;
  g.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  if (!framebuffer_) {
    g.glGenFramebuffers(1, &framebuffer_);
    g.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, converted_, 0);
  } else {
    g.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  }
  g.glDisable(GL_SCISSOR_TEST);
  g.glDisable(GL_BLEND);
  g.glDisable(GL_DEPTH_TEST);
  g.glDisable(GL_STENCIL_TEST);
  g.glDisable(GL_CULL_FACE);
  g.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  g.glBindBuffer(GL_ARRAY_BUFFER, 0);
  g.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  g.glViewport(0, 0, W, H);
  // The display context's state cache no longer holds.
  display_->markAllDirty();
  prepareCurrentFrame(2);
  if (uScale == 1 && vScale == 1) uScale = 1.0f / float(W), vScale = 1.0f / float(H);
  const float fw = float(W), fh = float(H), u = fw * uScale, v = float(height) * vScale;
  // Texel rows keep the frame's rows: y = 0 (the top through the projection) samples v at the frame height.
  const GLQuadVertex quad[4] = {{0, 0, 0, v}, {fw, 0, u, v}, {0, fh, 0, 0}, {fw, fh, u, 0}};
  const float projection[4] = {2.0f / fw, -2.0f / fh, -1, 1};
  display_->copyPrograms().drawQuad(projection, quad, matrix, 0, kind, blackLevel);
  unbindCurrentFrame();
  g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
  g.glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
  return true;
}

GLuint GLVideoPlane::textureName(int32_t unit) {
  GLVideoFrameTexture* f = currentFrame();
  if (!f) return 0;
  if (converted_) return converted_;
  gl().glActiveTexture(GL_TEXTURE0 + GLenum(unit));
  f->lock();
  f->prepare();
  f->unlock();
  gl().glActiveTexture(GL_TEXTURE0 + GLenum(unit));
  return f->plane(0).name;
}

GLenum GLVideoPlane::textureTarget() const {
  return currentFrame() ? GL_TEXTURE_2D : 0;
}

void GLVideoPlane::deleteConversionTarget() {
  if (converted_) gl().glDeleteTextures(1, &converted_);
  if (framebuffer_) gl().glDeleteFramebuffers(1, &framebuffer_);
  converted_ = framebuffer_ = 0;
}

void GLVideoPlane::releaseConversionTarget() {
  deleteConversionTarget();
  // The next conversion draws again.
  changed_.store(true, std::memory_order_release);
}

void GLVideoPlane::releaseGLObjects(bool contextLost) {
  const bool live = !contextLost && display_->makeCurrent();
  for (auto& f : frames_) {
    if (f) f->deleteTextures(!live);
  }
  if (live) {
    releaseConversionTarget();
  } else {
    converted_ = framebuffer_ = 0;
  }
  convertedWidth_ = convertedHeight_ = 0;
}

// ---- as a Stage3D frame source

void GLVideoFrameSource::setFrameSize(int32_t width, int32_t height) {
  GLVideoFrameTexture* f = plane_.frameAt(0);
  if (f) {
    f->lock();
    f->resize(width, height);
    f->unlock();
  } else {
    f = plane_.createFrame(0, width, height);
  }
  plane_.setCurrentFrame(f);
}

bool GLVideoFrameSource::writeFrame(const uint8_t* bgra, int32_t strideBytes) {
  GLVideoFrameTexture* f = plane_.frameAt(0);
  if (!f || !bgra) return false;
  const int32_t width = f->requestedWidth(), height = f->requestedHeight();
  if (width <= 0 || height <= 0 || strideBytes < int64_t(width) * 4) return false;
  // The RGBA plane holds the pixels in the renderer's byte order, which the copy program turns into RGBA.
  f->lock();
  const bool written = f->setRGBAFormat() && f->writeRGB(bgra, strideBytes, false);
  f->unlock();
  return written && plane_.setCurrentFrame(f);
}

int32_t GLVideoFrameSource::latchCurrentFrame(const float* colorMatrix, int32_t, float lumaOffset,
                                              bool* changed) {
  GLVideoFrameTexture* f = plane_.currentFrame();
  if (!f) return 0;
  if (f->copyKind() == 3) return 1;
  GLColourMatrix record;
  if (colorMatrix) std::memcpy(record.matrix, colorMatrix, sizeof record.matrix);
  const int32_t blackLevel = int32_t(std::lround(lumaOffset));
  record.blackLevel = blackLevel;
  return plane_.convertCurrentFrame(colorMatrix ? &record : nullptr, changed, blackLevel) ? 1 : 0;
}

// ---- the double buffer

GLDoubleBufferTexture::GLDoubleBufferTexture() {
  section_.init();
}

GLDoubleBufferTexture::~GLDoubleBufferTexture() = default;

uint8_t* GLDoubleBufferTexture::lockForWrite(int32_t x, int32_t y, int32_t* rowBytes) {
  host::CriticalSectionLock hold(section_);
  Buffer& b = buffers_[1 - front_];
  if (width_ <= 0 || height_ <= 0) return nullptr;
  if (b.capacityWidth < width_ || b.capacityHeight < height_) {
    const int64_t bytes = int64_t(width_) * 4 * height_;
    if (bytes > int64_t(1) << 31) return nullptr;
    b.pixels.reset(new (std::nothrow) uint8_t[size_t(bytes)]());
    if (!b.pixels) {
      b.capacityWidth = b.capacityHeight = 0;
      return nullptr;
    }
    b.capacityWidth = width_;
    b.capacityHeight = height_;
  }
  if (b.width != width_ || b.height != height_) {
    b.width = width_;
    b.height = height_;
    b.rowBytes = width_ * 4;
    b.newTexture = true;
  }
  if (x < 0 || y < 0 || x >= b.width || y >= b.height) return nullptr;
  *rowBytes = b.rowBytes;
  return b.pixels.get() + size_t(y) * size_t(b.rowBytes) + size_t(x) * 4;
}

void GLDoubleBufferTexture::commit(const SRECT* screen, const SRECT* source, int32_t count) {
  host::CriticalSectionLock hold(section_);
  front_ = 1 - front_;
  buffers_[front_].dirty = true;
  screen_.assign(screen, screen + std::max(count, 0));
  source_.assign(source, source + std::max(count, 0));
}

void GLDoubleBufferTexture::clear() {
  host::CriticalSectionLock hold(section_);
  for (Buffer& b : buffers_) {
    b.newTexture = true;
    b.dirty = true;
    b.width = b.height = b.rowBytes = b.capacityWidth = b.capacityHeight = 0;
    b.pixels.reset();
  }
  screen_.clear();
  source_.clear();
  front_ = 0;
}

void GLDoubleBufferTexture::draw(int32_t offsetX, int32_t offsetY, GLCopyProgramSet& programs,
                                 const float projection[4]) {
  host::CriticalSectionLock hold(section_);
  if (screen_.empty()) return;
  Buffer& b = buffers_[front_];
  if (!b.pixels || b.width <= 0 || b.height <= 0) return;
  const GLFunctions& g = gl();
  g.glActiveTexture(GL_TEXTURE0);
  if (b.newTexture) {
    if (b.name) g.glDeleteTextures(1, &b.name);
    g.glGenTextures(1, &b.name);
    g.glBindTexture(GL_TEXTURE_2D, b.name);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    g.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, b.width, b.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   b.pixels.get());
  } else {
    g.glBindTexture(GL_TEXTURE_2D, b.name);
    if (b.dirty) {
      g.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
      g.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, b.width, b.height, GL_RGBA, GL_UNSIGNED_BYTE, b.pixels.get());
    }
  }
  b.newTexture = b.dirty = false;
  const float su = 1.0f / float(b.width), sv = 1.0f / float(b.height);
  for (size_t i = 0; i < screen_.size(); i++) {
    const SRECT& d = screen_[i];
    const SRECT& s = source_[i];
    const float x0 = float(d.xmin + offsetX), x1 = float(d.xmax + offsetX);
    const float y0 = float(d.ymin + offsetY), y1 = float(d.ymax + offsetY);
    const GLQuadVertex quad[4] = {{x0, y0, s.xmin * su, s.ymin * sv},
                                  {x1, y0, s.xmax * su, s.ymin * sv},
                                  {x0, y1, s.xmin * su, s.ymax * sv},
                                  {x1, y1, s.xmax * su, s.ymax * sv}};
    programs.drawQuad(projection, quad, nullptr, 0, kCopyPlain, 0);
  }
  g.glBindTexture(GL_TEXTURE_2D, 0);
}

void GLDoubleBufferTexture::releaseTextures(bool contextLost) {
  host::CriticalSectionLock hold(section_);
  for (Buffer& b : buffers_) {
    if (b.name && !contextLost) gl().glDeleteTextures(1, &b.name);
    b.name = 0;
    b.newTexture = true;
  }
}

// ---- the buffered plane

GLBufferedVideoPlane::GLBufferedVideoPlane(GLDisplayContext* display)
    : GLVideoPlane(display), GLResource(display) {}

GLBufferedVideoPlane::~GLBufferedVideoPlane() {
  if (displayContext()->makeCurrent()) buffer_.releaseTextures(false);
}

bool GLBufferedVideoPlane::setCurrentFrame(GLVideoFrameTexture* frame) {
  GLVideoPlane::setCurrentFrame(frame);
  return false;
}

void GLBufferedVideoPlane::draw(int32_t offsetX, int32_t offsetY) {
  buffer_.draw(offsetX, offsetY, displayContext()->copyPrograms(), displayContext()->projection());
}

void GLBufferedVideoPlane::release() {
  buffer_.releaseTextures(false);
  releaseGLObjects(false);
}

}  // namespace coreplayer
