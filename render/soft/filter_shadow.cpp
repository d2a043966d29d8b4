// The drop-shadow family's fields, construction, bounds and apply driver (see filter_shadow.h).
#include "render/soft/filter_shadow.h"

#include <algorithm>
#include <cmath>

namespace coreplayer {

ShadowOffset computeShadowOffset(double angle, double distance, const FilterScale& scale) {
  double t = finiteOr0(angle), d = finiteOr0(distance);
  double u = finiteOr0(scale.x) * d * std::sin(t + 1.57079632);
  double v = finiteOr0(scale.y) * d * std::cos(t + 1.57079632);
  double phi = std::atan2(u, v), r = std::sqrt(u * u + v * v);
  int32_t x = int32_t(rintToInt64(r * std::sin(phi) * 256 + 65536));
  int32_t y = int32_t(rintToInt64(65536 - r * std::cos(phi) * 256));
  int32_t e = x / 256, f = y / 256;
  ShadowOffset o;
  o.dxi = e - 256;
  o.dyi = f - 256;
  o.fx = x - 256 * e;
  o.fy = y - 256 * f;
  o.adx = x < 65536 ? 256 - e : e - 256;
  o.ady = y < 65536 ? 256 - f : f - 256;
  return o;
}

namespace {

constexpr double kPi = 3.14159265358979323846;

uint32_t withAlpha(uint32_t color, double alpha) {
  double a = std::clamp(finiteOr0(alpha), 0.0, 1.0);
  return (color & 0xFFFFFFu) | uint32_t(a * 255) << 24;
}

}  // namespace

DropShadowFilterCore::DropShadowFilterCore(int32_t type) : type_(type) {}

DropShadowFilterCore::~DropShadowFilterCore() {
  color = color2 = 0;
  blurX = blurY = angle = distance = 0;
  quality = strength = 0;
  inner = knockout = compositeSource = bevel = full = false;
}

GlowFilterCore::GlowFilterCore() : DropShadowFilterCore(kFilterGlow) {
  color = 0xFFFF0000;
  blurX = blurY = 6.0;
  strength = 512;
  angle = 0;
  distance = 0;
}

BevelFilterCore::BevelFilterCore() : DropShadowFilterCore(kFilterBevel) {
  color = 0xFFFFFFFF;
  inner = true;
  bevel = true;
}

int32_t DropShadowFilterCore::legacyKind() const {
  static constexpr int32_t kKinds[8] = {28, 29, 30, 31, 32, 34, 35, 33};
  return type_ >= 0 && type_ < 8 ? kKinds[type_] : 0;
}

const char* DropShadowFilterCore::className() const {
  switch (type_) {
    case kFilterGlow:
      return "vexil.filters.GlowFilter";
    case kFilterBevel:
      return "vexil.filters.BevelFilter";
    case kFilterGradientGlow:
      return "vexil.filters.GradientGlowFilter";
    case kFilterGradientBevel:
      return "vexil.filters.GradientBevelFilter";
    default:
      return "vexil.filters.DropShadowFilter";
  }
}

void DropShadowFilterCore::setFromScript(const ShadowArguments& a) {
  if (a.distance) distance = *a.distance;
  if (a.angleDegrees) angle = std::fmod(*a.angleDegrees, 360.0) * kPi / 180.0;
  if (a.color) color = (color & 0xFF000000u) | (uint32_t(*a.color) & 0xFFFFFFu);
  if (a.alpha) color = withAlpha(color, *a.alpha);
  if (a.color2) color2 = (color2 & 0xFF000000u) | (uint32_t(*a.color2) & 0xFFFFFFu);
  if (a.alpha2) color2 = withAlpha(color2, *a.alpha2);
  if (a.blurX) blurX = std::isnan(*a.blurX) ? *a.blurX : std::clamp(*a.blurX, 0.0, 255.0);
  if (a.blurY) blurY = std::isnan(*a.blurY) ? *a.blurY : std::clamp(*a.blurY, 0.0, 255.0);
  if (a.strength) strength = int32_t(std::clamp(finiteOr0(*a.strength) * 256, 0.0, 65280.0));
  if (a.quality) quality = std::clamp(*a.quality, 0, 15);
  if (a.inner) inner = *a.inner;
  if (a.knockout) knockout = *a.knockout;
  if (a.hideObject) compositeSource = !*a.hideObject;
  if (a.type) {
    inner = *a.type == "inner";
    full = !inner && *a.type != "outer";
  }
}

std::unique_ptr<DropShadowFilterCore> DropShadowFilterCore::fromRecord(int32_t id, SwfBitParser& p) {
  std::unique_ptr<DropShadowFilterCore> f;
  auto readColor = [&p] {
    uint32_t r = p.readByte(), g = p.readByte(), b = p.readByte(), a = p.readByte();
    return a << 24 | r << 16 | g << 8 | b;
  };
  if (id == kFilterDropShadow || id == kFilterGlow) {
    f = id == kFilterGlow ? std::unique_ptr<DropShadowFilterCore>(new GlowFilterCore)
                          : std::make_unique<DropShadowFilterCore>();
    f->color = readColor();
    f->blurX = readBlurSize(p);
    f->blurY = readBlurSize(p);
    f->angle = id == kFilterGlow ? 0 : readFixed(p);
    f->distance = id == kFilterGlow ? 0 : readFixed(p);
  } else if (id == kFilterBevel) {
    f = std::unique_ptr<DropShadowFilterCore>(new BevelFilterCore);
    f->color = readColor();
    f->color2 = readColor();
    f->blurX = readBlurSize(p);
    f->blurY = readBlurSize(p);
    f->angle = readFixed(p);
    f->distance = readFixed(p);
  } else {
    return nullptr;
  }
  f->strength = p.readU16();
  p.resetBits();
  f->inner = p.getBit();
  f->knockout = p.getBit();
  f->compositeSource = p.getBit();
  if (id == kFilterBevel) {
    f->full = p.getBit();
    f->quality = int32_t(p.getBits(4));
  } else {
    f->quality = int32_t(p.getBits(5));
  }
  p.alignToByte();
  return f;
}

void DropShadowFilterCore::reach(const FilterScale& scale, int32_t* rx, int32_t* ry) const {
  double factor = blurQualityFactor(quality);
  double ex = std::max((finiteOr0(blurX) - 1) * finiteOr0(scale.x) + 1, 1.0);
  double ey = std::max((finiteOr0(blurY) - 1) * finiteOr0(scale.y) + 1, 1.0);
  *rx = int32_t(rintToInt64((ex * factor + 1) * 0.5));
  *ry = int32_t(rintToInt64((ey * factor + 1) * 0.5));
}

bool DropShadowFilterCore::growBounds(const SRECT& content, const SRECT& in, SRECT* out, int32_t m,
                                      const FilterScale& scale) const {
  if (in.isEmpty()) {
    *out = in;
    return true;
  }
  int32_t rx32, ry32;
  reach(scale, &rx32, &ry32);
  ShadowOffset o = computeShadowOffset(angle, distance, scale);
  int64_t rx = int64_t{rx32} * m, ry = int64_t{ry32} * m;
  int64_t dx = int64_t{o.dxi} * m, dy = int64_t{o.dyi} * m;
  int64_t e[4];
  if (bevel) {
    int64_t gx = rx + int64_t{o.adx} * m, gy = ry + int64_t{o.ady} * m;
    e[0] = in.xmin - gx, e[1] = in.xmax + gx, e[2] = in.ymin - gy, e[3] = in.ymax + gy;
  } else {
    e[0] = in.xmin + std::min<int64_t>(0, dx - rx);
    e[1] = in.xmax + std::max<int64_t>(0, rx + dx);
    e[2] = in.ymin + std::min<int64_t>(0, dy - ry);
    e[3] = in.ymax + std::max<int64_t>(0, ry + dy);
  }
  for (int64_t v : e) {
    if (v != int32_t(v)) return false;
  }
  *out = {int32_t(e[0]), int32_t(e[1]), int32_t(e[2]), int32_t(e[3])};
  if (inner) *out = SRECT::intersect(*out, content);
  return true;
}

bool DropShadowFilterCore::apply(Canvas* src, const SRECT& srcRect, Canvas* dst, const SRECT& dstRect,
                                 const SRECT& content, const FilterScale& scale) {
  if (!src || !dst || dst->format() != kPixelArgb32) return false;
  std::unique_ptr<Canvas> temp;
  if (!knockout && !inner && !full && compositeSource && src == dst) {
    // The source is drawn over the effect at the end, so it must survive the effect being written.
    temp = copyWholeCanvas(*src, environment.factory);
    if (!temp) return false;
    src = temp.get();
  }
  int32_t left = 0, top = 0;
  if (!inner) {
    SRECT probe;
    if (!growBounds(content, {0, 100, 0, 100}, &probe, 1, scale)) return false;
    left = -probe.xmin;
    top = -probe.ymin;
  }
  SRECT q;
  if (dstRect.isEmpty() || !growBounds(content, srcRect, &q, 1, scale) || q.isEmpty()) return false;
  SRECT r{q.xmin, q.xmin + dstRect.width(), q.ymin, q.ymin + dstRect.height()};
  SRECT d{dstRect.xmin + left, dstRect.xmax + left, dstRect.ymin + top, dstRect.ymax + top};
  SRECT c = SRECT::intersect(d, {0, dst->width(), 0, dst->height()});
  if (c.isEmpty()) return true;
  SRECT rp = r;
  rp.remapEdges(d, c);
  SRECT aux = environment.contentVersion >= 10 ? rp : r;
  if (rp.xmax < rp.xmin || rp.ymax < rp.ymin) return false;
  return applyFilterInBands(*this, src, rp, dst, c, content, scale, nullptr, &aux, environment.pool);
}

void DropShadowFilterCore::copyShadowFields(const DropShadowFilterCore& f) {
  color = f.color;
  color2 = f.color2;
  blurX = f.blurX;
  blurY = f.blurY;
  quality = f.quality;
  strength = f.strength;
  angle = f.angle;
  distance = f.distance;
  inner = f.inner;
  knockout = f.knockout;
  compositeSource = f.compositeSource;
  bevel = f.bevel;
  full = f.full;
  environment = f.environment;
}

bool DropShadowFilterCore::shadowFieldsEqual(const DropShadowFilterCore& o) const {
  return type_ == o.type_ && color == o.color && color2 == o.color2 && blurX == o.blurX && blurY == o.blurY &&
         quality == o.quality && strength == o.strength && angle == o.angle && distance == o.distance &&
         inner == o.inner && knockout == o.knockout && compositeSource == o.compositeSource &&
         bevel == o.bevel && full == o.full;
}

std::unique_ptr<BitmapFilterCore> DropShadowFilterCore::clone() const {
  std::unique_ptr<DropShadowFilterCore> f;
  if (type_ == kFilterGlow) {
    f.reset(new GlowFilterCore);
  } else if (type_ == kFilterBevel) {
    f.reset(new BevelFilterCore);
  } else {
    f = std::make_unique<DropShadowFilterCore>();
  }
  f->copyShadowFields(*this);
  return f;
}

bool DropShadowFilterCore::equals(const BitmapFilterCore& other) const {
  if (other.filterType() != filterType()) return false;
  switch (other.filterType()) {
    case kFilterDropShadow:
    case kFilterGlow:
    case kFilterBevel:
      return shadowFieldsEqual(static_cast<const DropShadowFilterCore&>(other));
    default:
      return false;
  }
}

}  // namespace coreplayer
