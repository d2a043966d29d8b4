#include "text/classic/advanced/glyph_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"

namespace textclassic::advanced {

struct RasterContext {
  void* userData;
};

RasterContext* createRasterContext(void* userData) {
  auto* context = static_cast<RasterContext*>(QZgc::systemAlloc(sizeof(RasterContext)));
  context->userData = userData;
  return context;
}

void destroyRasterContext(RasterContext* context) {
  if (context) QZgc::systemFree(context);
}

void* rasterContextUserData(const RasterContext* context) {
  return context ? context->userData : nullptr;
}

namespace {

constexpr uint32_t kImageHeaderBytes = (sizeof(GlyphImage) + 7) & ~7u;

uint32_t pixelBytes(uint16_t format, uint16_t width, uint16_t height) {
  return uint32_t{width} * height * (format == 1 ? 4u : 1u);
}

// The half-open index range [lower, upper) of samples at positions index * spacing, clipped to [0, size):
// the first index is the ceiling of the lower bound, the last the floor of the upper bound, less one when
// that bound is whole. Empty (first > last) when nothing is covered or a bound is not a number.
struct IndexRange {
  int32_t first, last;
};
IndexRange sampleRange(float lower, float upper, int32_t size) {
  IndexRange r{0, -1};
  if (!(upper > lower)) return r;
  float lo = std::ceil(lower);
  float hi = std::floor(upper);
  if (hi == upper) hi -= 1;
  if (!(lo <= hi) || hi < 0 || lo > static_cast<float>(size - 1)) return r;
  r.first = lo < 0 ? 0 : static_cast<int32_t>(lo);
  r.last = hi > static_cast<float>(size - 1) ? size - 1 : static_cast<int32_t>(hi);
  return r;
}

inline void keepNearer(float& sample, float distance) {
  if (-distance > sample) sample = -distance;
}

void horizontalBand(DistanceGrid& grid, float x0, float x1, float y0, float r) {
  IndexRange rows = sampleRange((y0 - r) * grid.sy, (y0 + r) * grid.sy, grid.height);
  IndexRange cols = sampleRange(std::min(x0, x1) * grid.sx, std::max(x0, x1) * grid.sx, grid.width);
  for (int32_t j = rows.first; j <= rows.last; ++j) {
    float d = std::fabs(y0 - static_cast<float>(j) * grid.ch);
    float* row = grid.samples + static_cast<size_t>(j) * grid.width;
    for (int32_t i = cols.first; i <= cols.last; ++i) keepNearer(row[i], d);
  }
}

void verticalBand(DistanceGrid& grid, float x0, float y0, float y1, float r) {
  IndexRange cols = sampleRange((x0 - r) * grid.sx, (x0 + r) * grid.sx, grid.width);
  IndexRange rows = sampleRange(std::min(y0, y1) * grid.sy, std::max(y0, y1) * grid.sy, grid.height);
  for (int32_t j = rows.first; j <= rows.last; ++j) {
    float* row = grid.samples + static_cast<size_t>(j) * grid.width;
    for (int32_t i = cols.first; i <= cols.last; ++i)
      keepNearer(row[i], std::fabs(x0 - static_cast<float>(i) * grid.cw));
  }
}

// The rectangle swept +-r along the unit normal of a slanted segment, row by row: on a row the points of the
// rectangle satisfy 0 <= (p - P0).u <= length and |(p - P0).n| <= r, two intervals of x; the distance is
// |(p - P0).n|, linear along the row.
void slantedBand(DistanceGrid& grid, float x0, float y0, float x1, float y1, float r) {
  float dx = x1 - x0, dy = y1 - y0;
  float length = std::sqrt(dx * dx + dy * dy);
  if (!(length > 0)) return;
  float ux = dx / length, uy = dy / length;
  float nx = -uy, ny = ux;
  float cornersY[4] = {y0 + r * ny, y0 - r * ny, y1 + r * ny, y1 - r * ny};
  float ymin = *std::min_element(cornersY, cornersY + 4);
  float ymax = *std::max_element(cornersY, cornersY + 4);
  IndexRange rows = sampleRange(ymin * grid.sy, ymax * grid.sy, grid.height);
  for (int32_t j = rows.first; j <= rows.last; ++j) {
    float y = static_cast<float>(j) * grid.ch;
    float ry = y - y0;
    // Along u: 0 <= (x - x0) ux + ry uy <= length.
    float a0 = (0 - ry * uy) / ux, a1 = (length - ry * uy) / ux;
    // Along n: -r <= (x - x0) nx + ry ny <= r.
    float b0 = (-r - ry * ny) / nx, b1 = (r - ry * ny) / nx;
    float left = x0 + std::max(std::min(a0, a1), std::min(b0, b1));
    float right = x0 + std::min(std::max(a0, a1), std::max(b0, b1));
    IndexRange cols = sampleRange(left * grid.sx, right * grid.sx, grid.width);
    if (cols.first > cols.last) continue;
    float* row = grid.samples + static_cast<size_t>(j) * grid.width;
    float base = ry * ny - x0 * nx;
    for (int32_t i = cols.first; i <= cols.last; ++i) {
      float d = std::fabs(static_cast<float>(i) * grid.cw * nx + base);
      keepNearer(row[i], d);
    }
  }
}

void vertexSquare(DistanceGrid& grid, float vx, float vy, float r) {
  IndexRange rows = sampleRange((vy - r) * grid.sy, (vy + r) * grid.sy, grid.height);
  IndexRange cols = sampleRange((vx - r) * grid.sx, (vx + r) * grid.sx, grid.width);
  for (int32_t j = rows.first; j <= rows.last; ++j) {
    float ddy = static_cast<float>(j) * grid.ch - vy;
    float* row = grid.samples + static_cast<size_t>(j) * grid.width;
    for (int32_t i = cols.first; i <= cols.last; ++i) {
      float ddx = static_cast<float>(i) * grid.cw - vx;
      float d2 = ddx * ddx + ddy * ddy;
      if (d2 < row[i] * row[i]) row[i] = -std::sqrt(d2);
    }
  }
}

inline uint8_t coverageByte(float t) {
  if (!(t > 0)) return 0;
  if (t >= 255.0f) return 255;
  return static_cast<uint8_t>(t);
}

}  // namespace

GlyphImage* allocateGlyphImage(uint16_t format, uint16_t width, uint16_t height, uint16_t metricCount) {
  uint64_t size = uint64_t{kImageHeaderBytes} + 4ull * metricCount + pixelBytes(format, width, height);
  if (size > UINT32_MAX) QZgc::abortTooLargeAllocation();
  auto* bytes = static_cast<uint8_t*>(QZgc::systemAlloc(size));
  auto* image = reinterpret_cast<GlyphImage*>(bytes);
  image->format = format;
  image->width = width;
  image->height = height;
  image->metricCount = metricCount;
  image->metrics = metricCount ? reinterpret_cast<int32_t*>(bytes + kImageHeaderBytes) : nullptr;
  image->pixels = bytes + kImageHeaderBytes + 4u * metricCount;
  image->refCount = 0;
  return image;
}

void freeGlyphImage(GlyphImage* image) {
  if (image) QZgc::systemFree(image);
}

uint32_t glyphImagePixelBytes(const GlyphImage& image) {
  return pixelBytes(image.format, image.width, image.height);
}

DistanceGrid makeDistanceGrid(int32_t width, int32_t height) {
  DistanceGrid grid;
  grid.width = width;
  grid.height = height;
  size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  grid.samples = static_cast<float*>(QZgc::systemAlloc(count * sizeof(float)));
  std::fill(grid.samples, grid.samples + count, -kFarDistance);
  return grid;
}

void freeDistanceGrid(DistanceGrid& grid) {
  if (grid.samples) QZgc::systemFree(grid.samples);
  grid.samples = nullptr;
}

int32_t curveLineCount(float deviation) {
  double lines = std::trunc(std::sqrt(static_cast<double>(5.0f * deviation))) + 1;
  if (!(lines < kMaxCurveLines)) return kMaxCurveLines;
  return static_cast<int32_t>(lines);
}

bool flattenOutline(const NormalizedGlyph& glyph, const GlyphRenderParams& m, FlatOutline& out) {
  out = FlatOutline{};
  out.kind = glyph.kind;
  uint32_t count = glyph.pointCount;
  if (count == 0) return true;
  const OutlinePoint* source = glyph.points();
  auto* points = static_cast<OutlinePoint*>(QZgc::systemAlloc(sizeof(OutlinePoint) * size_t{count}));
  for (uint32_t k = 0; k < count; ++k) {
    const OutlinePoint& p = source[k];
    points[k].kind = p.kind;
    points[k].x = m.e + m.a * p.x + m.b * p.y;
    points[k].y = m.f + m.c * p.x + m.d * p.y;
    points[k].cx = m.e + m.a * p.cx + m.b * p.cy;
    points[k].cy = m.f + m.c * p.cx + m.d * p.cy;
  }
  if (m.gridFitType == 3 && !fitStems(points, count, m)) {
    QZgc::systemFree(points);
    return false;
  }
  // First pass: the number of flat points.
  uint64_t total = 0;
  float px = 0, py = 0;
  for (uint32_t k = 0; k < count; ++k) {
    const OutlinePoint& p = points[k];
    if (p.kind == kCurveTo) {
      float dx = p.cx - (px + p.x) / 2, dy = p.cy - (py + p.y) / 2;
      total += static_cast<uint64_t>(curveLineCount(std::sqrt(dx * dx + dy * dy)));
    } else {
      total += 1;
    }
    px = p.x;
    py = p.y;
  }
  if (total * sizeof(FlatPoint) > UINT32_MAX) QZgc::abortTooLargeAllocation();
  out.points = static_cast<FlatPoint*>(QZgc::systemAlloc(static_cast<size_t>(total) * sizeof(FlatPoint)));
  FlatPoint* o = out.points;
  px = py = 0;
  for (uint32_t k = 0; k < count; ++k) {
    const OutlinePoint& p = points[k];
    if (p.kind == kCurveTo) {
      float dx = p.cx - (px + p.x) / 2, dy = p.cy - (py + p.y) / 2;
      int32_t n = curveLineCount(std::sqrt(dx * dx + dy * dy));
      if (n == 2) {
        *o++ = {kLineTo, (p.cx + (px + p.x) / 2) / 2, (p.cy + (py + p.y) / 2) / 2};
      } else if (n > 2) {
        for (int32_t step = 1; step < n; ++step) {
          float t = static_cast<float>(step) / static_cast<float>(n);
          float u = 1 - t;
          *o++ = {kLineTo, u * u * px + 2 * t * u * p.cx + t * t * p.x,
                  u * u * py + 2 * t * u * p.cy + t * t * p.y};
        }
      }
      *o++ = {kLineTo, p.x, p.y};
    } else {
      *o++ = {p.kind == kMoveTo ? kMoveTo : kLineTo, p.x, p.y};
    }
    px = p.x;
    py = p.y;
  }
  out.pointCount = static_cast<int32_t>(o - out.points);
  QZgc::systemFree(points);
  return true;
}

void freeFlatOutline(FlatOutline& outline) {
  if (outline.points) QZgc::systemFree(outline.points);
  outline.points = nullptr;
  outline.pointCount = 0;
}

void accumulateDistances(DistanceGrid& grid, const FlatOutline& outline, float r) {
  if (!(r > 0)) return;
  // A sample starts at the far distance and only nearer ones replace it: a wider band changes nothing,
  // and lines and vertices farther than that from the grid are passed over at once.
  r = std::min(r, kFarDistance);
  for (int32_t k = 1; k < outline.pointCount; ++k) {
    const FlatPoint& q = outline.points[k];
    if (q.kind != kLineTo) continue;
    const FlatPoint& p = outline.points[k - 1];
    if (p.x == q.x && p.y == q.y) continue;
    if (p.y == q.y) {
      horizontalBand(grid, p.x, q.x, p.y, r);
    } else if (p.x == q.x) {
      verticalBand(grid, p.x, p.y, q.y, r);
    } else {
      slantedBand(grid, p.x, p.y, q.x, q.y, r);
    }
    vertexSquare(grid, q.x, q.y, r);
  }
}

namespace {
float offRow(float y) {
  if (std::fabs(y - std::round(y)) < 1e-8f) return y - 0.001f;
  return y;
}
}  // namespace

void markInsideSamples(DistanceGrid& grid, const FlatOutline& outline) {
  if (grid.width <= 0 || grid.height <= 0) return;
  size_t cells = static_cast<size_t>(grid.width) * static_cast<size_t>(grid.height);
  auto* counters = static_cast<uint8_t*>(QZgc::systemAlloc(cells, 1));
  float top = static_cast<float>(grid.height - 1);
  for (int32_t k = 1; k < outline.pointCount; ++k) {
    const FlatPoint& q = outline.points[k];
    if (q.kind != kLineTo) continue;
    const FlatPoint& p = outline.points[k - 1];
    float y0 = offRow(p.y * grid.sy), y1 = offRow(q.y * grid.sy);
    float f0 = std::floor(y0), f1 = std::floor(y1);
    if (!(f0 != f1) || (y0 < 0 && y1 < 0)) continue;
    bool ascending = y1 > y0;
    float lowY = ascending ? y0 : y1, highY = ascending ? y1 : y0;
    float lowX = ascending ? p.x : q.x, highX = ascending ? q.x : p.x;
    // Rows j with lowY < j <= highY, within the grid.
    float first = std::max(std::floor(lowY) + 1, 0.0f);
    float last = std::min(std::floor(highY), top);
    if (!(first <= last)) continue;
    float slope = (highX - lowX) / (highY - lowY);
    uint8_t step = ascending ? 1 : 0xFF;
    for (int32_t j = static_cast<int32_t>(first); j <= static_cast<int32_t>(last); ++j) {
      float x = lowX + (static_cast<float>(j) - lowY) * slope;
      float column = x * grid.sx + 1;
      if (!(column > -1.0f && column < static_cast<float>(grid.width))) continue;
      int32_t c = static_cast<int32_t>(column);
      uint8_t& counter = counters[static_cast<size_t>(j) * grid.width + c];
      counter = static_cast<uint8_t>(counter + step);
    }
  }
  for (int32_t j = 0; j < grid.height; ++j) {
    const uint8_t* row = counters + static_cast<size_t>(j) * grid.width;
    float* samples = grid.samples + static_cast<size_t>(j) * grid.width;
    uint8_t sum = 0;
    for (int32_t i = 0; i < grid.width; ++i) {
      sum = static_cast<uint8_t>(sum + row[i]);
      if (sum != 0) samples[i] = -samples[i];
    }
  }
  QZgc::systemFree(counters);
}

void distancesToCoverage(const DistanceGrid& grid, float o, float i, uint8_t* pixels) {
  float g = i == o ? 0.0f : 1.0f / (i - o);
  float h = -o * g;
  size_t count = static_cast<size_t>(grid.width) * static_cast<size_t>(grid.height);
  for (size_t k = 0; k < count; ++k) {
    float v = grid.samples[k];
    uint8_t byte;
    if (v < o) {
      byte = 0;
    } else if (v >= i) {
      byte = 255;
    } else {
      byte = coverageByte((h + g * v) * 255.0f);
    }
    pixels[k] = byte;
  }
}

void renderGlyph(RasterContext*, const NormalizedGlyph* glyph, const GlyphRenderParams& params,
                 GlyphImage* image) {
  if (!image || image->width == 0 || image->height == 0) return;
  std::memset(image->pixels, 0, glyphImagePixelBytes(*image));
  if (!glyph || glyph->magic != kNormalizedGlyphMagic) return;
  if (params.renderType != 0 || image->format != 0) return;
  FlatOutline flat;
  if (!flattenOutline(*glyph, params, flat)) return;
  DistanceGrid grid = makeDistanceGrid(image->width, image->height);
  accumulateDistances(grid, flat, std::max(std::fabs(params.insideCutoff), std::fabs(params.outsideCutoff)));
  markInsideSamples(grid, flat);
  distancesToCoverage(grid, params.outsideCutoff, params.insideCutoff, image->pixels);
  freeDistanceGrid(grid);
  freeFlatOutline(flat);
}

}  // namespace textclassic::advanced
