// The filter chain on the GPU: the pass machinery every filter shares (scratch targets, the pass programs,
// clears of borders, the final pass into the current target with the draw's colour transform and blend
// mode), and the colour matrix and convolution filters.
#include "render/gl/programs/gpu_filter.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "render/gl/device/gl_display_context.h"
#include "render/gl/programs/gpu_blur.h"
#include "render/gl/programs/gpu_displacement.h"
#include "render/gl/programs/gpu_shadow.h"
#include "render/gl/programs/program_key.h"
#include "render/stage3d/gl_shader_program.h"
#include "render/stage3d/glsl_shader_builder.h"

namespace coreplayer {

using namespace host::gfx;

namespace {

constexpr int32_t kPassVertex = 0;
constexpr int32_t kPassFragment = 1;
constexpr uint32_t kFilterKeyTransform = 0x1;
constexpr uint32_t kFilterKeyAlphaOnly = 0x2000;

void filterIdentity4(float m[16]) {
  for (int i = 0; i < 16; i++) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// The texture matrix that maps the unit quad onto rectangle r (x0, y0, x1, y1) of a w x h texture.
void rectTextureMatrix(const float r[4], float w, float h, float out[16]) {
  filterIdentity4(out);
  out[0] = (r[2] - r[0]) / w;
  out[5] = (r[3] - r[1]) / h;
  out[12] = r[0] / w;
  out[13] = r[1] / h;
}

void filterClearRect(const FilterRectI& r) {
  gl().glScissor(r.xmin, r.ymin, r.xmax - r.xmin, r.ymax - r.ymin);
  gl().glClear(GL_COLOR_BUFFER_BIT);
}

void filterClearBorder(const FilterRectI& in, const FilterRectI& out) {
  auto strip = [](int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    if (x1 > x0 && y1 > y0) filterClearRect({x0, x1, y0, y1});
  };
  if (out.ymax - out.ymin != 0) {
    strip(out.xmin, in.xmin, out.ymin, out.ymax);
    strip(in.xmax, out.xmax, out.ymin, out.ymax);
  }
  if (out.xmax - out.xmin != 0) {
    strip(in.xmin, in.xmax, out.ymin, in.ymin);
    strip(in.xmin, in.xmax, in.ymax, out.ymax);
  }
}

}  // namespace

void GPUFilter::copyPass(const float c[4], uint32_t programId, FilterPass* p) {
  const float w = c[2] - c[0], h = c[3] - c[1];
  std::copy(c, c + 4, p->source);
  const float d[4] = {0, 0, w, h};
  std::copy(d, d + 4, p->destination);
  p->output = {0, int32_t(std::rint(w)), 0, int32_t(std::rint(h))};
  p->programId = programId;
}

void GPUFilter::writePassProgram(GlslShaderBuilder& b, int32_t pass, bool withTransform, bool alphaOnly,
                                 const FilterPass& p) {
  b.appendDeclarations(kPassVertex,
                       "precision mediump float;\nattribute vec2 a_position;\nuniform vec4 u_viewTransform;\n"
                       "uniform mat4 u_modelMatrix;\n");
  b.addAttributeBinding(0, "a_position");
  const bool two = (p.flags & FilterPass::kTwoSources) != 0;
  if (two) {
    b.appendDeclarations(
        kPassVertex,
        "varying vec2 v_texCoord0;\nvarying vec2 v_texCoord1;\nuniform mat4 u_textureMatrix0;\n"
        "uniform mat4 u_textureMatrix1;\n");
    b.appendBody(
        kPassVertex,
        "vec4 object_pos = vec4(a_position,0.0,1.0);\n"
        "v_texCoord0 = (u_textureMatrix0 * vec4(a_position,0.0,1.0) ).xy;\n"
        "v_texCoord1 = (u_textureMatrix1 * vec4(a_position,0.0,1.0) ).xy;\n"
        "vec4 world_pos = u_modelMatrix * object_pos;\n"
        "gl_Position = vec4(vec3(u_viewTransform.xy * world_pos.xy + u_viewTransform.zw,world_pos.z),"
        "1.0);\n");
  } else {
    b.appendDeclarations(kPassVertex, "varying vec2 v_texCoord;\nuniform mat4 u_textureMatrix1;\n");
    b.appendBody(
        kPassVertex,
        "vec4 object_pos = vec4(a_position,0.0,1.0);\n"
        "v_texCoord = (u_textureMatrix1 * vec4(a_position,0.0,1.0) ).xy;\n"
        "vec4 world_pos = u_modelMatrix * object_pos;\n"
        "gl_Position = vec4(vec3(u_viewTransform.xy * world_pos.xy + u_viewTransform.zw,world_pos.z),"
        "1.0);\n");
  }
  b.appendDeclarations(kPassFragment, "precision mediump float;\n");
  if (two) {
    b.appendDeclarations(
        kPassFragment,
        "varying vec2 v_texCoord0;\nvarying vec2 v_texCoord1;\nuniform sampler2D u_texture0;\n"
        "uniform sampler2D u_texture1;\n");
    b.addSamplerBinding(0, "u_texture0", true);
    b.addSamplerBinding(1, "u_texture1", true);
    b.appendBody(kPassFragment, "vec4 cur_color = texture2D(u_texture0, v_texCoord0 );\n");
  } else {
    b.appendDeclarations(kPassFragment, "varying vec2 v_texCoord;\nuniform sampler2D u_texture;\n");
    b.addSamplerBinding(0, "u_texture", true);
    b.appendBody(kPassFragment, (p.flags & FilterPass::kStartWhite)
                                    ? "vec4 cur_color = vec4(1.0);\n"
                                    : "vec4 cur_color = texture2D(u_texture, v_texCoord );\n");
  }
  writePassFragment(pass, b);
  if (withTransform) renderer_->emitColorTransform(b, true, alphaOnly, true);
  renderer_->emitBlendMode(b, 0);
  b.appendBody(kPassFragment, "gl_FragColor = cur_color;\n");
}

GlShaderProgram* GPUFilter::passProgram(int32_t pass, bool withTransform, const FilterPass& p,
                                        const DrawTransform* t, uint32_t clip) {
  const bool alphaOnly = withTransform && t && scalesOnlyAlpha(t->colorTransform);
  // The alpha-only form writes other text than the full transform, so it has a key bit of its own.
  const uint32_t flags = uint32_t(p.flags) << 24 | (withTransform ? kFilterKeyTransform : 0) |
                         (alphaOnly ? kFilterKeyAlphaOnly : 0) | clip;
  const ProgramKey key{p.programId, flags, renderer_};
  if (const ProgramCache::Entry* e = renderer_->programCache().lookup(key)) return e->program.get();
  GlslShaderBuilder b;
  writePassProgram(b, pass, withTransform, alphaOnly, p);
  renderer_->emitClipDiscard(b, clip);
  std::unique_ptr<GlShaderProgram> program = b.buildGlProgram();
  renderer_->forgetProgram();
  return renderer_->cacheProgram(key, std::move(program));
}

void GPUFilter::bindSource(GLTextureSource* texture, int32_t unit, const FilterPass& p) {
  texture->bindSource(renderer_, unit, 0, p.filtering == 1 ? 2 : 1);
  const GLFunctions& g = gl();
  if (p.flags & FilterPass::kMipmaps) {
    g.glHint(GL_GENERATE_MIPMAP_HINT, GL_NICEST);
    g.glGenerateMipmap(GL_TEXTURE_2D);
  }
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(GL_CLAMP_TO_EDGE));
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(GL_CLAMP_TO_EDGE));
}

