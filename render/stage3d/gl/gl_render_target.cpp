// Framebuffers of the GL 3D device: creation with colour, multisample, depth and stencil storage (with the
// fallbacks when a kind of storage is refused), the pool's size matching, binding for a draw, attaching
// and detaching the script's textures with the multisample resolve, present and read-back. The device
// selects, configures and attaches targets only while its draw's scope is open, so these operations open
// none of their own (a nested scope would end the context's current use when it closes).
#include "render/stage3d/gl/gl_render_target.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "render/stage3d/gl/gl_constants.h"
#include "render/stage3d/gl/gl_device3d.h"
#include "render/stage3d/gl/gl_rectangle_texture3d.h"
#include "render/stage3d/gl/gl_texture3d.h"
#include "render/stage3d/gl/gl_texture_binding.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

using namespace host::gfx;
using namespace gl3d;

namespace {

int32_t nextPowerOfTwo(int32_t v) {
  return v <= 1 ? 1 : int32_t(std::bit_ceil(uint32_t(v)));
}

GLenum attachTargetOf(const GlTextureBinding& binding, int32_t face) {
  return binding.target == GL_TEXTURE_CUBE_MAP
             ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + std::clamp(face, 0, 5))
             : binding.target;
}

// A texture that becomes a render target before its first upload gets its GL storage first (a cube only on
// attachment 0).
void ensureTargetStorage(Texture3DBase* texture, bool withCube) {
  switch (texture->kind()) {
    case kResourceTexture:
      static_cast<GlTexture3D*>(texture)->ensureStorage(true);
      break;
    case kResourceCubeTexture:
      if (withCube) static_cast<GlCubeTexture3D*>(texture)->ensureStorage();
      break;
    case kResourceRectangleTexture:
      static_cast<GlRectangleTexture3D*>(texture)->ensureStorage(true);
      break;
    default:
      break;
  }
}

void deleteRenderbuffer(GLuint& name) {
  if (name) gl().glDeleteRenderbuffers(1, &name);
  name = 0;
}

}  // namespace

GlRenderTarget3D::GlRenderTarget3D(GlDevice3D* device, bool isBackBuffer)
    : isBackBuffer(isBackBuffer), device_(device) {
  if (device_) device_->addRenderTarget(this);
}

GlRenderTarget3D::~GlRenderTarget3D() {
  if (!device_) return;
  {
    GlContextScope scope(device_->platformContext(), kScopeResource, device_, kScopeExecute, device_);
    if (!scope.failed()) releaseAll();
  }
  device_->removeRenderTarget(this);
}

void GlRenderTarget3D::forgetDevice() {
  if (device_) device_->removeRenderTarget(this);
  device_ = nullptr;
}

void GlRenderTarget3D::bindFramebuffer() {
  if (device_->cache().framebuffer != int64_t(framebuffer)) {
    device_->cache().framebuffer = framebuffer;
    gl().glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  }
}

void GlRenderTarget3D::releaseAll() {
  if (!device_) return;
  device_->platformContext()->prepareForDelete();
  const GLFunctions& g = gl();
  for (GLuint& t : colourTextures) {
    if (t) g.glDeleteTextures(1, &t);
    t = 0;
  }
  for (GLuint& r : msaaColour) deleteRenderbuffer(r);
  deleteRenderbuffer(stencilBuffer);
  deleteRenderbuffer(depthBuffer);
  deleteRenderbuffer(depthStencilBuffer);
  if (framebuffer) {
    g.glDeleteFramebuffers(1, &framebuffer);
    if (device_->cache().framebuffer == int64_t(framebuffer)) device_->cache().framebuffer = -1;
  }
  framebuffer = 0;
  width = height = antialias = 0;
  depthAndStencil = optimizeFlag = false;
  format = 0;
  capacityWidth = capacityHeight = capacityAntialias = 0;
  capacityDepthAndStencil = capacityOptimize = false;
  capacityFormat = 0;
  std::memset(readRect, 0, sizeof readRect);
  std::memset(readDestination, 0, sizeof readDestination);
  multisampled = false;
  samples = 0;
  drawBuffersDirty = true;
}

