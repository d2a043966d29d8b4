// Stencil masks, stencil-then-cover fills and depth layers: how the eight stencil bits of the current target
// are allotted (mask bits from 0x40 down, the free bits for counting winding) and the GL state every change
// sends.
#include "render/gl/device/gl_display_context.h"
#include "render/gl/renderer/gl_renderer.h"
#include "render/gl/renderer/renderer_arrays.h"

namespace coreplayer {

using namespace host::gfx;

namespace {
// The stencil bit of the n-th nested mask (1-based): 0x40 down to 0x01; none from the eighth on. The top bit
// is never a mask bit.
uint32_t targetMaskBit(int32_t count) {
  return count >= 1 && count < GLRenderer::kStencilBits ? 1u << (GLRenderer::kStencilBits - count - 1) : 0;
}
}  // namespace

void GLRenderer::applyStencilState(RenderTargetState* s) {
  if (!s) return;
  const GLFunctions& g = gl();
  if (stencilMode_ == kStencilClear || stencilMode_ == kStencilWinding || drawingMask_) {
    const GLboolean c = stencilMode_ == kStencilCover || colourWritesInMask_ ? GL_TRUE : GL_FALSE;
    g.glColorMask(c, c, c, c);
    g.glDepthMask(GL_FALSE);
    g.glDisable(GL_DEPTH_TEST);
  } else {
    g.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (s->wantsDepthTest || depthLayer_) {
      g.glDepthMask(GL_TRUE);
      g.glEnable(GL_DEPTH_TEST);
      g.glDepthFunc(depthLayer_ ? GL_NOTEQUAL : GL_ALWAYS);
    } else {
      g.glDepthMask(GL_FALSE);
      g.glDisable(GL_DEPTH_TEST);
    }
  }
  const uint32_t write = s->fillBits | s->writeBits;
  const uint32_t test = s->coverBits | s->activeBits;
  if (write == 0 && test == 0) {
    g.glDisable(GL_STENCIL_TEST);
    return;
  }
  g.glEnable(GL_STENCIL_TEST);
  g.glStencilFunc(s->coverBits == 0 ? GL_EQUAL : GL_LESS, GLint(s->writeBits | s->activeBits), test);
  g.glStencilMask(write);
  if (stencilMode_ == kStencilClear) {
    g.glStencilOp(GL_KEEP, GL_KEEP, GL_ZERO);
  } else if (stencilMode_ == kStencilWinding) {
    if (stencilEvenOdd_) {
      g.glStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
    } else {
      g.glStencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP);
      g.glStencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP);
    }
  } else {
    g.glStencilOp(GL_KEEP, GL_KEEP, drawingMask_ ? GL_REPLACE : GL_KEEP);
  }
}

void GLRenderer::beginMaskContent(RenderTargetState* s) {
  maskHasContent_.back() = 1;
  s->maskCount++;
  s->inUse |= kBufferStencil;
  s->maskBit = targetMaskBit(s->maskCount);
  s->writeBits = s->maskBit;
  requestStencilClear(nullptr, kAllStencilBits & ~s->activeBits);
  applyStencilState(s);
}

void GLRenderer::beginMask(const SRECT& bounds) {
  if (drawingMask_) return;
  RenderTargetState* s = currentTarget();
  if (!s) return;
  pushClip(bounds, true);
  maskDepth_++;
  reserveOneMore(maskHasContent_);
  maskHasContent_.push_back(0);
  drawingMask_ = true;
  if (scissorEmpty()) return;
  beginMaskContent(s);
}

void GLRenderer::endMaskContent() {
  if (!drawingMask_) return;
  drawingMask_ = false;
  colourWritesInMask_ = false;
  RenderTargetState* s = currentTarget();
  if (!s) return;
  if (!maskHasContent_.empty() && maskHasContent_.back()) {
    s->writeBits = 0;
    s->activeBits |= s->maskBit;
  }
  applyStencilState(s);
}

void GLRenderer::endMask() {
  RenderTargetState* s = currentTarget();
  if (!s || maskDepth_ <= 0) return;
  if (maskHasContent_.back()) {
    s->activeBits &= ~s->maskBit;
    s->dirty |= kBufferStencil;
    s->maskCount--;
    s->maskBit = targetMaskBit(s->maskCount);
    if (s->maskCount == 0 && stencilMode_ == kStencilNone) s->inUse &= ~kBufferStencil;
    applyStencilState(s);
  }
  maskHasContent_.pop_back();
  maskDepth_--;
  // Every mask pushed its bounds as a scissor clip (this render interface always has the scissor).
  popClip();
}

void GLRenderer::beginRectMask(const SRECT& r, const MATRIX* transform) {
  applyPendingClears();
  if (drawingMask_) return;
  RenderTargetState* s = currentTarget();
  if (!s) return;
  SRECT clip = r;
  if (transform) {
    clip = transform->transformRect(r);
    const int32_t factor = quality_ > 1 ? quality_ : 1;
    clip = SRECT::toDevice(clip, factor);
  }
  pushClip(clip, true);
  maskDepth_++;
  reserveOneMore(maskHasContent_);
  maskHasContent_.push_back(0);
  const bool axisAligned =
      !transform || (transform->b == 0 && transform->c == 0) || (transform->a == 0 && transform->d == 0);
  if (axisAligned || scissorEmpty()) return;
  // The rectangle itself, under its transform, sets the mask bit (mask content writes no colour).
  drawingMask_ = true;
  beginMaskContent(s);
  DrawTransform t;
  t.matrix = *transform;
  if (setupFill(t, 0, &solidFill_, nullptr, 0))
    drawQuad(float(r.xmin), float(r.ymin), float(r.xmax), float(r.ymax));
  drawingMask_ = false;
  s->writeBits = 0;
  s->activeBits |= s->maskBit;
  applyStencilState(s);
}

// ---- stencil fills

void GLRenderer::beginStencilClear(bool evenOdd) {
  applyPendingClears();
  RenderTargetState* s = currentTarget();
  if (!s) return;
  stencilMode_ = kStencilClear;
  stencilEvenOdd_ = evenOdd;
  s->fillBits = kAllStencilBits & ~(s->writeBits | s->activeBits);
  s->inUse |= kBufferStencil;
  if (drawingMask_) s->writeBits = 0;
  applyStencilState(s);
}

void GLRenderer::beginStencilWinding() {
  stencilMode_ = kStencilWinding;
  applyStencilState(currentTarget());
}

void GLRenderer::beginStencilCover() {
  RenderTargetState* s = currentTarget();
  stencilMode_ = kStencilCover;
  if (!s) return;
  s->coverBits = s->fillBits;
  s->fillBits = 0;
  if (drawingMask_) s->writeBits = s->maskBit;
  applyStencilState(s);
}

void GLRenderer::endStencilFill() {
  RenderTargetState* s = currentTarget();
  stencilMode_ = kStencilNone;
  if (!s) return;
  s->coverBits = 0;
  s->dirty |= kBufferStencil;
  if (maskDepth_ == 0) s->inUse &= ~kBufferStencil;
  applyStencilState(s);
}

// ---- depth layers

void GLRenderer::beginDepthLayer() {
  RenderTargetState* s = currentTarget();
  if (!s) return;
  s->inUse |= kBufferDepth;
  s->depth -= s->depthStep;
  if (s->depth <= -1.0f) s->depth = 1.0f - 2.0f * s->depthStep;
  depthLayer_ = true;
  applyStencilState(s);
}

void GLRenderer::endDepthLayer() {
  depthLayer_ = false;
  applyStencilState(currentTarget());
}

}  // namespace coreplayer