void GPUFilter::runPass(GlShaderProgram* program, GLTextureSource* kept, GLTextureSource* source,
                        RenderTargetState* target, int32_t pass, bool final, const FilterPass& p,
                        const DrawTransform* t) {
  renderer_->makeProgramCurrent(program);
  const ColorTransform* ct = nullptr;
  int32_t mode = 0;
  if (final && t) {
    if (t->colorTransform.flags != 0) ct = &t->colorTransform;
    mode = t->nesting.count > 0 ? t->nesting.modes[1] : 1;
  }
  const float* d = p.destination;
  float model[16];
  filterIdentity4(model);
  model[0] = d[2] - d[0];
  model[5] = d[3] - d[1];
  model[12] = d[0];
  model[13] = d[1];
  const float view[4] = {2.0f / float(target->targetWidth()), 2.0f / float(target->targetHeight()), -1, -1};
  program->setUniformMatrix4("u_modelMatrix", model, 1);
  program->setUniform4fv("u_viewTransform", view, 1);
  const float sw = float(source->sourceWidth()), sh = float(source->sourceHeight());
  float tm[16];
  rectTextureMatrix(p.source, sw, sh, tm);
  program->setUniformMatrix4("u_textureMatrix1", tm, 1);
  const bool two = (p.flags & FilterPass::kTwoSources) != 0;
  float kw = 1, kh = 1;
  if (two && kept) {
    kw = float(kept->sourceWidth());
    kh = float(kept->sourceHeight());
    float tm0[16];
    rectTextureMatrix(p.second, kw, kh, tm0);
    program->setUniformMatrix4("u_textureMatrix0", tm0, 1);
  }
  renderer_->applyBlendMode(mode);
  if (ct) GLRenderer::setColorTransformUniforms(*program, ct);
  setPassUniforms(pass, p, *program, 1 / kw, 1 / kh, 1 / sw, 1 / sh);
  const GLFunctions& g = gl();
  if (p.flags & FilterPass::kClear) {
    renderer_->applyPendingClears();
    g.glClearColor(p.clearColour[0], p.clearColour[1], p.clearColour[2], p.clearColour[3]);
    if (p.flags & FilterPass::kClearBorderOnly) {
      g.glEnable(GL_SCISSOR_TEST);
      if (mode != 0)
        filterClearRect(p.outerClear);
      else
        filterClearBorder(p.innerClear, p.outerClear);
      g.glDisable(GL_SCISSOR_TEST);
      GLDisplayContext* ctx = renderer_->displayContext();
      ctx->markScissorDirty();
      // The target's own clip goes out again before the quad is drawn.
      ctx->setScissor(target->clips.empty() ? nullptr : &target->clips.back());
    } else {
      g.glClear(GL_COLOR_BUFFER_BIT);
    }
  }
  if (two && kept) {
    bindSource(kept, 0, p);
    bindSource(source, 1, p);
  } else {
    bindSource(source, 0, p);
  }
  renderer_->drawUnitQuad();
  if (two && kept) {
    kept->unbindSource(renderer_, 0);
    source->unbindSource(renderer_, 1);
  } else {
    source->unbindSource(renderer_, 0);
  }
  afterPass(pass);
}