bool GlRenderTarget3D::matchesWithSize(int32_t w, int32_t h, int32_t aa, bool ds, uint32_t fmt, bool optimize,
                                       int32_t* outWidth, int32_t* outHeight) {
  if (!device_) return false;
  if (device_->platformContext()->requiresPowerOfTwoTargets()) {
    w = nextPowerOfTwo(w);
    h = nextPowerOfTwo(h);
  }
  if (outWidth) *outWidth = w;
  if (outHeight) *outHeight = h;
  return w == capacityWidth && h == capacityHeight && ds == capacityDepthAndStencil &&
         aa == capacityAntialias && fmt == capacityFormat && optimize == capacityOptimize;
}

bool GlRenderTarget3D::matches(int32_t w, int32_t h, int32_t aa, bool ds, uint32_t fmt, bool optimize) {
  // The core asks whether the target serves the configuration; a smaller current size is set by configure.
  int32_t rw = 0, rh = 0;
  return matchesWithSize(w, h, aa, ds, fmt, optimize, &rw, &rh) && w == width && h == height;
}

bool GlRenderTarget3D::configure(int32_t w, int32_t h, int32_t aa, bool ds, uint32_t fmt, bool optimize,
                                 bool backBuffer) {
  if (!device_) return false;
  int32_t rw = 0, rh = 0;
  if (matchesWithSize(w, h, aa, ds, fmt, optimize, &rw, &rh)) {
    width = w;
    height = h;
    return true;
  }
  if (!create(rw, rh, aa, ds, fmt, optimize, backBuffer)) return false;
  width = w;
  height = h;
  return true;
}

bool GlRenderTarget3D::resize(int32_t w, int32_t h, int32_t aa, bool ds, uint32_t fmt, bool backBuffer) {
  if (!device_) return false;
  const bool platform = backBuffer && device_->platformContext()->rendersToPlatformSurface();
  if (platform != usesPlatformSurface || capacityWidth < w || capacityHeight < h ||
      (ds && !capacityDepthAndStencil) || aa != capacityAntialias || fmt != capacityFormat) {
    return create(w, h, aa, ds, fmt, false, backBuffer);
  }
  width = w;
  height = h;
  depthAndStencil = ds;
  return true;
}

bool GlRenderTarget3D::makeMultisampleStorage(GLenum internalFormat, int32_t* sampleCount) {
  const GLFunctions& g = gl();
  for (int32_t n = *sampleCount; n >= 1; n /= 2) {
    g.glRenderbufferStorageMultisample(GL_RENDERBUFFER, n, internalFormat, width, height);
    if (g.glGetError() == GL_NO_ERROR) {
      *sampleCount = n;
      return true;
    }
  }
  return false;
}

