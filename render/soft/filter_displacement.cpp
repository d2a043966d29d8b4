// The displacement map filter (see filter_displacement.h).
#include "render/soft/filter_displacement.h"

#include <algorithm>
#include <cmath>

#include "render/soft/colour_math.h"

namespace coreplayer {

int32_t displacementModeFromName(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  if (lower == "clamp") return kDisplaceClamp;
  if (lower == "color") return kDisplaceColor;
  if (lower == "ignore") return kDisplaceIgnore;
  return kDisplaceWrap;
}

const char* displacementModeName(int32_t mode) {
  switch (mode) {
    case kDisplaceWrap:
      return "wrap";
    case kDisplaceClamp:
      return "clamp";
    case kDisplaceIgnore:
      return "ignore";
    case kDisplaceColor:
      return "color";
    default:
      return "unknown";
  }
}

namespace {

// Bit position of a map channel, or -1 when the code names no single channel.
int channelShift(int32_t component) {
  switch (component) {
    case 1:
      return 16;
    case 2:
      return 8;
    case 4:
      return 0;
    case 8:
      return 24;
    default:
      return -1;
  }
}

// trunc(v) as a 32-bit value, saturating; non-finite values count as 0.
int64_t truncSaturated(double v) {
  v = std::trunc(finiteOr0(v));
  return int64_t(std::clamp(v, -4.0e18, 4.0e18));
}

// The displacement reach on one axis, in pixels.
int64_t displacementReach(double scale, float factor, int32_t max) {
  return std::abs(truncSaturated(finiteOr0(scale) * finiteOr0(factor) * max / 256));
}

// Bilinear mix of four premultiplied words, two channels per 32-bit sum.
uint32_t mix4(uint32_t s00, uint32_t s01, uint32_t s10, uint32_t s11, uint32_t w00, uint32_t w01,
              uint32_t w10, uint32_t w11) {
  uint32_t rb = (w00 * (s00 & 0xFF00FFu) + w01 * (s01 & 0xFF00FFu) + w10 * (s10 & 0xFF00FFu) +
                 w11 * (s11 & 0xFF00FFu)) >>
                8;
  uint32_t ag = w00 * ((s00 >> 8) & 0xFF00FFu) + w01 * ((s01 >> 8) & 0xFF00FFu) +
                w10 * ((s10 >> 8) & 0xFF00FFu) + w11 * ((s11 >> 8) & 0xFF00FFu);
  return (rb & 0xFF00FFu) | (ag & 0xFF00FF00u);
}

}  // namespace

DisplacementMapFilterCore::DisplacementMapFilterCore() = default;

DisplacementMapFilterCore::~DisplacementMapFilterCore() {
  setMap(nullptr);
}

void DisplacementMapFilterCore::setMap(SBitmapCore* newMap) {
  if (newMap == map_) return;
  if (newMap) newMap->addListener(&watch_);
  SBitmapCore* old = map_;
  map_ = newMap;
  scanned = false;
  maxX = maxY = 0;
  if (old) old->removeListener(&watch_);
}

void DisplacementMapFilterCore::setFromScript(const DisplacementArguments& a) {
  if (a.map) setMap(a.map);
  if (a.mapPointX) mapPointX = *a.mapPointX;
  if (a.mapPointY) mapPointY = *a.mapPointY;
  if (a.componentX) componentX = *a.componentX;
  if (a.componentY) componentY = *a.componentY;
  // std::clamp keeps a NaN; computations read it as 0.
  if (a.scaleX) scaleX = float(std::isnan(*a.scaleX) ? *a.scaleX : std::clamp(*a.scaleX, -65535.0, 65535.0));
  if (a.scaleY) scaleY = float(std::isnan(*a.scaleY) ? *a.scaleY : std::clamp(*a.scaleY, -65535.0, 65535.0));
  if (a.mode) mode = displacementModeFromName(*a.mode);
  if (a.color) color = uint32_t(*a.color) | 0xFF000000u;
  if (a.alpha) color = (color & 0xFFFFFFu) | uint32_t(std::clamp(finiteOr0(*a.alpha), 0.0, 1.0) * 255) << 24;
}

void DisplacementMapFilterCore::copyFrom(const DisplacementMapFilterCore& o) {
  setMap(o.map_);
  mapPointX = o.mapPointX;
  mapPointY = o.mapPointY;
  componentX = o.componentX;
  componentY = o.componentY;
  scaleX = o.scaleX;
  scaleY = o.scaleY;
  mode = o.mode;
  color = o.color;
  colorPremultiplied = o.colorPremultiplied;
  maxX = o.maxX;
  maxY = o.maxY;
  scanned = o.scanned;
  environment = o.environment;
}

void DisplacementMapFilterCore::scanMap() const {
  if (!map_ || !map_->canvas()) return;
  Canvas& c = *map_->canvas();
  maxX = maxY = 0;
  const int sx = channelShift(componentX), sy = channelShift(componentY);
  SRECT whole{0, c.width(), 0, c.height()};
  if (c.is32Bit() && c.hasStorage() && c.lock(whole)) {
    const bool alpha = c.format() == kPixelArgb32;
    for (int32_t y = 0; y < c.height(); y++) {
      const uint32_t* row = c.pixel32(0, y);
      for (int32_t x = 0; x < c.width(); x++) {
        uint32_t p = alpha ? unmultiplyArgb(row[x]) : row[x];
        if (sx >= 0) maxX = std::max(maxX, std::abs(int32_t((p >> sx) & 0xFF) - 128));
        if (sy >= 0) maxY = std::max(maxY, std::abs(int32_t((p >> sy) & 0xFF) - 128));
      }
    }
    c.unlock(false);
  }
  scanned = true;
}

bool DisplacementMapFilterCore::growBounds(const SRECT& content, const SRECT& in, SRECT* out, int32_t m,
                                           const FilterScale& scale) const {
  *out = in;
  if (in.isEmpty() || (mode != kDisplaceColor && in == content)) return true;
  if (!scanned) scanMap();
  int64_t tx = displacementReach(scale.x, scaleX, maxX) * m,
          ty = displacementReach(scale.y, scaleY, maxY) * m;
  int64_t e[4] = {in.xmin - tx, in.xmax + tx, in.ymin - ty, in.ymax + ty};
  for (int64_t v : e) {
    if (v != int32_t(v)) return false;
  }
  *out = {int32_t(e[0]), int32_t(e[1]), int32_t(e[2]), int32_t(e[3])};
  if (mode != kDisplaceColor) *out = SRECT::intersect(*out, content);
  return true;
}

Canvas* DisplacementMapFilterCore::mapCanvas(const FilterScale& scale) {
  if (!map_) return nullptr;
  map_->ensureOwnPixels();
  Canvas* own = map_->canvas();
  if (!own) return nullptr;
  int64_t w = truncSaturated(finiteOr0(scale.x) * own->width() + 0.99);
  int64_t h = truncSaturated(finiteOr0(scale.y) * own->height() + 0.99);
  if (w == own->width() && h == own->height()) return own;
  if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX) return nullptr;
  Canvas* copy = map_->scaledCopy.get();
  if (copy && map_->scaledCopyCurrent && copy->width() == w && copy->height() == h) return copy;
  // The scaled copy is kept by the bitmap core and made again after its pixels change.
  if (!environment.factory || !own->is32Bit() || !own->hasStorage()) return nullptr;
  auto made = environment.factory->createCanvas(int32_t(w), int32_t(h), own->format(), 0x100);
  if (!made || !made->hasStorage()) return nullptr;
  for (int32_t y = 0; y < made->height(); y++) {
    const uint32_t* in = own->pixel32(0, int32_t(int64_t{y} * own->height() / h));
    uint32_t* out = made->pixel32(0, y);
    for (int32_t x = 0; x < made->width(); x++) out[x] = in[int64_t{x} * own->width() / w];
  }
  map_->scaledCopy = std::move(made);
  map_->scaledCopyCurrent = true;
  map_->updateMemoryCharge();
  return map_->scaledCopy.get();
}