bool GPUFilter::apply(GLTextureSource* source, bool last, float current[4], float offset[2], float size[2],
                      const DrawTransform* t, float scaleX, float scaleY) {
  const int32_t n = prepare(scaleX, scaleY, size[0], size[1]);
  float accumulated[2] = {offset[0], offset[1]};
  GLTextureSource* src = source;
  FilterPass p;
  for (int32_t i = 0; i < n; i++) {
    p = FilterPass{};
    setupPass(i, current, &p);
    const bool final = last && i == n - 1;
    // The last pass draws into the current target, under its clip.
    const uint32_t clip = final ? renderer_->targetFeatures(0) & kKeyClipDiscard : 0;
    GlShaderProgram* program = passProgram(i, final && t && t->colorTransform.flags != 0, p, t, clip);
    if (!program) return false;
    GLRenderTarget* kept = renderer_->filterScratch(GLRenderer::kKeptInput);
    if (final) {
      p.destination[0] += accumulated[0] + p.offset[0];
      p.destination[2] += accumulated[0] + p.offset[0];
      p.destination[1] += accumulated[1] + p.offset[1];
      p.destination[3] += accumulated[1] + p.offset[1];
      RenderTargetState* target = renderer_->currentTarget();
      if (!target) return false;
      renderer_->makeProgramCurrent(program);
      renderer_->applyClipBox(clip);
      runPass(program, kept, src, target, i, true, p, t);
      renderer_->forgetProgram();
      return true;
    }
    const bool intoKept = (p.flags & FilterPass::kIntoKeptInput) != 0;
    GLRenderTarget* target = intoKept ? kept : renderer_->filterScratch(GLRenderer::kFreeResult);
    target->attach(0, std::max(p.output.xmax, 1), std::max(p.output.ymax, 1));
    if (!target->begin(renderer_, false) || !renderer_->pushTarget(target)) return false;
    runPass(program, kept, src, target, i, false, p, t);
    renderer_->popTarget();
    target->end(renderer_);
    if (!intoKept) renderer_->swapFilterScratch();
    current[0] = float(p.output.xmin);
    current[1] = float(p.output.ymin);
    current[2] = float(p.output.xmax);
    current[3] = float(p.output.ymax);
    accumulated[0] += p.offset[0];
    accumulated[1] += p.offset[1];
    src = target;
    renderer_->forgetProgram();
  }
  offset[0] = accumulated[0];
  offset[1] = accumulated[1];
  size[0] = p.destination[2] - p.destination[0];
  size[1] = p.destination[3] - p.destination[1];
  return true;
}

