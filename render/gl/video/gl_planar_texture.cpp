// The planes of a video frame: allocation, the frame writers with their edge extension, the textures, the
// upload and the bind; the planar canvas and the video plane's frame slot over them.
#include "render/gl/video/gl_planar_texture.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "render/gl/device/gl_display_context.h"
#include "render/gl/device/gl_support.h"

namespace coreplayer {

using namespace host::gfx;

int64_t roundedPlaneSize(int64_t n, bool powerOfTwo) {
  if (powerOfTwo) {
    int64_t p = 1;
    while (p < n) p <<= 1;
    n = p;
  }
  return (n + 31) & ~int64_t{31};
}

// ---- the plane set

GLPlaneSet::GLPlaneSet(int32_t width, int32_t height, int32_t flags, bool powerOfTwo)
    : width_(width), height_(height), flags_(flags), powerOfTwo_(powerOfTwo) {}

bool GLPlaneSet::allocatePlanes() {
  if (planeCount_ > 0) return true;
  if (width_ <= 0 || height_ <= 0) return false;
  struct Layout {
    GLenum format;
    int32_t bytesPerPixel;
    int32_t divisor;
  } layouts[2];
  int32_t count = 0;
  if (format_ == kPlanesRGBA) {
    layouts[count++] = {GL_RGBA, 4, 1};
  } else if (format_ == kPlanesYUV) {
    const bool alpha = (flags_ & kPlanesWithAlpha) != 0;
    layouts[count++] = {alpha ? GL_LUMINANCE_ALPHA : GL_LUMINANCE, alpha ? 2 : 1, 1};
    layouts[count++] = {GL_LUMINANCE_ALPHA, 2, 2};
  } else {
    return true;
  }
  const int64_t w = roundedPlaneSize(width_, powerOfTwo_), h = roundedPlaneSize(height_, powerOfTwo_);
  if (w > std::numeric_limits<int32_t>::max() || h > std::numeric_limits<int32_t>::max()) return false;
  for (int32_t k = 0; k < count; k++) {
    GLPlane& p = planes_[k];
    p.format = layouts[k].format;
    p.bytesPerPixel = layouts[k].bytesPerPixel;
    p.width = int32_t(w / layouts[k].divisor);
    p.height = int32_t(h / layouts[k].divisor);
    const int64_t rowBytes = int64_t(p.width) * p.bytesPerPixel;
    // Room for the row after the last (odd heights) and the edge pixel after the last row, past the
    // alignment of the data pointer.
    const int64_t bytes = rowBytes * (int64_t(p.height) + 1) + p.bytesPerPixel + 32;
    if (bytes > std::numeric_limits<int32_t>::max()) {
      freePlanes();
      return false;
    }
    p.buffer.reset(new (std::nothrow) uint8_t[size_t(bytes)]);
    if (!p.buffer) {
      freePlanes();
      return false;
    }
    std::memset(p.buffer.get(), 0x7F, size_t(bytes));
    p.rowBytes = int32_t(rowBytes);
    const auto address = reinterpret_cast<uintptr_t>(p.buffer.get());
    p.data = p.buffer.get() + (((address + 31) & ~uintptr_t{31}) - address);
    p.size = size_t(bytes) - size_t(p.data - p.buffer.get());
  }
  planeCount_ = count;
  allocatedWidth_ = int32_t(w);
  allocatedHeight_ = int32_t(h);
  reciprocalWidth_ = 1.0f / float(w);
  reciprocalHeight_ = 1.0f / float(h);
  return true;
}

void GLPlaneSet::freePlanes() {
  for (GLPlane& p : planes_) {
    p.buffer.reset();
    p.data = nullptr;
    p.size = 0;
    p.width = p.height = p.rowBytes = p.bytesPerPixel = 0;
    p.format = 0;
  }
  planeCount_ = 0;
  hasData_ = false;
}

bool GLPlaneSet::createTextures() {
  if (created_) return true;
  if (planeCount_ == 0) return false;
  const GLFunctions& g = gl();
  // Names of planes that a format switch dropped go as well.
  for (int32_t k = planeCount_; k < 3; k++) {
    if (planes_[k].name) g.glDeleteTextures(1, &planes_[k].name);
    planes_[k].name = 0;
  }
  bool ok = true;
  for (int32_t k = 0; k < planeCount_ && ok; k++) {
    GLPlane& p = planes_[k];
    if (p.name) g.glDeleteTextures(1, &p.name);
    p.name = 0;
    g.glGenTextures(1, &p.name);
    if (!p.name) {
      ok = false;
      break;
    }
    g.glBindTexture(GL_TEXTURE_2D, p.name);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(filter_));
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(filter_));
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    g.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (fromData_) {
      g.glTexImage2D(GL_TEXTURE_2D, 0, GLint(p.format), p.width, p.height, 0, p.format, GL_UNSIGNED_BYTE,
                     p.data);
    } else {
      g.glTexImage2D(GL_TEXTURE_2D, 0, GLint(p.format), p.width, p.height, 0, p.format, GL_UNSIGNED_BYTE,
                     nullptr);
      const std::unique_ptr<uint8_t[]> grey(new (std::nothrow) uint8_t[size_t(p.rowBytes)]);
      if (!grey) {
        ok = false;
        break;
      }
      std::memset(grey.get(), 0x7F, size_t(p.rowBytes));
      for (int32_t row = 0; row < p.height; row++)
        g.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, row, p.width, 1, p.format, GL_UNSIGNED_BYTE, grey.get());
    }
    ok = drainGLErrors(errorPlayer()) == GL_NO_ERROR;
  }
  g.glBindTexture(GL_TEXTURE_2D, 0);
  if (!ok) {
    for (GLPlane& p : planes_) {
      if (p.name) g.glDeleteTextures(1, &p.name);
      p.name = 0;
    }
    return false;
  }
  created_ = true;
  return true;
}

