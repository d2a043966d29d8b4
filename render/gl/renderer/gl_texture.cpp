// Allocation, upload (with conversion and scaling when GL cannot take the rows as they are), binding, release
// and filling of one GL texture.
#include "render/gl/renderer/gl_texture.h"

#include <cmath>
#include <memory>
#include <new>

#include "render/gl/device/gl_display_context.h"
#include "render/gl/device/gl_support.h"
#include "render/gl/renderer/gl_renderer.h"
#include "render/gl/renderer/pixel_row_codec.h"
#include "vm/gc/enter_frame.h"

namespace coreplayer {

using namespace host::gfx;

// What the platform player answers for its platform constant: 2 would keep textures over a context loss.
static constexpr int32_t kPlatformConstant = 4;

int32_t unpackAlignmentFor(uintptr_t address, int64_t rowBytes) {
  static constexpr int32_t kAlignment[8] = {8, 1, 2, 1, 4, 1, 2, 1};
  return kAlignment[(address | uintptr_t(rowBytes)) & 7];
}

bool GLTextureRef::bindSource(GLRenderer*, int32_t unit, int32_t, int32_t smoothing) {
  const GLFunctions& g = gl();
  g.glActiveTexture(GL_TEXTURE0 + GLenum(unit));
  g.glBindTexture(GL_TEXTURE_2D, name_);
  const GLint filter = smoothing == 2 ? GL_LINEAR : GL_NEAREST;
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  return true;
}

void GLTextureRef::unbindSource(GLRenderer*, int32_t unit) {
  gl().glActiveTexture(GL_TEXTURE0 + GLenum(unit));
  gl().glBindTexture(GL_TEXTURE_2D, 0);
}

void GLTexture::release(GLRenderer* renderer, bool contextLost) {
  if (name_ && !contextLost) {
    if (renderer) renderer->makeCurrent();
    gl().glDeleteTextures(1, &name_);
  }
  name_ = 0;
  storageRow_ = kPixelNoFormat;
  allocatedWidth_ = allocatedHeight_ = requestedWidth_ = requestedHeight_ = 0;
  filter_ = GL_NEAREST;
}

bool GLTexture::bind(GLRenderer* renderer, int32_t unit, int32_t smoothing) {
  if (renderer) renderer->makeCurrent();
  if (!name_) return false;
  bindTextureWithSmoothing(name_, unit, smoothing, &filter_);
  used_ = true;
  return true;
}

void GLTexture::unbind(GLRenderer* renderer, int32_t unit) {
  if (renderer) renderer->makeCurrent();
  gl().glActiveTexture(GL_TEXTURE0 + GLenum(unit));
  gl().glBindTexture(GL_TEXTURE_2D, 0);
}

void GLTexture::onContextLoss(GLRenderer* renderer) {
  if (kPlatformConstant == 2)
    dirty_ = true;
  else
    release(renderer, false);
}

void GLTexture::onContextReset(GLRenderer* renderer) {
  if (kPlatformConstant == 2) hintBracket_ = true;
  release(renderer, false);
}

bool GLTexture::deviceFlag(GLRenderer* renderer) const {
  IGPURenderInterface* ri =
      renderer && renderer->displayContext() ? renderer->displayContext()->renderInterface() : nullptr;
  return ri && ri->rendererFlags[7];
}

bool GLTexture::allocate(GLRenderer* renderer, int32_t width, int32_t height, int32_t formatId) {
  if (!renderer || width < 1 || height < 1 || formatId < 0 || formatId >= kPixelNoFormat) {
    release(renderer, false);
    return false;
  }
  renderer->makeCurrent();
  const int32_t row = renderer->textureFormats().row(formatId).storageRow;
  if (name_ && row == storageRow_ && width == requestedWidth_ && height == requestedHeight_) {
    dirty_ = false;
    return true;
  }
  storageRow_ = row;
  const GLFunctions& g = gl();
  if (!name_) g.glGenTextures(1, &name_);
  if (!name_) return false;
  requestedWidth_ = allocatedWidth_ = width;
  requestedHeight_ = allocatedHeight_ = height;
  renderer->clampToMaxTextureSize(&allocatedWidth_, &allocatedHeight_);
  const GLTextureFormat& f = renderer->textureFormats().row(row);
  g.glBindTexture(GL_TEXTURE_2D, name_);
  if (hintBracket_) g.glHint(0x84C1, 0);
  g.glTexImage2D(GL_TEXTURE_2D, 0, GLint(glInternalFormat(f)), allocatedWidth_, allocatedHeight_, 0, f.format,
                 f.type, nullptr);
  if (hintBracket_) g.glHint(0x84C1, 1);
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(filter_));
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(filter_));
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  g.glBindTexture(GL_TEXTURE_2D, 0);
  dirty_ = false;
  return true;
}