// ---- colour matrix

void GPUColorMatrixFilter::setupPass(int32_t, const float current[4], FilterPass* p) {
  copyPass(current, 0x101, p);
}

void GPUColorMatrixFilter::writePassFragment(int32_t, GlslShaderBuilder& b) {
  b.appendDeclarations(kPassFragment, "uniform mat4 u_colorFilterMatrix;\nuniform vec4 u_colorFilterBias;\n");
  b.appendBody(kPassFragment,
               "cur_color.rgb *= (cur_color.a == 0.0) ? 0.0 : (1.0 / cur_color.a);\n"
               "cur_color = cur_color*u_colorFilterMatrix + u_colorFilterBias;\n"
               "cur_color.rgb = cur_color.rgb * cur_color.aaa;\n");
}

void GPUColorMatrixFilter::setPassUniforms(int32_t, const FilterPass&, GlShaderProgram& program, float, float,
                                           float, float) {
  const auto& m = filter_.matrix;
  float columns[16];
  for (int j = 0; j < 4; j++)
    for (int i = 0; i < 4; i++) columns[4 * j + i] = m[size_t(5 * j + i)];
  const float bias[4] = {m[4] / 256, m[9] / 256, m[14] / 256, m[19] / 256};
  program.setUniformMatrix4("u_colorFilterMatrix", columns, 1);
  program.setUniform4fv("u_colorFilterBias", bias, 1);
}

// ---- convolution

int32_t GPUConvolutionFilter::halfX() const {
  return filter_.matrixX > 0 ? filter_.matrixX / 2 : 0;  // ceil((mx - 1) / 2)
}

int32_t GPUConvolutionFilter::halfY() const {
  return filter_.matrixY > 0 ? filter_.matrixY / 2 : 0;
}

int32_t GPUConvolutionFilter::passCount() {
  return values() == 0 ? 1 : 2;
}

void GPUConvolutionFilter::setupPass(int32_t pass, const float c[4], FilterPass* p) {
  const int32_t n = values();
  if (n == 0) {
    copyPass(c, 0x102, p);
    return;
  }
  const float hx = float(halfX()), hy = float(halfY());
  if (pass == 0) {
    input_[0] = c[2] - c[0];
    input_[1] = c[3] - c[1];
    const float w = input_[0], h = input_[1];
    copyPass(c, 0x10102, p);
    if (!filter_.clamp) {
      const float d[4] = {hx, hy, hx + w, hy + h};
      std::copy(d, d + 4, p->destination);
      p->output = {0, int32_t(std::rint(w)) + 2 * halfX(), 0, int32_t(std::rint(h)) + 2 * halfY()};
      p->flags = FilterPass::kClear | FilterPass::kClearBorderOnly;
      p->innerClear = {int32_t(std::ceil(hx)), int32_t(std::floor(hx + w)), int32_t(std::ceil(hy)),
                       int32_t(std::floor(hy + h))};
      p->outerClear = p->output;
      const uint32_t s = filter_.color;
      const float cc[4] = {float(s >> 16 & 0xFF) / 255, float(s >> 8 & 0xFF) / 255, float(s & 0xFF) / 255,
                           float(s >> 24) / 255};
      std::copy(cc, cc + 4, p->clearColour);
    }
    return;
  }
  // The input rectangle inside the (padded) unpremultiplied copy.
  const float w = input_[0], h = input_[1];
  const float s[4] = {filter_.clamp ? 0 : hx, filter_.clamp ? 0 : hy, (filter_.clamp ? 0 : hx) + w,
                      (filter_.clamp ? 0 : hy) + h};
  copyPass(s,
           uint32_t(n) << 19 | 0x103 | (filter_.bias != 0 ? 0x10000 : 0) | (filter_.clamp ? 0x20000 : 0) |
               (filter_.preserveAlpha ? 0x40000 : 0),
           p);
  p->filtering = 1;
}

