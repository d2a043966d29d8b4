// Filter records arrive inside movies: the first byte picks the filter id, the rest is the record. Every
// record must build a core without faults, and the core must apply to a small image without reading or
// writing outside its canvases, whatever sizes, offsets and weights the record holds.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "render/soft/filter_blur.h"
#include "render/soft/filter_colour_matrix.h"
#include "render/soft/filter_convolution.h"
#include "render/soft/filter_gradient.h"
#include "render/soft/filter_shadow.h"

using namespace coreplayer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  // Large reaches and kernels only cost time (the work is bounded by the bitmap size rule); runs stay short.
  SwfBitParser p;
  p.attach(data + 1, 0, int32_t(size - 1));
  std::unique_ptr<BitmapFilterCore> f;
  switch (data[0] % 8) {
    case kFilterDropShadow:
    case kFilterGlow:
    case kFilterBevel:
      f = DropShadowFilterCore::fromRecord(data[0] % 8, p);
      break;
    case kFilterBlur:
      f = BlurFilterCore::fromRecord(p);
      break;
    case kFilterGradientGlow:
    case kFilterGradientBevel:
      f = GradientFilterCore::fromRecord(data[0] % 8, p);
      break;
    case kFilterConvolution: {
      auto c = ConvolutionFilterCore::fromRecord(p);
      if (c->count() > 400) return 0;  // keep each run short; large kernels only cost time
      f = std::move(c);
      break;
    }
    default:
      f = ColorMatrixFilterCore::fromRecord(p);
      break;
  }
  if (auto* d = dynamic_cast<DropShadowFilterCore*>(f.get())) {
    if ((d->blurX + d->blurY) * d->quality > 400) return 0;  // inner filters do not grow, but still blur
    // A bevel shades from both sides of its offset, so its work grows with the distance as well.
    if (std::fabs(d->distance) > 256) return 0;
  }
  MemoryCanvasFactory factory;
  factory.maxBytes = 64u << 20;
  f->environment.factory = &factory;
  f->environment.contentVersion = 9 + data[0] / 8 % 2;
  MemoryCanvas src(12, 9, kPixelArgb32), dst(40, 40, kPixelArgb32);
  for (int32_t y = 0; y < src.height(); y++) {
    for (int32_t x = 0; x < src.width(); x++) *src.pixel32(x, y) = (x + y) % 3 ? 0xFF8040C0u : 0x80402010u;
  }
  const SRECT content{0, 12, 0, 9};
  SRECT grown;
  if (!f->growBounds(content, content, &grown, 1, {}) || grown.width() > 256 || grown.height() > 256)
    return 0;
  f->apply(&src, content, &dst, grown, content, {});
  FilterScale half{0.5, 2};
  if (f->growBounds(content, content, &grown, 1, half) && grown.width() <= 256 && grown.height() <= 256) {
    f->apply(&src, content, &dst, grown, content, half);
  }
  return 0;
}
