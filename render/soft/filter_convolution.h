// The convolution filter: a matrix of weights around every pixel over the straight source channels,
// divided by a divisor and shifted by a bias; outside the source the edge is repeated or a colour used,
// and the source alpha may be kept.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "render/soft/filter_blur.h"

namespace coreplayer {

// The script constructor's arguments as the natives converted them; a missing one keeps the default, and a
// missing divisor (fewer than four arguments) becomes the sum of the weights.
struct ConvolutionArguments {
  std::optional<int32_t> matrixX, matrixY;
  std::optional<std::vector<double>> matrix;
  std::optional<double> divisor, bias;
  std::optional<bool> preserveAlpha, clamp;
  std::optional<int32_t> color;
  std::optional<double> alpha;
};

class ConvolutionFilterCore : public BitmapFilterCore {
 public:
  ConvolutionFilterCore() = default;
  ~ConvolutionFilterCore() override;

  void setFromScript(const ConvolutionArguments& a);
  // The record: sizes, divisor, bias, the weights, the default colour and a flags byte.
  static std::unique_ptr<ConvolutionFilterCore> fromRecord(SwfBitParser& p);
  // The script setters of the sizes: grows the weights (kept by index, new ones 0), never shrinks them.
  void resizeMatrix(int32_t x, int32_t y);
  void copyFrom(const ConvolutionFilterCore& other);

  int32_t legacyKind() const override { return 34; }
  int32_t filterType() const override { return kFilterConvolution; }
  const char* className() const override { return "vexil.filters.ConvolutionFilter"; }
  bool growBounds(const SRECT& content, const SRECT& in, SRECT* out, int32_t multiplier,
                  const FilterScale& scale) const override;
  bool apply(Canvas* src, const SRECT& srcRect, Canvas* dst, const SRECT& dstRect, const SRECT& content,
             const FilterScale& scale) override;
  bool applyBand(Canvas* src, const SRECT& srcRect, Canvas* dst, const SRECT& dstRect, const SRECT& content,
                 const FilterScale& scale, const void* aux, const SRECT* auxRect) override;
  std::unique_ptr<BitmapFilterCore> clone() const override;
  bool equals(const BitmapFilterCore& other) const override;

  int32_t matrixX = 0;
  int32_t matrixY = 0;
  std::vector<float> matrix;  // count weights, row after row; never shorter than matrixX * matrixY
  float divisor = 1.0f;
  float bias = 0.0f;
  bool preserveAlpha = true;
  bool clamp = true;
  uint32_t color = 0;  // straight ARGB used outside the source when clamp is clear

  int32_t count() const { return int32_t(matrix.size()); }
};

}  // namespace coreplayer