bool GLPlaneSet::uploadPlanes() {
  const GLFunctions& g = gl();
  bool ok = true;
  for (int32_t k = 0; k < planeCount_; k++) {
    const GLPlane& p = planes_[k];
    g.glActiveTexture(GL_TEXTURE0 + GLenum(k));
    g.glBindTexture(GL_TEXTURE_2D, p.name);
    const GLenum f = fromData_ ? filter_ : GL_LINEAR;
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(f));
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(f));
    g.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    g.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, p.width, p.height, p.format, GL_UNSIGNED_BYTE, p.data);
    if (g.glGetError() != GL_NO_ERROR) {
      ok = false;
      break;
    }
  }
  g.glActiveTexture(GL_TEXTURE0);
  return ok;
}

bool GLPlaneSet::prepare() {
  if (!hasData_ || planeCount_ == 0) return hasTexture();
  const bool fresh = !created_;
  if (!createTextures()) return false;
  // A frame texture made from its data holds the frame already.
  if (fresh && fromData_) return true;
  if (needsUpload_ || fromData_) {
    if (!uploadPlanes()) return false;
    needsUpload_ = false;
  }
  return true;
}

void GLPlaneSet::bindPlanes(int32_t unit, int32_t smoothing) {
  prepare();
  const GLFunctions& g = gl();
  const GLenum f = smoothing == 2 ? GL_LINEAR : GL_NEAREST;
  for (int32_t k = planeCount_ - 1; k >= 0; k--) {
    g.glActiveTexture(GL_TEXTURE0 + GLenum(unit + k));
    g.glBindTexture(GL_TEXTURE_2D, planes_[k].name);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(f));
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(f));
  }
  filter_ = f;
}

void GLPlaneSet::unbindPlanes(int32_t unit) {
  const GLFunctions& g = gl();
  for (int32_t k = planeCount_ - 1; k >= 0; k--) {
    g.glActiveTexture(GL_TEXTURE0 + GLenum(unit + k));
    g.glBindTexture(GL_TEXTURE_2D, 0);
  }
  g.glActiveTexture(GL_TEXTURE0 + GLenum(unit));
}

