// The gradient glow and gradient bevel cores (see filter_gradient.h).
#include "render/soft/filter_gradient.h"

#include <algorithm>
#include <cmath>

namespace coreplayer {

GradientFilterCore::GradientFilterCore(bool bevelForm)
    : DropShadowFilterCore(bevelForm ? kFilterGradientBevel : kFilterGradientGlow) {
  inner = true;
  bevel = bevelForm;
}

GradientFilterCore::~GradientFilterCore() {
  stopCount = 0;
  ratios.fill(0);
  colors.fill(0);
  ramp.fill(0);
}

void GradientFilterCore::rebuildRamp() {
  // The stops are a gradient fill's record: the fills' ramp builder, interpolating in plain sRGB.
  GradientRecord g;
  g.count = uint8_t(std::min<int>(stopCount, kMaxStops));
  std::copy_n(ratios.begin(), g.count, g.ratios);
  std::copy_n(colors.begin(), g.count, g.colors);
  buildGradientRamp(g, ramp.data(), 0);
}

void GradientFilterCore::setFromScript(const GradientArguments& a) {
  DropShadowFilterCore::setFromScript(a.shadow);
  if (a.colors) {
    stopCount = uint8_t(std::min<size_t>(a.colors->size(), kMaxStops));
    for (size_t i = 0; i < stopCount; i++) colors[i] = uint32_t((*a.colors)[i]) & 0xFFFFFFu;
  } else {
    stopCount = 0;
  }
  if (a.alphasGiven) {
    for (size_t i = 0; i < stopCount; i++) {
      uint32_t alpha = 255;
      if (!a.alphasNull && i < a.alphas.size()) {
        alpha = uint32_t(std::clamp(finiteOr0(a.alphas[i]) * 255 + 0.5, 0.0, 255.0));
      }
      colors[i] = (colors[i] & 0xFFFFFFu) | alpha << 24;
    }
  }
  if (a.ratios) {
    stopCount = uint8_t(std::min<size_t>(stopCount, a.ratios->size()));
    for (size_t i = 0; i < stopCount; i++) ratios[i] = uint8_t(std::clamp((*a.ratios)[i], 0, 255));
  }
  rebuildRamp();
}

std::unique_ptr<GradientFilterCore> GradientFilterCore::fromRecord(int32_t id, SwfBitParser& p) {
  if (id != kFilterGradientGlow && id != kFilterGradientBevel) return nullptr;
  auto f = std::make_unique<GradientFilterCore>(id == kFilterGradientBevel);
  f->color = 0xFF000000;
  f->quality = 1;
  f->strength = 256;
  f->compositeSource = true;
  f->blurX = f->blurY = 4.0;
  f->angle = 0;
  f->distance = 0;
  int count = p.readByte();
  f->stopCount = uint8_t(std::min(count, kMaxStops));
  for (int i = 0; i < count; i++) {
    uint32_t r = p.readByte(), g = p.readByte(), b = p.readByte(), a = p.readByte();
    if (i < kMaxStops) f->colors[size_t(i)] = a << 24 | r << 16 | g << 8 | b;
  }
  for (int i = 0; i < count; i++) {
    uint8_t ratio = p.readByte();
    if (i < kMaxStops) f->ratios[size_t(i)] = ratio;
  }
  f->rebuildRamp();
  f->blurX = readBlurSize(p);
  f->blurY = readBlurSize(p);
  f->angle = readFixed(p);
  f->distance = readFixed(p);
  f->strength = p.readU16();
  p.resetBits();
  f->inner = p.getBit();
  f->knockout = p.getBit();
  f->compositeSource = p.getBit();
  f->full = p.getBit();
  f->quality = int32_t(p.getBits(4));
  p.alignToByte();
  return f;
}

std::unique_ptr<BitmapFilterCore> GradientFilterCore::clone() const {
  auto f = std::make_unique<GradientFilterCore>(bevel);
  f->copyShadowFields(*this);
  f->stopCount = stopCount;
  f->ratios = ratios;
  f->colors = colors;
  f->ramp = ramp;
  return f;
}

bool GradientFilterCore::equals(const BitmapFilterCore& other) const {
  if (other.filterType() != filterType()) return false;
  const auto& o = static_cast<const GradientFilterCore&>(other);
  if (!shadowFieldsEqual(o) || stopCount != o.stopCount) return false;
  for (size_t i = 0; i < stopCount; i++) {
    if (colors[i] != o.colors[i] || ratios[i] != o.ratios[i]) return false;
  }
  return true;
}

}  // namespace coreplayer