bool DisplacementMapFilterCore::apply(Canvas* src, const SRECT& srcRect, Canvas* dst, const SRECT& dstRect,
                                      const SRECT& content, const FilterScale& scale) {
  if (!src || !dst) return false;
  Canvas* mc = mapCanvas(scale);
  if (map_ && !mc) return false;
  if (!scanned) scanMap();
  int32_t l = 0, t = 0;
  if (mode == kDisplaceColor) {
    int64_t tx = displacementReach(scale.x, scaleX, maxX), ty = displacementReach(scale.y, scaleY, maxY);
    if (tx > INT32_MAX || ty > INT32_MAX) return false;
    l = int32_t(tx);
    t = int32_t(ty);
  }
  SRECT g;
  if (srcRect.isEmpty() || dstRect.isEmpty() || !growBounds(content, srcRect, &g, 1, scale) || g.isEmpty()) {
    return false;
  }
  colorPremultiplied = multiplyArgbByAlpha(color | 0xFF000000u, color >> 24);
  SRECT d{dstRect.xmin + l, dstRect.xmax + l, dstRect.ymin + t, dstRect.ymax + t};
  const int32_t ox = d.xmin - g.xmin, oy = d.ymin - g.ymin;
  auto moved = [](const SRECT& r, int32_t x, int32_t y) {
    return r.isEmpty() ? r : SRECT{r.xmin + x, r.xmax + x, r.ymin + y, r.ymax + y};
  };
  SRECT cd = moved(content, ox, oy);

  std::unique_ptr<Canvas> temp;
  if (src == dst && environment.contentVersion > 8) {
    temp = copyWholeCanvas(*src, environment.factory);
    if (!temp) return false;
    src = temp.get();
  }
  SRECT pieces[4];
  int n = subtractRect(cd, d, pieces);
  for (int i = 0; i < n; i++) {
    SRECT p = SRECT::intersect(pieces[i], {0, dst->width(), 0, dst->height()});
    if (p.isEmpty() || !dst->lock(p)) continue;
    fillPixels32(*dst, p, colorPremultiplied);
    dst->unlock(false);
  }
  if (!mc) {
    copyRectClipped(*src, srcRect, *dst, d.xmin, d.ymin);
    return true;
  }
  SRECT ms{int32_t(truncSaturated(finiteOr0(scale.x) * mapPointX)), 0,
           int32_t(truncSaturated(finiteOr0(scale.y) * mapPointY)), 0};
  ms.xmax = ms.xmin + mc->width();
  ms.ymax = ms.ymin + mc->height();
  SRECT md = moved(ms, ox, oy);
  n = subtractRect(md, d, pieces);
  for (int i = 0; i < n; i++) {
    SRECT p = SRECT::intersect(pieces[i], cd);
    if (!p.isEmpty()) copyRectClipped(*src, moved(p, -ox, -oy), *dst, p.xmin, p.ymin);
  }
  SRECT x = SRECT::intersect(SRECT::intersect(d, md), {0, dst->width(), 0, dst->height()});
  if (x.isEmpty()) return true;
  SRECT mapRect = moved(x, -md.xmin, -md.ymin);
  if (!mc->lock(mapRect)) return false;
  bool ok = applyFilterInBands(*this, src, moved(x, -ox, -oy), dst, x, content, scale, mc, &mapRect,
                               environment.pool, false);
  mc->unlock(false);
  return ok;
}

