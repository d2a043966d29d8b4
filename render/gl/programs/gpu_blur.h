// The blur filter on the GPU: a copy, halvings while the radius is large, one horizontal and one vertical
// separable pass of up to nine taps (read in linear pairs), and a final pass that scales the result back up
// and grows it by the radius. The kernel routines are shared with the drop shadow family.
#pragma once

#include <cstdint>

#include "render/gl/programs/gpu_filter.h"
#include "render/soft/filter_blur.h"

namespace coreplayer {

inline constexpr int32_t kBlurMargin = 16;

// Per axis: the radius in full-size pixels, the halvings it needs, the size ratio and the taps.
struct BlurAxis {
  float radius = 0;
  int32_t halvings = 0;
  float ratio = 1;
  int32_t taps = 0;
};

// max((blur - 1) scale + 1, 1) q / 2, 0 when that is 1 or less.
float blurRadius(double blur, float scale, float qualityFactor);
// The halvings of `size` while the radius is above 4, the ratio they make and the taps of what is left.
BlurAxis blurDownsampling(float radius, float size);
// Both axes of a blur of (blurX, blurY) at `quality` over an input of size[2] drawn at the scales, with
// their halvings copied into `left`; the larger halving count.
int32_t blurAxes(double blurX, double blurY, int32_t quality, float scaleX, float scaleY, const float size[2],
                 BlurAxis axes[2], int32_t left[2]);
// k[0 .. m-1] normalised so that k0 + 2 (k1 + ... ) = 1.
void gaussianWeights(int32_t m, float radius, float ratio, float* k);
void boxWeights(int32_t m, float radius, float ratio, float* k);
// weight[0 .. m/2] and offset[0 .. m/2 - 1] along `axis` (0 x, 1 y) from the raw weights.
void packTapPairs(const float* k, int32_t m, float texel, int32_t axis, float* weight, float* offset);
void emitBlurTaps(GlslShaderBuilder& b, int32_t taps);
// A halving pass: w and h halved (rounded up) on the axes that still have halvings `left`, one used up each.
void halveForPass(int32_t left[2], float* w, float* h);
// A pass drawn into a transparent 16-pixel margin around w x h: destination, output and the border clear.
void addBlurMargin(FilterPass* p, float w, float h);
// Loads `weight` and `offset` of a pass with `taps` (nothing below 3).
void setBlurTapUniforms(GlShaderProgram& p, int32_t taps, float radius, float ratio, float texel,
                        int32_t axis, bool box);

class GPUBlurFilter final : public GPUFilter {
 public:
  GPUBlurFilter(GLRenderer* r, const BlurFilterCore& f) : GPUFilter(r), filter_(f) {}
  int32_t passCount() override;
  void setupPass(int32_t pass, const float current[4], FilterPass* p) override;
  void writePassFragment(int32_t pass, GlslShaderBuilder& b) override;
  void setPassUniforms(int32_t pass, const FilterPass& p, GlShaderProgram& program, float, float, float du,
                       float dv) override;
  const BlurAxis& axis(int32_t i) const { return axes_[i]; }

 private:
  const BlurFilterCore& filter_;
  BlurAxis axes_[2];
  int32_t left_[2] = {};  // halvings still to set up
  int32_t passes_ = 0;
};

}  // namespace coreplayer