void GLPlaneSet::deleteTextures(bool contextLost) {
  for (int32_t k = 2; k >= 0; k--) {
    GLPlane& p = planes_[k];
    if (p.name && !contextLost) gl().glDeleteTextures(1, &p.name);
    p.name = 0;
  }
  created_ = false;
  needsUpload_ = hasData_;
}

int32_t GLPlaneSet::copyKind() const {
  return format_ == kPlanesRGBA ? 1 : format_ == kPlanesYUV ? 9 : 3;
}

bool GLPlaneSet::writeYUV(const YUVFrame& frame, int32_t firstRow, int32_t rows, int32_t yStride,
                          int32_t uvStride, int32_t alphaStride) {
  if (!frame.y || yStride <= 0) return false;
  if (format_ != kPlanesYUV || planeCount_ < 2 || firstRow < 0) return false;
  const int32_t W = width_, H = height_;
  const int32_t n = std::min(rows, H - firstRow);
  if (n <= 0) return true;
  // Luminance, with alpha interleaved in a two-byte plane.
  GLPlane& y = planes_[0];
  const int32_t bpp = y.bytesPerPixel;
  const bool alpha = bpp == 2;
  const size_t yRow = size_t(y.rowBytes);
  if (!alpha && W % 2 == 0 && yStride == y.rowBytes) {
    // One block; of the last row only its pixels are read.
    std::memcpy(y.data + size_t(firstRow) * yRow, frame.y + size_t(firstRow) * size_t(yStride),
                size_t(n - 1) * yRow + size_t(W));
  } else {
    for (int32_t r = firstRow; r < firstRow + n; r++) {
      uint8_t* out = y.data + size_t(r) * yRow;
      const uint8_t* in = frame.y + size_t(r) * size_t(yStride);
      if (alpha) {
        const uint8_t* a = frame.a && alphaStride > 0 ? frame.a + size_t(r) * size_t(alphaStride) : nullptr;
        for (int32_t x = 0; x < W; x++) {
          out[2 * x] = in[x];
          out[2 * x + 1] = a ? a[x] : 0xFF;
        }
      } else {
        std::memcpy(out, in, size_t(W));
      }
      std::memcpy(out + size_t(W) * size_t(bpp), out + size_t(W - 1) * size_t(bpp), size_t(bpp));
    }
  }
  if (H % 2 == 1 && firstRow + n == H)
    std::memcpy(y.data + size_t(H) * yRow, y.data + size_t(H - 1) * yRow, yRow);
  // Chroma: U and V interleaved at half size, each row followed by a copy of its last pair.
  GLPlane& c = planes_[1];
  if (frame.u && frame.v && uvStride > 0) {
    const size_t cRow = size_t(c.rowBytes);
    const int32_t cw = (W + 1) / 2, c0 = firstRow / 2, cn = n / 2;
    for (int32_t r = c0; r < c0 + cn; r++) {
      uint8_t* out = c.data + size_t(r) * cRow;
      const uint8_t* u = frame.u + size_t(r) * size_t(uvStride);
      const uint8_t* v = frame.v + size_t(r) * size_t(uvStride);
      for (int32_t x = 0; x < cw; x++) {
        out[2 * x] = u[x];
        out[2 * x + 1] = v[x];
      }
      out[2 * cw] = out[2 * cw - 2];
      out[2 * cw + 1] = out[2 * cw - 1];
    }
    const int32_t half = H / 2;
    if (H % 2 == 1 && half > 0 && c0 + cn >= half)
      std::memcpy(c.data + size_t(half) * cRow, c.data + size_t(half - 1) * cRow, cRow);
  }
  hasData_ = true;
  needsUpload_ = true;
  needsRestore_ = false;
  return true;
}

