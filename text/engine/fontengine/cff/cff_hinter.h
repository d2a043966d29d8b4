// The CFF hinter: receives a glyph's moves, lines and cubics in character space from the charstring
// interpreter, moves every y through the current `StemMap` (hinting the vertical axis only), optionally
// emboldens by offsetting each segment by its direction and joining neighbours at their intersection, maps
// the points through the glyph transform and hands them to a `PathConsumer` (the outline sink or the scan
// converter).
#pragma once

#include <cstdint>

#include "text/engine/fontengine/cff/stem_map.h"
#include "text/engine/fontengine/core/dyn_array.h"
#include "text/engine/fontengine/raster/path_consumer.h"

namespace fontengine {

struct CffPoint {
  int32_t x, y;
};

struct CffHinter {
  CffGlyphContext* context;
  PathConsumer* out;
  PathBounds* bounds;    // the output's area sum
  DynArray adjustments;  // of StemAdjustment
  int64_t sx, k;         // 32 fraction bits
  CffPoint origin;
  DynArray* horizontal;
  DynArray* vertical;
  HintMask* mask;
  BlueZoneSet* zones;
  bool embolden;
  int32_t boldX, boldY;
  int64_t joinLimit;
  // The pen.
  CffPoint start, point;
  CffPoint firstOffset, firstOffsetEnd;
  CffPoint lastEmitted;
  bool emittedAny;
  bool firstSegmentPending;
  bool contourOpen;
  bool closing;
  // The segment waiting for its join with the next one.
  bool pendingPresent;
  int32_t pendingKind;  // kPathLine or kPathCubic
  CffPoint pendingStart, pendingC1, pendingC2, pendingEnd;
  // Last: `init` clears only what comes before them.
  StemMap current;
  StemMap contourStart;
  StemMap initial;

  void init(CffGlyphContext* instance, PathConsumer* output, PathBounds* area, DynArray* horizontalStems,
            DynArray* verticalStems, HintMask* hintMask, CffPoint glyphOrigin);
  void moveTo(int32_t x, int32_t y);
  void lineTo(int32_t x, int32_t y);
  void curveTo(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3);
  void closePath();
  CffPoint toDevice(StemMap* map, CffPoint p);
  void releaseAdjustments();

 private:
  CffPoint penOffset(CffPoint from, CffPoint to);
  void beginSegment(CffPoint offsetStart, CffPoint heading);
  void emitPending(CffPoint* next, CffPoint heading);
  void emitLine(StemMap* map, CffPoint p);
  void rebuildCurrent();
};

}  // namespace fontengine
