// The framebuffer set: its configuration, the lazy rebuild (framebuffers, resolve steps, renderbuffers and
// textures, sized and attached), binding, the final renderbuffer, resolving and release.
#include "render/gl/device/gl_framebuffer_set.h"

#include <algorithm>

#include "render/gl/device/gl_display_context.h"
#include "render/gl/device/gl_support.h"
#include "render/gl/device/gpu_render_interface.h"

namespace coreplayer {

using namespace host::gfx;

namespace {

constexpr GLenum kCoverageComponent4NV = 0x8ED1;
constexpr GLenum kCoverageAttachmentNV = 0x8ED2;

const char kBlitVertex[] =
    "attribute vec2 posAttr;\n"
    "attribute vec2 texAttr;\n"
    "varying vec2   texVary;\n"
    "void main() {\n"
    "  gl_Position.xy = 2.0*posAttr - 1.0;\n"
    "  gl_Position.zw = vec2(0.0, 1.0);\n"
    "  texVary = texAttr;\n"
    "}\n";

const char kBlitFragment[] =
    "precision mediump float;\n"
    "varying vec2      texVary;\n"
    "uniform sampler2D img;\n"
    "void main() {\n"
    "  gl_FragColor = texture2D(img, texVary);\n"
    "}\n";

bool powerOfTwo(int32_t n) {
  return n > 0 && (n & (n - 1)) == 0;
}

int32_t roundUpPowerOfTwo(int32_t n) {
  int64_t p = 1;
  while (p < n) p <<= 1;
  return int32_t(std::min<int64_t>(p, 1 << 30));
}

int32_t roundUp32(int32_t n) {
  return int32_t(std::min<int64_t>((int64_t{n} + 31) & ~int64_t{31}, INT32_MAX & ~31));
}

}  // namespace

GLFramebufferSet::GLFramebufferSet(GLDisplayContext* owner)
    : GLResource(owner), owner_(owner), ri_(owner ? owner->renderInterface() : nullptr) {}

GLFramebufferSet::~GLFramebufferSet() {
  release();
}

void GLFramebufferSet::configureAsScreen(int32_t width, int32_t height) {
  if (!screen_) {
    screen_ = true;
    ownerTexture_ = 0;
    colourIsTexture_[0] = colourIsTexture_[1] = false;
    rebuild_ = true;
  }
  if (width != width_ || height != height_) {
    width_ = width;
    height_ = height;
    rebuild_ = true;
  }
}

void GLFramebufferSet::configureOwnColour(int32_t width, int32_t height) {
  if (screen_ || ownerTexture_) {
    screen_ = false;
    ownerTexture_ = 0;
    rebuild_ = true;
  }
  if (width != width_ || height != height_) {
    width_ = width;
    height_ = height;
    rebuild_ = true;
  }
}

void GLFramebufferSet::configureOwnerTexture(GLuint texture, int32_t width, int32_t height,
                                             bool colourIsTexture) {
  if (texture != ownerTexture_ || colourIsTexture != colourIsTexture_[0] || screen_) {
    screen_ = false;
    ownerTexture_ = texture;
    colourIsTexture_[0] = colourIsTexture;
    rebuild_ = true;
  }
  if (width != width_ || height != height_) {
    width_ = width;
    height_ = height;
    rebuild_ = true;
  }
}

void GLFramebufferSet::setLevel(int32_t level) {
  if (level != level_) rebuild_ = true;
  level_ = level;
}

void GLFramebufferSet::setSamples(int32_t samples) {
  if (samples != samples_) rebuild_ = true;
  samples_ = samples;
}

void GLFramebufferSet::setSingleSample(bool on) {
  if (on != singleSample_) rebuild_ = true;
  singleSample_ = on;
}

void GLFramebufferSet::setDepthAndStencil(bool on) {
  if (on != depthStencil_) rebuild_ = true;
  depthStencil_ = on;
}

bool GLFramebufferSet::ownerNeedsColour2() const {
  return ownerTexture_ && !colourIsTexture_[0] && !colourIsTexture_[1] && !(ri_ && ri_->rendererFlags[7]);
}

void GLFramebufferSet::release() {
  const GLFunctions& g = gl();
  if (owner_) owner_->markFramebufferUnbound();
  for (GLuint& f : fb_) {
    if (f) g.glDeleteFramebuffers(1, &f);
    f = 0;
  }
  for (int32_t slot = 0; slot < 7; slot++) {
    if (rb_[slot] && slot != kFinal) g.glDeleteRenderbuffers(1, &rb_[slot]);
    if (slot != kFinal) rb_[slot] = 0;
    rbWidth_[slot] = rbHeight_[slot] = rbSamples_[slot] = rbCoverage_[slot] = 0;
  }
  for (int32_t i = 0; i < 3; i++) {
    if (tex_[i]) g.glDeleteTextures(1, &tex_[i]);
    tex_[i] = 0;
    texWidth_[i] = texHeight_[i] = 0;
  }
  blitProgram_.reset();
  posAttr_ = texAttr_ = img_ = -1;
  framebuffers_ = textures_ = steps_ = 0;
  lastFilter_ = 0;
  rebuild_ = true;
}

bool GLFramebufferSet::allocateRenderbuffer(int32_t slot, const GLenum* formats, int32_t formatCount,
                                            int32_t width, int32_t height, int32_t samples, int32_t coverage,
                                            bool exact) {
  const GLFunctions& g = gl();
  const bool fits = rb_[slot] && rbSamples_[slot] == samples && rbCoverage_[slot] == coverage &&
                    (exact ? (rbWidth_[slot] == width && rbHeight_[slot] == height)
                           : (rbWidth_[slot] >= width && rbHeight_[slot] >= height));
  if (fits) return true;
  if (!exact && rb_[slot]) {
    width = std::max(width, rbWidth_[slot]);
    height = std::max(height, rbHeight_[slot]);
  }
  if (!rb_[slot]) g.glGenRenderbuffers(1, &rb_[slot]);
  g.glBindRenderbuffer(GL_RENDERBUFFER, rb_[slot]);
  auto storage = glExtensionEntryPoints().renderbufferStorageMultisample;
  for (int32_t i = 0; i < formatCount; i++) {
    if (samples > 1 && storage) {
      storage(GL_RENDERBUFFER, samples, formats[i], width, height);
    } else {
      g.glRenderbufferStorage(GL_RENDERBUFFER, formats[i], width, height);
    }
    const GLenum error = g.glGetError();
    if (error == GL_NO_ERROR) {
      rbWidth_[slot] = width;
      rbHeight_[slot] = height;
      rbSamples_[slot] = samples;
      rbCoverage_[slot] = coverage;
      return true;
    }
    if (error == GL_OUT_OF_MEMORY) return false;
  }
  return false;
}

bool GLFramebufferSet::allocateTexture(int32_t index, int32_t width, int32_t height, bool exact) {
  const GLFunctions& g = gl();
  const bool fits = tex_[index] && (exact ? (texWidth_[index] == width && texHeight_[index] == height)
                                          : (texWidth_[index] >= width && texHeight_[index] >= height));
  if (fits) return true;
  if (!tex_[index]) g.glGenTextures(1, &tex_[index]);
  g.glBindTexture(GL_TEXTURE_2D, tex_[index]);
  const bool sixteen = ri_ && ri_->rendererFlags[5];
  g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA,
                 sixteen ? GL_UNSIGNED_SHORT_4_4_4_4 : GL_UNSIGNED_BYTE, nullptr);
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // The texture's filter is nearest again, whatever the last bind set: the next bind sets its own.
  lastFilter_ = 0;
  if (g.glGetError() != GL_NO_ERROR) return false;
  texWidth_[index] = width;
  texHeight_[index] = height;
  return true;
}

