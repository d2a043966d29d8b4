// Drop shadow, glow, bevel, gradient glow and gradient bevel on the GPU, one implementation: the object is
// kept aside with a transparent border, its alpha (or its inverse, for inner filters) is extracted and
// blurred with the blur filter's kernels, and a final two-source pass combines the kept object with the
// offset, coloured blur by the inner, knockout, hide-object and bevel settings.
#pragma once

#include <cstdint>

#include "render/gl/programs/gpu_blur.h"
#include "render/soft/filter_shadow.h"

namespace coreplayer {

class GPUShadowFilter final : public GPUFilter {
 public:
  GPUShadowFilter(GLRenderer* r, const DropShadowFilterCore& f) : GPUFilter(r), filter_(f) {}
  int32_t passCount() override;
  void setupPass(int32_t pass, const float current[4], FilterPass* p) override;
  void writePassFragment(int32_t pass, GlslShaderBuilder& b) override;
  void setPassUniforms(int32_t pass, const FilterPass& p, GlShaderProgram& program, float, float, float du,
                       float dv) override;
  void afterPass(int32_t pass) override;

  // Left, top, right, bottom: how far the result may reach beyond the object.
  const float* margins() const { return margins_; }
  const float* offset() const { return offset_; }
  uint32_t baseProgramId() const;

 private:
  int32_t type() const { return filter_.filterType(); }
  bool innerWhite() const { return filter_.inner && type() != kFilterGradientGlow; }
  bool rampType() const { return type() == kFilterGradientGlow || type() == kFilterGradientBevel; }
  void alphaClear(FilterPass* p) const;

  const DropShadowFilterCore& filter_;
  float offset_[2] = {};
  BlurAxis axes_[2];
  int32_t left_[2] = {};
  int32_t passes_ = 0;
  float margins_[4] = {};
  float object_[2] = {};   // X1, Y1 of the object's rectangle (1, 1, X1, Y1) in the kept input
  float blurred_[4] = {};  // the blurred rectangle of the final pass
  GLTextureSource* ramp_ = nullptr;
};

}  // namespace coreplayer
