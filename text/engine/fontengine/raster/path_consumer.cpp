#include "text/engine/fontengine/raster/path_consumer.h"

namespace fontengine {

void sendPathRecord(PathConsumer* consumer, const PathRecord& record) {
  switch (record.kind) {
    case kPathMove:
      consumer->move(consumer, record);
      break;
    case kPathLine:
      consumer->line(consumer, record);
      break;
    case kPathQuadratic:
      consumer->quadratic(consumer, record);
      break;
    case kPathCubic:
      consumer->cubic(consumer, record);
      break;
    default:
      break;
  }
}

void PathBounds::reset() {
  minX = minY = 0x7FFFFFFF;
  maxX = maxY = static_cast<int32_t>(0x80000000u);
  area = 0;
}

void PathBounds::extend(int32_t x, int32_t y) {
  if (x < minX) minX = x;
  if (y < minY) minY = y;
  if (x > maxX) maxX = x;
  if (y > maxY) maxY = y;
}

void PathBounds::accumulateArea(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // Each product fits 64 bits; the sum wraps rather than overflows for hostile coordinates.
  const int64_t term = (int64_t{y1} - y0) * x0 - (int64_t{x1} - x0) * y0;
  area = static_cast<int64_t>(static_cast<uint64_t>(area) + static_cast<uint64_t>(term));
}

}  // namespace fontengine