bool GLFramebufferSet::rebuild() {
  if (!ri_ || width_ <= 0 || height_ <= 0) return false;
  const GLFunctions& g = gl();
  GLSampleMode explicitMode;
  explicitMode.samples = samples_;
  const GLSampleMode& entry = samples_ > 1 && !singleSample_ && !screen_
                                  ? explicitMode
                                  : ri_->levelEntry(singleSample_ ? 0 : level_, screen_ ? 1 : 0);
  const int32_t samples = entry.samples;
  const int32_t coverage = entry.coverageSamples;
  const bool finalRenderbuffer = screen_ && rb_[kFinal] != 0;
  const bool exactRule =
      finalRenderbuffer ||
      (!singleSample_ && (ri_->framebufferObjects == kExtCore || ri_->framebufferObjects == kExtOES));
  bool resolveNeeded = samples > 1 || coverage > 1;
  if (!resolveNeeded && ownerTexture_ && colourIsTexture_[0] && exactRule && ri_->powerOfTwoTextures &&
      !(powerOfTwo(width_) && powerOfTwo(height_)))
    resolveNeeded = true;
  const bool colourIntoTexture = ownerTexture_ || colourIsTexture_[1] || ri_->rendererFlags[7];

  // The framebuffers and steps, numbered in the order they are added.
  int32_t fbs = 0, texs = 0;
  steps_ = 0;
  for (int32_t i = 0; i < 3; i++) {
    fbTexture_[i] = -1;
    fbColourRenderbuffer_[i] = false;
  }
  if (samples < 2 && (coverage < 2 || entry.coverage) && colourIntoTexture) {
    fbTexture_[0] = finalRenderbuffer ? -1 : texs++;
  } else {
    fbColourRenderbuffer_[0] = true;
  }
  fbs = 1;
  // A target's last framebuffer draws into the attached renderbuffer (no texture of its own).
  auto addTarget = [&] {
    fbTexture_[fbs] = finalRenderbuffer ? -1 : texs++;
    fbs++;
  };
  if (ri_->framebufferBlit) {
    if (resolveNeeded) {
      stepList_[steps_++] = Step{kStepBlit, fbs - 1, fbs, -1};
      addTarget();
    }
  } else if (ri_->multisample == kExtAPPLE) {
    if (resolveNeeded) {
      stepList_[steps_++] = Step{kStepMultisampleResolve, fbs - 1, fbs, -1};
      addTarget();
    }
  } else {
    if (resolveNeeded) {
      stepList_[steps_++] = Step{kStepCopyToTexture, fbs - 1, -1, texs};
      texs++;
    }
    if (screen_ && texs > 0) {
      stepList_[steps_++] = Step{kStepBlitProgram, -1, fbs, texs - 1};
      addTarget();
    }
  }
  // Without an attached renderbuffer the screen's final step draws into the window's framebuffer (0).
  if (screen_ && !finalRenderbuffer && fbs > 1) {
    fbs--;
    if (fbTexture_[fbs] >= 0) texs--;
    fbTexture_[fbs] = -1;
  }
  if (ownerTexture_ && texs > 0) texs--;
  const bool wantDepthStencil = !singleSample_ || depthStencil_;

  // Sizes.
  int32_t w = width_, h = height_;
  if (!screen_ && ri_->powerOfTwoTextures) {
    w = roundUpPowerOfTwo(w);
    h = roundUpPowerOfTwo(h);
  }
  if (finalRenderbuffer) {
    ri_->drawableSize(&w, &h);
  } else {
    w = roundUp32(w);
    h = roundUp32(h);
  }
  renderWidth_ = w;
  renderHeight_ = h;

  // Framebuffer names: made up to the count, the surplus deleted, every attachment detached.
  for (int32_t i = 0; i < 3; i++) {
    if (i < fbs && !fb_[i]) g.glGenFramebuffers(1, &fb_[i]);
    if (i >= fbs && fb_[i]) {
      g.glDeleteFramebuffers(1, &fb_[i]);
      fb_[i] = 0;
    }
  }
  if (g.glGetError() != GL_NO_ERROR) {
    release();
    return false;
  }
  for (int32_t i = 0; i < fbs; i++) {
    owner_->bindFramebuffer(fb_[i]);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
  }

  // Renderbuffers.
  const bool sixteen = ri_->rendererFlags[5];
  const GLenum colourFormats[3] = {sixteen ? GL_RGBA4 : GL_RGBA8, sixteen ? GL_RGBA8 : GL_RGBA4, GL_RGBA};
  bool ok = true;
  if (fbColourRenderbuffer_[0])
    ok = ok && allocateRenderbuffer(kColour, colourFormats, 3, w, h, samples, coverage, exactRule);
  if (ok && ownerNeedsColour2()) ok = allocateRenderbuffer(kColour2, colourFormats, 3, w, h, 0, 0, exactRule);
  if (ok && wantDepthStencil) {
    if (ri_->packedDepthStencil) {
      const GLenum packed[1] = {GL_DEPTH24_STENCIL8};
      ok = allocateRenderbuffer(kDepthStencil, packed, 1, w, h, samples, coverage, exactRule);
    } else {
      const GLenum depth[2] = {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT};
      const GLenum stencil[1] = {GL_STENCIL_INDEX8};
      ok = allocateRenderbuffer(kDepth, depth, 2, w, h, samples, coverage, exactRule) &&
           allocateRenderbuffer(kStencil, stencil, 1, w, h, samples, coverage, exactRule);
    }
  }
  if (ok && entry.coverage) {
    const GLenum cov[1] = {kCoverageComponent4NV};
    ok = allocateRenderbuffer(kCoverage, cov, 1, w, h, samples, coverage, exactRule);
  }
  for (int32_t i = 0; ok && i < texs; i++) ok = allocateTexture(i, w, h, exactRule && i == 0);
  for (int32_t i = texs; i < 3; i++) {
    if (tex_[i]) g.glDeleteTextures(1, &tex_[i]);
    tex_[i] = 0;
    texWidth_[i] = texHeight_[i] = 0;
  }
  framebuffers_ = fbs;
  textures_ = texs;
  if (!ok) {
    release();
    return false;
  }

  // Attachments: depth and stencil and the drawing colour on the first framebuffer, each framebuffer's
  // texture or the attached renderbuffer.
  for (int32_t i = 0; i < fbs && ok; i++) {
    owner_->bindFramebuffer(fb_[i]);
    if (i == 0 && wantDepthStencil) {
      if (ri_->packedDepthStencil) {
        g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb_[kDepthStencil]);
        g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                    rb_[kDepthStencil]);
      } else {
        g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb_[kDepth]);
        g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb_[kStencil]);
      }
    }
    if (i == 0 && entry.coverage)
      g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, kCoverageAttachmentNV, GL_RENDERBUFFER, rb_[kCoverage]);
    const bool owners = fbTexture_[i] >= 0 && fbTexture_[i] == texs && ownerTexture_;
    if (fbColourRenderbuffer_[i]) {
      g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb_[kColour]);
    } else if (owners) {
      continue;  // the owner's texture is attached at bind
    } else if (fbTexture_[i] >= 0) {
      g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex_[fbTexture_[i]], 0);
    } else if (finalRenderbuffer) {
      g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb_[kFinal]);
    }
    if (g.glGetError() == GL_OUT_OF_MEMORY ||
        g.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
      ok = false;
  }
  if (!ok) {
    release();
    return false;
  }
  if (texs > 0) {
    drawnWidth_ = texWidth_[texs - 1];
    drawnHeight_ = texHeight_[texs - 1];
  } else if (rb_[kColour] && fbColourRenderbuffer_[0]) {
    drawnWidth_ = rbWidth_[kColour];
    drawnHeight_ = rbHeight_[kColour];
  } else {
    drawnWidth_ = w;
    drawnHeight_ = h;
  }
  rebuild_ = false;
  appliedLevel_ = singleSample_ ? 0 : level_;
  appliedSingleSample_ = singleSample_;
  appliedDepthStencil_ = depthStencil_;
  return true;
}