bool GLPlaneSet::writeRGB(const uint8_t* pixels, int32_t stride, bool threeBytes) {
  if (!pixels || stride <= 0 || format_ != kPlanesRGBA || planeCount_ < 1) return false;
  GLPlane& p = planes_[0];
  const int32_t W = width_;
  for (int32_t r = 0; r < height_; r++) {
    const uint8_t* in = pixels + size_t(r) * size_t(stride);
    uint8_t* out = p.data + size_t(r) * size_t(p.rowBytes);
    if (threeBytes) {
      // Byte by byte: nothing past the row's last three bytes is read.
      for (int32_t x = 0; x < W; x++) {
        out[4 * x] = in[3 * x];
        out[4 * x + 1] = in[3 * x + 1];
        out[4 * x + 2] = in[3 * x + 2];
        out[4 * x + 3] = 0xFF;
      }
    } else {
      std::memcpy(out, in, size_t(W) * 4);
    }
  }
  hasData_ = true;
  needsUpload_ = true;
  return true;
}

// ---- the planar canvas

GLPlanarTexture::GLPlanarTexture(GLDisplayContext* display, int32_t width, int32_t height, int32_t flags)
    : Canvas(nullptr, width, height, kPixelArgb32, flags),
      GLPlaneSet(width, height, flags,
                 display->renderInterface() && display->renderInterface()->powerOfTwoTextures),
      GLResource(display),
      display_(display) {}

std::unique_ptr<GLPlanarTexture> GLPlanarTexture::create(GLDisplayContext* display, int32_t width,
                                                         int32_t height, int32_t flags) {
  if (!display) return nullptr;
  std::unique_ptr<GLPlanarTexture> made(new GLPlanarTexture(display, width, height, flags));
  if (!made->restore()) return nullptr;
  return made;
}

GLPlanarTexture::~GLPlanarTexture() {
  releaseTextures(false);
  freePlanes();
}

CorePlayer* GLPlanarTexture::errorPlayer() const {
  return display_->corePlayer();
}

bool GLPlanarTexture::markAndPrepare() {
  markForUpload();
  return prepare();
}

bool GLPlanarTexture::setRGBAFormat() {
  if (planeFormat() == kPlanesRGBA) return true;
  releaseTextures(false);
  freePlanes();
  setFormat(kPlanesRGBA);
  return restore();
}

void GLPlanarTexture::releaseTextures(bool contextLost) {
  if (!texturesCreated() && !hasTexture()) return;
  // The names belong to the display context's GL context.
  if (!contextLost) display_->makeCurrent();
  deleteTextures(contextLost);
}

void GLPlanarTexture::release() {
  releaseTextures(false);
  setNeedsRestore(true);
}

bool GLPlanarTexture::restore() {
  if (!allocatePlanes()) return false;
  if (!createTextures()) {
    freePlanes();
    return false;
  }
  return true;
}

bool GLPlanarTexture::bindSource(GLRenderer*, int32_t unit, int32_t, int32_t smoothing) {
  if (planeCount() == 0) return false;
  bindPlanes(unit, smoothing);
  return hasTexture();
}

void GLPlanarTexture::unbindSource(GLRenderer*, int32_t unit) {
  unbindPlanes(unit);
}

// ---- the frame slot

GLVideoFrameTexture::GLVideoFrameTexture(GLVideoPlane* owner, int32_t width, int32_t height, int32_t flags,
                                         bool powerOfTwo)
    : GLPlaneSet(width, height, flags, powerOfTwo), owner_(owner) {
  fromData_ = true;
  section_.init();
  allocatePlanes();
}

GLVideoFrameTexture::~GLVideoFrameTexture() {
  unlock();
  freePlanes();
}

// The token and the flag are the lock holder's: both change only while the section is held.
void GLVideoFrameTexture::lock(const void* writer) {
  section_.lock();
  writer_ = writer;
  locked_ = true;
}

void GLVideoFrameTexture::unlock() {
  if (!locked_) return;
  writer_ = nullptr;
  locked_ = false;
  section_.unlock();
}

bool GLVideoFrameTexture::resize(int32_t width, int32_t height) {
  if (width == requestedWidth() && height == requestedHeight()) return true;
  freePlanes();
  setSize(width, height);
  markTexturesStale();
  return allocatePlanes();
}

bool GLVideoFrameTexture::setRGBAFormat() {
  if (planeFormat() == kPlanesRGBA) return true;
  freePlanes();
  setFormat(kPlanesRGBA);
  markTexturesStale();
  return allocatePlanes();
}

}  // namespace coreplayer
