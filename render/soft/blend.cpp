// Blend arithmetic and the blend-group path's level tables.
#include "render/soft/blend.h"

#include <algorithm>

#include "render/soft/raster_color.h"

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

void blendGroupedRun(RColor* c, const RPixel* pixels, RPixel* out, int n, bool constantSource) {
  if (c->mode < 2 || !c->layerPath) {
    blendSpan(pixels, out, n, kBlendNormal, constantSource, nullptr);
    return;
  }
  if (constantSource) {
    RPixel one = pixels[0];
    c->layerPath->applyTables(&one, 1);
    blendSpan(&one, out, n, c->mode, true, c->shader);
    return;
  }
  // The tables are applied to a copy, so the run is taken in chunks of the scratch; 256 is a multiple of 4,
  // so a shader still sees the span's groups of four.
  constexpr int kChunk = 256;
  RPixelScratch<kChunk> own;
  for (int done = 0; done < n; done += kChunk) {
    int m = std::min(n - done, kChunk);
    std::copy(pixels + done, pixels + done + m, own.pixels);
    c->layerPath->applyTables(own, m);
    blendSpan(own, out + done, m, c->mode, false, c->shader);
  }
}

namespace {

bool sameGroup(const RLayerPath* p, int level, uint16_t id) {
  return p && level < std::min<int>(p->levelCount, RLayerPath::kMaxLevels) && p->levelId[level] == id;
}

// The group level of a record below `level`: the first non-normal level after it, its mode and shader;
// `skip` when an alpha or erase level lies there at the top call without layer blends.
struct GroupLevel {
  int level;
  uint8_t mode;
  BlendShader* shader;
  bool skip;
};

GroupLevel groupLevelOf(const RLayerPath& p, int level, bool layerBlendsEnabled) {
  int levels = std::min<int>(p.levelCount, RLayerPath::kMaxLevels);
  int i = level + 1;
  while (i < levels && p.levelMode[i] == kBlendNormal) i++;
  GroupLevel g{i, i < levels ? p.levelMode[i] : uint8_t{kBlendNormal}, nullptr, false};
  if (g.mode == kBlendShader) g.shader = p.levelShader[i];
  if (level < 0 && !layerBlendsEnabled) {
    for (int j = i; j < levels; j++) g.skip |= p.levelMode[j] == kBlendAlpha || p.levelMode[j] == kBlendErase;
  }
  return g;
}

bool startsSubGroup(RColor* const* stack, int idx, const RLayerPath& p, int i) {
  return i < std::min<int>(p.levelCount, RLayerPath::kMaxLevels) && idx > 0 &&
         sameGroup(stack[idx - 1]->layerPath, i, p.levelId[i]);
}

}  // namespace

int compositeGroupSpan(RColor* const* stack, int count, int32_t x0, int32_t x1, RPixel* out, int level,
                       bool layerBlendsEnabled) {
  if (count <= 0) return 0;
  int base = std::max(level, 0);
  const RLayerPath* bottomPath = stack[count - 1]->layerPath;
  if (!bottomPath || base >= std::min<int>(bottomPath->levelCount, RLayerPath::kMaxLevels)) return count;
  uint16_t id = bottomPath->levelId[base];
  int n = x1 - x0;
  for (int idx = count - 1; idx >= 0;) {
    RColor* r = stack[idx];
    RLayerPath* p = r->layerPath;
    if (!sameGroup(p, base, id)) return idx + 1;
    GroupLevel g = groupLevelOf(*p, level, layerBlendsEnabled);
    if (g.skip) {
      idx--;
      continue;
    }
    int i = g.level;
    uint8_t m = g.mode;
    BlendShader* shader = g.shader;
    if (startsSubGroup(stack, idx, *p, i)) {
      RPixel scratch[256] = {};
      int left = compositeGroupSpan(stack, idx + 1, x0, x1, scratch, i, layerBlendsEnabled);
      p->cursor = static_cast<uint8_t>(i);
      if (const ColorTransformTable* t = p->levelTable(i)) applyColorTable(*t, scratch, n);
      blendSpan(scratch, out, n, m, false, shader);
      idx = left - 1;
      continue;
    }
    uint8_t savedMode = r->mode;
    // Record mode 0 means written opaque; inside a group every record blends.
    r->mode = std::max<uint8_t>(m, kBlendNormal);
    r->shader = shader;
    p->cursor = static_cast<uint8_t>(std::min(i, 0x7F) | RLayerPath::kDeeperLevels);
    r->buildRun(r, x0, x1, out);
    r->mode = savedMode;
    r->shader = nullptr;
    idx--;
  }
  return 0;
}

int compositeGroupPixel(RColor* const* stack, int count, int32_t column, int32_t row, RPixel* out, int level,
                        bool layerBlendsEnabled, RecordColorFn color) {
  if (count <= 0) return 0;
  int base = std::max(level, 0);
  const RLayerPath* bottomPath = stack[count - 1]->layerPath;
  if (!bottomPath || base >= std::min<int>(bottomPath->levelCount, RLayerPath::kMaxLevels)) return count;
  uint16_t id = bottomPath->levelId[base];
  for (int idx = count - 1; idx >= 0;) {
    RColor* r = stack[idx];
    RLayerPath* p = r->layerPath;
    if (!sameGroup(p, base, id)) return idx + 1;
    GroupLevel g = groupLevelOf(*p, level, layerBlendsEnabled);
    if (g.skip) {
      idx--;
      continue;
    }
    int i = g.level;
    if (startsSubGroup(stack, idx, *p, i)) {
      RPixel sub;
      int left = compositeGroupPixel(stack, idx + 1, column, row, &sub, i, layerBlendsEnabled, color);
      p->cursor = static_cast<uint8_t>(i);
      if (const ColorTransformTable* t = p->levelTable(i)) applyColorTable(*t, &sub, 1);
      *out = blendPixel(sub, *out, g.mode, g.shader);
      idx = left - 1;
      continue;
    }
    RPixel c = color(r, column, row);
    p->cursor = static_cast<uint8_t>(std::min(i, 0x7F) | RLayerPath::kDeeperLevels);
    p->applyTables(&c, 1);
    *out = blendPixel(c, *out, g.mode, g.shader);
    idx--;
  }
  return 0;
}

}  // namespace coreplayer
