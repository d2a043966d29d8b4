// The EAGL render interface: drawable storage from the stage view's layer, the multisample framebuffer and
// its resolve, presenting, the pixel-format table and the device quirks.
#include "render/gl/device/eagl_render_interface.h"

#include <cstring>

#include "platform/host/gfx/eagl_context.h"
#include "render/gl/device/gl_framebuffer_set.h"
#include "render/gl/device/gl_support.h"

namespace coreplayer {

using namespace host::gfx;

namespace {

// Samples by position within a group of six (and the retained-backing half), as the table has them.
constexpr int32_t kSixSamples[6] = {2, 1, 0, 2, 1, 0};

struct FormatTable {
  GLPixelFormat entries[32];
  FormatTable() {
    for (int32_t i = 0; i < 24; i++) {
      const int32_t group = i / 6;
      const bool rgb565 = group == 1 || group == 3;
      const bool depth = group < 2;
      entries[i] = GLPixelFormat{rgb565 ? 5 : 8,
                                 rgb565 ? 6 : 8,
                                 rgb565 ? 5 : 8,
                                 rgb565 ? 0 : 8,
                                 rgb565 ? 16 : 32,
                                 depth ? 24 : 0,
                                 depth ? 8 : 0,
                                 kSixSamples[i % 6],
                                 0,
                                 (i % 6) >= 3 ? 1 : 0,
                                 i};
    }
    for (int32_t i = 24; i < 32; i++) {
      const bool rgb565 = i >= 28;
      const bool depth = (i % 2) == 0;
      entries[i] = GLPixelFormat{rgb565 ? 5 : 8,
                                 rgb565 ? 6 : 8,
                                 rgb565 ? 5 : 8,
                                 rgb565 ? 0 : 8,
                                 32,
                                 depth ? 24 : 0,
                                 depth ? 8 : 0,
                                 4,
                                 0,
                                 (i % 4) >= 2 ? 1 : 0,
                                 i};
    }
  }
};

class KeepRenderbufferBinding {
 public:
  KeepRenderbufferBinding() { gl().glGetIntegerv(GL_RENDERBUFFER_BINDING, &previous_); }
  ~KeepRenderbufferBinding() { gl().glBindRenderbuffer(GL_RENDERBUFFER, GLuint(previous_)); }
  KeepRenderbufferBinding(const KeepRenderbufferBinding&) = delete;
  KeepRenderbufferBinding& operator=(const KeepRenderbufferBinding&) = delete;

 private:
  GLint previous_ = 0;
};

}  // namespace

const GLPixelFormat* eaglPixelFormats() {
  static const FormatTable table;
  return table.entries;
}

bool eaglFormatIsRGB565(int32_t index) {
  return (index >= 6 && index <= 11) || (index >= 18 && index <= 23);
}

bool eaglFormatRetainsBacking(int32_t index) {
  return index >= 0 && index < 32 && eaglPixelFormats()[index].retainedBacking != 0;
}

EAGLRenderInterface::EAGLRenderInterface(GPUPlatformPlayer* player) : IGPURenderInterface(player) {}

EAGLRenderInterface::~EAGLRenderInterface() = default;

const GLPixelFormat* EAGLRenderInterface::pixelFormats(int32_t, int32_t* count) {
  *count = 32;
  return eaglPixelFormats();
}

bool EAGLRenderInterface::platformSetup() {
  context_ = player_->mainGLContext();
  layer_ = player_->stageGLLayer();
  if (!context_ || !layer_) return false;
  layer_->setOpaque(true);
  needsStorage_ = true;
  return true;
}

bool EAGLRenderInterface::makeCurrent() {
  // Always through EGL: another GL user of the thread (the window's own renderer) may have made its context
  // current behind the stand-in's back, so the stand-in's record of the current context cannot be trusted.
  return context_ && EAGLContext::setCurrentContext(context_);
}

bool EAGLRenderInterface::setDrawableProperties(int32_t kind, int32_t formatIndex) {
  if (kind >= 0 && kind < 3) formats_[kind] = formatIndex;
  layer_ = player_->stageGLLayer();
  if (!layer_) return false;
  EAGLDrawableProperties properties;
  properties.retainedBacking = eaglFormatRetainsBacking(formatIndex);
  properties.colorFormat = eaglFormatIsRGB565(formatIndex) ? kEAGLColorFormatRGB565 : kEAGLColorFormatRGBA8;
  layer_->setDrawableProperties(properties);
  needsStorage_ = true;
  return true;
}

bool EAGLRenderInterface::drawableSize(int32_t* width, int32_t* height) {
  if (!drawable_) return false;
  const GLFunctions& g = gl();
  GLint previous = 0;
  g.glGetIntegerv(GL_RENDERBUFFER_BINDING, &previous);
  g.glBindRenderbuffer(GL_RENDERBUFFER, drawable_);
  GLint w = 0, h = 0;
  g.glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &w);
  g.glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &h);
  g.glBindRenderbuffer(GL_RENDERBUFFER, 0);
  g.glBindRenderbuffer(GL_RENDERBUFFER, GLuint(previous));
  *width = w;
  *height = h;
  return true;
}