bool GLFramebufferSet::bind(const SRECT* viewport, bool setViewport) {
  if (!owner_) return false;
  const GLFunctions& g = gl();
  if (rebuild_) {
    owner_->markFramebufferUnbound();
    if (!rebuild()) return false;
  }
  if (ownerTexture_) {
    for (int32_t i = 0; i < framebuffers_; i++) {
      if (fbTexture_[i] != textures_) continue;
      owner_->bindFramebuffer(fb_[i]);
      if (ownerNeedsColour2()) {
        g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb_[kColour2]);
      } else {
        g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, ownerTexture_, 0);
      }
      if (g.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
    }
  }
  owner_->bindFramebuffer(fb_[0]);
  if (setViewport) owner_->setViewport(viewport ? *viewport : SRECT{0, width_, 0, height_}, 1.0f);
  return true;
}

void GLFramebufferSet::detach() {
  if (!ownerTexture_ || !owner_) return;
  const GLFunctions& g = gl();
  for (int32_t i = 0; i < framebuffers_; i++) {
    if (fbTexture_[i] != textures_) continue;
    owner_->bindFramebuffer(fb_[i]);
    if (ownerNeedsColour2()) {
      g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
    } else {
      g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    }
  }
  g.glBindRenderbuffer(GL_RENDERBUFFER, 0);
}

