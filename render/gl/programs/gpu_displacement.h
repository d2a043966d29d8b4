// The displacement map filter on the GPU: one pass whose program reads the map bitmap on texture unit 2 and
// samples the input at the position two of the map's channels move it to, with the wrap, clamp, ignore and
// colour treatments of positions that leave the image. The map reaches the GPU as a texture of its own,
// uploaded from the map bitmap's pixels whenever the pass is set up.
#pragma once

#include <cstdint>
#include <memory>

#include "render/gl/programs/gpu_filter.h"
#include "render/gl/renderer/gl_bitmap_texture.h"
#include "render/soft/filter_displacement.h"

namespace coreplayer {

class GPUDisplacementFilter final : public GPUFilter {
 public:
  GPUDisplacementFilter(GLRenderer* r, const DisplacementMapFilterCore& f) : GPUFilter(r), filter_(f) {}
  int32_t passCount() override;
  void setupPass(int32_t pass, const float current[4], FilterPass* p) override;
  void writePassFragment(int32_t pass, GlslShaderBuilder& b) override;
  void setPassUniforms(int32_t pass, const FilterPass& p, GlShaderProgram& program, float, float, float du,
                       float dv) override;
  void afterPass(int32_t pass) override;

  // The channel letter of a component (1 red, 2 green, 4 blue, 8 alpha) in the map texture, or 0 for none.
  static char channelLetter(int32_t component, bool swapRedBlue);
  bool nothingToDisplace() const { return nothing_; }
  const float* margins() const { return margins_; }
  // su, sv, uOff, vOff of the map's texture matrix.
  const float* mapMatrix() const { return mapMatrix_; }

 private:
  const DisplacementMapFilterCore& filter_;
  std::unique_ptr<GLBitmapTexture> map_;
  uint32_t colorPremultiplied_ = 0;
  bool swap_ = false;
  bool nothing_ = true;
  float margins_[2] = {};
  float mapMatrix_[4] = {};
};

}  // namespace coreplayer
