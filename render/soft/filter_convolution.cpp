// The convolution filter (see filter_convolution.h).
#include "render/soft/filter_convolution.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/soft/colour_math.h"

namespace coreplayer {

ConvolutionFilterCore::~ConvolutionFilterCore() {
  matrixX = matrixY = 0;
  color = 0;
  preserveAlpha = clamp = false;
}

void ConvolutionFilterCore::setFromScript(const ConvolutionArguments& a) {
  if (a.matrixX) matrixX = std::clamp(*a.matrixX, 0, 15);
  if (a.matrixY) matrixY = std::clamp(*a.matrixY, 0, 15);
  matrix.assign(size_t(matrixX) * size_t(matrixY), 0.0f);
  if (a.matrix) {
    for (size_t i = 0; i < matrix.size() && i < a.matrix->size(); i++) matrix[i] = float((*a.matrix)[i]);
  }
  if (a.divisor) {
    divisor = float(*a.divisor);
  } else {
    float sum = 0;
    for (float w : matrix) sum += w;
    divisor = sum;
  }
  if (a.bias) bias = float(*a.bias);
  if (a.preserveAlpha) preserveAlpha = *a.preserveAlpha;
  if (a.clamp) clamp = *a.clamp;
  if (a.color) color = uint32_t(*a.color) | 0xFF000000u;
  if (a.alpha) {
    double alpha = std::clamp(finiteOr0(*a.alpha), 0.0, 1.0);
    color = (color & 0xFFFFFFu) | uint32_t(alpha * 255) << 24;
  }
}

std::unique_ptr<ConvolutionFilterCore> ConvolutionFilterCore::fromRecord(SwfBitParser& p) {
  auto f = std::make_unique<ConvolutionFilterCore>();
  auto readFloat = [&p] {
    uint32_t bits = p.readU32();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  };
  f->matrixX = p.readByte();
  f->matrixY = p.readByte();
  f->divisor = readFloat();
  f->bias = readFloat();
  // At most 255 x 255 weights; a record that ends early leaves the rest 0.
  f->matrix.resize(size_t(f->matrixX) * size_t(f->matrixY));
  for (float& w : f->matrix) w = readFloat();
  uint32_t r = p.readByte(), g = p.readByte(), b = p.readByte(), a = p.readByte();
  f->color = a << 24 | r << 16 | g << 8 | b;
  uint8_t flags = p.readByte();
  f->preserveAlpha = flags & 1;
  f->clamp = (flags & 2) != 0;
  return f;
}

void ConvolutionFilterCore::resizeMatrix(int32_t x, int32_t y) {
  matrixX = x;
  matrixY = y;
  int64_t n = int64_t{x} * int64_t{y};
  if (n > count()) matrix.resize(size_t(n), 0.0f);
}

void ConvolutionFilterCore::copyFrom(const ConvolutionFilterCore& o) {
  matrixX = o.matrixX;
  matrixY = o.matrixY;
  matrix = o.matrix;
  divisor = o.divisor;
  bias = o.bias;
  preserveAlpha = o.preserveAlpha;
  clamp = o.clamp;
  color = o.color;
  environment = o.environment;
}

bool ConvolutionFilterCore::growBounds(const SRECT&, const SRECT& in, SRECT* out, int32_t m,
                                       const FilterScale&) const {
  if (in.isEmpty()) {
    *out = in;
    return true;
  }
  int64_t gx = int64_t{matrixX >> 1} * m, gy = int64_t{matrixY >> 1} * m;
  int64_t e[4] = {in.xmin - gx, in.xmax + gx, in.ymin - gy, in.ymax + gy};
  for (int64_t v : e) {
    if (v != int32_t(v)) return false;
  }
  *out = {int32_t(e[0]), int32_t(e[1]), int32_t(e[2]), int32_t(e[3])};
  return true;
}

bool ConvolutionFilterCore::apply(Canvas* src, const SRECT& srcRect, Canvas* dst, const SRECT& dstRect,
                                  const SRECT& content, const FilterScale& scale) {
  if (!src || !dst || !src->is32Bit() || !dst->is32Bit()) return false;
  std::unique_ptr<Canvas> temp;
  if (src == dst) {
    if (!environment.factory) return false;
    temp = environment.factory->createCanvas(content.width(), content.height(), src->format(), 0x100);
    if (!temp || !temp->hasStorage()) return false;
    copyRectClipped(*src, {0, content.width(), 0, content.height()}, *temp, 0, 0);
    src = temp.get();
  }
  if (dstRect.isEmpty() || srcRect.isEmpty()) return true;
  const int32_t hx = matrixX >> 1, hy = matrixY >> 1;
  SRECT s{srcRect.xmin, srcRect.xmin + dstRect.width(), srcRect.ymin, srcRect.ymin + dstRect.height()};
  SRECT d{dstRect.xmin + hx, dstRect.xmax + hx, dstRect.ymin + hy, dstRect.ymax + hy};
  SRECT c = SRECT::intersect(d, {0, dst->width(), 0, dst->height()});
  if (c.isEmpty()) return true;
  if (matrixX == 0 || matrixY == 0) {
    copyRectClipped(*src, s, *dst, c.xmin, c.ymin);
    return true;
  }
  s.remapEdges(d, c);
  s = {s.xmin - hx, s.xmax - hx, s.ymin - hy, s.ymax - hy};
  return applyFilterInBands(*this, src, s, dst, c, content, scale, nullptr, nullptr, environment.pool);
}

bool ConvolutionFilterCore::applyBand(Canvas* src, const SRECT& srcRect, Canvas* dst, const SRECT& dstRect,
                                      const SRECT& content, const FilterScale&, const void*, const SRECT*) {
  if (!src || !dst) return false;
  if (srcRect.isEmpty() || dstRect.isEmpty()) return true;
  if (!src->is32Bit() || !dst->is32Bit() || !src->hasStorage() || !dst->hasStorage()) return false;
  if (dstRect.xmin < 0 || dstRect.ymin < 0 || dstRect.xmax > dst->width() || dstRect.ymax > dst->height()) {
    return false;
  }
  const float div = finiteOr0(divisor);
  const float inv = div == 0.0f ? 1.0f : 1.0f / div;
  const float b = float(finiteOr0(bias)) + -0.499f;
  // Source positions are limited to the content that the canvas really holds.
  const int32_t w = std::min(content.width(), src->width()), h = std::min(content.height(), src->height());
  const bool srcAlpha = src->format() == kPixelArgb32;
  const bool dstAlpha = dst->format() == kPixelArgb32;
  const bool kernel = matrixX > 0 && matrixY > 0 && int64_t{matrixX} * matrixY <= count();
  const int32_t width = std::min(srcRect.width(), dstRect.width());
  const int32_t height = std::min(srcRect.height(), dstRect.height());

  // The straight pixel at (x, y), or the colour where the source has none.
  auto sample = [&](int32_t x, int32_t y) -> uint32_t {
    if (w <= 0 || h <= 0) return color;
    if (clamp) {
      x = std::clamp(x, 0, w - 1);
      y = std::clamp(y, 0, h - 1);
    } else if (x < 0 || x >= w || y < 0 || y >= h) {
      return color;
    }
    uint32_t p = *src->pixel32(x, y);
    return srcAlpha ? unmultiplyArgb(p) : p;
  };
  auto toChannel = [&](float sum) -> uint32_t {
    float v = std::rint(b + inv * sum);
    return v == v ? uint32_t(std::clamp(v, 0.0f, 255.0f)) : 0;
  };

  for (int32_t j = 0; j < height; j++) {
    uint32_t* out = dst->pixel32(dstRect.xmin, dstRect.ymin + j);
    const int32_t cy = srcRect.ymin + j;
    for (int32_t i = 0; i < width; i++) {
      const int32_t cx = srcRect.xmin + i;
      const int32_t x0 = cx - matrixX / 2, y0 = cy - matrixY / 2;
      float sr = 0, sg = 0, sb = 0, sa = 0;
      if (kernel) {
        for (int32_t ky = 0; ky < matrixY; ky++) {
          const float* row = &matrix[size_t(ky) * size_t(matrixX)];
          for (int32_t kx = 0; kx < matrixX; kx++) {
            float k = row[kx];
            if (k == 0.0f || k - k != 0.0f) continue;
            uint32_t p = sample(x0 + kx, y0 + ky);
            sr += k * float((p >> 16) & 0xFF);
            sg += k * float((p >> 8) & 0xFF);
            sb += k * float(p & 0xFF);
            sa += k * float(p >> 24);
          }
        }
      }
      uint32_t px = 0xFF000000u | toChannel(sr) << 16 | toChannel(sg) << 8 | toChannel(sb);
      if (!dstAlpha) {
        out[i] = px;
        continue;
      }
      uint32_t alpha;
      if (preserveAlpha) {
        alpha = sample(cx, cy) >> 24;
      } else {
        float a = std::rint(b + inv * sa);
        alpha = !(a > 0.0f) ? 0 : uint32_t(std::min(a, 255.0f));
      }
      out[i] = alpha == 255 ? px : multiplyArgbByAlpha(px, alpha);
    }
  }
  return true;
}

std::unique_ptr<BitmapFilterCore> ConvolutionFilterCore::clone() const {
  auto f = std::make_unique<ConvolutionFilterCore>();
  f->copyFrom(*this);
  return f;
}

bool ConvolutionFilterCore::equals(const BitmapFilterCore& other) const {
  if (other.filterType() != kFilterConvolution) return false;
  const auto& o = static_cast<const ConvolutionFilterCore&>(other);
  return matrixX == o.matrixX && matrixY == o.matrixY && count() == o.count() && divisor == o.divisor &&
         bias == o.bias && preserveAlpha == o.preserveAlpha && clamp == o.clamp && color == o.color &&
         matrix == o.matrix;
}

}  // namespace coreplayer