void EAGLRenderInterface::deleteDrawable() {
  const GLFunctions& g = gl();
  if (samples_ && multisampleFramebuffer_) {
    g.glDeleteRenderbuffers(1, &multisampleColour_);
    g.glDeleteRenderbuffers(1, &multisampleDepthStencil_);
    g.glDeleteFramebuffers(1, &multisampleFramebuffer_);
    multisampleColour_ = multisampleDepthStencil_ = multisampleFramebuffer_ = 0;
  }
  if (resolveFramebuffer_) g.glDeleteFramebuffers(1, &resolveFramebuffer_);
  resolveFramebuffer_ = 0;
  if (drawable_) {
    if (context_ && EAGLContext::currentContext() == context_) {
      KeepRenderbufferBinding keep;
      g.glBindRenderbuffer(GL_RENDERBUFFER, drawable_);
      context_->renderbufferStorage(GL_RENDERBUFFER, nullptr);
    }
    g.glDeleteRenderbuffers(1, &drawable_);
    drawable_ = 0;
  }
  needsStorage_ = true;
}

bool EAGLRenderInterface::createDrawable() {
  const GLFunctions& g = gl();
  if (!context_ || !layer_) return false;
  if (samples_ >= 1 && !multisampleFramebuffer_) {
    g.glGenFramebuffers(1, &resolveFramebuffer_);
    g.glGenFramebuffers(1, &multisampleFramebuffer_);
    g.glBindFramebuffer(GL_FRAMEBUFFER, multisampleFramebuffer_);
    g.glGenRenderbuffers(1, &multisampleColour_);
    g.glGenRenderbuffers(1, &multisampleDepthStencil_);
  }
  if (!drawable_) {
    g.glGenRenderbuffers(1, &drawable_);
    if (!noGLError(player_->gpuCorePlayer())) return false;
  } else if (needsStorage_) {
    g.glFlush();
    KeepRenderbufferBinding keep;
    g.glBindRenderbuffer(GL_RENDERBUFFER, drawable_);
    context_->renderbufferStorage(GL_RENDERBUFFER, nullptr);
  }
  if (needsStorage_) {
    needsStorage_ = false;
    bool stored;
    {
      KeepRenderbufferBinding keep;
      g.glBindRenderbuffer(GL_RENDERBUFFER, drawable_);
      stored = context_->renderbufferStorage(GL_RENDERBUFFER, layer_);
    }
    if (!stored) {
      setSurfaceLost();
      return false;
    }
    storageJustAllocated_ = true;
    if (samples_ && glExtensionEntryPoints().renderbufferStorageMultisample) {
      int32_t w = 0, h = 0;
      drawableSize(&w, &h);
      auto storage = glExtensionEntryPoints().renderbufferStorageMultisample;
      g.glBindFramebuffer(GL_FRAMEBUFFER, multisampleFramebuffer_);
      g.glBindRenderbuffer(GL_RENDERBUFFER, multisampleColour_);
      storage(GL_RENDERBUFFER, samples_, GL_RGBA8, w, h);
      g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, multisampleColour_);
      if (packedDepthStencil) {
        g.glBindRenderbuffer(GL_RENDERBUFFER, multisampleDepthStencil_);
        storage(GL_RENDERBUFFER, samples_, GL_DEPTH24_STENCIL8, w, h);
        g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                    multisampleDepthStencil_);
      }
      if (g.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
    }
  }
  clearChangeBits();
  return true;
}

bool EAGLRenderInterface::attachScreenFramebufferSet(GLFramebufferSet* set) {
  const bool force = storageJustAllocated_;
  storageJustAllocated_ = false;
  screenSet_ = set;
  if (!set) return false;
  return set->attachFinalRenderbuffer(samples_ ? multisampleColour_ : drawable_, force);
}

int32_t EAGLRenderInterface::setPendingSampleCount(int32_t count) {
  pendingSamples_ = count;
  samplesPending_ = true;
  return count;
}

