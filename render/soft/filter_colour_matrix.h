// The colour matrix filter: every pixel's straight colour through a 4 x 5 matrix (weights for red, green,
// blue and alpha plus an offset per output channel), evaluated as a pure alpha scale, in 11-bit fixed point
// or in double precision, whichever the matrix allows (chosen by prepareMatrix).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/soft/filter_blur.h"

namespace coreplayer {

class ColorMatrixFilterCore : public BitmapFilterCore {
 public:
  ColorMatrixFilterCore();

  // The script constructor: entries from the array's numbers (0 beyond its length), then prepareMatrix.
  void setFromScript(const std::vector<double>& entries);
  // The record: 20 little-endian floats.
  static std::unique_ptr<ColorMatrixFilterCore> fromRecord(SwfBitParser& p);
  // Chooses the evaluation mode; call after every change of the matrix.
  void prepareMatrix();

  int32_t legacyKind() const override { return 35; }
  int32_t filterType() const override { return kFilterColorMatrix; }
  const char* className() const override { return "vexil.filters.ColorMatrixFilter"; }
  bool growBounds(const SRECT& content, const SRECT& in, SRECT* out, int32_t multiplier,
                  const FilterScale& scale) const override;
  bool apply(Canvas* src, const SRECT& srcRect, Canvas* dst, const SRECT& dstRect, const SRECT& content,
             const FilterScale& scale) override;
  bool applyBand(Canvas* src, const SRECT& srcRect, Canvas* dst, const SRECT& dstRect, const SRECT& content,
                 const FilterScale& scale, const void* aux, const SRECT* auxRect) override;
  std::unique_ptr<BitmapFilterCore> clone() const override;
  bool equals(const BitmapFilterCore& other) const override;

  std::array<float, 20> matrix{};
  bool fixedReady = false;
  bool alphaOnly = false;
  std::array<int32_t, 20> fixed{};
};

}  // namespace coreplayer
