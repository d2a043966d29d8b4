// The renderer's immediate primitives (a filled rectangle, a quad, a rectangle outline, a segment, indexed
// lines, textured rectangles and polygons) and the layers that give the blend modes fixed-function
// blending cannot express an off-screen target of their own. Each draw's program was prepared by the
// fill set-up; vertex data lives on the stack for one draw call.
#include <algorithm>

#include "render/gl/device/gl_canvas_texture.h"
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

bool GLRenderer::beginLayer(const SRECT* clipRect) {
  RenderTargetState* current = currentTarget();
  if (!current) return false;
  const int32_t w = current->targetWidth(), h = current->targetHeight();
  SRECT clip = mapRect(current->currentClip());
  GLRenderTarget* layer = acquireTarget(false, w, h);
  if (!layer) return false;
  layer->attach(0, w, h);
  if (!layer->begin(this, false) || !pushTarget(layer)) {
    returnTarget(layer);
    return false;
  }
  layers_.push_back(layer);
  if (clipRect) clip = SRECT::intersect(clip, *clipRect);
  pushClip(clip, true);
  clearToColor(nullptr, 0);
  return true;
}

void GLRenderer::endLayer(int32_t mode, const DrawTransform* t) {
  if (layers_.empty() || currentTarget() != layers_.back()) return;
  GLRenderTarget* layer = layers_.back();
  layers_.pop_back();
  const SRECT r = layer->currentClip();
  popTarget();
  const bool valid = layer->end(this);
  RenderTargetState* target = currentTarget();
  if (valid && target && !r.isEmpty()) {
    const float hl = float(layer->targetHeight()), ht = float(target->targetHeight());
    const GLRectF source{float(r.xmin), float(r.xmax), hl - float(r.ymax), hl - float(r.ymin)};
    const GLRectF dest{float(r.xmin), float(r.xmax), ht - float(r.ymax), ht - float(r.ymin)};
    if (setupTextureCopy(layer, source, dest, t, mode)) drawUnitQuad();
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
