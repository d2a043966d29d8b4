// The blur filter and the shared filter canvas helpers (see filter_blur.h).
#include "render/soft/filter_blur.h"

#include <algorithm>
#include <cmath>

namespace coreplayer {

namespace {

SRECT canvasRect(const Canvas& c) {
  return {0, c.width(), 0, c.height()};
}

}  // namespace

void fillPixels32(Canvas& canvas, const SRECT& r, uint32_t value) {
  if (!canvas.is32Bit() || !canvas.hasStorage()) return;
  SRECT c = SRECT::intersect(r, canvasRect(canvas));
  if (c.isEmpty()) return;
  for (int32_t y = c.ymin; y < c.ymax; y++) std::fill_n(canvas.pixel32(c.xmin, y), c.width(), value);
}

void copyRectClipped(Canvas& src, const SRECT& srcRect, Canvas& dst, int32_t dstX, int32_t dstY) {
  if (!src.is32Bit() || !dst.is32Bit() || !src.hasStorage() || !dst.hasStorage()) return;
  SRECT from = srcRect;
  if (!clipRectPair(&from, src.width(), src.height(), &dstX, &dstY, dst.width(), dst.height())) return;
  copyPixels32(src, from, dst, dstX, dstY);
}

void blendRectClipped(Canvas& src, const SRECT& srcRect, Canvas& dst, int32_t dstX, int32_t dstY) {
  if (!src.is32Bit() || !dst.is32Bit() || !src.hasStorage() || !dst.hasStorage()) return;
  SRECT from = srcRect;
  if (!clipRectPair(&from, src.width(), src.height(), &dstX, &dstY, dst.width(), dst.height())) return;
  for (int32_t j = 0; j < from.height(); j++) {
    const uint32_t* s = src.pixel32(from.xmin, from.ymin + j);
    uint32_t* d = dst.pixel32(dstX, dstY + j);
    for (int32_t i = 0; i < from.width(); i++) d[i] = overPixel(s[i], d[i]);
  }
}

std::unique_ptr<Canvas> copyWholeCanvas(Canvas& src, CanvasFactory* factory) {
  if (!factory) return nullptr;
  auto t = factory->createCanvas(src.width(), src.height(), src.format(), 0x100);
  if (!t || !t->hasStorage()) return nullptr;
  copyRectClipped(src, canvasRect(src), *t, 0, 0);
  return t;
}

double readBlurSize(SwfBitParser& p) {
  return std::min(double(p.readU32()) / 65536.0, 255.0);
}
double readFixed(SwfBitParser& p) {
  return double(p.readS32()) / 65536.0;
}

BlurFilterCore::~BlurFilterCore() {
  blurX = blurY = 0;
  quality = 0;
}

void BlurFilterCore::setFromScript(std::optional<double> x, std::optional<double> y,
                                   std::optional<int32_t> q) {
  // std::clamp keeps a NaN as it is.
  if (x) blurX = std::isnan(*x) ? *x : std::clamp(*x, 0.0, 255.0);
  if (y) blurY = std::isnan(*y) ? *y : std::clamp(*y, 0.0, 255.0);
  if (q) quality = std::clamp(*q, 0, 15);
}

std::unique_ptr<BlurFilterCore> BlurFilterCore::fromRecord(SwfBitParser& p) {
  auto f = std::make_unique<BlurFilterCore>();
  f->blurX = readBlurSize(p);
  f->blurY = readBlurSize(p);
  f->quality = int32_t(p.readByte() >> 3);
  return f;
}

void BlurFilterCore::reach(const FilterScale& scale, int32_t* rx, int32_t* ry) const {
  double factor = blurQualityFactor(quality);
  double ex = std::max((finiteOr0(blurX) - 1) * finiteOr0(scale.x) + 1, 1.0);
  double ey = std::max((finiteOr0(blurY) - 1) * finiteOr0(scale.y) + 1, 1.0);
  *rx = int32_t(rintToInt64(ex * factor + 1)) >> 1;
  *ry = int32_t(rintToInt64(ey * factor + 1)) >> 1;
}

bool BlurFilterCore::growBounds(const SRECT&, const SRECT& in, SRECT* out, int32_t multiplier,
                                const FilterScale& scale) const {
  int32_t rx, ry;
  reach(scale, &rx, &ry);
  int64_t gx = int64_t{rx} * multiplier, gy = int64_t{ry} * multiplier;
  int64_t e[4] = {int64_t{in.xmin} - gx, int64_t{in.xmax} + gx, int64_t{in.ymin} - gy, int64_t{in.ymax} + gy};
  for (int64_t v : e) {
    if (v != int32_t(v)) return false;
  }
  *out = {int32_t(e[0]), int32_t(e[1]), int32_t(e[2]), int32_t(e[3])};
  return true;
}

bool BlurFilterCore::applyBand(Canvas* src, const SRECT& srcRect, Canvas* dst, const SRECT& dstRect,
                               const SRECT&, const FilterScale& scale, const void*, const SRECT*) {
  if (!src || !dst) return false;
  BlurSettings b{blurX, blurY, quality};
  blurCanvasRect(b, *src, srcRect, *dst, dstRect.xmin, dstRect.ymin, scale, environment.factory);
  return true;
}

bool BlurFilterCore::apply(Canvas* src, const SRECT& srcRect, Canvas* dst, const SRECT& dstRect,
                           const SRECT& content, const FilterScale& scale) {
  if (!src || !dst) return false;
  int32_t rx, ry;
  reach(scale, &rx, &ry);
  if (dstRect.isEmpty() || srcRect.isEmpty()) return false;
  SRECT d{dstRect.xmin + rx, dstRect.xmax + rx, dstRect.ymin + ry, dstRect.ymax + ry};
  SRECT c{std::max(d.xmin, 0), std::min(d.xmax, dst->width()), std::max(d.ymin, 0),
          std::min(d.ymax, dst->height())};
  if (c.xmax < c.xmin || c.ymax < c.ymin) return false;
  SRECT s{srcRect.xmin - rx, srcRect.xmin - rx + d.width(), srcRect.ymin - ry,
          srcRect.ymin - ry + d.height()};
  SRECT g{s.xmin - rx - 1, s.xmax + rx + 1, s.ymin - ry - 1, s.ymax + ry + 1};

  double sx = finiteOr0(scale.x), sy = finiteOr0(scale.y);
  double exP = (finiteOr0(blurX) - 1) * sx + 1, eyP = (finiteOr0(blurY) - 1) * sy + 1;
  bool full = c == canvasRect(*dst);
  bool temporary = !full;
  if (full && environment.contentVersion >= 10) {
    int64_t srcArea = int64_t{srcRect.width()} * srcRect.height();
    bool narrow = d.width() * 0.5 < exP || d.height() * 0.5 < eyP;
    bool bandable = false;
    if (d == c && srcArea > kFilterBandMinPixels) {
      // Counted only: the blur itself never posts work.
      int idle = environment.pool ? std::clamp(environment.pool->acquireIdle(15), 0, 15) : 0;
      bandable = finiteOr0(blurY) * sy <= std::floor(double(srcRect.height()) / (idle + 1));
    }
    temporary = narrow || bandable;
  }

  SRECT pieces[4];
  if (temporary) {
    if (!environment.factory) return false;
    auto t = environment.factory->createCanvas(g.width(), g.height(), dst->format(), 0x100);
    if (!t) return false;
    int n = subtractRect(content, g, pieces);
    for (int i = 0; i < n; i++) {
      const SRECT& p = pieces[i];
      fillPixels32(*t, {p.xmin - g.xmin, p.xmax - g.xmin, p.ymin - g.ymin, p.ymax - g.ymin}, 0);
    }
    SRECT whole = canvasRect(*t);
    if (!t->lock(whole)) return false;
    SRECT inside = SRECT::intersect(content, g);
    if (!inside.isEmpty()) copyRectClipped(*src, inside, *t, inside.xmin - g.xmin, inside.ymin - g.ymin);
    // The padded temporary is blurred whole; its part under the destination goes straight there.
    BlurSettings b{blurX, blurY, quality};
    SRECT window{rx + 1, rx + 1 + s.width(), ry + 1, ry + 1 + s.height()};
    int32_t x = d.xmin, y = d.ymin;
    if (dst->is32Bit() && dst->hasStorage() &&
        clipRectPair(&window, t->width(), t->height(), &x, &y, dst->width(), dst->height()) &&
        !blurCanvasRect(b, *t, whole, *dst, x, y, scale, environment.factory, &window)) {
      copyRectClipped(*t, window, *dst, x, y);  // no memory for the blur: the pixels as they are
    }
    t->unlock(false);
    return true;
  }

  int n = subtractRect(content, s, pieces);
  if (!dst->lock(c)) return false;
  int32_t ox = d.xmin - s.xmin, oy = d.ymin - s.ymin;
  for (int i = 0; i < n; i++) {
    const SRECT& p = pieces[i];
    fillPixels32(*dst, {p.xmin + ox, p.xmax + ox, p.ymin + oy, p.ymax + oy}, 0);
  }
  copyRectClipped(*src, s, *dst, d.xmin, d.ymin);
  dst->unlock(false);
  SRECT reachArea = SRECT::intersect({d.xmin - rx - 1, d.xmax + rx + 1, d.ymin - ry - 1, d.ymax + ry + 1},
                                     canvasRect(*dst));
  if (dst->lock(reachArea)) {
    applyBand(dst, d, dst, d, d, scale, nullptr, nullptr);
    dst->unlock(false);
  }
  return true;
}

std::unique_ptr<BitmapFilterCore> BlurFilterCore::clone() const {
  auto f = std::make_unique<BlurFilterCore>();
  f->blurX = blurX;
  f->blurY = blurY;
  f->quality = quality;
  f->environment = environment;
  return f;
}

bool BlurFilterCore::equals(const BitmapFilterCore& other) const {
  if (other.filterType() != kFilterBlur) return false;
  const auto& o = static_cast<const BlurFilterCore&>(other);
  return blurX == o.blurX && blurY == o.blurY && quality == o.quality;
}

}  // namespace coreplayer