bool GLFramebufferSet::attachFinalRenderbuffer(GLuint renderbuffer, bool force) {
  if (!owner_) return false;
  const GLFunctions& g = gl();
  const bool changed = rb_[kFinal] != renderbuffer;
  rb_[kFinal] = renderbuffer;
  screenAttached_ = true;
  if (rebuild_ || changed) {
    attaching_ = true;
    const bool built = rebuild();
    attaching_ = false;
    if (!built) return false;
    return true;  // the rebuild attached it
  }
  if (!force) return true;
  owner_->bindFramebuffer(fb_[framebuffers_ - 1]);
  g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
  if (g.glGetError() != GL_NO_ERROR ||
      g.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    rb_[kFinal] = 0;
    screenAttached_ = false;
    return false;
  }
  return true;
}

bool GLFramebufferSet::bindTexture(int32_t unit, int32_t smoothing) {
  if (rebuild_ && !rebuild()) return false;
  if (textures_ <= 0) return false;
  bindTextureWithSmoothing(tex_[textures_ - 1], unit, smoothing, &lastFilter_);
  return true;
}

GLuint GLFramebufferSet::ensureBlitProgram() {
  if (blitProgram_) return blitProgram_->program();
  auto made = std::make_unique<GlShaderProgram>();
  made->setSources(kBlitVertex, kBlitFragment);
  if (!made->compileAndLinkProgram({})) return 0;
  blitProgram_ = std::move(made);
  const GLuint program = blitProgram_->program();
  posAttr_ = gl().glGetAttribLocation(program, "posAttr");
  texAttr_ = gl().glGetAttribLocation(program, "texAttr");
  img_ = gl().glGetUniformLocation(program, "img");
  return program;
}

