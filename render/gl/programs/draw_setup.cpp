// Draw set-up: the program of a draw's key made current, its uniforms loaded from the draw's transform,
// colour transform and fill (solid colours premultiplied, bitmap and gradient texture matrices, the YUV
// matrices, stroke widths), the fill's texture or ramp bound, and the fixed-function blend state from the
// blend table. The vertices are issued afterwards by the caller.
#include "render/gl/programs/draw_setup.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "player/movie/node/scale9.h"
#include "render/gl/renderer/gl_gradient_texture.h"
#include "render/gl/renderer/gl_renderer.h"
#include "render/gl/vector/gpu_styles.h"
#include "render/soft/colour_transform_table.h"
#include "render/stage3d/gl_shader_program.h"

namespace coreplayer {

using namespace host::gfx;

int32_t effectiveBlendMode(const BlendNesting* n, int32_t requested) {
  if (!n || n->count == 0) return requested;
  const int32_t count = std::min<int32_t>(n->count, kMaxBlendNesting);
  if (count == 1) return n->modes[1];
  const uint16_t last = n->ids[count];
  int32_t i = 0;
  for (int32_t k = count - 1; k >= 1; k--)
    if (n->ids[k] != last) {
      i = k;
      break;
    }
  const int32_t s = last != 0 ? i + 1 : i;
  if (s >= count || requested >= 2) return requested;
  int32_t mode = requested;
  for (int32_t k = s + 1; k <= count && mode < 2; k++) mode = std::max<int32_t>(mode, n->modes[k]);
  return mode;
}

namespace {

constexpr GLenum kOne = 1;
constexpr GLenum kOneMinusSrcAlpha = 0x0303;

constexpr BlendRow kBlendRows[kBlendModeCount] = {
    {GL_ZERO, GL_ZERO, GL_ZERO, GL_ZERO, GL_FUNC_ADD, 0},                                       // (above 14)
    {kOne, kOneMinusSrcAlpha, kOne, kOneMinusSrcAlpha, GL_FUNC_ADD, 1},                         // normal
    {kOne, kOneMinusSrcAlpha, kOne, kOneMinusSrcAlpha, GL_FUNC_ADD, 1},                         // layer
    {GL_DST_COLOR, kOneMinusSrcAlpha, kOne, kOneMinusSrcAlpha, GL_FUNC_ADD, 2},                 // multiply
    {kOne, kOne, kOne, kOne, GL_FUNC_ADD, 3},                                                   // screen
    {kOne, kOne, kOne, kOne, GL_FUNC_ADD, 3},                                                   // lighten
    {GL_DST_COLOR, kOneMinusSrcAlpha, kOne, kOneMinusSrcAlpha, GL_FUNC_ADD, 2},                 // darken
    {GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_COLOR, kOne, kOneMinusSrcAlpha, GL_FUNC_ADD, 5},  // difference
    {kOne, kOne, kOne, kOne, GL_FUNC_ADD, 3},                                                   // add
    {kOne, kOne, kOne, kOne, GL_FUNC_REVERSE_SUBTRACT, 4},                                      // subtract
    {GL_ONE_MINUS_DST_COLOR, kOneMinusSrcAlpha, kOne, kOneMinusSrcAlpha, GL_FUNC_ADD, 6},       // invert
    {GL_ZERO, GL_SRC_ALPHA, GL_ZERO, GL_SRC_ALPHA, GL_FUNC_ADD, 8},                             // alpha
    {GL_ZERO, kOneMinusSrcAlpha, GL_ZERO, kOneMinusSrcAlpha, GL_FUNC_ADD, 7},                   // erase
    {GL_DST_COLOR, kOneMinusSrcAlpha, kOne, kOneMinusSrcAlpha, GL_FUNC_ADD, 2},                 // overlay
    {kOne, kOneMinusSrcAlpha, kOne, kOneMinusSrcAlpha, GL_FUNC_ADD, 1},                         // hardlight
};

}  // namespace

const BlendRow& blendRow(int32_t mode) {
  return kBlendRows[mode >= 1 && mode < kBlendModeCount ? mode : 0];
}

bool blendModeWantsLayer(int32_t mode) {
  return (mode >= 3 && mode <= 10) || mode == 13 || mode == 14;
}

void affineTo4x4(const float m[6], float out[16]) {
  const float r[16] = {m[0], m[1], 0, 0, m[2], m[3], 0, 0, 0, 0, 1, 0, m[4], m[5], 0, 1};
  std::memcpy(out, r, sizeof r);
}

void multiplyAffine4x4(const float m[16], const float model[6], float out[16]) {
  const float a = model[0], b = model[1], c = model[2], d = model[3], tx = model[4], ty = model[5];
  float r[16];
  for (int col = 0; col < 4; col++) {
    const float x = m[4 * col], y = m[4 * col + 1];
    const float w = m[4 * col + 3];
    r[4 * col] = a * x + c * y + tx * w;
    r[4 * col + 1] = b * x + d * y + ty * w;
    r[4 * col + 2] = m[4 * col + 2];
    r[4 * col + 3] = w;
  }
  std::memcpy(out, r, sizeof r);
}

void invertAffine4x4(float m[16]) {
  float f[6] = {m[0], m[1], m[4], m[5], m[12], m[13]};
  invertFloatMatrix(f);
  affineTo4x4(f, m);
}

bool scalesOnlyAlpha(const ColorTransform& t) {
  return t.alphaMul >= 0 && isAlphaOnlyTransform(t);
}

// ---- uniforms

void GLRenderer::setViewTransform(GpuShaderProgram& p, int32_t quality) const {
  const RenderTargetState* t = currentTarget();
  if (!t) return;
  const float w = float(t->full.xmax - t->full.xmin), h = float(t->full.ymax - t->full.ymin);
  const float s = float(quality) / float(std::max(t->supersample, 1));
  float y0 = float(t->full.ymin);
  float sy = 2 / (h * s);
  if (flipY_) {
    sy = -sy;
    y0 -= float(t->targetHeight());
  }
  const float v[4] = {2 / (w * s), sy, -1 - 2 * float(t->full.xmin) / w, -1 - 2 * y0 / h};
  p.setUniform4fv("u_viewTransform", v, 1);
}

void GLRenderer::setModelUniforms(GpuShaderProgram& p, const MATRIX& m, bool scale9, float model[6]) const {
  toFloatRecord(m, model);
  if (!scale9) {
    const float t[4] = {model[0], model[1], model[2], model[3]};
    const float o[4] = {model[4], model[5], 0, 1};
    p.setUniform4fv("u_modelTransform", t, 1);
    p.setUniform4fv("u_modelOffset", o, 1);
  }
  p.setUniform1f("u_screenDepth", currentTarget() ? currentTarget()->depth : 0.0f);
}

void GLRenderer::setSolidColorUniform(GpuShaderProgram& p, uint32_t argb) {
  constexpr float k = 0.003921569f;
  const float a = float(argb >> 24);
  const float v[4] = {float(argb >> 16 & 0xFF) * a * k * k, float(argb >> 8 & 0xFF) * a * k * k,
                      float(argb & 0xFF) * a * k * k, a * k};
  p.setUniform4fv("u_solidColor", v, 1);
}

void GLRenderer::setColorTransformUniforms(GpuShaderProgram& p, const ColorTransform* t) {
  if (t && t->flags != 0 && scalesOnlyAlpha(*t)) {
    p.setUniform1f("u_alpha_scale", t->alphaMul / 256.0f);
    return;
  }
  float scale[4] = {1, 1, 1, 1}, bias[4] = {0, 0, 0, 0};
  if (t && t->flags != 0) {
    const float s[4] = {t->redMul / 256.0f, t->greenMul / 256.0f, t->blueMul / 256.0f, t->alphaMul / 256.0f};
    const float o[4] = {t->redAdd / 256.0f, t->greenAdd / 256.0f, t->blueAdd / 256.0f, t->alphaAdd / 256.0f};
    std::memcpy(scale, s, sizeof s);
    std::memcpy(bias, o, sizeof o);
  }
  p.setUniform4fv("u_ct_scale", scale, 1);
  p.setUniform4fv("u_ct_bias", bias, 1);
}

void GLRenderer::setYuvUniforms(GpuShaderProgram& p, uint32_t kind) {
  const bool full = (kind & 0x400) != 0;
  const float y = full ? 1.0f : 1.164383f;
  struct Columns {
    float rv, gu, gv, bu;
  };
  const Columns c = (kind & 0x80)    ? Columns{1.7927409f, -0.213249f, -0.532909f, 2.1124020f}
                    : (kind & 0x100) ? Columns{1.7941070f, -0.257984f, -0.542583f, 2.0787051f}
                    : (kind & 0x200) ? Columns{1.59375f, -0.377792f, -0.810381f, 2.0263391f}
                                     : Columns{1.5960270f, -0.391762f, -0.812967f, 2.0172300f};
  const float m[9] = {y, 0, c.rv, y, c.gu, c.gv, y, c.bu, 0};
  const float offset[3] = {0, -0.5f, -0.5f};
  float o[3];
  std::memcpy(o, offset, sizeof o);
  if (!full) o[0] = -0.0625f;
  p.setUniform3fv("u_yuvoffset", o, 1);
  p.setUniformMatrix3("u_yuvtorgb", m, 1);
}

int32_t GLRenderer::bitmapLevelEstimate(int32_t halvings, const float model[6], const GPUBitmapFill& f) {
  const float a = model[0], b = model[1], c = model[2], d = model[3];
  const float fa = f.matrix[0], fb = f.matrix[1], fc = f.matrix[2], fd = f.matrix[3];
  auto sq = [](float v) { return v * v; };
  const float x1 = sq(fa * a + fc * b), y1 = sq(a * fb + b * fd);
  const float x2 = sq(fa * c + fc * d), y2 = sq(fb * c + fd * d);
  const float s = std::max(x1, y2) + std::max(x2, y1);
  const int64_t v = (int64_t{halvings} << 24) - int64_t{std::bit_cast<int32_t>(s)} + 0x3F800000;
  return int32_t(v >> 24);
}

bool GLRenderer::setBitmapFillUniforms(GpuShaderProgram& p, GPUBitmapFill& f, const ColorTransform* ct,
                                       const float model[6], bool world) {
  GLTextureSource* src = f.source;
  if (!src) return false;
  if (ct && ct->flags != 0) setColorTransformUniforms(p, ct);
  const float w = float(src->sourceWidth()), h = float(src->sourceHeight());
  const uint32_t kind = src->sourceKind();
  const float cx = w > 0 ? (float(src->contentWidth()) - 0.5f) / w : 1;
  const float cy = h > 0 ? (float(src->contentHeight()) - 0.5f) / h : 1;
  int32_t level = 0;
  float tm[16];
  if (f.projective || f.perVertexUvt) {
    std::memcpy(tm, f.matrix4x4, sizeof tm);
    if (kind & kSourceContentOnly)
      for (int col = 0; col < 4; col++) {
        tm[4 * col] *= cx;
        tm[4 * col + 1] *= cy;
      }
  } else {
    if (kind & 0x20) level = bitmapLevelEstimate(halvings_, model, f);
    if (kind & (0x8 | 0x10)) setYuvUniforms(p, kind);
    if (!world && f.cachedMatrixValid) {
      std::memcpy(tm, f.matrix4x4, sizeof tm);
    } else {
      float m[6] = {f.matrix[0] * w, f.matrix[1] * w, f.matrix[2] * h,
                    f.matrix[3] * h, f.matrix[4],     f.matrix[5]};
      if (world) {
        float m4[16];
        affineTo4x4(m, m4);
        multiplyAffine4x4(m4, model, tm);
        invertAffine4x4(tm);
      } else {
        invertFloatMatrix(m);
        affineTo4x4(m, tm);
      }
      if (kind & kSourceContentOnly)
        for (int col = 0; col < 4; col++) {
          tm[4 * col] *= cx;
          tm[4 * col + 1] *= cy;
        }
      if (!world) f.setExtraMatrix(tm);
    }
  }
  p.setUniformMatrix4("u_textureMatrix", tm, 1);
  return src->bindSource(this, 0, level, f.smooth ? 2 : 3);
}

void GLRenderer::setGradientTextureMatrix(GpuShaderProgram& p, const float gm[6], const float model[6],
                                          bool world, bool linear, bool radial, float corner) {
  float m[16];
  affineTo4x4(gm, m);
  if (world) multiplyAffine4x4(m, model, m);
  if (m[1] == 0 || m[4] == 0) {
    if (linear && m[5] == 0) m[5] = 1;
    if (radial) {
      if (m[0] == 0) m[0] = 1e-6f;
      if (m[5] == 0) m[5] = 1e-6f;
    }
  }
  invertAffine4x4(m);
  if (corner != 0) {
    // The fragment at p takes the value of p - (corner, corner) in device units: in object space that is
    // the model's inverse of the offset (world positions are device units already).
    float dx = corner, dy = corner;
    if (!world) {
      const float det = model[0] * model[3] - model[1] * model[2];
      if (det == 0 || !std::isfinite(det)) {
        dx = dy = 0;
      } else {
        dx = (model[3] * corner - model[2] * corner) / det;
        dy = (model[0] * corner - model[1] * corner) / det;
      }
    }
    m[12] -= m[0] * dx + m[4] * dy;
    m[13] -= m[1] * dx + m[5] * dy;
  }
  p.setUniformMatrix4("u_textureMatrix", m, 1);
}

bool GLRenderer::setGradientUniforms(GpuShaderProgram& p, const GPUGradientFill& g, const ColorTransform* ct,
                                     const float model[6], bool world) {
  const GPUGradientDefinition& d = g.gradient;
  if (d.type == 2) {
    p.setUniform1f("u_focal", d.focalRatio);
    p.setUniform1f("u_focalDenom", 1 - d.focalRatio * d.focalRatio);
  }
  setGradientTextureMatrix(p, g.matrix, model, world, d.type == 0, d.type == 1, 0.5f * float(quality_));
  GLGradientTexture* ramp = gradientTexture(d, ct && ct->flags != 0 ? ct : nullptr);
  if (!ramp->bindSource(this, 0, 0, 2)) return false;
  // Repeat wraps in the program (its key's repeat bit) over the clamped ramp.
  const GLint wrap = d.spread == 2 ? GLint(GL_MIRRORED_REPEAT) : GLint(GL_CLAMP_TO_EDGE);
  gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  return true;
}

void GLRenderer::setStrokeUniforms(GpuShaderProgram& p, const float model[6], int32_t quality,
                                   uint32_t strokeType, const GPULineStyle& line) {
  const float a = model[0], b = model[1], c = model[2], d = model[3];
  const float s = float(quality);
  const float det = a * d - b * c;
  const float normal[4] = {d / det, -b / det, -c / det, a / det};
  float k;
  switch (line.scaleMode) {
    case kGPUNoVerticalScale:
      k = a + c;
      break;
    case kGPUNoHorizontalScale:
      k = b + d;
      break;
    case kGPUNoVerticalScale | kGPUNoHorizontalScale:
      k = s * 0.05f;
      break;
    default:
      k = 0.5f * std::sqrt(2 * ((a + c) * (a + c) + (b + d) * (b + d)));
      break;
  }
  if (strokeType >= 3) {
    p.setUniform4fv("u_normalMatrix", normal, 1);
    p.setUniform1f("u_halfStrokeWidth", std::max(0.5f * line.width * k, 0.5f * s));
    if (strokeType == 4) p.setUniform1f("u_miterLimit", line.miterLimit);
  } else {
    gl().glLineWidth(std::max(k * line.width / s, 1.0f));
  }
}

// ---- blend state

void GLRenderer::applyBlendMode(int32_t mode) {
  const GLFunctions& g = gl();
  if (mode == 0 || framebufferFetch_ || mode >= kBlendModeCount || mode < 0) {
    if (blendEnabled_) {
      g.glDisable(GL_BLEND);
      blendEnabled_ = false;
    }
    if (mode == 0 || framebufferFetch_) return;
  } else if (!blendEnabled_) {
    g.glEnable(GL_BLEND);
    blendEnabled_ = true;
  }
  const BlendRow& row = blendRow(mode);
  if (row.id == blendMode_) return;
  g.glBlendEquationSeparate(row.equation, GL_FUNC_ADD);
  g.glBlendFuncSeparate(row.srcRgb, row.dstRgb, row.srcAlpha, row.dstAlpha);
  blendMode_ = row.id;
}

// ---- set-ups

bool GLRenderer::setupFill(const DrawTransform& t, uint32_t strokeType, GPUFillStyle* fill,
                           const GPULineStyle* line, int32_t requestedBlend, const Scale9Info* scale9,
                           const MATRIX* scale9Mapping) {
  refreshEmptyClip();
  if (emptyClip_) return true;
  if (drawingMask_) {
    if (strokeType > 1) return false;
    fill = &solidFill_;
  } else if (stencilMode_ == kStencilClear || stencilMode_ == kStencilWinding) {
    fill = &solidFill_;
  }
  if (!fill) return false;
  const ColorTransform* ct = t.colorTransform.flags != 0 ? &t.colorTransform : nullptr;
  const bool needsBlending = fill->hasTransparency || (ct && (ct->alphaMul < 256 || ct->alphaAdd < 0));
  int32_t mode = 0;
  if (!drawingMask_) {
    mode = effectiveBlendMode(&t.nesting, requestedBlend);
    if (mode == 0 && needsBlending) mode = 1;
    if (ct && mode == 1 && ct->alphaMul + ct->alphaAdd <= 0) return false;
  }
  uint32_t features = 0, gradientType = 0;
  uint32_t solidColor = 0;
  if (fill->kind == kGPUFillGradient) {
    const GPUGradientDefinition& g = static_cast<GPUGradientFill*>(fill)->gradient;
    gradientType = uint32_t(g.type) & 0xF;
    if (g.spread == 1) features |= kKeyRepeat;
  } else if (fill->kind == kGPUFillBitmap) {
    auto* b = static_cast<GPUBitmapFill*>(fill);
    if (!b->source) return false;
    if (b->projective) features |= kKeyProjective;
    if (b->perVertexUvt) features |= kKeyPerVertexUvt;
    if (b->repeat == 1) features |= kKeyRepeat;
    const uint32_t kind = b->source->sourceKind();
    if (kind & 0x1) features |= kKeySwapRedBlue;
    if (kind & 0x8) features |= kKeyYuvOpaque;
    if (kind & 0x10) features |= kKeyYuvAlpha;
    if (kind & 0x400) features |= kKeyYuvFullRange;
    if (ct) features |= scalesOnlyAlpha(*ct) ? kKeyAlphaOnlyTransform : kKeyColorTransform;
  } else {
    solidColor = static_cast<GPUSolidFill*>(fill)->color;
    if (!drawingMask_ && ct) solidColor = ColorTransform::apply(*ct, solidColor);
    if (mode == 1 && (solidColor >> 24) == 0) return false;
  }
  // The positions go through the grid's slices in the program, and a mapping moves the fill with them.
  if (scale9) features |= kKeyScale9 | (scale9Mapping ? kKeyScale9Mapping : 0);
  features |= targetFeatures(mode);
  const ProgramKey key{fillFamily(uint32_t(fill->kind)),
                       keyFlags(features, uint32_t(mode), gradientType, strokeType), this};
  GlShaderProgram* program = useProgram(key);
  if (!program) return false;
  setViewTransform(*program, quality_);
  float model[6];
  setModelUniforms(*program, t.matrix, scale9 != nullptr, model);
  if (scale9) setScale9Uniforms(*program, *scale9, scale9Mapping);
  const bool world = strokeType >= 2 || scale9;
  if (strokeType >= 2 && line) setStrokeUniforms(*program, model, quality_, strokeType, *line);
  if (fill->kind == kGPUFillGradient) {
    if (!setGradientUniforms(*program, *static_cast<GPUGradientFill*>(fill), ct, model, world)) return false;
  } else if (fill->kind == kGPUFillBitmap) {
    if (!setBitmapFillUniforms(*program, *static_cast<GPUBitmapFill*>(fill), ct, model, world)) return false;
  } else {
    setSolidColorUniform(*program, solidColor);
  }
  applyDrawBlend(mode, features);
  return true;
}

bool GLRenderer::setupTextureCopy(GLTextureSource* src, const GLRectF& s, const GLRectF& d,
                                  const DrawTransform* t, int32_t requestedBlend) {
  return setupCopy(src, s, d, t, requestedBlend, false);
}

bool GLRenderer::setupTextureCopyBatch(GLTextureSource* src, const GLRectF& r, const DrawTransform* t,
                                       int32_t requestedBlend) {
  return setupCopy(src, r, r, t, requestedBlend, true);
}

bool GLRenderer::setupCopy(GLTextureSource* src, const GLRectF& s, const GLRectF& d, const DrawTransform* t,
                           int32_t requestedBlend, bool batch) {
  refreshEmptyClip();
  if (emptyClip_) return true;
  if (!src) return false;
  const ColorTransform* ct = t && t->colorTransform.flags != 0 ? &t->colorTransform : nullptr;
  const int32_t mode = effectiveBlendMode(t ? &t->nesting : nullptr, requestedBlend);
  const uint32_t features =
      (ct ? (scalesOnlyAlpha(*ct) ? kKeyAlphaOnlyTransform : kKeyColorTransform) : 0) | targetFeatures(mode);
  GlShaderProgram* program = useProgram({batch ? kFamilyTextureCopyOffset : kFamilyTextureCopy,
                                         keyFlags(features, uint32_t(mode), 0, 0), this});
  if (!program) return false;
  const RenderTargetState* target = currentTarget();
  const float w = float(src->sourceWidth()), h = float(src->sourceHeight());
  const float tw = target ? float(target->targetWidth()) : 1, th = target ? float(target->targetHeight()) : 1;
  float tm[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  tm[0] = (s.xmax - s.xmin) / w;
  tm[5] = (s.ymax - s.ymin) / h;
  tm[12] = s.xmin / w;
  tm[13] = s.ymin / h;
  float view[4] = {2 / tw, 2 / th, -1, -1};
  if (flipY_) {
    view[1] = -view[1];
    view[3] = 1;
    tm[5] = -tm[5];
    tm[13] = batch ? 1 - tm[13] : 1 - tm[13] - (h - float(src->contentHeight())) / h;
  }
  if (batch && (src->sourceKind() & kSourceContentOnly)) {
    const float cx = (float(src->contentWidth()) - 0.5f) / w, cy = (float(src->contentHeight()) - 0.5f) / h;
    tm[0] *= cx;
    tm[12] *= cx;
    tm[5] *= cy;
    tm[13] *= cy;
  }
  const float model[4] = {d.xmax - d.xmin, 0, 0, d.ymax - d.ymin};
  const float offset[4] = {d.xmin, d.ymin, 0, 1};
  program->setUniformMatrix4("u_textureMatrix", tm, 1);
  program->setUniform4fv("u_viewTransform", view, 1);
  program->setUniform4fv("u_modelTransform", model, 1);
  program->setUniform4fv("u_modelOffset", offset, 1);
  program->setUniform1f("u_screenDepth", target ? target->depth : 0.0f);
  applyDrawBlend(mode, features);
  // A batch's rectangles come with its vertices; a single copy reaches its target rectangle only.
  if (!batch) hintDestination(d);
  if (ct) setColorTransformUniforms(*program, ct);
  return src->bindSource(this, 0, 0, 1);
}

void GLRenderer::setGlyphBlendMode(const BlendNesting* nesting, int32_t requested) {
  glyphBlendMode_ = effectiveBlendMode(nesting, requested);
}

bool GLRenderer::setupGlyphDraw(const DrawTransform& t, GLTextureSource* glyphs) {
  refreshEmptyClip();
  if (emptyClip_) return true;
  const uint32_t features = targetFeatures(glyphBlendMode_);
  GlShaderProgram* program =
      useProgram({kFamilyGlyph, keyFlags(features, uint32_t(glyphBlendMode_), 0, 0), this});
  if (!program) return false;
  setViewTransform(*program, quality_);
  float model[6];
  setModelUniforms(*program, t.matrix, false, model);
  if (glyphs) {
    // The glyph page in object space: u_textureMatrix scales by 1/W and 1/H.
    GPUBitmapFill page;
    page.source = glyphs;
    setBitmapFillUniforms(*program, page, nullptr, model, false);
  }
  applyDrawBlend(glyphBlendMode_, features);
  return true;
}

void GLRenderer::setScale9Uniforms(GpuShaderProgram& p, const Scale9Info& s, const MATRIX* mapping) {
  auto to4x4 = [](const MATRIX& m, float* out) {
    float f[6];
    toFloatRecord(m, f);
    affineTo4x4(f, out);
  };
  const float inner[4] = {float(s.grid.xmin), float(s.grid.ymin), float(s.grid.xmax), float(s.grid.ymax)};
  p.setUniform4fv("s9_inner", inner, 1);
  float slices[9 * 16];
  for (int i = 0; i < 9; i++) to4x4(s.regions[i], slices + 16 * i);
  p.setUniformMatrix4("s9_slice", slices, 9);
  float m[16];
  to4x4(s.outer, m);
  p.setUniformMatrix4("s9_toRoot", m, 1);
  to4x4(s.inner, m);
  p.setUniformMatrix4("s9_composite", m, 1);
  if (mapping) {
    to4x4(*mapping, m);
    p.setUniformMatrix4("s9_mapping", m, 1);
  }
}

}  // namespace coreplayer
