// The renderer object: construction, quality, the target stack and its pools, render passes, the clip stack
// on the scissor, the deferred clears, the registry of texture owners, the fill bitmaps' textures and the
// release of every GL object when the context goes.
#include "render/gl/renderer/gl_renderer.h"

#include <algorithm>

#include "player/core/player/display_context.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_player.h"
#include "render/gl/device/gl_display_context.h"
#include "render/gl/renderer/gl_bitmap_texture.h"
#include "render/gl/renderer/gl_gradient_texture.h"
#include "render/gl/renderer/renderer_arrays.h"
#include "render/gl/vector/glyph_atlas.h"
#include "render/gl/vector/gpu_object_cache.h"
#include "render/gl/vector/gpu_path_recorder.h"
#include "render/gl/vector/gpu_shape_builder.h"
#include "render/soft/bitmap_fill.h"

namespace coreplayer {

using namespace host::gfx;

namespace {
void setClearColour(uint32_t argb) {
  gl().glClearColor(float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
                    float(argb & 0xFF) / 255.0f, float(argb >> 24) / 255.0f);
}
}  // namespace

GLRenderer::GLRenderer(GLDisplayContext* context)
    : context_(context),
      gradients_(std::make_unique<GLGradientCache>()),
      objectCache_(std::make_unique<GPUObjectCache>(0x1400000)),
      shapeBuilder_(std::make_unique<GPUShapeBuilder>()),
      pathRecorder_(std::make_unique<GPUPathRecorder>(shapeBuilder_.get())) {
  if (IGPURenderInterface* ri = context_ ? context_->renderInterface() : nullptr) {
    unpackSubimage_ = ri->unpackSubimage != 0;
    framebufferFetch_ = ri->framebufferFetch != 0;
    coverageSample_ = ri->coverageSample != 0;
    projectiveLookup_ = ri->lateFlags[1];
  }
  for (auto& s : scratch_) s = std::make_unique<GLRenderTarget>(context_);
}

GLRenderer::~GLRenderer() {
  tearingDown_ = true;
  releaseGLResources();
  for (auto& s : scratch_) s.reset();
}

bool GLRenderer::makeCurrent() {
  if (inPass_) return true;
  return context_ && context_->makeCurrent();
}

bool GLRenderer::initTextureFormats() {
  IGPURenderInterface* ri = context_ ? context_->renderInterface() : nullptr;
  if (!ri) return false;
  formats_.init(ri->rendererFlags[5], ri->bgraTextureFormat != 0, ri->maxTextureSize);
  return true;
}

CorePlayer* GLRenderer::player() const {
  return context_ ? context_->corePlayer() : nullptr;
}

void GLRenderer::clampToMaxTextureSize(int32_t* width, int32_t* height) const {
  if (formats_.maxTextureSize <= 0) return;
  *width = std::min(*width, formats_.maxTextureSize);
  *height = std::min(*height, formats_.maxTextureSize);
}

void GLRenderer::setQuality(int32_t q) {
  if (context_) context_->setAntiAliasLevel(q, false);
  IGPURenderInterface* ri = context_ ? context_->renderInterface() : nullptr;
  antiAliasLevel_ = antiAliasLevelFor(q, ri ? ri->antiAliasLevels : 2);
  quality_ = q;
  halvings_ = 0;
  if (q > 1) {
    int32_t n = q;
    while (n > 3) {
      n /= 2;
      halvings_++;
    }
    halvings_++;
  }
}

// ---- targets

GLRenderTarget* GLRenderer::acquireTarget(bool singleSample, int32_t width, int32_t height, int32_t samples) {
  std::vector<GLRenderTarget*>& pool = singleSample ? singlePool_ : pool_;
  int64_t best = 0xFFFFFFF;
  int32_t chosen = -1;
  for (size_t i = 0; i < pool.size(); i++) {
    const int64_t cost = pooledSurfaceCost(width, height, pool[i]->pooledWidth(), pool[i]->pooledHeight());
    if (cost < best) {
      best = cost;
      chosen = int32_t(i);
    }
  }
  GLRenderTarget* target;
  if (chosen >= 0) {
    target = pool[size_t(chosen)];
    pool[size_t(chosen)] = pool.back();
    pool.pop_back();
  } else {
    ownedTargets_.push_back(std::make_unique<GLRenderTarget>(context_));
    target = ownedTargets_.back().get();
    target->setSingleSample(singleSample);
  }
  target->setLevel(antiAliasLevel_);
  target->setSamples(samples);
  target->supersample = 1;
  return target;
}

void GLRenderer::returnTarget(GLRenderTarget* target) {
  if (!target) return;
  std::vector<GLRenderTarget*>& pool = target->singleSample() ? singlePool_ : pool_;
  if (std::find(pool.begin(), pool.end(), target) == pool.end()) pool.push_back(target);
}

void GLRenderer::setDisplayTarget(RenderTargetState* s) {
  context_->setDesignSize(s->targetWidth(), s->targetHeight(), s->isStageSurface());
}

bool GLRenderer::pushTarget(RenderTargetState* target) {
  target->dirty = kBufferAll;
  target->inUse = 0;
  target->pending = 0;
  setDisplayTarget(target);
  reserveOneMore(targets_);
  targets_.push_back(target);
  if (!target->apply(this)) {
    targets_.pop_back();
    if (RenderTargetState* below = currentTarget()) setDisplayTarget(below);
    return false;
  }
  resetGLState();
  refreshEmptyClip();
  return true;
}

RenderTargetState* GLRenderer::popTarget() {
  RenderTargetState* top = currentTarget();
  if (!top) return nullptr;
  top->inUse &= kBufferColour;
  destinationProgram_ = nullptr;
  applyPendingClears();
  targets_.pop_back();
  if (RenderTargetState* below = currentTarget()) {
    below->apply(this);
    setDisplayTarget(below);
  }
  refreshEmptyClip();
  return top;
}

SRECT GLRenderer::mapRect(const SRECT& r) const {
  const RenderTargetState* s = currentTarget();
  if (!flipY_ || !s || r.isEmpty()) return r;
  const int32_t h = s->targetHeight();
  return SRECT{r.xmin, r.xmax, h - r.ymax, h - r.ymin};
}

// ---- passes

bool GLRenderer::beginPass(RenderTargetState* target, const SRECT& rect, bool keep) {
  return beginPassWith(target, &rect, 1, keep, false, 0);
}

bool GLRenderer::beginClearedPass(RenderTargetState* target, const SRECT* rects, int32_t count,
                                  uint32_t argb) {
  return beginPassWith(target, rects, count, false, true, argb);
}

bool GLRenderer::beginPassWith(RenderTargetState* target, const SRECT* rects, int32_t count, bool keep,
                               bool clear, uint32_t argb) {
  makeCurrent();
  passThroughMask_ = false;
  SRECT kept[kMaxPassRects];
  int32_t n = 0;
  SRECT all;
  for (int32_t i = 0; i < count && n < kMaxPassRects; i++) {
    if (rects[i].isEmpty()) continue;
    kept[n++] = rects[i];
    all = SRECT::unionWith(all, rects[i]);
  }
  if (n == 0 || all.isEmpty() || !context_) return false;
  DisplayGPULock* lock = context_->lock();
  lock->section.lock();
  lock->owner = nullptr;
  lock->reason = 1;
  auto fail = [&] {
    lock->section.unlock();
    return false;
  };
  if (!target) return fail();
  if (!target->begin(this, keep) || !pushTarget(target)) return fail();
  passRectCount_ = n;
  for (int32_t i = 0; i < n; i++) passRects_[i] = mapRect(kept[i]);
  target->inUse |= kBufferColour;
  IGPURenderInterface* ri = context_->renderInterface();
  if (clear && target->isStageSurface() && ri && ri->lateFlags[0]) {
    // The whole drawable at once: nothing of the earlier frame is kept.
    const GLFunctions& g = gl();
    context_->setScissor(nullptr);
    g.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    g.glDepthMask(GL_TRUE);
    g.glStencilMask(0xFFFFFFFF);
    setClearColour(argb);
    g.glClearDepthf(1.0f);
    g.glClearStencil(0xFF);
    g.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    target->dirty &= ~kBufferColour;
    applyStencilState(target);
    inPass_ = true;
    return true;
  }
  if (!(all == target->full)) pushClip(all, true);
  // This render interface has no stencil-clear capability: the stencil is cleared by the first mask.
  if (!keep) requestDepthClear(nullptr, true);
  if (clear) {
    if (n == 1) {
      clearToColor(nullptr, argb);
    } else {
      // Two or three rectangles: each is cleared to the colour and its pixels receive the bit of a new mask,
      // which confines drawing to them until the pass ends. A scissored clear of colour and of the mask bit
      // does what drawing the rectangles into the mask with colour writes on would.
      passThroughMask_ = true;
      beginMask(all);
      applyPendingClears();
      for (int32_t i = 0; i < n; i++) fillMaskRect(target, kept[i], argb);
      endMaskContent();
    }
  }
  inPass_ = true;
  return true;
}

void GLRenderer::writeMaskBit(RenderTargetState* s, bool colour, uint32_t argb) {
  if (scissorEmpty()) return;
  const GLFunctions& g = gl();
  GLbitfield bits = 0;
  if (colour) {
    g.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    setClearColour(argb);
    bits |= GL_COLOR_BUFFER_BIT;
  }
  if (s->writeBits) {
    g.glStencilMask(s->writeBits);
    g.glClearStencil(GLint(s->writeBits));
    bits |= GL_STENCIL_BUFFER_BIT;
  }
  if (bits) g.glClear(bits);
  applyStencilState(s);
}

void GLRenderer::fillMaskRect(RenderTargetState* s, const SRECT& r, uint32_t argb) {
  pushClip(r, true);
  writeMaskBit(s, true, argb);
  popClip();
}

void GLRenderer::endPass() {
  if (passThroughMask_) endMask();
  passThroughMask_ = false;
  if (RenderTargetState* s = popTarget()) s->end(this);
  if (context_) context_->lock()->section.unlock();
  inPass_ = false;
  passRectCount_ = 0;
}

// ---- clips

void GLRenderer::pushClip(const SRECT& r, bool forceScissor) {
  RenderTargetState* s = currentTarget();
  if (!s) return;
  // This render interface always has the scissor (no no-scissor capability), so every clip is one.
  (void)forceScissor;
  const SRECT clip = SRECT::intersect(mapRect(r), s->currentClip());
  reserveOneMore(s->clipByMask);
  reserveOneMore(s->clips);
  s->clipByMask.push_back(0);
  s->clips.push_back(clip);
  context_->setScissor(&s->clips.back());
  refreshEmptyClip();
}

void GLRenderer::popClip() {
  RenderTargetState* s = currentTarget();
  if (!s || s->clipByMask.empty()) return;
  const uint8_t byMask = s->clipByMask.back();
  s->clipByMask.pop_back();
  applyPendingClears();
  if (byMask) {
    endMask();
  } else {
    s->clips.pop_back();
    context_->setScissor(s->clips.empty() ? nullptr : &s->clips.back());
  }
  refreshEmptyClip();
}

bool GLRenderer::scissorEmpty() const {
  return context_ && context_->scissorIsEmpty();
}

void GLRenderer::refreshEmptyClip() {
  emptyClip_ = scissorEmpty();
}

// ---- deferred clears

void GLRenderer::clearToColor(const SRECT* r, uint32_t argb) {
  RenderTargetState* s = currentTarget();
  if (!s) return;
  applyPendingClears();
  s->dirty |= kBufferColour;
  if (r) pushClip(*r, true);
  if (!scissorEmpty()) {
    s->inUse |= kBufferColour;
    s->pending |= kBufferColour;
    s->clearColour = argb;
    s->colourClear = s->currentClip();
  }
  if (r) popClip();
}

void GLRenderer::requestDepthClear(const SRECT* r, bool base) {
  RenderTargetState* s = currentTarget();
  if (!s || !(s->dirty & kBufferDepth)) return;
  if (r) pushClip(*r, true);
  if (!scissorEmpty()) {
    s->pending |= kBufferDepth;
    s->depthClearBase = base;
    s->depthClear = s->currentClip();
  }
  if (r) popClip();
}

void GLRenderer::requestStencilClear(const SRECT* r, uint32_t mask) {
  RenderTargetState* s = currentTarget();
  if (!s || !(s->dirty & kBufferStencil)) return;
  if (r) pushClip(*r, true);
  if (!scissorEmpty() && !(s->pending & kBufferStencil)) {
    s->pending |= kBufferStencil;
    s->stencilClearMask = mask;
    s->stencilClear = s->currentClip();
  }
  if (r) popClip();
}

void GLRenderer::applyPendingClears() {
  RenderTargetState* s = currentTarget();
  if (!s) return;
  applyClears(s);
  // The draw that follows blends from the pixels under it as they are now.
  if (destinationProgram_ && destinationProgram_ == currentProgram_) copyDestination();
}

void GLRenderer::applyClears(RenderTargetState* s) {
  uint32_t pending = s->pending & s->dirty & s->inUse;
  if (!pending) return;
  const SRECT* on = context_->scissor();
  const SRECT remembered = on ? *on : SRECT{};
  const bool scissorOn = on != nullptr;
  auto clearOver = [&](const SRECT& rect, uint32_t bits) {
    if (scissorOn) context_->setScissor(&rect);
    clearBuffers(s, bits);
  };
  if (pending & kBufferColour) {
    uint32_t bits = kBufferColour;
    if ((pending & kBufferDepth) && s->depthClear == s->colourClear) {
      bits |= kBufferDepth;
      if ((pending & kBufferStencil) && s->stencilClear == s->colourClear) bits |= kBufferStencil;
    }
    clearOver(s->colourClear, bits);
    pending &= ~bits;
  }
  if (pending & kBufferDepth) {
    uint32_t bits = kBufferDepth;
    if ((pending & kBufferStencil) && s->stencilClear == s->depthClear) bits |= kBufferStencil;
    clearOver(s->depthClear, bits);
    pending &= ~bits;
  }
  if (pending & kBufferStencil) clearOver(s->stencilClear, kBufferStencil);
  context_->setScissor(scissorOn ? &remembered : nullptr);
}

void GLRenderer::clearBuffers(RenderTargetState* s, uint32_t bits) {
  const GLFunctions& g = gl();
  GLbitfield mask = 0;
  if (bits & kBufferColour) {
    g.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    setClearColour(s->clearColour);
    mask |= GL_COLOR_BUFFER_BIT;
    if (coverageSample_) mask |= GL_COVERAGE_BUFFER_BIT_NV;
  }
  if (bits & kBufferDepth) {
    const float d = s->depthClearBase ? 1.0f - s->depthStep : 1.0f;
    g.glEnable(GL_DEPTH_TEST);
    g.glDepthFunc(GL_ALWAYS);
    g.glDepthMask(GL_TRUE);
    g.glClearDepthf((d + 1.0f) * 0.5f);
    s->depth = d - s->depthStep;
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if (bits & kBufferStencil) {
    g.glStencilMask(s->stencilClearMask);
    g.glClearStencil(0);
    mask |= GL_STENCIL_BUFFER_BIT;
  }
  g.glClear(mask);
  s->dirty &= ~bits;
  s->pending &= ~bits;
  applyStencilState(s);
}

// ---- texture owners

void GLRenderer::registerTextureOwner(GLTextureSource* owner) {
  if (isTextureOwnerRegistered(owner)) return;
  reserveOneMore(textureOwners_);
  textureOwners_.push_back(owner);
}

void GLRenderer::unregisterTextureOwner(GLTextureSource* owner) {
  auto it = std::find(textureOwners_.begin(), textureOwners_.end(), owner);
  if (it == textureOwners_.end()) return;
  if (tearingDown_)
    *it = nullptr;
  else
    textureOwners_.erase(it);
}

GlyphAtlas& GLRenderer::glyphAtlas() {
  if (!glyphAtlas_) glyphAtlas_ = std::make_unique<GlyphAtlas>(this);
  return *glyphAtlas_;
}

std::shared_ptr<GLTextureSource> GLRenderer::fillBitmapTexture(const std::shared_ptr<FillBitmap>& bitmap) {
  if (!bitmap) return nullptr;
  std::weak_ptr<GLBitmapTexture>& slot = bitmapTextures_[bitmap.get()];
  if (std::shared_ptr<GLBitmapTexture> held = slot.lock()) return held;
  auto texture = std::make_shared<GLBitmapTexture>(this);
  if (!texture->upload(bitmap)) {
    bitmapTextures_.erase(bitmap.get());
    return nullptr;
  }
  slot = texture;
  if (bitmapTextures_.size() > 2 * bitmapTexturesSwept_) {
    std::erase_if(bitmapTextures_, [](const auto& entry) { return entry.second.expired(); });
    bitmapTexturesSwept_ = bitmapTextures_.size();
  }
  return texture;
}

GPUBitmapResolver GLRenderer::bitmapResolver(const ScriptPlayer* movie, FillPixelsLookup lookup) {
  return [this, movie, lookup = std::move(lookup)](uint16_t id,
                                                   bool* hasAlpha) -> std::shared_ptr<GLTextureSource> {
    const CharacterDef* def = movie && lookup ? movie->findCharacter(id) : nullptr;
    if (!def || def->kind != kBitmapChar) return nullptr;
    const std::shared_ptr<FillBitmap> pixels = lookup(def, nullptr);
    std::shared_ptr<GLTextureSource> texture = fillBitmapTexture(pixels);
    // Asked after the upload: an image decoded on demand knows its alpha only then.
    if (texture && hasAlpha) *hasAlpha = pixels->transparent();
    return texture;
  };
}

GLGradientTexture* GLRenderer::gradientTexture(const GPUGradientDefinition& g, const ColorTransform* t) {
  return gradients_->lookup(g, t, gpuVendor() == kGLVendorQualcomm);
}

int32_t GLRenderer::gpuVendor() const {
  IGPURenderInterface* ri = context_ ? context_->renderInterface() : nullptr;
  return ri ? ri->vendor() : kGLVendorOther;
}

bool GLRenderer::isTextureOwnerRegistered(GLTextureSource* owner) const {
  return owner && std::find(textureOwners_.begin(), textureOwners_.end(), owner) != textureOwners_.end();
}

// ---- release

void GLRenderer::releaseGLResources() {
  makeCurrent();
  releaseAll();
  gradients_->clear();
  filterResources_.releaseAll();
  // The text run texture caches, the object cache and the glyph atlas of the later parts of the renderer
  // are released here, in that order, before the programs.
  objectCache_->clear();
  releaseDestinationTexture();
  programs_.clear();
  currentProgram_ = nullptr;
  for (size_t i = textureOwners_.size(); i-- > 0;)
    if (GLTextureSource* owner = textureOwners_[i])
      owner->releaseTextures(tearingDown_ ? nullptr : this, false);
  while (!buffers_.empty()) {
    GLBuffer* b = buffers_.back();
    buffers_.pop_back();
    b->release();
  }
  if (tearingDown_) textureOwners_.clear();
  for (auto& s : scratch_)
    if (s) s->releaseTextures(this, false);
  auto deleteNames = [this] {
    for (GLuint name : bufferNames_) gl().glDeleteBuffers(1, &name);
    bufferNames_.clear();
  };
  deleteNames();
  // The pooled targets go; one that a user holds stays its until returned (or until the renderer goes).
  for (std::vector<GLRenderTarget*>* pool : {&pool_, &singlePool_}) {
    for (GLRenderTarget* t : *pool)
      std::erase_if(ownedTargets_,
                    [t](const std::unique_ptr<GLRenderTarget>& owned) { return owned.get() == t; });
    pool->clear();
  }
  deleteNames();
}

}  // namespace coreplayer
