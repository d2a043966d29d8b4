// The one interface through which the engine's outline producers (the CFF hinter, the TrueType glyph walk)
// hand out path records, and the box-and-area record that both of its consumers (the outline sink and the
// scan converter) keep. Coordinates are device-space 16.16 values.
#pragma once

#include <cstdint>

namespace fontengine {

enum PathRecordKind : int32_t {
  kPathMove = 1,
  kPathLine = 2,
  kPathQuadratic = 3,
  kPathCubic = 4,
};

// The previous point (x, y), then up to three points: a line uses (x1, y1), a quadratic its control (x1, y1)
// and end (x2, y2), a cubic two controls and its end (x3, y3).
struct PathRecord {
  int32_t x, y;
  int32_t x1, y1, x2, y2, x3, y3;
  int32_t kind;
};

struct PathConsumer;
using PathHandler = void (*)(PathConsumer* consumer, const PathRecord& record);

// Consumers embed this as their first member, so a handler casts the consumer back to its own record.
struct PathConsumer {
  PathHandler move;
  PathHandler line;
  PathHandler quadratic;
  PathHandler cubic;
};

// Sends a record to the handler of its kind.
void sendPathRecord(PathConsumer* consumer, const PathRecord& record);

struct PathBounds {
  int32_t minX, minY, maxX, maxY;
  // Twice the signed area of what was accumulated; a counter-clockwise contour in y-up space is positive.
  int64_t area;

  void reset();
  void extend(int32_t x, int32_t y);
  void accumulateArea(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  bool empty() const { return minX > maxX || minY > maxY; }
};

}  // namespace fontengine
