// The renderer's immediate primitives (a filled rectangle, a quad, a rectangle outline, a segment, indexed
// lines, textured rectangles and polygons) and the layers that give the blend modes fixed-function
// blending cannot express an off-screen target of their own. Each draw's program was prepared by the
// fill set-up; vertex data lives on the stack for one draw call.
#include <algorithm>

#include "render/gl/device/gl_canvas_texture.h"
#include "render/gl/device/gl_display_context.h"
#include "render/gl/renderer/gl_renderer.h"
#include "render/gl/renderer/renderer_arrays.h"

namespace coreplayer {

using namespace host::gfx;

void GLRenderer::fillRect(const SRECT& r, uint32_t argb) {
  GPUSolidFill fill;
  fill.setColor(argb);
  DrawTransform t;
  t.matrix = MATRIX::identity();
  if (!setupFill(t, 0, &fill, nullptr, 0)) return;
  const float q = float(quality_);
  drawQuad(float(r.xmin) * q, float(r.ymin) * q, float(r.xmax) * q, float(r.ymax) * q);
}

void GLRenderer::drawQuad(float x0, float y0, float x1, float y1) {
  if (emptyClip_) return;
  const float v[8] = {x0, y0, x1, y0, x0, y1, x1, y1};
  setAttribute(0, 2, GL_FLOAT, false, 0, v);
  applyPendingClears();
  gl().glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void GLRenderer::drawRectOutline(bool hairline, float x0, float y0, float x1, float y1) {
  if (emptyClip_) return;
  const GLFunctions& g = gl();
  if (hairline) {
    const float v[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
    setAttribute(0, 2, GL_FLOAT, false, 0, v);
    applyPendingClears();
    g.glDrawArrays(GL_LINE_LOOP, 0, 4);
    return;
  }
  // Every corner twice per side it joins, with the side's outward and inward normals: the expanded-stroke
  // program pushes each vertex out by half the stroke width along its normal.
  const float p[36] = {x0, y0, x0, y0, x1, y0, x1, y0, x1, y0, x1, y0, x1, y1, x1, y1, x1, y1,
                       x1, y1, x0, y1, x0, y1, x0, y1, x0, y1, x0, y0, x0, y0, x0, y0, x0, y0};
  static constexpr float kNormals[36] = {0, 1, 0, -1, 0, 1, 0, -1, -1, 0, 1, 0, -1, 0, 1, 0, 0, -1,
                                         0, 1, 0, -1, 0, 1, 1, 0,  -1, 0, 1, 0, -1, 0, 0, 1, 0, -1};
  setAttribute(0, 2, GL_FLOAT, false, 0, p);
  setAttribute(1, 2, GL_FLOAT, false, 0, kNormals);
  applyPendingClears();
  g.glDrawArrays(GL_TRIANGLE_STRIP, 0, 18);
  disableOptionalAttributes();
}

void GLRenderer::drawLine(const float p0[2], const float p1[2], bool hairline) {
  if (emptyClip_) return;
  const GLFunctions& g = gl();
  if (hairline) {
    const float v[4] = {p0[0], p0[1], p1[0], p1[1]};
    setAttribute(0, 2, GL_FLOAT, false, 0, v);
    applyPendingClears();
    g.glDrawArrays(GL_LINES, 0, 2);
    return;
  }
  const float dx = p1[0] - p0[0], dy = p1[1] - p0[1];
  const float v[8] = {p0[0], p0[1], p0[0], p0[1], p1[0], p1[1], p1[0], p1[1]};
  const float n[8] = {dy, -dx, -dy, dx, dy, -dx, -dy, dx};
  setAttribute(0, 2, GL_FLOAT, false, 0, v);
  setAttribute(1, 2, GL_FLOAT, false, 0, n);
  applyPendingClears();
  g.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  disableOptionalAttributes();
}

bool GLRenderer::drawIndexedLines(const float* vertices, const uint16_t* indices, int32_t count) {
  if (emptyClip_) return true;
  setAttribute(0, 2, GL_FLOAT, false, 0, vertices);
  applyPendingClears();
  gl().glDrawElements(GL_LINES, count, GL_UNSIGNED_SHORT, indices);
  return true;
}

bool GLRenderer::blendModeNeedsLayer(const BlendNesting* nesting, int32_t requested, bool force) const {
  return force || blendModeWantsLayer(effectiveBlendMode(nesting, requested));
}

bool GLRenderer::beginLayer(const SRECT* clipRect, int32_t samples) {
  return openLayer(clipRect, samples, 1);
}

bool GLRenderer::openLayer(const SRECT* clipRect, int32_t samples, int32_t factor) {
  RenderTargetState* current = currentTarget();
  if (!current) return false;
  const int32_t w = current->targetWidth() * factor, h = current->targetHeight() * factor;
  SRECT clip = mapRect(current->currentClip());
  if (clipRect) clip = SRECT::intersect(clip, *clipRect);
  // A layer over a multisampled target draws as finely as the target.
  if (samples == 0 && factor == 1) samples = targetSamples();
  GLRenderTarget* layer = acquireTarget(factor > 1, w, h, samples);
  if (!layer) return false;
  layer->attach(0, w, h);
  if (!layer->begin(this, false)) {
    returnTarget(layer);
    return false;
  }
  layer->supersample = factor;
  if (!pushTarget(layer)) {
    returnTarget(layer);
    return false;
  }
  layers_.push_back(layer);
  pushClip({clip.xmin * factor, clip.xmax * factor, clip.ymin * factor, clip.ymax * factor}, true);
  clearToColor(nullptr, 0);
  return true;
}

int32_t GLRenderer::smoothingSamples() const {
  const IGPURenderInterface* ri = context_ ? context_->renderInterface() : nullptr;
  if (!ri || quality_ < 2) return 0;
  const GLSampleMode& targets = ri->levelEntry(antiAliasLevel_, 0);
  if (targets.samples > 1 || targets.coverageSamples > 1) return 0;
  if (quality_ == 2) return 1;
  int32_t samples = 0;
  for (const GLSampleMode& mode : ri->sampleModes())
    if (mode.coverageSamples < 2 && mode.samples <= 4) samples = std::max(samples, mode.samples);
  return samples > 1 && targetSamples() < samples ? samples : 0;
}

bool GLRenderer::beginSmoothingLayer() {
  const int32_t samples = smoothingSamples();
  if (samples == 0 || emptyClip_) return false;
  const RenderTargetState* current = currentTarget();
  const int32_t most = formats_.maxTextureSize > 0 ? formats_.maxTextureSize : 0;
  if (samples == 1 && current && current->targetWidth() * 2 <= most && current->targetHeight() * 2 <= most) {
    return openLayer(nullptr, 0, 2);
  }
  return samples > 1 && beginLayer(nullptr, samples);
}

bool GLRenderer::samplesRasterGrid() const {
  const RenderTargetState* target = currentTarget();
  if (!target || quality_ < 2 || drawingMask_) return false;
  return target->supersample == quality_ || (target->supersample == 1 && targetSamples() == quality_);
}

void GLRenderer::endLayer(int32_t mode, const DrawTransform* t) {
  if (layers_.empty() || currentTarget() != layers_.back()) return;
  GLRenderTarget* layer = layers_.back();
  layers_.pop_back();
  const SRECT r = layer->currentClip();
  // The layer is resolved (its clears first) before the target below is bound again: a resolve binds
  // framebuffers of its own.
  applyPendingClears();
  const bool valid = layer->end(this);
  popTarget();
  RenderTargetState* target = currentTarget();
  if (valid && target && !r.isEmpty()) {
    // A supersampled layer's clip is whole pixels of the target: each is the mean of its 2 x 2 layer
    // pixels, sampled linearly at their shared corner.
    const float hl = float(layer->targetHeight()), ht = float(target->targetHeight());
    const float f = float(layer->supersample);
    const GLRectF source{float(r.xmin), float(r.xmax), hl - float(r.ymax), hl - float(r.ymin)};
    const GLRectF dest{float(r.xmin) / f, float(r.xmax) / f, ht - float(r.ymax) / f, ht - float(r.ymin) / f};
    if (setupTextureCopy(layer, source, dest, t, mode) && (f == 1 || layer->bindSource(this, 0, 0, 2)))
      drawUnitQuad();
    layer->unbindSource(this, 0);
  }
  returnTarget(layer);
}

void GLRenderer::drawSurface(GLCanvasTexture* surface, const GLRectF& source, const GLRectF& target,
                             const DrawTransform* t) {
  if (emptyClip_ || !surface || surface->sampledTexture() == 0) return;
  GLTextureRef texture(surface->sampledTexture(), surface->allocatedWidth(), surface->allocatedHeight(),
                       surface->width(), surface->height());
  if (setupTextureCopy(&texture, source, target, t, 1)) drawUnitQuad();
  texture.unbindSource(this, 0);
}

bool GLRenderer::drawTexturedPolygon(GLTextureSource* source, const DrawTransform& t, int32_t count,
                                     const float* points, const float projective[16], bool smooth) {
  if (count < 3 || count > 16 || !source) return false;
  GPUBitmapFill fill;
  fill.source = source;
  fill.smooth = smooth;
  fill.set4x4Matrix(projective);
  fill.hasTransparency = (source->sourceKind() & kSourceHasAlpha) != 0;
  DrawTransform flat = t;
  flat.matrix.setIdentity();
  if (!setupFill(flat, 0, &fill, nullptr, 0)) return false;
  if (emptyClip_) return true;
  // Points are 16 bytes apart: x, y and two more floats.
  float xy[32];
  for (int32_t i = 0; i < count; i++) {
    xy[2 * i] = points[4 * i];
    xy[2 * i + 1] = points[4 * i + 1];
  }
  setAttribute(0, 2, GL_FLOAT, false, 0, xy);
  applyPendingClears();
  gl().glDrawArrays(GL_TRIANGLE_FAN, 0, count);
  source->unbindSource(this, 0);
  return true;
}

bool GLRenderer::drawTextureRect(const DrawTransform& t, GLTextureSource* source, float q, bool flipped) {
  if (!source) return false;
  GPUBitmapFill fill;
  fill.source = source;
  fill.smooth = true;
  fill.hasTransparency = (source->sourceKind() & kSourceHasAlpha) != 0;
  const float w = float(source->sourceWidth()), h = float(source->sourceHeight());
  const float cw = float(source->contentWidth()), ch = float(source->contentHeight());
  float m[6] = {q, 0, 0, flipped ? -q : q, 0, flipped ? q * h : 0};
  if ((source->sourceKind() & kSourceContentOnly) && w > 0 && h > 0) {
    m[0] *= cw / w;
    m[3] *= ch / h;
  }
  fill.setFloatMatrix(m);
  const bool ok = setupFill(t, 0, &fill, nullptr, 0);
  if (ok && !emptyClip_) {
    drawQuad(0, 0, q * cw, q * ch);
    source->unbindSource(this, 0);
  }
  return ok;
}

}  // namespace coreplayer
