// Blend arithmetic and the blend-group path's level tables.
#include "render/soft/blend.h"

#include <algorithm>

namespace coreplayer {

namespace {

struct Lanes {
  int32_t v[4];  // blue, green, red, alpha
};

Lanes lanesOf(RPixel p) {
  return {{static_cast<int32_t>(p.blue() & 0xFF), static_cast<int32_t>(p.green() & 0xFF),
           static_cast<int32_t>(p.red() & 0xFF), static_cast<int32_t>(p.alpha() & 0xFF)}};
}

RPixel pixelOf(const Lanes& l) {
  auto lane = [&](int i) { return static_cast<uint32_t>(std::clamp(l.v[i], 0, 255)); };
  return {lane(1) << 16 | lane(0), lane(3) << 16 | lane(2)};
}

int32_t d255(int32_t x) {
  return static_cast<int32_t>(div255(static_cast<uint32_t>(x)));
}

// Rounds up: up255(0) = 1, up255(255 * 255) = 256. The pixel form shifts the inner term arithmetically, the
// span form unsigned.
int32_t up255Pixel(int32_t x) {
  return static_cast<int32_t>(static_cast<uint32_t>(x + ((x + 255) >> 8) + 256) >> 8);
}
int32_t up255Span(int32_t x) {
  uint32_t u = static_cast<uint32_t>(x);
  return static_cast<int32_t>((u + ((u + 255) >> 8) + 256) >> 8);
}

template <bool kSpan>
RPixel blendOne(RPixel source, RPixel dest, uint8_t mode) {
  Lanes s = lanesOf(source), d = lanesOf(dest), o = d;
  int32_t sa = s.v[3], da = d.v[3];
  o.v[3] = da == 255 ? 255 : sa + d255(da * (255 - sa));
  auto up = [](int32_t x) { return kSpan ? up255Span(x) : up255Pixel(x); };
  for (int i = 0; i < 3; i++) {
    int32_t S = s.v[i], D = d.v[i];
    int32_t& r = o.v[i];
    switch (mode) {
      case kBlendMultiply:
        r = d255((255 - sa) * D + (D - da + 255) * S);
        break;
      case kBlendScreen:
        r = d255(S * 255 + D * (255 - S));
        break;
      case kBlendLighten:
        r = std::max(S + d255((255 - sa) * D), D + d255((255 - da) * S));
        break;
      case kBlendDarken:
        r = std::min(S + d255((255 - sa) * D), D + d255((255 - da) * S));
        break;
      case kBlendDifference:
        r = d255((S + D) * 255 - 2 * std::min(S * da, D * sa));
        break;
      case kBlendAdd:
        r = std::min(S + D, 255);
        break;
      case kBlendSubtract:
        r = std::max(D - S, 0);
        break;
      case kBlendInvert:
        r = d255((D + sa) * 255 - 2 * sa * D);
        break;
      case kBlendOverlay:
      case kBlendHardlight: {
        bool upper = mode == kBlendOverlay ? D > (da >> 1) : S > (sa >> 1);
        r = upper ? D + S - up((sa - S) * da + D * (2 * S - sa))
                  : d255((255 - sa) * D + (2 * D - da + 255) * S);
        break;
      }
      default:
        break;
    }
  }
  switch (mode) {
    case kBlendAdd:
    case kBlendSubtract:
      o.v[3] = std::min(sa + da, 255);
      break;
    case kBlendAlpha:
      for (int i = 0; i < 4; i++) o.v[i] = d255(d.v[i] * sa);
      break;
    case kBlendErase:
      for (int i = 0; i < 4; i++) o.v[i] = d255(d.v[i] * (255 - sa));
      break;
    default:
      break;
  }
  return pixelOf(o);
}

bool isArithmeticMode(uint8_t mode) {
  return mode >= kBlendMultiply && mode <= kBlendHardlight;
}

}  // namespace

void overSpan(const RPixel* source, RPixel* out, int count) {
  for (int i = 0; i < count; i++) out[i] = blendOver(source[i], out[i]);
}

void overConstant(RPixel color, RPixel* out, int count) {
  for (int i = 0; i < count; i++) out[i] = blendOver(color, out[i]);
}

void blendSpan(const RPixel* source, RPixel* out, int count, uint8_t mode, bool constantSource,
               BlendShader* shader) {
  if (mode == kBlendShader && shader) {
    int whole = count & ~3;
    for (int i = 0; i < whole; i += 4)
      shader->blend(constantSource ? source : source + i, out + i, 4, constantSource);
    if (count & 3)
      shader->blend(constantSource ? source : source + whole, out + whole, count & 3, constantSource);
    return;
  }
  if (!isArithmeticMode(mode)) {
    if (constantSource) {
      overConstant(source[0], out, count);
    } else {
      overSpan(source, out, count);
    }
    return;
  }
  for (int i = 0; i < count; i++)
    out[i] = blendOne<true>(constantSource ? source[0] : source[i], out[i], mode);
}

RPixel blendPixel(RPixel source, RPixel dest, uint8_t mode, BlendShader* shader) {
  if (mode == kBlendShader) {
    if (!shader) return {255u << 16 | 255u, 0};
    shader->blend(&source, &dest, 1, true);
    return dest;
  }
  if (!isArithmeticMode(mode)) return blendOver(source, dest);
  return blendOne<false>(source, dest, mode);
}

void RLayerPath::prepareTables() {
  int n = std::min<int>(levelCount, kMaxLevels);
  for (int i = 0; i < n; i++) {
    RLevelTransform* t = levelTransform[i];
    if (!t || t->tableBuilt) continue;
    t->table = buildLevelTable(t->transform);
    t->tableBuilt = true;
  }
}

const ColorTransformTable* RLayerPath::levelTable(int level) const {
  if (level < 0 || level >= std::min<int>(levelCount, kMaxLevels)) return nullptr;
  const RLevelTransform* t = levelTransform[level];
  return t && t->tableBuilt ? t->table.get() : nullptr;
}

const ColorTransformTable* RLayerPath::nextLevelTable(int* iterator) const {
  int base = cursor & 0x7F;
  if (!iterator || !(cursor & kDeeperLevels)) return levelTable(base);
  int n = std::min<int>(levelCount, kMaxLevels);
  while (base + *iterator < n) {
    const ColorTransformTable* t = levelTable(base + *iterator);
    (*iterator)++;
    if (t) return t;
  }
  return nullptr;
}

void RLayerPath::applyTables(RPixel* pixels, int n) const {
  int it = 0;
  while (const ColorTransformTable* t = nextLevelTable(&it)) {
    applyColorTable(*t, pixels, n);
    if (!(cursor & kDeeperLevels)) break;
  }
}

}  // namespace coreplayer
