// The drop-shadow family: drop shadow, glow and bevel share one layout, one bounds rule and one apply
// driver. Each takes the source's alpha, blurs it, samples it at the light offset, colours the sample and
// composites it with the source by the inner, knockout, compositeSource and full flags. The per-band
// kernel is in shadow_kernel.cpp; the gradient cores (filter_gradient.h) add a colour ramp.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "render/soft/filter_blur.h"

namespace coreplayer {

// The light offset in whole pixels and 1/256 fractions (see computeShadowOffset).
struct ShadowOffset {
  int32_t dxi = 0, dyi = 0;  // whole-pixel offset, towards +x and +y
  int32_t fx = 0, fy = 0;    // fractions, 0..255
  int32_t adx = 0, ady = 0;  // magnitudes of the whole-pixel offsets as bevels use them
};
// Offset of a distance along an angle (radians) under a display scale; non-finite inputs count as 0.
ShadowOffset computeShadowOffset(double angle, double distance, const FilterScale& scale);

// The script constructors' arguments, converted by the natives (numbers, integers, booleans, strings);
// a missing one keeps the filter's default.
struct ShadowArguments {
  std::optional<double> distance, angleDegrees;
  std::optional<int32_t> color, color2;  // highlight and shadow colour for a bevel
  std::optional<double> alpha, alpha2;
  std::optional<double> blurX, blurY, strength;
  std::optional<int32_t> quality;
  std::optional<bool> inner, knockout, hideObject;
  std::optional<std::string> type;  // bevel: "inner", "outer", anything else full
};

class DropShadowFilterCore : public BitmapFilterCore {
 public:
  DropShadowFilterCore() : DropShadowFilterCore(kFilterDropShadow) {}
  ~DropShadowFilterCore() override;

  void setFromScript(const ShadowArguments& a);
  // Filter records of the drop shadow (id 0), glow (2) and bevel (3); other ids give null.
  static std::unique_ptr<DropShadowFilterCore> fromRecord(int32_t id, SwfBitParser& p);

  int32_t legacyKind() const override;
  int32_t filterType() const override { return type_; }
  const char* className() const override;
  bool growBounds(const SRECT& content, const SRECT& in, SRECT* out, int32_t multiplier,
                  const FilterScale& scale) const override;
  bool apply(Canvas* src, const SRECT& srcRect, Canvas* dst, const SRECT& dstRect, const SRECT& content,
             const FilterScale& scale) override;
  // The kernel (shadow_kernel.cpp).
  bool applyBand(Canvas* src, const SRECT& srcRect, Canvas* dst, const SRECT& dstRect, const SRECT& content,
                 const FilterScale& scale, const void* aux, const SRECT* auxRect) override;
  std::unique_ptr<BitmapFilterCore> clone() const override;
  bool equals(const BitmapFilterCore& other) const override;

  // The bevel and both gradient cores colour from a ramp or two colours; drop shadow and glow from one.
  bool isRampType() const {
    return type_ == kFilterBevel || type_ == kFilterGradientGlow || type_ == kFilterGradientBevel;
  }
  // The blur's reach beyond the source, rounded as the family rounds it.
  void reach(const FilterScale& scale, int32_t* rx, int32_t* ry) const;

  uint32_t color = 0xFF000000;
  uint32_t color2 = 0xFF000000;
  double blurX = 4.0;
  double blurY = 4.0;
  int32_t quality = 1;
  int32_t strength = 256;  // 8.8 fixed point
  double angle = 0.785398163;
  double distance = 4.0;
  bool inner = false;
  bool knockout = false;
  bool compositeSource = true;
  bool bevel = false;
  bool full = false;

 protected:
  explicit DropShadowFilterCore(int32_t type);
  void copyShadowFields(const DropShadowFilterCore& from);
  bool shadowFieldsEqual(const DropShadowFilterCore& o) const;
  // The colour of entry n (0..255) of a gradient core's ramp; transparent for the others.
  virtual uint32_t rampColor(int32_t) const { return 0; }

 private:
  int32_t type_;
};

class GlowFilterCore : public DropShadowFilterCore {
 public:
  GlowFilterCore();
};

class BevelFilterCore : public DropShadowFilterCore {
 public:
  BevelFilterCore();
};

}  // namespace coreplayer
