// The colour matrix filter (see filter_colour_matrix.h).
#include "render/soft/filter_colour_matrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/soft/colour_math.h"

namespace coreplayer {

namespace {

constexpr std::array<float, 20> kIdentity = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};

uint32_t clampChannel(double v) {
  return uint32_t(std::clamp(std::rint(finiteOr0(v)), 0.0, 255.0));
}

}  // namespace

ColorMatrixFilterCore::ColorMatrixFilterCore() : matrix(kIdentity) {}

void ColorMatrixFilterCore::setFromScript(const std::vector<double>& entries) {
  for (size_t i = 0; i < 20; i++) matrix[i] = i < entries.size() ? float(entries[i]) : 0.0f;
  prepareMatrix();
}

std::unique_ptr<ColorMatrixFilterCore> ColorMatrixFilterCore::fromRecord(SwfBitParser& p) {
  auto f = std::make_unique<ColorMatrixFilterCore>();
  for (float& m : f->matrix) {
    uint32_t bits = p.readU32();
    std::memcpy(&m, &bits, sizeof m);
  }
  f->prepareMatrix();
  return f;
}

void ColorMatrixFilterCore::prepareMatrix() {
  fixedReady = alphaOnly = false;
  bool identityBut18 = true;
  for (int i = 0; i < 20; i++) {
    if (i != 18 && matrix[size_t(i)] != kIdentity[size_t(i)]) identityBut18 = false;
  }
  if (identityBut18 && matrix[18] >= 0.0f && matrix[18] <= 1.0f) {
    alphaOnly = true;
    return;
  }
  for (int row = 0; row < 4; row++) {
    float pos = 0, neg = 0;
    for (int c = 0; c < 4; c++) {
      float w = matrix[size_t(row * 5 + c)];
      pos += std::max(w, 0.0f) * 2048;
      neg += std::min(w, 0.0f) * 2048;
    }
    float off = matrix[size_t(row * 5 + 4)];
    pos += std::max(off, 0.0f) * 4;
    neg += std::min(off, 0.0f) * 4;
    // A NaN entry fails both tests below and so leaves the double-precision mode in charge.
    if (!(pos <= 32000.0f) || !(neg >= -32000.0f)) return;
  }
  for (size_t i = 0; i < 20; i++) fixed[i] = int32_t(std::rint(matrix[i] * 2048.0f));
  fixedReady = true;
}

bool ColorMatrixFilterCore::growBounds(const SRECT&, const SRECT& in, SRECT* out, int32_t,
                                       const FilterScale&) const {
  *out = in;
  return true;
}

bool ColorMatrixFilterCore::apply(Canvas* src, const SRECT& srcRect, Canvas* dst, const SRECT& dstRect,
                                  const SRECT& content, const FilterScale& scale) {
  return applyFilterInBands(*this, src, srcRect, dst, dstRect, content, scale, nullptr, nullptr,
                            environment.pool);
}

bool ColorMatrixFilterCore::applyBand(Canvas* src, const SRECT& srcRect, Canvas* dst, const SRECT& dstRect,
                                      const SRECT&, const FilterScale&, const void*, const SRECT*) {
  if (!src || !dst) return false;
  SRECT from = srcRect;
  int32_t dx = dstRect.xmin, dy = dstRect.ymin;
  if (srcRect.isEmpty() || dstRect.isEmpty()) return true;
  from.xmax = from.xmin + std::min(srcRect.width(), dstRect.width());
  from.ymax = from.ymin + std::min(srcRect.height(), dstRect.height());
  if (!clipRectPair(&from, src->width(), src->height(), &dx, &dy, dst->width(), dst->height())) return true;
  if (!src->is32Bit() || !dst->is32Bit()) return false;

  const bool dstAlpha = dst->format() == kPixelArgb32;
  const bool srcAlpha = src->format() == kPixelArgb32;
  uint32_t t =
      0xFF000000u | clampChannel(matrix[4]) << 16 | clampChannel(matrix[9]) << 8 | clampChannel(matrix[14]);
  if (dstAlpha) t = multiplyArgbByAlpha(t, clampChannel(matrix[19]));
  if (!src->hasStorage() || !dst->hasStorage()) return true;
  if (!src->pixels() || !dst->pixels()) return false;

  // Non-finite entries weigh as 0 in double precision.
  double m[20];
  for (size_t i = 0; i < 20; i++) m[i] = finiteOr0(matrix[i]);
  // Only an alpha-only matrix uses the scale, and its entry lies in [0, 1].
  const int32_t k = alphaOnly ? int32_t(m[18] * 256) : 0;
  for (int32_t j = 0; j < from.height(); j++) {
    const uint32_t* in = src->pixel32(from.xmin, from.ymin + j);
    uint32_t* out = dst->pixel32(dx, dy + j);
    for (int32_t i = 0; i < from.width(); i++) {
      uint32_t p = in[i];
      if (alphaOnly) {
        uint32_t r = 0;
        for (int shift = 0; shift < 32; shift += 8)
          r |= ((((p >> shift) & 0xFF) * uint32_t(k)) >> 8) << shift;
        out[i] = r;
        continue;
      }
      if (srcAlpha) p = unmultiplyArgb(p);
      if (p == 0) {
        out[i] = t;
        continue;
      }
      const int32_t ch[4] = {int32_t((p >> 16) & 0xFF), int32_t((p >> 8) & 0xFF), int32_t(p & 0xFF),
                             int32_t(p >> 24)};
      uint32_t res[4];
      bool asIs;
      if (fixedReady) {
        for (int row = 0; row < 4; row++) {
          const int32_t* f = &fixed[size_t(row) * 5];
          int32_t sum = f[0] * ch[0] + f[1] * ch[1] + f[2] * ch[2] + f[3] * ch[3] + f[4];
          res[row] = sum < 0 ? 0 : sum >= 524288 ? 255 : uint32_t(sum >> 11);
        }
        asIs = res[3] == 255 || !dstAlpha;
      } else {
        double a = 0;
        for (int row = 0; row < 4; row++) {
          const double* w = &m[row * 5];
          double v = std::rint(ch[0] * w[0] + ch[1] * w[1] + ch[2] * w[2] + ch[3] * w[3] + w[4]);
          if (row == 3) a = v;
          res[row] = uint32_t(std::clamp(v, 0.0, 255.0));
        }
        asIs = a > 254 || !dstAlpha;
      }
      uint32_t px = 0xFF000000u | res[0] << 16 | res[1] << 8 | res[2];
      out[i] = asIs ? px : multiplyArgbByAlpha(px, res[3]);
    }
  }
  return true;
}

std::unique_ptr<BitmapFilterCore> ColorMatrixFilterCore::clone() const {
  auto f = std::make_unique<ColorMatrixFilterCore>();
  f->matrix = matrix;
  f->fixedReady = fixedReady;
  f->alphaOnly = alphaOnly;
  f->fixed = fixed;
  f->environment = environment;
  return f;
}

bool ColorMatrixFilterCore::equals(const BitmapFilterCore& other) const {
  if (other.filterType() != kFilterColorMatrix) return false;
  const auto& o = static_cast<const ColorMatrixFilterCore&>(other);
  for (size_t i = 0; i < 20; i++) {
    if (matrix[i] != o.matrix[i]) return false;
  }
  return true;
}

}  // namespace coreplayer