bool GLTexture::upload(GLRenderer* renderer, int32_t x, int32_t y, int32_t width, int32_t height,
                       const uint8_t* pixels, int64_t rowBytes, int32_t formatId, const uint8_t* palette) {
  if (!pixels || !name_ || !renderer || width < 1 || height < 1 || rowBytes < 1) return false;
  renderer->makeCurrent();
  auto scale = [](int64_t v, int32_t allocated, int32_t requested) {
    return requested == 0 ? int64_t{0} : v * allocated / requested;
  };
  int64_t rows = height, sy = y, columns = width, sx = x;
  if (requestedHeight_ != allocatedHeight_) {
    rows = scale(height, allocatedHeight_, requestedHeight_);
    sy = scale(y, allocatedHeight_, requestedHeight_);
  }
  if (requestedWidth_ != allocatedWidth_) {
    columns = scale(width, allocatedWidth_, requestedWidth_);
    sx = scale(x, allocatedWidth_, requestedWidth_);
  }
  if (rows < 1 || columns < 1) return false;
  const GLTextureFormat& f = renderer->textureFormats().row(storageRow_);
  const int64_t rowBits = int64_t{f.bitsPerPixel} * columns;
  const bool tight = rowBytes * 8 == rowBits;
  const bool scaled = rows != height || columns != width;
  const bool convert = formatId != storageRow_ || scaled || (!tight && !renderer->unpackSubimage()) ||
                       storageRepacks(storageRow_);
  std::unique_ptr<uint8_t[]> converted;
  const uint8_t* data = pixels;
  int64_t dataRowBytes = rowBytes;
  bool rowLengthSet = false;
  const GLFunctions& g = gl();
  if (convert) {
    dataRowBytes = rowBits / 8;
    const uint64_t bytes = uint64_t(dataRowBytes) * uint64_t(rows);
    if (bytes > 0xFFFFFFFEull) QZgc::abortTooLargeAllocation();
    converted.reset(new (std::nothrow) uint8_t[size_t(bytes)]);
    if (!converted) return false;
    auto reader =
        PixelRowCodec::create(formatId, const_cast<uint8_t*>(pixels), rowBytes, width, height, palette);
    auto writer = PixelRowCodec::createStorage(storageRow_, converted.get(), dataRowBytes, int32_t(columns),
                                               int32_t(rows));
    if (!reader || !writer) return false;
    scaleCopyPixels(*reader, *writer);
    data = converted.get();
  } else if (renderer->unpackSubimage() && !tight) {
    g.glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(rowBytes * 8 / f.bitsPerPixel));
    rowLengthSet = true;
  }
  g.glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignmentFor(reinterpret_cast<uintptr_t>(data), dataRowBytes));
  g.glBindTexture(GL_TEXTURE_2D, name_);
  if (sx != 0 || sy != 0 || columns != allocatedWidth_ || rows != allocatedHeight_)
    g.glTexSubImage2D(GL_TEXTURE_2D, 0, GLint(sx), GLint(sy), GLsizei(columns), GLsizei(rows), f.format,
                      f.type, data);
  else
    g.glTexImage2D(GL_TEXTURE_2D, 0, GLint(glInternalFormat(f)), allocatedWidth_, allocatedHeight_, 0,
                   f.format, f.type, data);
  const bool ok = drainGLErrors(renderer->player()) == GL_NO_ERROR;
  if (rowLengthSet) g.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  g.glBindTexture(GL_TEXTURE_2D, 0);
  return ok;
}

bool GLTexture::fill(GLRenderer* renderer, const SRECT& rect, uint32_t argb) {
  if (!renderer || !name_) return false;
  renderer->makeCurrent();
  GLRenderTarget* target = renderer->acquireTarget(true, requestedWidth_, requestedHeight_);
  if (!target) return false;
  target->attach(name_, allocatedWidth_, allocatedHeight_);
  IGPURenderInterface* ri = renderer->displayContext()->renderInterface();
  if (owner_ && (owner_->sourceKind() & kSourceSwapsRedBlue) && !(ri && ri->bgraTextureFormat))
    argb = (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFF) | ((argb & 0xFF) << 16);
  bool ok = target->begin(renderer, false) && renderer->pushTarget(target);
  if (ok) {
    // The rectangle is in the texture's rows as uploaded, which are GL's rows: flipped here, it comes back
    // unflipped through the clip that the clear pushes.
    SRECT r = rect;
    if (renderer->flipY() && !r.isEmpty())
      r = SRECT{rect.xmin, rect.xmax, allocatedHeight_ - rect.ymax, allocatedHeight_ - rect.ymin};
    renderer->clearToColor(&r, argb);
    renderer->popTarget();
    target->end(renderer);
  }
  renderer->returnTarget(target);
  return ok;
}

bool GLTexture::drawInto(GLRenderer* renderer, GLTextureSource* source, const MATRIX& matrix,
                         const ColorTransform* colorTransform) {
  if (!renderer || !name_ || !source) return false;
  renderer->makeCurrent();
  GLRenderTarget* target = renderer->acquireTarget(true, requestedWidth_, requestedHeight_);
  if (!target) return false;
  target->attach(name_, allocatedWidth_, allocatedHeight_);
  bool ok = target->begin(renderer, true) && renderer->pushTarget(target);
  if (ok) {
    renderer->pushClip(SRECT{0, requestedWidth_, 0, requestedHeight_}, true);
    // Drawn in the texture's rows as uploaded (as `fill` clears them): under flip-y the matrix is followed
    // by a flip within the texture's height, and by the quality scale that the view transform divides out.
    float m[6];
    toFloatRecord(matrix, m);
    if (renderer->flipY()) {
      m[1] = -m[1];
      m[3] = -m[3];
      m[5] = float(requestedHeight_) - m[5];
    }
    const float q = float(renderer->quality() > 0 ? renderer->quality() : 1);
    DrawTransform t;
    t.matrix = MATRIX::identity(true);
    t.matrix.setFloatComponents(m[0] * q, m[1] * q, m[2] * q, m[3] * q);
    t.matrix.tx = int32_t(std::lround(m[4] * q));
    t.matrix.ty = int32_t(std::lround(m[5] * q));
    if (colorTransform) t.colorTransform = *colorTransform;
    ok = renderer->drawTextureRect(t, source, 1.0f, false);
    renderer->popClip();
    renderer->popTarget();
    target->end(renderer);
  }
  renderer->returnTarget(target);
  return ok;
}

}  // namespace coreplayer