bool GlRenderTarget3D::create(int32_t w, int32_t h, int32_t aa, bool ds, uint32_t fmt, bool optimize,
                              bool backBuffer) {
  if (!device_) return false;
  releaseAll();
  GlStateCache& cache = device_->cache();
  cache.invalidateViewport();
  cache.invalidateScissor();
  PlatformGlContext3D* platform = device_->platformContext();
  const GLFunctions& g = gl();
  width = w;
  height = h;
  if (backBuffer && platform->rendersToPlatformSurface()) {
    usesPlatformSurface = true;
    if (fmt != 1) return false;
    if (!platform->configureSurface(w, h, aa, ds)) return false;
    platform->setSurfaceAntialias(aa);
    multisampled = aa != 0;
    samples = aa > 2 ? 4 : 1 << aa;
    if (!platform->bindSurfaceFramebuffer()) return false;
    cache.framebuffer = 0;
  } else {
    usesPlatformSurface = false;
    g.glGenFramebuffers(1, &framebuffer);
    if (framebuffer == 0) return false;
    g.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    cache.framebuffer = framebuffer;
    samples = 0;
    if (aa) {
      GLint most = 0;
      g.glGetIntegerv(GL_MAX_SAMPLES, &most);
      samples = g.glGetError() == GL_NO_ERROR ? std::min<int32_t>(most, 1 << aa) : 0;
    }
    // Colour.
    const GLenum target = platform->renderTargetTextureTarget();
    g.glGenTextures(1, &colourTextures[0]);
    if (colourTextures[0] == 0) return false;
    const GlFormatRow& row = device_->glFormat(fmt);
    g.glBindTexture(target, colourTextures[0]);
    g.glTexImage2D(target, 0, GLint(row.internalFormat), w, h, 0, row.pixelFormat, row.pixelType, nullptr);
    g.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    g.glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    g.glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, colourTextures[0], 0);
    multisampled = false;
    // Multisampling.
    if (fmt == 1 && samples > 0 &&
        (platform->glesMajorVersion() >= 3 || platform->hasExtension("GL_APPLE_framebuffer_multisample"))) {
      g.glGenRenderbuffers(1, &msaaColour[0]);
      if (msaaColour[0] == 0) return false;
      g.glBindRenderbuffer(GL_RENDERBUFFER, msaaColour[0]);
      int32_t n = samples;
      if (makeMultisampleStorage(GL_RGBA8, &n)) {
        samples = n;
        g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColour[0]);
        multisampled = g.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
      }
      if (!multisampled) {
        samples = 0;
        g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, colourTextures[0], 0);
        deleteRenderbuffer(msaaColour[0]);
      }
    }
    // Depth and stencil.
    if (ds) {
      g.glGenRenderbuffers(1, &depthStencilBuffer);
      if (depthStencilBuffer == 0) return false;
      g.glBindRenderbuffer(GL_RENDERBUFFER, depthStencilBuffer);
      if (multisampled) {
        g.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, w, h);
      } else {
        g.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
      }
      g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthStencilBuffer);
      g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencilBuffer);
      if (g.glGetError() != GL_NO_ERROR) {
        g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        deleteRenderbuffer(depthStencilBuffer);
        const auto storage = [&](GLenum internal) {
          if (multisampled) {
            g.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internal, w, h);
          } else {
            g.glRenderbufferStorage(GL_RENDERBUFFER, internal, w, h);
          }
          return g.glGetError() == GL_NO_ERROR;
        };
        g.glGenRenderbuffers(1, &depthBuffer);
        g.glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
        if (!(platform->hasExtension("GL_OES_depth24") && storage(GL_DEPTH_COMPONENT24)))
          storage(GL_DEPTH_COMPONENT16);
        g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
        g.glGenRenderbuffers(1, &stencilBuffer);
        g.glBindRenderbuffer(GL_RENDERBUFFER, stencilBuffer);
        storage(GL_STENCIL_INDEX8);
        g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencilBuffer);
        if (g.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
          g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
          deleteRenderbuffer(stencilBuffer);
        }
      }
      g.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    }
    // The offscreen back buffer's second colour texture, cleared to opaque black.
    if (backBuffer && !multisampled) {
      g.glGenTextures(1, &colourTextures[1]);
      if (colourTextures[1] == 0) return false;
      g.glBindTexture(target, colourTextures[1]);
      g.glTexImage2D(target, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      g.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      g.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      g.glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      g.glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, colourTextures[1], 0);
      g.glClearColor(0, 0, 0, 1);
      g.glClear(GL_COLOR_BUFFER_BIT);
      g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, colourTextures[0], 0);
    }
    g.glBindTexture(target, 0);
  }
  if (g.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
  cache.unitTexture[0] = 0;
  cache.framebuffer = -1;
  drawTextureIndex = 0;
  width = capacityWidth = w;
  height = capacityHeight = h;
  antialias = capacityAntialias = aa;
  depthAndStencil = capacityDepthAndStencil = ds;
  format = capacityFormat = fmt;
  optimizeFlag = capacityOptimize = optimize;
  return true;
}

bool GlRenderTarget3D::bindForDrawing() {
  if (!device_) return false;
  GlStateCache& cache = device_->cache();
  if (cache.framebuffer != int64_t(framebuffer)) {
    cache.framebuffer = framebuffer;
    cache.invalidateViewport();
    cache.invalidateScissor();
    if (usesPlatformSurface) {
      if (!device_->platformContext()->bindSurfaceFramebuffer()) return false;
    } else {
      gl().glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    }
  }
  if (!usesPlatformSurface && device_->profile() >= kProfileStandard && drawBuffersDirty) {
    gl().glDrawBuffers(4, drawBuffers);
    drawBuffersDirty = false;
  }
  if (!clearedOnce && (depthStencilBuffer || depthBuffer)) {
    const GLFunctions& g = gl();
    g.glClearStencil(0);
    g.glStencilMask(0xFF);
    g.glClearDepthf(0.0f);
    g.glDepthMask(GL_TRUE);
    g.glClearColor(0, 0, 0, 1);
    g.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    g.glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    clearedOnce = true;
  }
  return true;
}

