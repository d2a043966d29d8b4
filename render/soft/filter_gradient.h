// The gradient glow and gradient bevel: a drop-shadow-family core whose sampled alpha indexes a colour
// ramp built from up to 16 stops instead of one or two colours. The bevel flag picks the form.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "render/soft/filter_shadow.h"
#include "render/soft/gradient.h"

namespace coreplayer {

// The gradient arguments after the natives read the script arrays. colors: absent when the argument was
// not an object; alphas: alphasGiven false when not an object value, alphasNull for a null object.
struct GradientArguments {
  ShadowArguments shadow;
  std::optional<std::vector<int32_t>> colors;
  bool alphasGiven = false;
  bool alphasNull = false;
  std::vector<double> alphas;
  std::optional<std::vector<int32_t>> ratios;
};

class GradientFilterCore : public DropShadowFilterCore {
 public:
  static constexpr int kMaxStops = 16;

  explicit GradientFilterCore(bool bevelForm);
  ~GradientFilterCore() override;

  void setFromScript(const GradientArguments& a);
  // Records of the gradient glow (id 4) and gradient bevel (id 7); other ids give null.
  static std::unique_ptr<GradientFilterCore> fromRecord(int32_t id, SwfBitParser& p);
  // Rebuilds the ramp from the stops (after any change of colours, alphas or ratios).
  void rebuildRamp();

  int32_t legacyKind() const override { return bevel ? 33 : 32; }
  const char* className() const override {
    return bevel ? "vexil.filters.GradientBevelFilter" : "vexil.filters.GradientGlowFilter";
  }
  std::unique_ptr<BitmapFilterCore> clone() const override;
  bool equals(const BitmapFilterCore& other) const override;

  uint8_t stopCount = 0;
  std::array<uint8_t, kMaxStops> ratios{};
  std::array<uint32_t, kMaxStops> colors{};  // straight ARGB
  std::array<uint32_t, kRampSize> ramp{};    // premultiplied colour at each ratio

 protected:
  uint32_t rampColor(int32_t n) const override { return ramp[size_t(n)]; }
};

}  // namespace coreplayer
