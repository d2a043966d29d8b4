// Bitmap filters on the GPU: `GPUFilter`, the GPU object of one filter, splits the filter into passes, writes
// each pass's program and draws each pass as a textured quad into the renderer's scratch targets (a kept
// input and a ping-pong pair), the last pass of the last filter drawing into the current target with the
// draw's colour transform and blend mode. The colour matrix and convolution filters are here; a filter
// type without a GPU form makes the renderer answer false, and the caller filters in software.
#pragma once

#include <cstdint>

#include "render/gl/programs/draw_setup.h"
#include "render/gl/renderer/gl_renderer.h"
#include "render/soft/filter_colour_matrix.h"
#include "render/soft/filter_convolution.h"
#include "render/soft/filter_core.h"

namespace coreplayer {

class GlslShaderBuilder;
class GlShaderProgram;

struct FilterRectI {
  int32_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;
};

// One pass as its set-up describes it.
struct FilterPass {
  static constexpr uint8_t kClear = 0x01;
  static constexpr uint8_t kClearBorderOnly = 0x02;
  static constexpr uint8_t kMipmaps = 0x04;
  static constexpr uint8_t kTwoSources = 0x08;
  static constexpr uint8_t kIntoKeptInput = 0x40;
  static constexpr uint8_t kStartWhite = 0x80;

  uint8_t flags = 0;
  int32_t filtering = 0;  // 1 linear
  uint32_t programId = 0;
  float second[4] = {};       // x0, y0, x1, y1 in pixels of the kept input
  float source[4] = {};       // x0, y0, x1, y1 in pixels of the source
  float destination[4] = {};  // x0, y0, x1, y1 in pixels of the target
  FilterRectI output;         // the scratch target is xmax by ymax; the next pass's current rectangle
  FilterRectI innerClear, outerClear;
  float offset[2] = {};
  float clearColour[4] = {};
};

class GPUFilter : public FilterGpuObject {
 public:
  explicit GPUFilter(GLRenderer* renderer) : renderer_(renderer) {}
  ~GPUFilter() override = default;

  // Runs every pass; `current` (x0, y0, x1, y1 in pixels of `source`) and the output offset and size are
  // updated for the next filter of the chain.
  bool apply(GLTextureSource* source, bool last, float current[4], float offset[2], float size[2],
             const DrawTransform* t, float scaleX, float scaleY);
  // `clip`: the renderer's clip discard (`kKeyClipDiscard`) for the last pass, drawn into the current target.
  GlShaderProgram* passProgram(int32_t pass, bool withTransform, const FilterPass& p, const DrawTransform* t,
                               uint32_t clip);
  // The text and bindings of a pass program.
  void writePassProgram(GlslShaderBuilder& b, int32_t pass, bool withTransform, bool alphaOnly,
                        const FilterPass& p);
  // Takes the draw's scales and the input size; the pass count.
  int32_t prepare(float scaleX, float scaleY, float width, float height) {
    scaleX_ = scaleX;
    scaleY_ = scaleY;
    inputSize_[0] = width;
    inputSize_[1] = height;
    return passCount();
  }

  // False: the GPU cannot draw this filter as it is, and the chain is left to the software filters.
  virtual bool supported() const { return true; }
  virtual int32_t passCount() = 0;
  virtual void setupPass(int32_t pass, const float current[4], FilterPass* p) = 0;
  virtual void writePassFragment(int32_t pass, GlslShaderBuilder& b) = 0;
  virtual void setPassUniforms(int32_t pass, const FilterPass& p, GlShaderProgram& program, float du2,
                               float dv2, float du, float dv) = 0;
  virtual void afterPass(int32_t) {}

 protected:
  void runPass(GlShaderProgram* program, GLTextureSource* kept, GLTextureSource* source,
               RenderTargetState* target, int32_t pass, bool final, const FilterPass& p,
               const DrawTransform* t);
  void bindSource(GLTextureSource* texture, int32_t unit, const FilterPass& p);
  // A one-pass copy of the current rectangle.
  static void copyPass(const float current[4], uint32_t programId, FilterPass* p);

  GLRenderer* renderer_;
  float scaleX_ = 1, scaleY_ = 1;
  float inputSize_[2] = {};  // the width and height of what the filter is applied to, in target pixels
};

class GPUColorMatrixFilter final : public GPUFilter {
 public:
  GPUColorMatrixFilter(GLRenderer* r, const ColorMatrixFilterCore& f) : GPUFilter(r), filter_(f) {}
  int32_t passCount() override { return 1; }
  void setupPass(int32_t pass, const float current[4], FilterPass* p) override;
  void writePassFragment(int32_t pass, GlslShaderBuilder& b) override;
  void setPassUniforms(int32_t pass, const FilterPass& p, GlShaderProgram& program, float, float, float,
                       float) override;

 private:
  const ColorMatrixFilterCore& filter_;
};

class GPUConvolutionFilter final : public GPUFilter {
 public:
  // Kernels of this many values and more are left to the software filter.
  static constexpr int32_t kMaxValues = 36;
  GPUConvolutionFilter(GLRenderer* r, const ConvolutionFilterCore& f) : GPUFilter(r), filter_(f) {}
  // A larger kernel has no GPU form (its pass would only copy): the software filter draws it.
  bool supported() const override {
    return filter_.matrixX >= 0 && filter_.matrixY >= 0 && filter_.matrixX < kMaxValues &&
           filter_.matrixY < kMaxValues && values() < kMaxValues && filter_.count() >= values();
  }
  int32_t passCount() override;
  void setupPass(int32_t pass, const float current[4], FilterPass* p) override;
  void writePassFragment(int32_t pass, GlslShaderBuilder& b) override;
  void setPassUniforms(int32_t pass, const FilterPass& p, GlShaderProgram& program, float, float, float du,
                       float dv) override;

 private:
  int32_t values() const { return filter_.matrixX * filter_.matrixY; }
  int32_t halfX() const;
  int32_t halfY() const;
  const ConvolutionFilterCore& filter_;
  float input_[2] = {};  // the size of the rectangle the filter is applied to
};

}  // namespace coreplayer