void GlRenderTarget3D::setReadRectangle(int32_t x, int32_t y, int32_t w, int32_t h) {
  readRect[0] = x, readRect[1] = y, readRect[2] = w, readRect[3] = h;
}

void GlRenderTarget3D::setReadDestination(int32_t x, int32_t y) {
  readDestination[0] = x, readDestination[1] = y;
}

bool GlRenderTarget3D::attachColorChecked(Texture3DBase* texture, int32_t face) {
  if (!device_) return false;
  GlTextureBinding* binding = glTextureBindingOf(texture);
  if (!binding || attached[0]) return false;
  ensureTargetStorage(texture, true);
  attached[0] = binding;
  attachedFace[0] = face;
  if (!binding->prepareRenderTarget(face)) return false;
  const GLFunctions& g = gl();
  g.glActiveTexture(GL_TEXTURE0);
  g.glBindTexture(binding->target, binding->baseName);
  const GLenum attachTarget = attachTargetOf(*binding, face);
  if (!multisampled) {
    bindFramebuffer();
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, attachTarget, binding->baseName, 0);
  } else if (!texture->cleared) {
    // The multisampled colour starts from what the texture holds.
    GLuint temporary[2] = {};
    g.glGenFramebuffers(2, temporary);
    g.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, temporary[0]);
    g.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, attachTarget, binding->baseName, 0);
    g.glBindFramebuffer(GL_READ_FRAMEBUFFER, temporary[1]);
    g.glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColour[0]);
    g.glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    g.glDeleteFramebuffers(2, temporary);
    g.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    device_->cache().framebuffer = framebuffer;
  }
  if (!clearedOnce) clearedOnce = texture->cleared;
  texture->cleared = false;
  g.glBindTexture(binding->target, 0);
  binding->cachedSamplerWord = GlTextureBinding::kInvalidSamplerWord;
  device_->cache().unitTexture[0] = 0;
  device_->cache().invalidateViewport();
  return true;
}

bool GlRenderTarget3D::attachExtraColorChecked(Texture3DBase* texture, int32_t face, int32_t slot) {
  if (!device_ || slot < 1 || slot > 3) return false;
  GlTextureBinding* binding = glTextureBindingOf(texture);
  if (!binding || attached[slot]) return false;
  ensureTargetStorage(texture, false);
  attached[slot] = binding;
  attachedFace[slot] = face;
  if (!binding->prepareRenderTarget(face)) return false;
  const GLFunctions& g = gl();
  bindFramebuffer();
  drawBuffers[slot] = GL_COLOR_ATTACHMENT0 + GLenum(slot);
  if (multisampled) {
    if (!msaaColour[slot]) {
      g.glGenRenderbuffers(1, &msaaColour[slot]);
      g.glBindRenderbuffer(GL_RENDERBUFFER, msaaColour[slot]);
      g.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
      if (g.glGetError() != GL_NO_ERROR) return false;
    }
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + GLenum(slot), GL_RENDERBUFFER,
                                msaaColour[slot]);
    if (g.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
  } else {
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + GLenum(slot),
                             attachTargetOf(*binding, face), binding->baseName, 0);
  }
  binding->cachedSamplerWord = GlTextureBinding::kInvalidSamplerWord;
  device_->cache().unitTexture[0] = 0;
  device_->cache().invalidateViewport();
  drawBuffersDirty = true;
  return true;
}

void GlRenderTarget3D::detachColor(Texture3DBase* texture, int32_t face) {
  GlTextureBinding* binding = glTextureBindingOf(texture);
  if (!device_ || !binding || attached[0] != binding || attachedFace[0] != face) return;
  attached[0] = nullptr;
  bindFramebuffer();
  if (!binding->finishRenderTarget(face)) return;
  const GLenum attachTarget = attachTargetOf(*binding, face);
  if (multisampled) {
    resolveMultisample(binding->baseName, attachTarget, 0);
  } else {
    gl().glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, attachTarget, 0, 0);
  }
  if (texture->kind() == kResourceCubeTexture) {
    static_cast<GlCubeTexture3D*>(texture)->facesRenderedTo |= 1u << std::clamp(face, 0, 5);
  }
  device_->cache().invalidateViewport();
}