void GPUConvolutionFilter::writePassFragment(int32_t pass, GlslShaderBuilder& b) {
  const int32_t n = values();
  if (n == 0) return;
  if (pass == 0) {
    b.appendBody(kPassFragment, "cur_color.rgb *= (cur_color.a == 0.0) ? 0.0 : (1.0 / cur_color.a);\n");
    return;
  }
  char line[96];
  std::snprintf(line, sizeof line, "uniform vec2 u_offsets[%d];\n", n);
  b.appendDeclarations(kPassFragment, line);
  std::snprintf(line, sizeof line, "uniform float u_weights[%d];\n", n);
  b.appendDeclarations(kPassFragment, line);
  if (filter_.bias != 0) b.appendDeclarations(kPassFragment, "uniform float u_bias;\n");
  if (filter_.clamp)
    b.appendDeclarations(kPassFragment, "uniform vec2 u_texMinBound;\nuniform vec2 u_texMaxBound;\n");
  if (filter_.preserveAlpha) b.appendBody(kPassFragment, "float alpha = cur_color.a;\n");
  b.appendBody(kPassFragment, "cur_color = vec4(0.0);\n");
  std::snprintf(line, sizeof line, "for( int i = 0; i<%d; ++i ){\n", n);
  b.appendBody(kPassFragment, line);
  b.appendBody(kPassFragment,
               filter_.clamp ? "  vec2 texPos = clamp(v_texCoord + u_offsets[i],u_texMinBound,u_texMaxBound);"
                             : "  vec2 texPos = v_texCoord + u_offsets[i];");
  b.appendBody(kPassFragment, "  cur_color += vec4(u_weights[i]) * texture2D(u_texture,texPos);\n}\n");
  if (filter_.bias != 0) b.appendBody(kPassFragment, "cur_color += vec4(u_bias);\n");
  if (filter_.preserveAlpha) b.appendBody(kPassFragment, "cur_color.a = alpha;\n");
  // The sums are straight colour and alpha: each is limited to 0..1 before the colour is premultiplied (a
  // negative colour times a negative alpha would otherwise come out as light where the alpha is 0).
  b.appendBody(kPassFragment, "cur_color = clamp(cur_color, 0.0, 1.0);\n");
  b.appendBody(kPassFragment, "cur_color.rgb = cur_color.rgb * cur_color.aaa;\n");
}

void GPUConvolutionFilter::setPassUniforms(int32_t pass, const FilterPass& p, GlShaderProgram& program, float,
                                           float, float du, float dv) {
  const int32_t n = values();
  if (pass != 1 || n == 0) return;
  const int32_t mx = filter_.matrixX, my = filter_.matrixY, hx = halfX(), hy = halfY();
  std::vector<float> offsets(static_cast<size_t>(2 * n));
  std::vector<float> weights(static_cast<size_t>(n));
  const float k = filter_.divisor != 0 ? 1 / filter_.divisor : 1;
  for (int32_t i = 0; i < my; i++)
    for (int32_t j = 0; j < mx; j++) {
      const size_t e = size_t(i * mx + j);
      offsets[2 * e] = float(j - hx) * du;
      offsets[2 * e + 1] = -float(i - hy) * dv;
      weights[e] = filter_.matrix[e] * k;
    }
  program.setUniform2fv("u_offsets", offsets.data(), n);
  program.setUniform1fv("u_weights", weights.data(), n);
  if (filter_.bias != 0) program.setUniform1f("u_bias", filter_.bias / 255);
  if (filter_.clamp) {
    // Half a texel inside the rectangle: a linear sample on its edge would blend in the texel beyond it.
    const float lo[2] = {(p.source[0] + 0.5f) * du, (p.source[1] + 0.5f) * dv};
    const float hi[2] = {(p.source[2] - 0.5f) * du, (p.source[3] - 0.5f) * dv};
    program.setUniform2fv("u_texMinBound", lo, 1);
    program.setUniform2fv("u_texMaxBound", hi, 1);
  }
}

