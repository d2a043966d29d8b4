// The blur filter's passes and the blur kernels.
#include "render/gl/programs/gpu_blur.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "render/soft/blur.h"
#include "render/stage3d/gl_shader_program.h"
#include "render/stage3d/glsl_shader_builder.h"

namespace coreplayer {

namespace {
constexpr int32_t kBlurVertex = 0;
constexpr int32_t kBlurFragment = 1;

int32_t tapsFor(float e) {
  return e == 0 ? 0 : e <= 2 ? 3 : e <= 4 ? 5 : e <= 6 ? 7 : 9;
}
}  // namespace

float blurRadius(double blur, float scale, float q) {
  if (!std::isfinite(blur)) blur = 0;  // a NaN amount from a script blurs nothing
  const float r = std::max(float(blur - 1) * scale + 1, 1.0f) * q * 0.5f;
  return r <= 1 ? 0 : r;
}

BlurAxis blurDownsampling(float radius, float size) {
  BlurAxis a;
  a.radius = radius;
  float r = radius;
  while (r > 4) {
    r /= 2;
    const float n = std::ceil(size / 2);
    if (n < 1) break;
    a.ratio *= size / n;
    a.halvings++;
    size = n;
  }
  a.taps = tapsFor(radius / a.ratio);
  return a;
}

int32_t blurAxes(double blurX, double blurY, int32_t quality, float scaleX, float scaleY, const float size[2],
                 BlurAxis axes[2], int32_t left[2]) {
  const float q = blurQualityFactor(quality);
  axes[0] = blurDownsampling(blurRadius(blurX, scaleX, q), size[0]);
  axes[1] = blurDownsampling(blurRadius(blurY, scaleY, q), size[1]);
  left[0] = axes[0].halvings;
  left[1] = axes[1].halvings;
  return std::max(axes[0].halvings, axes[1].halvings);
}

namespace {
void normalise(float* k, int32_t m) {
  float sum = k[0];
  for (int32_t i = 1; i < m; i++) sum += 2 * k[i];
  for (int32_t i = 0; i < m; i++) k[i] /= sum;
}
}  // namespace

void gaussianWeights(int32_t m, float radius, float ratio, float* k) {
  const float sigma = radius * 0.33333334f;
  k[0] = 1;
  for (int32_t i = 1; i < m; i++) k[i] = std::exp(-(i * ratio) * (i * ratio) / (2 * sigma * sigma));
  normalise(k, m);
}

void boxWeights(int32_t m, float radius, float ratio, float* k) {
  const float b = std::max(radius / ratio - 0.5f, 0.0f);
  k[0] = 1;
  for (int32_t i = 0; i + 1 < m; i++) k[i + 1] = b >= float(i + 1) ? 1 : b > float(i) ? b - float(i) : 0;
  normalise(k, m);
}

void packTapPairs(const float* k, int32_t m, float texel, int32_t axis, float* weight, float* offset) {
  weight[0] = k[0];
  for (int32_t j = 0; j < (m >> 1); j++) {
    const float s = k[2 * j + 1] + k[2 * j + 2];
    weight[j + 1] = s;
    const float o = s == 0 ? 0 : (float(2 * j + 1) + k[2 * j + 2] / s) * texel;
    offset[2 * j + axis] = o;
    offset[2 * j + (1 - axis)] = 0;
  }
}

void emitBlurTaps(GlslShaderBuilder& b, int32_t taps) {
  if (taps < 3) return;
  const int32_t h = taps >> 1;
  char line[160];
  std::snprintf(line, sizeof line, "uniform float weight[%d];\n", h + 1);
  b.appendDeclarations(kBlurFragment, line);
  std::snprintf(line, sizeof line, "uniform vec2 offset[%d];\n", h);
  b.appendDeclarations(kBlurVertex, line);
  for (int32_t i = 0; i <= taps - 2; i++) {
    std::snprintf(line, sizeof line, "varying vec2 v_tapCoord%d;\n", i);
    b.appendDeclarations(kBlurFragment, line);
    b.appendDeclarations(kBlurVertex, line);
  }
  b.appendBody(kBlurFragment, "cur_color *= weight[0];\n");
  for (int32_t j = 0; j < h; j++) {
    std::snprintf(line, sizeof line,
                  "  cur_color += (texture2D(u_texture, v_tapCoord%d)+\n\t\t\t\t   texture2D(u_texture, "
                  "v_tapCoord%d))*weight[%d];\n",
                  2 * j, 2 * j + 1, j + 1);
    b.appendBody(kBlurFragment, line);
    std::snprintf(line, sizeof line,
                  "  v_tapCoord%d = v_texCoord + offset[%d];\n  v_tapCoord%d = v_texCoord - offset[%d];\n",
                  2 * j, j, 2 * j + 1, j);
    b.appendBody(kBlurVertex, line);
  }
}

void setBlurTapUniforms(GlShaderProgram& p, int32_t taps, float radius, float ratio, float texel,
                        int32_t axis, bool box) {
  if (taps < 3) return;
  const int32_t m = std::min(taps, 9);
  float k[9], weight[5], offset[8];
  if (box)
    boxWeights(m, radius, ratio, k);
  else
    gaussianWeights(m, radius, ratio, k);
  packTapPairs(k, m, texel, axis, weight, offset);
  p.setUniform1fv("weight", weight, (m >> 1) + 1);
  p.setUniform2fv("offset", offset, m >> 1);
}

int32_t GPUBlurFilter::passCount() {
  if (filter_.quality <= 0) {
    axes_[0] = axes_[1] = BlurAxis{};
    passes_ = 1;
    return passes_;
  }
  passes_ =
      blurAxes(filter_.blurX, filter_.blurY, filter_.quality, scaleX_, scaleY_, inputSize_, axes_, left_) + 4;
  return passes_;
}

void addBlurMargin(FilterPass* p, float w, float h) {
  const float m = float(kBlurMargin);
  const float d[4] = {m, m, w + m, h + m};
  std::copy(d, d + 4, p->destination);
  p->output = {0, int32_t(std::rint(w)) + 2 * kBlurMargin, 0, int32_t(std::rint(h)) + 2 * kBlurMargin};
  p->flags = FilterPass::kClear | FilterPass::kClearBorderOnly;
  p->innerClear = {kBlurMargin, int32_t(std::floor(w + m)), kBlurMargin, int32_t(std::floor(h + m))};
  p->outerClear = p->output;
}

void halveForPass(int32_t left[2], float* w, float* h) {
  if (left[0] > 0) {
    *w = std::ceil(*w / 2);
    left[0]--;
  }
  if (left[1] > 0) {
    *h = std::ceil(*h / 2);
    left[1]--;
  }
}

void GPUBlurFilter::setupPass(int32_t pass, const float c[4], FilterPass* p) {
  const float w = c[2] - c[0], h = c[3] - c[1];
  const int32_t k = std::max(axes_[0].halvings, axes_[1].halvings);
  if (filter_.quality <= 0) {
    copyPass(c, 0x104, p);
    return;
  }
  if (pass == 0) {
    copyPass(c, 0x105, p);
    if (k == 0) addBlurMargin(p, w, h);
    return;
  }
  if (pass <= k) {
    float nw = w, nh = h;
    halveForPass(left_, &nw, &nh);
    copyPass(c, 0x106, p);
    const float d[4] = {0, 0, nw, nh};
    std::copy(d, d + 4, p->destination);
    p->output = {0, int32_t(std::rint(nw)), 0, int32_t(std::rint(nh))};
    if (pass == k) addBlurMargin(p, nw, nh);
    p->filtering = 1;
    return;
  }
  if (pass == passes_ - 3 || pass == passes_ - 2) {
    const int32_t taps = axes_[pass == passes_ - 3 ? 0 : 1].taps;
    std::copy(c, c + 4, p->source);
    std::copy(c, c + 4, p->destination);
    p->programId = 0x107 | uint32_t(taps) << 16;
    p->filtering = 1;
    p->output = {int32_t(std::rint(c[0])), int32_t(std::rint(c[2])), int32_t(std::rint(c[1])),
                 int32_t(std::rint(c[3]))};
    p->flags = FilterPass::kClear | FilterPass::kClearBorderOnly;
    p->innerClear = {int32_t(c[0]), int32_t(c[2]), int32_t(c[1]), int32_t(c[3])};
    p->outerClear = p->output;
    return;
  }
  // The final pass: back to full size, grown by the radius.
  const float rx = std::ceil(axes_[0].radius), ry = std::ceil(axes_[1].radius);
  const float lx = c[0] + kBlurMargin, ly = c[1] + kBlurMargin;
  const float mx = c[2] - kBlurMargin, my = c[3] - kBlurMargin;
  const float ox = inputSize_[0] > 0 ? (mx - lx) * rx / inputSize_[0] : 0;
  const float oy = inputSize_[1] > 0 ? (my - ly) * ry / inputSize_[1] : 0;
  const float s[4] = {lx - ox, ly - oy, mx + ox, my + oy};
  std::copy(s, s + 4, p->source);
  const float d[4] = {0, 0, 2 * rx + inputSize_[0], 2 * ry + inputSize_[1]};
  std::copy(d, d + 4, p->destination);
  p->programId = 0x108;
  p->filtering = 1;
  p->offset[0] = -rx;
  p->offset[1] = -ry;
  p->output = {0, int32_t(std::rint(d[2])), 0, int32_t(std::rint(d[3]))};
}

void GPUBlurFilter::writePassFragment(int32_t pass, GlslShaderBuilder& b) {
  if (filter_.quality <= 0) return;
  if (pass == passes_ - 3) emitBlurTaps(b, axes_[0].taps);
  if (pass == passes_ - 2) emitBlurTaps(b, axes_[1].taps);
}

void GPUBlurFilter::setPassUniforms(int32_t pass, const FilterPass&, GlShaderProgram& program, float, float,
                                    float du, float dv) {
  if (filter_.quality <= 0) return;
  const bool box = filter_.quality == 1;
  if (pass == passes_ - 3)
    setBlurTapUniforms(program, axes_[0].taps, axes_[0].radius, axes_[0].ratio, du, 0, box);
  else if (pass == passes_ - 2)
    setBlurTapUniforms(program, axes_[1].taps, axes_[1].radius, axes_[1].ratio, dv, 1, box);
}

}  // namespace coreplayer
