// The per-band kernel of the drop-shadow family: the source alpha around the band goes into a byte buffer,
// is blurred there, sampled at the light offset with bilinear weights, coloured and composited with the
// source by the filter's flags.
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <new>

#include "render/soft/bitmap_size.h"
#include "render/soft/colour_math.h"
#include "render/soft/filter_shadow.h"
#include "render/soft/shadow_kernel.h"

namespace coreplayer {

namespace {

bool fits32(int64_t v) {
  return v == int32_t(v);
}

// F over D keeping D's alpha: a translucent D is brought to full alpha, F laid over it and the result
// scaled back to D's alpha.
uint32_t overKeepingAlpha(uint32_t f, uint32_t d) {
  uint32_t da = d >> 24;
  if (da == 255) return overPixel(f, d);
  return multiplyArgbByAlpha(overPixel(f, unmultiplyArgb(d) | 0xFF000000u), da);
}

}  // namespace

void ShadowAlphaBuffer::sampleRow(int32_t x, int32_t y, int32_t wtl, int32_t wtr, int32_t wbl, int32_t wbr,
                                  uint8_t* out, int32_t n) const {
  const int64_t cx = int64_t{x} - x0, cy = int64_t{y} - y0;
  if (n <= 0) return;
  if (cy < 0 || cy + 1 >= rows) {
    std::fill_n(out, n, 0);
    return;
  }
  // Columns i with the whole block inside: 0 <= cx + i and cx + i + 1 < stride.
  const int32_t lo = int32_t(std::clamp<int64_t>(-cx, 0, n));
  const int32_t hi = int32_t(std::clamp<int64_t>(int64_t{stride} - 1 - cx, lo, n));
  std::fill_n(out, lo, 0);
  std::fill_n(out + hi, n - hi, 0);
  if (lo == hi) return;
  const uint8_t* top = bytes.get() + cy * stride + (cx + lo);
  const uint8_t* bottom = top + stride;
  uint8_t* to = out + lo;
  // Every product and their total stay below 65536: the sums are taken in 16 bits.
  const uint16_t a = uint16_t(wtl), b = uint16_t(wtr), c = uint16_t(wbl), d = uint16_t(wbr);
  for (int32_t i = 0; i < hi - lo; i++) {
    const uint16_t s = uint16_t(uint16_t(a * top[i]) + uint16_t(b * top[i + 1]) + uint16_t(c * bottom[i]) +
                                uint16_t(d * bottom[i + 1]));
    to[i] = uint8_t(s >> 8);
  }
}

bool DropShadowFilterCore::applyBand(Canvas* src, const SRECT& srcRect, Canvas* dst, const SRECT& dstRect,
                                     const SRECT& content, const FilterScale& scale, const void*,
                                     const SRECT* auxRect) {
  if (!src || !dst) return false;
  if (srcRect.isEmpty() || dstRect.isEmpty()) return true;
  // The band writes dstRect only; it must lie on the canvas.
  if (dstRect.xmin < 0 || dstRect.ymin < 0 || dstRect.xmax > dst->width() || dstRect.ymax > dst->height() ||
      dstRect.width() != srcRect.width() || dstRect.height() != srcRect.height()) {
    return false;
  }
  const ShadowOffset o = computeShadowOffset(angle, distance, scale);
  const SRECT aux = auxRect && !auxRect->isEmpty() ? *auxRect : srcRect;

  int64_t w[4];
  if (bevel) {
    w[0] = int64_t{srcRect.xmin} - o.adx, w[1] = int64_t{srcRect.xmax} + o.adx;
    w[2] = int64_t{srcRect.ymin} - o.ady, w[3] = int64_t{srcRect.ymax} + o.ady;
  } else {
    w[0] = int64_t{srcRect.xmin} - o.dxi, w[1] = int64_t{srcRect.xmax} - o.dxi;
    w[2] = int64_t{srcRect.ymin} - o.dyi, w[3] = int64_t{srcRect.ymax} - o.dyi;
  }

  if (compositeSource && !knockout && (inner || full)) {
    copyRectClipped(*src, srcRect, *dst, dstRect.xmin, dstRect.ymin);
  }

  if (dst->hasStorage() && src->hasStorage()) {
    const bool ramp = isRampType();
    const uint32_t c1 = multiplyArgbByAlpha(color | 0xFF000000u, color >> 24);
    const uint32_t c2 = multiplyArgbByAlpha(color2 | 0xFF000000u, color2 >> 24);
    const double ex = (finiteOr0(blurX) - 1) * finiteOr0(scale.x) + 1;
    const double ey = (finiteOr0(blurY) - 1) * finiteOr0(scale.y) + 1;
    const double factor = blurQualityFactor(quality);
    int64_t mx = rintToInt64((std::max(ex, 1.0) * factor + 1) * 0.5) + 1;
    int64_t my = rintToInt64((std::max(ey, 1.0) * factor + 1) * 0.5) + 1;
    int64_t ww = w[1] - w[0], wh = w[3] - w[2];
    if (ww < 0 || wh < 0 || mx > INT32_MAX || my > INT32_MAX) return false;
    int64_t stride = ww + 2 * mx + 1, rows = wh + 2 * my + 1;
    if (ey > double(rows / 2)) {
      int64_t extra = rintToInt64(ey - double(rows / 2));
      my += extra;
      rows += 2 * extra;
    }
    if (!fits32(stride) || !fits32(rows) ||
        !isBitmapSizeAllowed(environment.contentVersion, int32_t(stride), int32_t(rows))) {
      return false;
    }
    int64_t b[4] = {w[0] - mx - 1, w[1] + mx, w[2] - my - 1, w[3] + my};
    for (int64_t v : b) {
      if (!fits32(v)) return false;
    }
    if (stride * rows < 1) return false;
    ShadowAlphaBuffer a;
    a.stride = int32_t(stride);
    a.rows = int32_t(rows);
    a.x0 = int32_t(b[0]);
    a.y0 = int32_t(b[2]);
    const size_t size = size_t(stride) * size_t(rows);
    a.bytes.reset(new (std::nothrow) uint8_t[size]);
    if (!a.bytes) return false;

    // Inner drop shadows and glows shade where the alpha is missing: the buffer holds its complement.
    const bool invert = inner && !ramp;
    std::fill_n(a.bytes.get(), size, invert ? 0xFF : 0);
    SRECT area = SRECT::intersect({int32_t(b[0]), int32_t(b[1]), int32_t(b[2]), int32_t(b[3])}, content);
    area = SRECT::intersect(area, {0, src->width(), 0, src->height()});
    if (!area.isEmpty()) {
      const bool alpha = src->format() == kPixelArgb32;
      if (!alpha || src->lock(area)) {
        for (int32_t y = area.ymin; y < area.ymax; y++) {
          uint8_t* out = a.bytes.get() + size_t(y - a.y0) * size_t(stride) + size_t(area.xmin - a.x0);
          if (!alpha) {
            std::fill_n(out, area.width(), invert ? 0 : 0xFF);
            continue;
          }
          const uint32_t* in = src->pixel32(area.xmin, y);
          const int32_t n = area.width();
          if (invert) {
            for (int32_t x = 0; x < n; x++) out[x] = uint8_t(255 - (in[x] >> 24));
          } else {
            for (int32_t x = 0; x < n; x++) out[x] = uint8_t(in[x] >> 24);
          }
        }
        if (alpha) src->unlock(false);
      }
    }

    {
      std::unique_ptr<uint8_t[]> a2(new (std::nothrow) uint8_t[size]);
      if (!a2) return false;
      if (ex > 1.00001 || ey > 1.00001) {
        blurLinesAlpha(a.bytes.get(), stride, a2.get(), rows, a.stride, a.rows, quality, std::max(ex, 1.0));
        blurLinesAlpha(a2.get(), rows, a.bytes.get(), stride, a.rows, a.stride, quality, std::max(ey, 1.0));
      }
    }

    const int32_t w00 = ((256 - o.fx) * (256 - o.fy)) / 256, w01 = (o.fx * (256 - o.fy)) / 256;
    const int32_t w10 = ((256 - o.fx) * o.fy) / 256, w11 = 256 - w00 - w01 - w10;
    const int64_t k = strength;
    const bool srcAlpha = src->format() == kPixelArgb32;
    // The colour of a shade value v, worked out on the first use of each value from -255 to 255 in the band.
    auto colourOf = [&](int32_t v) {
      if (ramp && type_ != kFilterBevel) {
        int64_t n = (int64_t{v} * k) >> 8;
        if (bevel) n = (n + 256) / 2;
        return rampColor(int32_t(std::clamp<int64_t>(n, 0, 255)));
      }
      if (type_ == kFilterBevel && v < 0) {
        return multiplyArgbByAlpha(c2, uint32_t(std::clamp<int64_t>((-int64_t{v} * k) >> 8, 0, 255)));
      }
      return multiplyArgbByAlpha(c1, uint32_t(std::clamp<int64_t>((int64_t{v} * k) >> 8, 0, 255)));
    };
    uint32_t colours[511];
    bool known[511] = {};
    // Sizes and row addresses are read once per band and row, not per pixel; only inner and knockout
    // shadows read the source pixel.
    const int32_t srcWidth = src->width(), srcHeight = src->height(), width = dstRect.width();
    const int32_t contentWidth = content.width(), contentHeight = content.height();
    const bool readsSource = inner || knockout;
    // Outer shadows and glows without knockout write the shade colour alone: a row of samples at a time,
    // coloured from the table of the 256 shades, wherever the fractions keep every sample within a byte.
    const bool shadeRows = !bevel && !inner && !knockout && !(ramp && full) && o.fx >= 0 && o.fx < 256 &&
                           o.fy >= 0 && o.fy < 256;
    if (shadeRows) {
      uint32_t shades[256];
      for (int32_t v = 0; v < 256; v++) shades[v] = colourOf(v);
      constexpr int32_t kPiece = 1024;
      uint8_t samples[kPiece];
      for (int32_t j = 0; j < dstRect.height(); j++) {
        uint32_t* drow = dst->pixel32(dstRect.xmin, dstRect.ymin + j);
        const int32_t by = srcRect.ymin + j - o.dyi - 1;
        for (int32_t i0 = 0; i0 < width; i0 += kPiece) {
          const int32_t n = std::min(kPiece, width - i0);
          a.sampleRow(srcRect.xmin + i0 - o.dxi - 1, by, w11, w10, w01, w00, samples, n);
          for (int32_t i = 0; i < n; i++) drow[i0 + i] = shades[samples[i]];
        }
      }
    }
    for (int32_t j = 0; !shadeRows && j < dstRect.height(); j++) {
      const int32_t py = srcRect.ymin + j, sy = aux.ymin + j;
      const bool rowOnCanvas = sy >= 0 && sy < srcHeight;
      uint32_t* drow = dst->pixel32(dstRect.xmin, dstRect.ymin + j);
      const uint32_t* srow = readsSource && rowOnCanvas ? src->pixel32(0, sy) : nullptr;
      for (int32_t i = 0; i < width; i++) {
        const int32_t px = srcRect.xmin + i;
        int32_t v;
        int32_t back = a.block(px - o.dxi - 1, py - o.dyi - 1, w11, w10, w01, w00);
        if (bevel) {
          int32_t front = a.block(px + o.dxi, py + o.dyi, w00, w01, w10, w11);
          v = std::max(front, 0) - std::max(back, 0);
        } else {
          v = std::max(back, 0);
        }
        // Far offsets give fractions outside 0..255 and values past the table: those are worked out each
        // time.
        const int32_t slot = v + 255;
        uint32_t f;
        if (slot < 0 || slot > 510) {
          f = colourOf(v);
        } else {
          if (!known[slot]) {
            colours[slot] = colourOf(v);
            known[slot] = true;
          }
          f = colours[slot];
        }
        const int32_t sx = aux.xmin + i;
        const bool onCanvas = rowOnCanvas && sx >= 0 && sx < srcWidth;
        const uint32_t sa = srow && onCanvas ? (srcAlpha ? srow[sx] >> 24 : 255) : 0;
        const bool inContent = sx >= 0 && sx < contentWidth && sy >= 0 && sy < contentHeight;
        uint32_t& d = drow[i];
        if (inner) {
          if (!onCanvas) {
            d = 0;
          } else if (knockout || !compositeSource) {
            d = multiplyArgbByAlpha(f, sa);
          } else {
            d = overKeepingAlpha(f, d);
          }
        } else if (knockout) {
          d = inContent && !(ramp && full) ? multiplyArgbByAlpha(f, 255 - sa) : f;
        } else {
          d = ramp && full && inContent ? overPixel(f, d) : f;
        }
      }
    }
  }

  if (!knockout && !inner && compositeSource && !full) {
    blendRectClipped(*src, srcRect, *dst, dstRect.xmin, dstRect.ymin);
  }
  return true;
}

}  // namespace coreplayer
