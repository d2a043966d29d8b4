// The heap-backed canvas, and the two pixel helpers that the blur and the bitmap core share.
#include "render/soft/surface_canvas.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace coreplayer {

MemoryCanvas::MemoryCanvas(int32_t width, int32_t height, uint32_t format, bool bottomUp, int32_t flags,
                           CanvasOwner* owner)
    : Canvas(owner, width, height, format, flags), bottomUp_(bottomUp) {
  if (width <= 0 || height <= 0) return;
  uint64_t bpp = format == kPixelRgb555 ? 2 : 4;
  uint64_t rb = (uint64_t(width) * bpp + 3) & ~uint64_t{3};
  if (rb > INT32_MAX) return;
  uint64_t total = rb * uint64_t(height);
  if (total > (uint64_t{1} << 40)) return;
  memory_.reset(new (std::nothrow) uint8_t[total]());
  if (!memory_) return;
  setPixels(memory_.get());
  setRowBytes(int32_t(rb));
  setPixelEnd(memory_.get() + total);
}

std::unique_ptr<Canvas> MemoryCanvasFactory::createCanvas(int32_t width, int32_t height, uint32_t format,
                                                          int32_t flags) {
  created++;
  uint64_t bytes = uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0)) * 4;
  bool refused = bytes > maxBytes;
  return std::make_unique<MemoryCanvas>(refused ? 0 : width, refused ? 0 : height, format, bottomUp, flags);
}

bool clipRectPair(SRECT* src, int32_t srcWidth, int32_t srcHeight, int32_t* dstX, int32_t* dstY,
                  int32_t dstWidth, int32_t dstHeight) {
  if (src->isEmpty()) return false;
  // 64-bit so that rectangles near the 32-bit limits cannot wrap while being moved.
  int64_t sx0 = src->xmin, sx1 = src->xmax, sy0 = src->ymin, sy1 = src->ymax;
  int64_t dx = int64_t(*dstX) - sx0, dy = int64_t(*dstY) - sy0;  // destination = source + (dx, dy)
  sx0 = std::max({sx0, int64_t{0}, -dx});
  sy0 = std::max({sy0, int64_t{0}, -dy});
  sx1 = std::min({sx1, int64_t{srcWidth}, int64_t{dstWidth} - dx});
  sy1 = std::min({sy1, int64_t{srcHeight}, int64_t{dstHeight} - dy});
  if (sx0 >= sx1 || sy0 >= sy1) {
    src->setEmpty();
    return false;
  }
  *src = {int32_t(sx0), int32_t(sx1), int32_t(sy0), int32_t(sy1)};
  *dstX = int32_t(sx0 + dx);
  *dstY = int32_t(sy0 + dy);
  return true;
}

void copyPixels32(Canvas& src, const SRECT& srcRect, Canvas& dst, int32_t dstX, int32_t dstY) {
  size_t bytes = size_t(srcRect.width()) * 4;
  for (int32_t y = 0; y < srcRect.height(); y++) {
    std::memmove(dst.pixel32(dstX, dstY + y), src.pixel32(srcRect.xmin, srcRect.ymin + y), bytes);
  }
}

}  // namespace coreplayer
