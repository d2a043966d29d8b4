// The blur filter (colour and alpha blurred alike with the fractional box blur) and the small canvas
// helpers every filter shares: clipped 32-bit fills, copies and source-over blends, finite-or-zero
// parameter reading and the filter record's fixed-point fields.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "player/movie/geom/fixed_arith.h"
#include "player/movie/swf/swf_bit_parser.h"
#include "render/soft/filter_core.h"

namespace coreplayer {

// NaN and infinite parameters count as 0 in every filter computation (the fields keep what was stored).
inline double finiteOr0(double v) {
  return v - v == 0 ? v : 0.0;
}

// Fills r (clipped to the canvas) of a 32-bit canvas with one word.
void fillPixels32(Canvas& canvas, const SRECT& r, uint32_t value);
// Copies srcRect of src to (dstX, dstY) of dst, both clipped; nothing when either is not a 32-bit canvas
// with storage.
void copyRectClipped(Canvas& src, const SRECT& srcRect, Canvas& dst, int32_t dstX, int32_t dstY);
// Draws srcRect of src over dst at (dstX, dstY), premultiplied source-over, both clipped.
void blendRectClipped(Canvas& src, const SRECT& srcRect, Canvas& dst, int32_t dstX, int32_t dstY);
// Premultiplied source-over of one pixel: per channel f + ((d * (256 - alpha of f)) >> 8).
inline uint32_t overPixel(uint32_t f, uint32_t d) {
  uint32_t k = 256 - (f >> 24);
  uint32_t rb = (((d & 0x00FF00FFu) * k) >> 8) & 0x00FF00FFu;
  uint32_t ag = (((d >> 8) & 0x00FF00FFu) * k) & 0xFF00FF00u;
  return f + (rb | ag);
}
// A copy of the whole canvas in its own format made by the environment's factory (null on failure).
std::unique_ptr<Canvas> copyWholeCanvas(Canvas& src, CanvasFactory* factory);

// Filter record fields: an unsigned 16.16 size limited to 255, a signed 16.16 value.
double readBlurSize(SwfBitParser& p);
double readFixed(SwfBitParser& p);

class BlurFilterCore : public BitmapFilterCore {
 public:
  BlurFilterCore() = default;
  ~BlurFilterCore() override;

  // The script constructor after the natives converted the arguments: sizes clamped to [0, 255] (NaN kept),
  // quality to [0, 15]; a missing argument keeps the default.
  void setFromScript(std::optional<double> blurX, std::optional<double> blurY,
                     std::optional<int32_t> quality);
  // The filter record: two unsigned 16.16 sizes (at most 255) and a byte whose top five bits are the passes.
  static std::unique_ptr<BlurFilterCore> fromRecord(SwfBitParser& p);

  int32_t legacyKind() const override { return 29; }
  int32_t filterType() const override { return kFilterBlur; }
  const char* className() const override { return "vexil.filters.BlurFilter"; }
  bool growBounds(const SRECT& content, const SRECT& in, SRECT* out, int32_t multiplier,
                  const FilterScale& scale) const override;
  bool apply(Canvas* src, const SRECT& srcRect, Canvas* dst, const SRECT& dstRect, const SRECT& content,
             const FilterScale& scale) override;
  bool applyBand(Canvas* src, const SRECT& srcRect, Canvas* dst, const SRECT& dstRect, const SRECT& content,
                 const FilterScale& scale, const void* aux, const SRECT* auxRect) override;
  std::unique_ptr<BitmapFilterCore> clone() const override;
  bool equals(const BitmapFilterCore& other) const override;

  // How far the blur reaches beyond the source on each side, in pixels.
  void reach(const FilterScale& scale, int32_t* rx, int32_t* ry) const;

  double blurX = 4.0;
  double blurY = 4.0;
  int32_t quality = 1;
};

}  // namespace coreplayer
