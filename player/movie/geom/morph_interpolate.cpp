// Morph blends: integer rounding by 0x8000 and an arithmetic shift, float blends in single precision.
#include "player/movie/geom/morph_interpolate.h"

#include "player/movie/timeline/movie_host.h"

namespace coreplayer {

int32_t interpolateValue(int32_t start, int32_t end, int32_t ratio) {
  const int32_t difference = static_cast<int32_t>(static_cast<uint32_t>(end) - static_cast<uint32_t>(start));
  const int64_t step = (int64_t{difference} * ratio + 0x8000) >> 16;
  return static_cast<int32_t>(static_cast<uint32_t>(start) + static_cast<uint32_t>(step));
}

void interpolateRect(const SRECT& start, const SRECT& end, int32_t ratio, SRECT* out) {
  out->xmin = interpolateValue(start.xmin, end.xmin, ratio);
  out->xmax = interpolateValue(start.xmax, end.xmax, ratio);
  out->ymin = interpolateValue(start.ymin, end.ymin, ratio);
  out->ymax = interpolateValue(start.ymax, end.ymax, ratio);
}

namespace {

float blendFloat(float s, float e, int32_t ratio) {
  return s + (e - s) * static_cast<float>(ratio) * (1.0f / 65536.0f);
}

int32_t blendFixed(int32_t s, int32_t e, int32_t ratio) {
  const int64_t step = ((int64_t{e} - s) * ratio + 0x8000) >> 16;
  return static_cast<int32_t>(s + step);
}

}  // namespace

void interpolateMatrix(MATRIX* start, MATRIX* end, int32_t ratio, MATRIX* out, const MovieHost* host) {
  if (host && host->hasVersion8Content()) {
    if (!start->isFloat()) start->toFloatForm();
    if (!end->isFloat()) end->toFloatForm();
    out->setFloatComponents(
        blendFloat(start->fa(), end->fa(), ratio), blendFloat(start->fb(), end->fb(), ratio),
        blendFloat(start->fc(), end->fc(), ratio), blendFloat(start->fd(), end->fd(), ratio));
    out->form = MATRIX::kFloat;
  } else {
    if (start->isFloat()) start->toFixedForm();
    if (end->isFloat()) end->toFixedForm();
    out->a = blendFixed(start->a, end->a, ratio);
    out->b = blendFixed(start->b, end->b, ratio);
    out->c = blendFixed(start->c, end->c, ratio);
    out->d = blendFixed(start->d, end->d, ratio);
    out->form = MATRIX::kFixed;
  }
  out->tx = interpolateValue(start->tx, end->tx, ratio);
  out->ty = interpolateValue(start->ty, end->ty, ratio);
}

void interpolateColorChannels(const uint16_t start[4], const uint16_t end[4], int32_t ratio,
                              uint16_t out[4]) {
  // The product wraps in 32 bits (unsigned arithmetic, read back as signed) before the arithmetic shift.
  for (int i = 0; i < 4; ++i) {
    const uint32_t product =
        static_cast<uint32_t>(end[i] - start[i]) * static_cast<uint32_t>(ratio) + 0x8000u;
    out[i] = static_cast<uint16_t>(start[i] + (static_cast<int32_t>(product) >> 16));
  }
}

void interpolateRGBA(const uint8_t start[4], const uint8_t end[4], int32_t ratio, uint8_t out[4]) {
  const uint8_t* whole = ratio <= 0 ? start : ratio >= 0x10000 ? end : nullptr;
  for (int i = 0; i < 4; ++i) {
    if (whole) {
      out[i] = whole[i];
      continue;
    }
    const int32_t step = ((end[i] - start[i]) * ratio + 0x8000) >> 16;
    out[i] = static_cast<uint8_t>(start[i] + step);
  }
}

}  // namespace coreplayer