void GlRenderTarget3D::detachExtraColor(Texture3DBase* texture, int32_t face, int32_t slot) {
  GlTextureBinding* binding = glTextureBindingOf(texture);
  if (!device_ || slot < 1 || slot > 3 || !binding || attached[slot] != binding || attachedFace[slot] != face)
    return;
  attached[slot] = nullptr;
  bindFramebuffer();
  if (!binding->finishRenderTarget(face)) return;
  const GLenum attachment = GL_COLOR_ATTACHMENT0 + GLenum(slot);
  if (multisampled) {
    resolveMultisample(binding->baseName, attachTargetOf(*binding, face), slot);
    gl().glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, 0);
  } else {
    gl().glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, attachTargetOf(*binding, face), 0, 0);
  }
  drawBuffers[slot] = GL_NONE;
  device_->cache().invalidateViewport();
  drawBuffersDirty = true;
}

void GlRenderTarget3D::resolveMultisample(GLuint textureName, GLenum target, int32_t slot) {
  const GLFunctions& g = gl();
  GLuint temporary[2] = {};
  g.glGenFramebuffers(2, temporary);
  g.glBindFramebuffer(GL_READ_FRAMEBUFFER, temporary[0]);
  g.glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColour[slot]);
  g.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, temporary[1]);
  g.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, textureName, 0);
  device_->cache().invalidateScissor();
  device_->cache().scissor[0] = device_->cache().scissor[2] = 0;
  g.glDisable(GL_SCISSOR_TEST);
  g.glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  g.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  g.glDeleteFramebuffers(2, temporary);
  device_->cache().framebuffer = framebuffer;
}

void GlRenderTarget3D::presentBackBuffer() {
  if (!device_) return;
  if (device_->cache().framebuffer != 0) {
    device_->cache().framebuffer = 0;
    if (device_->platformContext()->rendersToPlatformSurface()) {
      device_->platformContext()->bindSurfaceFramebuffer();
    } else {
      gl().glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
  }
}

void GlRenderTarget3D::copyToTexture(GLuint name, GLenum target) {
  if (!device_) return;
  if (multisampled) {
    resolveMultisample(name, target, 0);
    return;
  }
  bindFramebuffer();
  gl().glBindTexture(target, name);
  gl().glCopyTexImage2D(target, 0, GL_RGB, 0, 0, width, height, 0);
  gl().glBindTexture(target, 0);
  device_->cache().unitTexture[0] = 0;
}

void GlRenderTarget3D::swapColourTextures() {
  if (!device_) return;
  drawTextureIndex ^= 1;
  bindFramebuffer();
  gl().glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                              device_->platformContext()->renderTargetTextureTarget(),
                              colourTextures[drawTextureIndex], 0);
}

// Rows come from GL bottom first and the canvas is top row first, so GL's bottom row of the block lands on
// the block's last canvas row: the image stands the right way up with its top-left corner at the destination
// point. BGRA, with a fallback to RGBA (red and blue exchanged) when the GL refuses BGRA.
void GlRenderTarget3D::readRows(uint8_t* destination, int32_t canvasHeight, int32_t stride, int32_t columns,
                                int32_t rows) {
  const GLFunctions& g = gl();
  PlatformGlContext3D* platform = device_->platformContext();
  const GLint x = platform->surfaceOffsetX() + readRect[0];
  const GLint y = platform->surfaceOffsetY() + platform->stageRectHeight() - rows - readRect[1];
  const size_t rowBytes = size_t(columns) * 4;
  const auto place = [&](const uint8_t* glRows, int32_t count, int32_t firstRow, bool swap) {
    for (int32_t r = 0; r < count; r++) {
      const int32_t d = readDestination[1] + rows - 1 - (firstRow + r);
      uint8_t* out = destination + ptrdiff_t(d) * stride + ptrdiff_t(readDestination[0]) * 4;
      const uint8_t* in = glRows + size_t(r) * rowBytes;
      if (!swap) {
        std::memcpy(out, in, rowBytes);
      } else {
        for (int32_t c = 0; c < columns; c++) {
          out[4 * c] = in[4 * c + 2], out[4 * c + 1] = in[4 * c + 1];
          out[4 * c + 2] = in[4 * c], out[4 * c + 3] = in[4 * c + 3];
        }
      }
    }
  };
  const auto readInto = [&](uint8_t* buffer, GLint atY, int32_t count) {
    while (g.glGetError() != GL_NO_ERROR) {
    }
    g.glReadPixels(x, atY, columns, count, GL_BGRA_EXT, GL_UNSIGNED_BYTE, buffer);
    if (g.glGetError() == GL_NO_ERROR) return false;
    g.glReadPixels(x, atY, columns, count, GL_RGBA, GL_UNSIGNED_BYTE, buffer);
    return true;
  };
  g.glPixelStorei(GL_PACK_ALIGNMENT, 4);
  std::unique_ptr<uint8_t, void (*)(void*)> buffer(
      static_cast<uint8_t*>(QZgc::systemAlloc(rowBytes * size_t(rows), 2)), QZgc::systemFree);
  if (buffer) {
    const bool swap = readInto(buffer.get(), y, rows);
    place(buffer.get(), rows, 0, swap);
    return;
  }
  // Without room for the whole block: one row at a time into a row of the canvas itself.
  for (int32_t r = 0; r < rows; r++) {
    const int32_t d = readDestination[1] + rows - 1 - r;
    uint8_t* out = destination + ptrdiff_t(d) * stride + ptrdiff_t(readDestination[0]) * 4;
    if (readInto(out, y + r, 1)) place(out, 1, r, true);
  }
}

