// The outline sink: a `PathConsumer` that stores path records as words in a caller-owned `GlyphOutline`,
// converting curves to the format the caller asked for. Records go straight into the caller's buffer while
// it has room; the rest collect in an overflow array and the buffer is grown once, at `finish`.
#pragma once

#include <cstdint>

#include "text/engine/fontengine/core/dyn_array.h"
#include "text/engine/fontengine/core/engine_allocator.h"
#include "text/engine/fontengine/core/engine_error.h"
#include "text/engine/fontengine/raster/path_consumer.h"

namespace fontengine {

enum CurveFormat : int32_t {
  kCurveNative = 0,
  kCurveQuadratic = 1,
  kCurveCubic = 2,
  kCurveLines = 3,
};

// Caller-owned. The buffer holds records as signed 32-bit words: the kind, then the record's own points
// (x then y each); the previous point is the last point of the record before.
struct GlyphOutline {
  int32_t minX, minY, maxX, maxY;
  int32_t advanceX, advanceY;
  uint32_t moveCount, lineCount, quadraticCount, cubicCount;
  uint64_t wordCount;
  uint64_t capacity;  // bytes
  int32_t* buffer;
};

// The most words one glyph may produce; a larger one fails rather than taking unbounded memory.
constexpr uint64_t kMaxOutlineWords = uint64_t{1} << 22;

struct OutlineSink {
  PathConsumer handlers;
  PathBounds bounds;
  EngineAllocator* allocator;
  EngineError* status;
  int32_t* writeStart;
  uint64_t capacity;
  int32_t* writePos;
  int32_t* writeEnd;
  bool overflowed;
  DynArray overflow;  // of int32_t words
  GlyphOutline* outline;

  void init(EngineAllocator* allocator, EngineError* status);
  void release();
  // Attaches the caller's buffer and installs the handlers for `format` (1, 2 or 3; callers resolve 0).
  void begin(GlyphOutline* outline, int32_t format);
  // Moves overflowed words into the caller's buffer (grown once) and sets the word count.
  void finish(GlyphOutline* outline);

  PathConsumer* consumer() { return &handlers; }
  uint64_t wordsWritten() const;
};

}  // namespace fontengine
