// The scan converter: a `PathConsumer` that turns a glyph's lines and curves into an 8-bit coverage image by
// exact area coverage under the nonzero winding rule. Drawing splits every edge at pixel boundaries and files
// the pieces in per-row lists, so rendering walks each row's crossed cells in order and fills the runs
// between them with one value. The LCD filters and the one-bit reduction work on the finished image.
#pragma once

#include <cstdint>

#include "text/engine/fontengine/core/dyn_array.h"
#include "text/engine/fontengine/core/engine_allocator.h"
#include "text/engine/fontengine/core/engine_error.h"
#include "text/engine/fontengine/raster/path_consumer.h"

namespace fontengine {

// The most points (vertices and boundary crossings) and pixels one glyph may take.
constexpr uint32_t kMaxScanPoints = uint32_t{1} << 20;
constexpr uint64_t kMaxScanPixels = uint64_t{1} << 26;

struct PixelBox {
  int32_t left, bottom, right, top;  // right and top exclusive
};

struct ScanPoint {
  int32_t x, y;
  // Set on the first point of a contour: no edge joins it to the point before.
  int32_t startsContour;
};

struct ScanConverter {
  PathConsumer handlers;
  PathBounds bounds;
  EngineAllocator* allocator;
  EngineError* status;
  DynArray points;  // of ScanPoint
  DynArray rows;    // of DynArray (uint64_t point indices), index 0 is row `firstRow`
  int32_t firstRow;
  PixelBox box;
  bool hasPreviousPoint;
  int32_t direction;  // 0 none, 1 up, 2 down
  bool contourStartPending;
  int32_t currentX, currentY;
  int32_t moveX, moveY;
  // Scratch of the renderer, kept between glyphs.
  DynArray cellPieces;
  DynArray heights;
  DynArray profileIn;
  DynArray profileOut;
  DynArray slabHeights;
  DynArray active;

  void init(EngineAllocator* allocator, EngineError* status);
  void release();
  void reset();
  void finish();
  // In LCD mode (2) widens the box to whole pixels of three subpixels, keeping room for the filter.
  PixelBox widenForLcd(int32_t renderMode, int32_t renderFlags);
  uint64_t pixelCount() const;
  // Writes the image, bottom row first, (right − left) bytes a row.
  void render(uint8_t* bitmap, uint64_t capacity);

  PathConsumer* consumer() { return &handlers; }
};

// In place, row by row; `width` counts subpixels.
void lcdFilterWide(uint8_t* image, int32_t width, int32_t rows);
void lcdFilterLight(uint8_t* image, int32_t width, int32_t rows);
// Packs each byte at or above `threshold` as a 1 bit, most significant first, rows padded to whole bytes and
// packed one after another in place. Returns the new row byte count.
int32_t thresholdToMono(uint8_t* image, int32_t width, int32_t rows, int32_t threshold);

// The byte of a 16.16 coverage.
uint8_t coverageByte(int64_t v);

}  // namespace fontengine