bool EAGLRenderInterface::present() {
  const GLFunctions& g = gl();
  GLint previous = 0;
  g.glGetIntegerv(GL_RENDERBUFFER_BINDING, &previous);
  if (samples_ && !samplesPending_ && multisampleFramebuffer_) {
    g.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFramebuffer_);
    g.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, drawable_);
    g.glBindFramebuffer(GL_READ_FRAMEBUFFER, multisampleFramebuffer_);
    int32_t w = 0, h = 0;
    drawableSize(&w, &h);
    GLint major = 0;
    g.glGetIntegerv(GL_MAJOR_VERSION, &major);
    const bool error = g.glGetError() != GL_NO_ERROR;
    if ((error || major < 3) && glExtensionEntryPoints().resolveMultisample) {
      reinterpret_cast<void (*)()>(glExtensionEntryPoints().resolveMultisample)();
    } else if (glExtensionEntryPoints().blitFramebuffer) {
      glExtensionEntryPoints().blitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    g.glBindFramebuffer(GL_FRAMEBUFFER, resolveFramebuffer_);
  }
  g.glBindRenderbuffer(GL_RENDERBUFFER, drawable_);
  if (discardAfterPresent_ && glExtensionEntryPoints().discardFramebuffer) {
    const GLenum attachments[2] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
    glExtensionEntryPoints().discardFramebuffer(GL_FRAMEBUFFER, 2, attachments);
  }
  const bool presented = context_ && context_->presentRenderbuffer(GL_RENDERBUFFER);
  if (presented) {
    if (samples_ && !samplesPending_ && multisampleFramebuffer_) {
      g.glBindFramebuffer(GL_FRAMEBUFFER, multisampleFramebuffer_);
      g.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    if (samplesPending_) {
      samples_ = pendingSamples_;
      needsStorage_ = true;
      createDrawable();
      setOffscreenLevel0Samples(samples_);
      if (screenSet_) screenSet_->markForRebuild();
      samplesPending_ = false;
      if (screenSet_) screenSet_->attachFinalRenderbuffer(samples_ ? multisampleColour_ : drawable_, true);
    }
  }
  g.glBindRenderbuffer(GL_RENDERBUFFER, GLuint(previous));
  return presented;
}

bool EAGLRenderInterface::applyQuirks() {
  antiAliasLevels = 2;
  exactColour = false;
  exactAlpha = false;
  flag = true;
  coverageAllowed = false;
  const bool flags[8] = {false, false, false, true, true, false, false, true};
  std::memcpy(rendererFlags, flags, sizeof flags);
  lateFlags[0] = true;
  const char* renderer = reinterpret_cast<const char*>(gl().glGetString(GL_RENDERER));
  const std::string text = renderer ? renderer : "";
  if (glMajor() > 1 || extensionVendor(extensions().c_str(), "texture_2D_limited_npot") == kExtAPPLE) {
    powerOfTwoTextures = false;
  } else {
    powerOfTwoTextures =
        text.find("PowerVR") != std::string::npos || text.find("Apple Software") != std::string::npos;
  }
  multisampleScissorExact = text.find("llvmpipe") == std::string::npos;
  packedDepthStencil = true;
  retainedBackingAllowed = false;
  bgraTextureFormat = 0;
  discardAfterPresent_ = discard == kExtEXT || discard == kExtCore;
  if (player_->systemVersion() >= 6.0) lateFlags[1] = false;
  return true;
}

void* EAGLRenderInterface::lookupFunction(const char* name) {
  if (!name) return nullptr;
  const GLFunctions& g = gl();
  const std::string n(name);
  // This GL exports no APPLE names; the core functions of the same meaning stand in for them.
  if (n == "glRenderbufferStorageMultisampleAPPLE" || n == "glRenderbufferStorageMultisample")
    return reinterpret_cast<void*>(g.glRenderbufferStorageMultisample);
  if (n == "glDiscardFramebufferEXT") return reinterpret_cast<void*>(g.glDiscardFramebufferEXT);
  if (n == "glInvalidateFramebuffer") return reinterpret_cast<void*>(g.glInvalidateFramebuffer);
  if (n == "glBlitFramebuffer") return reinterpret_cast<void*>(g.glBlitFramebuffer);
  // No resolve entry point exists here; a resolve goes through the blit (GL 3 on this platform).
  if (n == "glResolveMultisampleFramebufferAPPLE") return nullptr;
  return nullptr;
}

}  // namespace coreplayer