// ---- the renderer's side

std::unique_ptr<FilterGpuObject> GLRenderer::createFilter(BitmapFilterCore& f) {
  switch (f.filterType()) {
    case kFilterConvolution:
      return std::make_unique<GPUConvolutionFilter>(this, static_cast<ConvolutionFilterCore&>(f));
    case kFilterColorMatrix:
      return std::make_unique<GPUColorMatrixFilter>(this, static_cast<ColorMatrixFilterCore&>(f));
    case kFilterBlur:
      return std::make_unique<GPUBlurFilter>(this, static_cast<BlurFilterCore&>(f));
    case kFilterDropShadow:
    case kFilterGlow:
    case kFilterBevel:
    case kFilterGradientGlow:
    case kFilterGradientBevel:
      return std::make_unique<GPUShadowFilter>(this, static_cast<DropShadowFilterCore&>(f));
    case kFilterDisplacementMap:
      return std::make_unique<GPUDisplacementFilter>(this, static_cast<DisplacementMapFilterCore&>(f));
    default:
      return nullptr;
  }
}

GLRenderTarget* GLRenderer::filterScratch(FilterScratch which) const {
  const int32_t i = which == kKeptInput ? kKeptInput : which == kCurrentResult ? currentResult_ : freeResult_;
  return scratch_[i].get();
}

void GLRenderer::makeProgramCurrent(GlShaderProgram* program) {
  if (program && program != currentProgram_) {
    program->use();
    currentProgram_ = program;
  }
}

GlShaderProgram* GLRenderer::cacheProgram(const ProgramKey& key, std::unique_ptr<GlShaderProgram> program) {
  return programs_.insert(key, std::move(program))->program.get();
}

bool GLRenderer::applyFilters(GLTextureSource* source, const GLRectF& sourceRect, const GLRectF& targetRect,
                              BitmapFilterCore* first, const DrawTransform* t, float scaleX, float scaleY) {
  emptyClip_ = false;
  if (!first || !source) return false;
  // Every filter of the chain must have its GPU form before anything is drawn.
  for (BitmapFilterCore* f = first; f; f = f->next) {
    auto* g = dynamic_cast<GPUFilter*>(f->gpuObjectFor(filterContext_));
    if (!g || !g->supported()) return false;
  }
  GLRectF s = sourceRect, d = targetRect;
  if (s.xmax <= s.xmin || s.ymax <= s.ymin) return true;
  if (flipY_) {
    const float sh = float(source->sourceHeight());
    s = GLRectF{s.xmin, s.xmax, sh - s.ymax, sh - s.ymin};
    if (const RenderTargetState* target = currentTarget()) {
      const float th = float(target->targetHeight());
      d = GLRectF{d.xmin, d.xmax, th - d.ymax, th - d.ymin};
    }
  }
  if (d.xmax <= d.xmin || d.ymax <= d.ymin) return true;
  float current[4] = {s.xmin, s.ymin, s.xmax, s.ymax};
  float offset[2] = {d.xmin, d.ymin};
  float size[2] = {d.xmax - d.xmin, d.ymax - d.ymin};
  GLTextureSource* input = source;
  for (BitmapFilterCore* f = first; f; f = f->next) {
    auto* g = static_cast<GPUFilter*>(f->gpuObject());
    if (!g->apply(input, f->next == nullptr, current, offset, size, t, scaleX, scaleY)) return false;
    input = filterScratch(kCurrentResult);
  }
  swapFilterScratch();
  return true;
}

}  // namespace coreplayer