void GlRenderTarget3D::readPixels(uint8_t* destination, int32_t canvasWidth, int32_t canvasHeight,
                                  int32_t stride, bool opaque) {
  if (!device_) return;
  const int32_t bytesPerPixel = canvasWidth == 0 ? 4 : stride / canvasWidth;
  if (bytesPerPixel == 0 || bytesPerPixel > stride) return;
  // Clipped to the canvas minus the destination point whether or not a read rectangle is set.
  int32_t columns = readRect[2] > 0 && readRect[2] < canvasWidth ? readRect[2] : canvasWidth;
  int32_t rows = readRect[3] > 0 && readRect[3] < canvasHeight ? readRect[3] : canvasHeight;
  columns = std::min(columns, canvasWidth - readDestination[0]);
  rows = std::min(rows, canvasHeight - readDestination[1]);
  columns = std::min(columns, width - readRect[0]);
  rows = std::min(rows, height - readRect[1]);
  if (!destination || rows <= 0 || columns <= 0 || readDestination[0] < 0 || readDestination[1] < 0 ||
      int64_t(columns) * 4 > stride) {
    return;
  }
  const GLFunctions& g = gl();
  GLint previousFramebuffer = 0;
  g.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
  GLuint temporary = 0, resolveBuffer = 0;
  if (colourTextures[0]) {
    if (multisampled) resolveMultisample(colourTextures[drawTextureIndex], GL_TEXTURE_2D, 0);
    g.glGenFramebuffers(1, &temporary);
    g.glBindFramebuffer(GL_FRAMEBUFFER, temporary);
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                             colourTextures[drawTextureIndex], 0);
  } else if (usesPlatformSurface && multisampled) {
    int32_t surfaceWidth = 0, surfaceHeight = 0;
    device_->platformContext()->displaySurfaceSize(&surfaceWidth, &surfaceHeight);
    g.glGenRenderbuffers(1, &resolveBuffer);
    g.glBindRenderbuffer(GL_RENDERBUFFER, resolveBuffer);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, surfaceWidth, surfaceHeight);
    g.glGenFramebuffers(1, &temporary);
    g.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, temporary);
    g.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveBuffer);
    g.glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previousFramebuffer));
    g.glBlitFramebuffer(0, 0, surfaceWidth, surfaceHeight, 0, 0, surfaceWidth, surfaceHeight,
                        GL_COLOR_BUFFER_BIT, GL_NEAREST);
    g.glBindFramebuffer(GL_FRAMEBUFFER, temporary);
  } else if (!usesPlatformSurface) {
    g.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  }
  readRows(destination, canvasHeight, stride, columns, rows);
  g.glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previousFramebuffer));
  if (temporary) g.glDeleteFramebuffers(1, &temporary);
  deleteRenderbuffer(resolveBuffer);
  device_->cache().framebuffer = -1;
  if (opaque) {
    for (int32_t r = 0; r < rows; r++) {
      uint8_t* out =
          destination + ptrdiff_t(readDestination[1] + r) * stride + ptrdiff_t(readDestination[0]) * 4;
      for (int32_t c = 0; c < columns; c++) out[4 * c + 3] = 0xFF;
    }
  }
}

}  // namespace coreplayer
