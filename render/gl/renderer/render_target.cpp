// The target face: the base begin and apply, the pooled off-screen target and the display context's render
// surfaces.
#include "render/gl/renderer/render_target.h"

#include "render/gl/device/gl_display_context.h"
#include "render/gl/device/gl_support.h"
#include "render/gl/renderer/gl_renderer.h"

namespace coreplayer {

using namespace host::gfx;

bool RenderTargetState::begin(GLRenderer*, bool) {
  clips.clear();
  clipByMask.clear();
  full = SRECT{0, targetWidth(), 0, targetHeight()};
  wantsDepthTest = false;
  return true;
}

bool RenderTargetState::apply(GLRenderer* renderer) {
  renderer->displayContext()->setScissor(clips.empty() ? nullptr : &clips.back());
  renderer->applyStencilState(this);
  return true;
}

// ---- GLRenderTarget

GLRenderTarget::GLRenderTarget(GLDisplayContext* context)
    : set_(std::make_unique<GLFramebufferSet>(context)) {}

GLRenderTarget::~GLRenderTarget() = default;

bool GLRenderTarget::bindSource(GLRenderer*, int32_t unit, int32_t, int32_t smoothing) {
  return set_->bindTexture(unit, smoothing);
}

void GLRenderTarget::unbindSource(GLRenderer*, int32_t unit) {
  gl().glActiveTexture(GL_TEXTURE0 + GLenum(unit));
  gl().glBindTexture(GL_TEXTURE_2D, 0);
}

void GLRenderTarget::releaseTextures(GLRenderer*, bool contextLost) {
  if (!contextLost) set_->release();
}

void GLRenderTarget::attach(GLuint texture, int32_t width, int32_t height) {
  attachedWidth_ = width;
  attachedHeight_ = height;
  if (texture)
    set_->configureOwnerTexture(texture, width, height, true);
  else
    set_->configureOwnColour(width, height);
}

void GLRenderTarget::setSingleSample(bool on) {
  singleSample_ = on;
  set_->setSingleSample(on);
}

bool GLRenderTarget::begin(GLRenderer* renderer, bool keep) {
  // Kept content is drawn directly into the texture.
  if (keep) setSingleSample(true);
  return RenderTargetState::begin(renderer, keep);
}

bool GLRenderTarget::apply(GLRenderer* renderer) {
  const SRECT whole{0, attachedWidth_, 0, attachedHeight_};
  if (!set_->bind(&whole, true)) return false;
  return RenderTargetState::apply(renderer);
}

bool GLRenderTarget::end(GLRenderer*) {
  const bool resolved = set_->resolve(clips.empty() ? &full : &clips.back());
  set_->detach();
  return resolved;
}

// ---- GLRenderSurface

bool GLRenderSurface::begin(GLRenderer* renderer, bool keep) {
  keep_ = keep;
  return RenderTargetState::begin(renderer, keep);
}

bool GLRenderSurface::apply(GLRenderer* renderer) {
  if (!bindForDrawing(nullptr, keep_)) return false;
  return RenderTargetState::apply(renderer);
}

bool GLRenderSurface::end(GLRenderer*) {
  endDrawing(clips.empty() ? &full : &clips.back());
  return true;
}

RenderTargetState* renderTargetOf(Canvas* canvas) {
  return dynamic_cast<GLRenderSurface*>(canvas);
}

}  // namespace coreplayer
