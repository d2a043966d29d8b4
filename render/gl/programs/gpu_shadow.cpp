// The shadow family's passes, final combination and uniforms.
#include "render/gl/programs/gpu_shadow.h"

#include <algorithm>
#include <cmath>

#include "render/gl/renderer/gl_gradient_texture.h"
#include "render/soft/filter_gradient.h"
#include "render/stage3d/gl_shader_program.h"
#include "render/stage3d/glsl_shader_builder.h"

namespace coreplayer {

using namespace host::gfx;

namespace {
constexpr int32_t kShadowFragment = 1;
constexpr float kShrink = 8;

void premultipliedColour(uint32_t argb, float out[4]) {
  const float a = float(argb >> 24) / 255;
  out[0] = float(argb >> 16 & 0xFF) / 255 * a;
  out[1] = float(argb >> 8 & 0xFF) / 255 * a;
  out[2] = float(argb & 0xFF) / 255 * a;
  out[3] = a;
}

void setRect(float* out, float x0, float y0, float x1, float y1) {
  out[0] = x0;
  out[1] = y0;
  out[2] = x1;
  out[3] = y1;
}
}  // namespace

uint32_t GPUShadowFilter::baseProgramId() const {
  return uint32_t(type()) << 16 | (filter_.compositeSource ? 0x1000000u : 0) |
         (filter_.knockout ? 0x2000000u : 0) | (filter_.inner ? 0x4000000u : 0) |
         (filter_.bevel ? 0x8000000u : 0) | (filter_.full ? 0x10000000u : 0);
}

int32_t GPUShadowFilter::passCount() {
  // Script values: a non-finite angle or distance counts as 0 and a distance is kept within a million
  // pixels, so that every rectangle below stays in integer range.
  const double angle = std::isfinite(filter_.angle) ? filter_.angle : 0;
  const double distance = std::isfinite(filter_.distance) ? std::clamp(filter_.distance, -1e6, 1e6) : 0;
  offset_[0] = std::floor(float(std::cos(angle) * (scaleX_ * distance)) + 0.5f);
  offset_[1] = std::floor(float(std::sin(angle) * (scaleY_ * distance)) + 0.5f);
  if (renderer_->flipY()) offset_[1] = -offset_[1];
  if (inputSize_[0] <= 0 || inputSize_[1] <= 0) return passes_ = 0;
  passes_ =
      blurAxes(filter_.blurX, filter_.blurY, filter_.quality, scaleX_, scaleY_, inputSize_, axes_, left_) + 5;
  const float rx = axes_[0].radius, ry = axes_[1].radius, ox = offset_[0], oy = offset_[1];
  if (filter_.bevel) {
    margins_[0] = margins_[2] = std::ceil(rx) + std::fabs(ox);
    margins_[1] = margins_[3] = std::ceil(ry) + std::fabs(oy);
  } else {
    margins_[0] = ox - rx < 0 ? std::ceil(rx) - ox : 0;
    margins_[2] = rx + ox > 0 ? std::ceil(rx) + ox : 0;
    margins_[1] = oy - ry < 0 ? std::ceil(ry) - oy : 0;
    margins_[3] = ry + oy > 0 ? std::ceil(ry) + oy : 0;
  }
  return passes_;
}

void GPUShadowFilter::alphaClear(FilterPass* p) const {
  p->flags = FilterPass::kClear | FilterPass::kClearBorderOnly;
  const float c = innerWhite() ? 1.0f : 0.0f;
  std::fill(p->clearColour, p->clearColour + 4, c);
}

void GPUShadowFilter::setupPass(int32_t pass, const float c[4], FilterPass* p) {
  const uint32_t b = baseProgramId();
  const float w = c[2] - c[0], h = c[3] - c[1];
  const int32_t k = std::max(axes_[0].halvings, axes_[1].halvings);
  const float rx = axes_[0].ratio, ry = axes_[1].ratio;
  const float* m = margins_;
  if (pass == 0) {
    // The object, kept with a transparent one-pixel border that clamped sampling reads outside it.
    copyPass(c, b | 0x10B, p);
    setRect(p->destination, 1, 1, w + 1, h + 1);
    p->output = {0, int32_t(std::rint(w + 2)), 0, int32_t(std::rint(h + 2))};
    p->flags = FilterPass::kClear | FilterPass::kClearBorderOnly | FilterPass::kIntoKeptInput;
    p->innerClear = {1, int32_t(std::floor(w + 1)), 1, int32_t(std::floor(h + 1))};
    p->outerClear = {p->output.xmin - int32_t(std::ceil(m[0])), p->output.xmax + int32_t(std::ceil(m[2])),
                     p->output.ymin - int32_t(std::ceil(m[1])), p->output.ymax + int32_t(std::ceil(m[3]))};
    object_[0] = std::rint(w + 1);
    object_[1] = std::rint(h + 1);
    return;
  }
  if (pass == 1) {
    float s[4] = {c[0] + 1, c[1] + 1, c[2] - 1, c[3] - 1};
    copyPass(s, b + 268, p);
    const float nw = s[2] - s[0], nh = s[3] - s[1];
    if (k == 0) {
      addBlurMargin(p, nw, nh);
      alphaClear(p);
      p->outerClear = {-int32_t(std::ceil(m[0] / rx)), p->output.xmax + int32_t(std::ceil(m[2] / rx)),
                       -int32_t(std::ceil(m[1] / ry)), p->output.ymax + int32_t(std::ceil(m[3] / ry))};
    }
    return;
  }
  if (pass <= k + 1) {
    float nw = w, nh = h;
    halveForPass(left_, &nw, &nh);
    copyPass(c, b + 269, p);
    setRect(p->destination, 0, 0, nw, nh);
    p->output = {0, int32_t(std::rint(nw)), 0, int32_t(std::rint(nh))};
    p->filtering = 1;
    if (pass == k + 1) {
      addBlurMargin(p, nw, nh);
      alphaClear(p);
    }
    return;
  }
  if (pass == passes_ - 3 || pass == passes_ - 2) {
    const bool horizontal = pass == passes_ - 3;
    const float sh = horizontal ? kShrink : 0;
    const float r[4] = {c[0] + sh, c[1] + sh, c[2] - sh, c[3] - sh};
    std::copy(r, r + 4, p->source);
    std::copy(r, r + 4, p->destination);
    p->programId = (b + 270) | uint32_t(axes_[horizontal ? 0 : 1].taps) << 28;
    p->filtering = 1;
    p->output = {int32_t(std::rint(r[0])), int32_t(std::rint(r[2])), int32_t(std::rint(r[1])),
                 int32_t(std::rint(r[3]))};
    alphaClear(p);
    p->innerClear = {int32_t(r[0]), int32_t(r[2]), int32_t(r[1]), int32_t(r[3])};
    const int32_t g = horizontal ? int32_t(kShrink) : 0;
    p->outerClear = {p->output.xmin - g, p->output.xmax + g, p->output.ymin - g, p->output.ymax + g};
    return;
  }
  // The final pass: the kept object on unit 0, the blur on unit 1.
  p->programId = b + 271;
  p->flags = FilterPass::kTwoSources;
  p->filtering = 1;
  setRect(p->second, 1 - m[0], 1 - m[1], object_[0] + m[2], object_[1] + m[3]);
  setRect(p->source, c[0] + kShrink - m[0] / rx, c[1] + kShrink - m[1] / ry, c[2] - kShrink + m[2] / rx,
          c[3] - kShrink + m[3] / ry);
  std::copy(c, c + 4, blurred_);
  setRect(p->destination, 0, 0, object_[0] - 1 + m[0] + m[2], object_[1] - 1 + m[1] + m[3]);
  p->offset[0] = -m[0];
  p->offset[1] = -m[1];
  // Followed by another filter of a chain, the result is drawn into a scratch target of this size.
  p->output = {0, int32_t(std::rint(p->destination[2])), 0, int32_t(std::rint(p->destination[3]))};
}

void GPUShadowFilter::writePassFragment(int32_t pass, GlslShaderBuilder& b) {
  if (pass == 1) {
    b.appendBody(kShadowFragment, innerWhite() ? "cur_color.rgba = vec4(1.0-cur_color.a);\n"
                                               : "cur_color = vec4(cur_color.a);\n");
    return;
  }
  if (pass == passes_ - 3) return emitBlurTaps(b, axes_[0].taps);
  if (pass == passes_ - 2) return emitBlurTaps(b, axes_[1].taps);
  if (pass != passes_ - 1) return;
  b.appendDeclarations(
      kShadowFragment,
      "uniform float strength;\nuniform vec2 dropShadowOffset;\nuniform vec2 minDropShadowBounds;\n"
      "uniform vec2 maxDropShadowBounds;\n");
  b.appendBody(kShadowFragment,
               "vec2 clampedPos =  v_texCoord1+dropShadowOffset;\n"
               "clampedPos = clamp(clampedPos,minDropShadowBounds,maxDropShadowBounds);\n");
  const int32_t t = type();
  if (filter_.bevel) {
    b.appendBody(
        kShadowFragment,
        "vec4 dropShadow = texture2D(u_texture1, clampedPos );\nclampedPos =  v_texCoord1-dropShadowOffset;\n"
        "clampedPos = clamp(clampedPos,minDropShadowBounds,maxDropShadowBounds);\n"
        "dropShadow -= texture2D(u_texture1, clampedPos );\ndropShadow *= vec4(strength);\n");
    if (t == kFilterGradientBevel) {
      b.appendDeclarations(kShadowFragment, "uniform sampler2D u_ramp;\n");
      b.addSamplerBinding(2, "u_ramp", true);
      b.appendBody(kShadowFragment, filter_.inner ? "vec2 UV = vec2(( dropShadow.x)*0.5 + 0.5,0.5);\n"
                                                  : "vec2 UV = vec2((-dropShadow.x)*0.5 + 0.5,0.5);\n");
      b.appendBody(kShadowFragment, "UV.x = clamp(UV.x,0.0,1.0);\ndropShadow = texture2D(u_ramp,UV);\n");
    } else {
      if (!filter_.inner) b.appendBody(kShadowFragment, "dropShadow = -dropShadow;\n");
      b.appendDeclarations(kShadowFragment, "uniform vec4 constColor0;\nuniform vec4 constColor1;\n");
      b.appendBody(kShadowFragment,
                   "if( dropShadow.r > 0.0 )\n\tdropShadow = constColor0*min(1.0,dropShadow.r);\nelse\n"
                   "\tdropShadow = constColor1*min(1.0,-dropShadow.r);\n");
    }
  } else {
    b.appendBody(kShadowFragment,
                 "vec4 dropShadow = vec4(min(1.0,texture2D(u_texture1, clampedPos ).r * strength));\n");
    if (t == kFilterGradientGlow) {
      b.appendDeclarations(kShadowFragment, "uniform sampler2D u_ramp;\n");
      b.addSamplerBinding(2, "u_ramp", true);
      b.appendBody(kShadowFragment, "dropShadow = texture2D(u_ramp,vec2(dropShadow.x,0.5));\n");
    } else {
      b.appendDeclarations(kShadowFragment, "uniform vec4 constColor0;\n");
      b.appendBody(kShadowFragment, "dropShadow *= constColor0;\n");
    }
  }
  const bool g = t == kFilterBevel || t == kFilterGradientGlow || t == kFilterGradientBevel;
  const bool show = filter_.compositeSource;
  const char* combine;
  if (filter_.knockout) {
    combine = filter_.inner         ? "cur_color = dropShadow * vec4(cur_color.a);\n"
              : (g && filter_.full) ? "cur_color = dropShadow;\n"
                                    : "cur_color = dropShadow * vec4(1.0-cur_color.a);\n";
  } else if (filter_.inner) {
    combine = !show ? "cur_color = dropShadow * vec4(cur_color.a);\n"
                    : "cur_color.rgb = cur_color.rgb * vec3(1.0/cur_color.a);\n"
                      "if( cur_color.a == 0.0 ) cur_color.rgb = vec3(0.0);\n"
                      "cur_color.rgb = cur_color.rgb*vec3(1.0-dropShadow.a) + dropShadow.rgb;\n"
                      "cur_color.rgb *= vec3(cur_color.a);\n";
  } else if (g) {
    combine = filter_.full ? "cur_color = cur_color*vec4(1.0-dropShadow.a) + dropShadow;\n"
                           : "cur_color = cur_color + dropShadow*vec4(1.0-cur_color.a);\n";
  } else {
    combine =
        show ? "cur_color = cur_color +dropShadow*vec4(1.0-cur_color.a);\n" : "cur_color = dropShadow;\n";
  }
  b.appendBody(kShadowFragment, combine);
}

void GPUShadowFilter::setPassUniforms(int32_t pass, const FilterPass&, GlShaderProgram& program, float, float,
                                      float du, float dv) {
  const bool box = filter_.quality == 1;
  if (pass == passes_ - 3) {
    setBlurTapUniforms(program, axes_[0].taps, axes_[0].radius, axes_[0].ratio, du, 0, box);
    return;
  }
  if (pass == passes_ - 2) {
    setBlurTapUniforms(program, axes_[1].taps, axes_[1].radius, axes_[1].ratio, dv, 1, box);
    return;
  }
  if (pass != passes_ - 1) return;
  const float offset[2] = {-offset_[0] / axes_[0].ratio * du, -offset_[1] / axes_[1].ratio * dv};
  const float lo[2] = {blurred_[0] * du, blurred_[1] * dv};
  const float hi[2] = {blurred_[2] * du, blurred_[3] * dv};
  program.setUniform2fv("dropShadowOffset", offset, 1);
  program.setUniform2fv("minDropShadowBounds", lo, 1);
  program.setUniform2fv("maxDropShadowBounds", hi, 1);
  program.setUniform1f("strength", float(filter_.strength) / 256);
  if (rampType()) {
    const auto& gf = static_cast<const GradientFilterCore&>(filter_);
    GPUGradientFill ramp;
    if (gf.stopCount > 0) {
      ramp.setStops(gf.stopCount, gf.colors.data(), gf.ratios.data());
    } else {
      // No entries: one transparent entry at 255.
      const uint32_t colour = 0;
      const uint8_t ratio = 255;
      ramp.setStops(1, &colour, &ratio);
    }
    GLGradientTexture* texture = renderer_->gradientTexture(ramp.gradient, nullptr);
    texture->bindSource(renderer_, 2, 0, 2);
    gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(GL_CLAMP_TO_EDGE));
    gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(GL_CLAMP_TO_EDGE));
    ramp_ = texture;
    return;
  }
  float c0[4];
  premultipliedColour(filter_.color, c0);
  program.setUniform4fv("constColor0", c0, 1);
  if (filter_.bevel) {
    float c1[4];
    premultipliedColour(filter_.color2, c1);
    program.setUniform4fv("constColor1", c1, 1);
  }
}

void GPUShadowFilter::afterPass(int32_t pass) {
  if (pass == passes_ - 1 && ramp_) {
    ramp_->unbindSource(renderer_, 2);
    ramp_ = nullptr;
  }
}

}  // namespace coreplayer