bool DisplacementMapFilterCore::applyBand(Canvas* src, const SRECT& srcRect, Canvas* dst,
                                          const SRECT& dstRect, const SRECT& content,
                                          const FilterScale& scale, const void* aux, const SRECT* mapRect) {
  auto* mc = static_cast<Canvas*>(const_cast<void*>(aux));
  if (!src || !dst || !mc || !mapRect) return false;
  if (dstRect.isEmpty() || !dst->hasStorage() || !src->hasStorage() || !mc->hasStorage()) return true;
  if (!src->is32Bit() || !dst->is32Bit() || !mc->is32Bit()) return false;
  if (dstRect.xmin < 0 || dstRect.ymin < 0 || dstRect.xmax > dst->width() || dstRect.ymax > dst->height()) {
    return false;
  }
  // Source positions are limited to the content the canvas really holds.
  const int64_t cw = std::min(content.width(), src->width()), ch = std::min(content.height(), src->height());
  const int64_t kx = truncSaturated(finiteOr0(scale.x) * finiteOr0(scaleX) * 256);
  const int64_t ky = truncSaturated(finiteOr0(scale.y) * finiteOr0(scaleY) * 256);
  const int shx = channelShift(componentX), shy = channelShift(componentY);
  const bool mapAlpha = mc->format() == kPixelArgb32;
  const uint32_t outside = mode == kDisplaceColor ? colorPremultiplied : 0;

  // One source pixel by mode; wrap is a true modulo, and a source without pixels gives `outside`.
  auto sample = [&](int64_t x, int64_t y) -> uint32_t {
    if (cw <= 0 || ch <= 0) return outside;
    switch (mode) {
      case kDisplaceClamp:
      case kDisplaceIgnore:
        x = std::clamp<int64_t>(x, 0, cw - 1);
        y = std::clamp<int64_t>(y, 0, ch - 1);
        break;
      case kDisplaceColor:
        if (x < 0 || x >= cw || y < 0 || y >= ch) return outside;
        break;
      default:
        x = ((x % cw) + cw) % cw;
        y = ((y % ch) + ch) % ch;
        break;
    }
    return *src->pixel32(int32_t(x), int32_t(y));
  };

  for (int32_t j = 0; j < dstRect.height(); j++) {
    uint32_t* out = dst->pixel32(dstRect.xmin, dstRect.ymin + j);
    const int32_t my = mapRect->ymin + j;
    for (int32_t i = 0; i < dstRect.width(); i++) {
      const int32_t mx = mapRect->xmin + i;
      int64_t dx = 0, dy = 0;
      if (mx >= 0 && my >= 0 && mx < mc->width() && my < mc->height()) {
        uint32_t m = *mc->pixel32(mx, my);
        if (mapAlpha) m = unmultiplyArgb(m);
        if (shx >= 0) dx = ((int64_t((m >> shx) & 0xFF) - 128) * kx) >> 8;
        if (shy >= 0) dy = ((int64_t((m >> shy) & 0xFF) - 128) * ky) >> 8;
      }
      const int64_t hx = int64_t{srcRect.xmin} + i, hy = int64_t{srcRect.ymin} + j;
      int64_t x = hx + (dx >> 8), y = hy + (dy >> 8);
      if (mode == kDisplaceIgnore) {
        if (x < 0 || x >= cw) x = hx;
        if (y < 0 || y >= ch) y = hy;
      }
      const uint32_t fx = uint32_t(dx & 0xFF), fy = uint32_t(dy & 0xFF);
      const uint32_t s00 = sample(x, y);
      if (fx == 0 && fy == 0) {
        out[i] = s00;
        continue;
      }
      out[i] =
          mix4(s00, sample(x + 1, y), sample(x, y + 1), sample(x + 1, y + 1), ((256 - fy) * (256 - fx)) >> 8,
               ((256 - fy) * fx) >> 8, (fy * (256 - fx)) >> 8, (fy * fx) >> 8);
    }
  }
  return true;
}

std::unique_ptr<BitmapFilterCore> DisplacementMapFilterCore::clone() const {
  auto f = std::make_unique<DisplacementMapFilterCore>();
  f->copyFrom(*this);
  return f;
}

bool DisplacementMapFilterCore::equals(const BitmapFilterCore& other) const {
  if (other.filterType() != kFilterDisplacementMap) return false;
  const auto& o = static_cast<const DisplacementMapFilterCore&>(other);
  return map_ == o.map_ && mapPointX == o.mapPointX && mapPointY == o.mapPointY &&
         componentX == o.componentX && componentY == o.componentY && scaleX == o.scaleX &&
         scaleY == o.scaleY && mode == o.mode && color == o.color;
}

}  // namespace coreplayer
