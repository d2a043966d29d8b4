// The displacement map filter on the GPU: one pass whose program reads the map bitmap on texture unit 2 and
// samples the input at the position two of the map's channels move it to, with the wrap, clamp, ignore and
// colour treatments of positions that leave the image. The map reaches the GPU as a texture of its own,
// uploaded from the map bitmap's pixels whenever the pass is set up.
#pragma once

#include <cstdint>
#include <memory>

#include "render/gl/programs/gpu_filter.h"
#include "render/gl/renderer/gl_texture.h"
#include "render/soft/filter_displacement.h"

namespace coreplayer {

// A bitmap's pixels (premultiplied 32-bit, top row first) as a texture source: `upload` copies them into
// its texture, which is then bound as any source is.
class GLBitmapCoreTexture final : public GLTextureSource {
 public:
  explicit GLBitmapCoreTexture(GLRenderer* renderer);
  ~GLBitmapCoreTexture() override;
  // False when the bitmap has no pixels or the texture cannot be allocated or written.
  bool upload(const SBitmapCore& bitmap);

  bool bindSource(GLRenderer* renderer, int32_t unit, int32_t levelEstimate, int32_t smoothing) override;
  void unbindSource(GLRenderer* renderer, int32_t unit) override;
  void releaseTextures(GLRenderer* renderer, bool contextLost) override;
  int32_t sourceWidth() const override { return width_; }
  int32_t sourceHeight() const override { return height_; }
  uint32_t sourceKind() const override { return kind_; }

 private:
  GLRenderer* renderer_;
  std::unique_ptr<GLTexture> texture_;
  int32_t width_ = 0, height_ = 0;
  uint32_t kind_ = 0;
};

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
  std::unique_ptr<GLBitmapCoreTexture> map_;
  uint32_t colorPremultiplied_ = 0;
  bool swap_ = false;
  bool nothing_ = true;
  float margins_[2] = {};
  float mapMatrix_[4] = {};
};

}  // namespace coreplayer