void GLFramebufferSet::drawBlitProgram(const SRECT& area, int32_t textureWidth, int32_t textureHeight) {
  if (!ensureBlitProgram() || textureWidth <= 0 || textureHeight <= 0) return;
  const GLFunctions& g = gl();
  const float x0 = float(area.xmin) / float(width_), x1 = float(area.xmax) / float(width_);
  const float y0 = float(area.ymin) / float(height_), y1 = float(area.ymax) / float(height_);
  const float u0 = float(area.xmin) / float(textureWidth), u1 = float(area.xmax) / float(textureWidth);
  const float v0 = float(area.ymin) / float(textureHeight), v1 = float(area.ymax) / float(textureHeight);
  const float positions[8] = {x0, y0, x1, y0, x0, y1, x1, y1};
  const float coordinates[8] = {u0, v0, u1, v0, u0, v1, u1, v1};
  g.glUseProgram(blitProgram_->program());
  g.glBindBuffer(GL_ARRAY_BUFFER, 0);
  if (posAttr_ >= 0) {
    g.glVertexAttribPointer(GLuint(posAttr_), 2, GL_FLOAT, GL_FALSE, 0, positions);
    g.glEnableVertexAttribArray(GLuint(posAttr_));
  }
  if (texAttr_ >= 0) {
    g.glVertexAttribPointer(GLuint(texAttr_), 2, GL_FLOAT, GL_FALSE, 0, coordinates);
    g.glEnableVertexAttribArray(GLuint(texAttr_));
  }
  if (img_ >= 0) g.glUniform1i(img_, 0);
  g.glDisable(GL_BLEND);
  g.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

bool GLFramebufferSet::resolve(const SRECT* region) {
  if (!owner_ || rebuild_) return false;
  const GLFunctions& g = gl();
  const SRECT area = region ? *region : SRECT{0, width_, 0, height_};
  const int32_t aw = area.xmax - area.xmin, ah = area.ymax - area.ymin;
  if (aw <= 0 || ah <= 0) return true;
  if (ownerNeedsColour2()) {
    owner_->bindFramebuffer(fb_[0]);
    g.glActiveTexture(GL_TEXTURE0);
    g.glBindTexture(GL_TEXTURE_2D, ownerTexture_);
    g.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, area.xmin, area.ymin, area.xmin, area.ymin, aw, ah);
  }
  auto name = [&](int32_t index) { return index >= framebuffers_ ? GLuint(0) : fb_[index]; };
  for (int32_t s = 0; s < steps_; s++) {
    const Step& step = stepList_[s];
    const GLuint texture = step.texture < 0            ? 0
                           : step.texture == textures_ ? ownerTexture_
                                                       : tex_[step.texture];
    switch (step.kind) {
      case kStepBlit:
        g.glBindFramebuffer(GL_READ_FRAMEBUFFER, name(step.read));
        g.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, name(step.draw));
        if (auto blit = glExtensionEntryPoints().blitFramebuffer)
          blit(area.xmin, area.ymin, area.xmax, area.ymax, area.xmin, area.ymin, area.xmax, area.ymax,
               GL_COLOR_BUFFER_BIT, GL_NEAREST);
        break;
      case kStepMultisampleResolve:
        g.glBindFramebuffer(GL_READ_FRAMEBUFFER, name(step.read));
        g.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, name(step.draw));
        g.glScissor(area.xmin, area.ymin, aw, ah);
        if (void* resolveEntry = glExtensionEntryPoints().resolveMultisample)
          reinterpret_cast<void (*)()>(resolveEntry)();
        break;
      case kStepCopyToTexture:
        g.glBindFramebuffer(GL_FRAMEBUFFER, name(step.read));
        g.glActiveTexture(GL_TEXTURE0);
        g.glBindTexture(GL_TEXTURE_2D, texture);
        g.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, area.xmin, area.ymin, area.xmin, area.ymin, aw, ah);
        break;
      case kStepBlitProgram: {
        g.glBindFramebuffer(GL_FRAMEBUFFER, name(step.draw));
        g.glActiveTexture(GL_TEXTURE0);
        g.glBindTexture(GL_TEXTURE_2D, texture);
        g.glViewport(0, 0, width_, height_);
        g.glEnable(GL_SCISSOR_TEST);
        g.glScissor(area.xmin, area.ymin, aw, ah);
        const int32_t tw = step.texture == textures_ ? width_ : texWidth_[step.texture];
        const int32_t th = step.texture == textures_ ? height_ : texHeight_[step.texture];
        drawBlitProgram(area, tw, th);
        g.glDisable(GL_SCISSOR_TEST);
        owner_->markAllDirty();
        break;
      }
    }
  }
  owner_->markFramebufferUnbound();
  return true;
}

}  // namespace coreplayer
