// The gradient glow and gradient bevel cores (see filter_gradient.h).
#include "render/soft/filter_gradient.h"

#include <algorithm>
#include <cmath>

#include "render/soft/colour_math.h"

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
  ramp.fill(0);
  int n = std::min<int>(stopCount, kMaxStops);
  if (n == 0) return;
  int s = 0;
  for (int i = 0; i <= 256; i++) {
    while (s < n - 1 && i > ratios[size_t(s) + 1]) s++;
    uint32_t c;
    if (i <= ratios[0] || n == 1) {
      c = colors[0];
    } else if (i >= ratios[size_t(n) - 1]) {
      c = colors[size_t(n) - 1];
    } else {
      // Straight channels interpolated between the two stops around i, then premultiplied.
      int r0 = ratios[size_t(s)], r1 = ratios[size_t(s) + 1];
      int t = r1 > r0 ? std::clamp(((i - r0) * 256) / (r1 - r0), 0, 256) : 256;
      uint32_t a = colors[size_t(s)], b = colors[size_t(s) + 1];
      c = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        int ca = int((a >> shift) & 0xFF), cb = int((b >> shift) & 0xFF);
        c |= uint32_t(ca + (((cb - ca) * t) >> 8)) << shift;
      }
    }
    ramp[size_t(i)] = multiplyArgbByAlpha(c, c >> 24);
  }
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
