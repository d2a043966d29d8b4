// Rasteriser edges: the caller's edge record `REdge` (a monotonic straight or quadratic segment with the
// fills on its sides and its fill rule), the active edge `RActiveEdge` that the scan loop steps down the
// sub-scanlines, the pool active edges come from, and the point-in-shape test over an edge list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/soft/geom/curve.h"
#include "render/soft/raster_color.h"

namespace coreplayer {

class RRaster;

struct REdge {
  enum Kind : uint8_t {
    kTwoSided = 0,  // toggles fillA and fillB
    kEvenOdd = 1,   // toggles fillA
    kWinding = 2,   // adds dir to the winding count of fillA
  };

  REdge* next = nullptr;
  REdge* nextInBucket = nullptr;
  RColor* fillA = nullptr;
  RColor* fillB = nullptr;
  // In sub-pixel units, anchor1 the top (y1 <= y2).
  CURVE curve;
  uint8_t isLine = 1;
  uint8_t kind = kTwoSided;
  int8_t dir = 1;
  uint16_t layer = 0;

  // Whether point (sub-pixel units) lies inside any record of fills by the edges' fill rules.
  static bool hitTest(const REdge* edges, RColor* fills, SPOINT point);
};

// Applies one crossing of an edge to the state of its records: the three fill rules in one place, shared
// by the scan loop and the point-in-shape test.
inline void applyCrossing(uint8_t kind, int8_t dir, RColor* fillA, RColor* fillB) {
  if (kind == REdge::kWinding) {
    fillA->fillState = static_cast<int8_t>(fillA->fillState + dir);
  } else {
    fillA->fillState ^= 1;
    if (kind == REdge::kTwoSided && fillB) fillB->fillState ^= 1;
  }
}

// The stack of visible records a run of the anti-aliased scan was recorded with, as a function of the
// switched-on colours only: none, one plain opaque solid, a lone erase record (on top, or as the whole
// visible stack), or a stack of `depth` records (kept apart) with its row flags and solid colour.
struct RRunStack {
  enum Kind : uint8_t { kNone, kSingle, kLoneErase, kStackErase, kStack };
  uint8_t kind = kNone;
  uint8_t depth = 0;
  uint8_t flags = 0;
  RColor* record = nullptr;  // the single or erase record
  uint64_t solid = 0;
};

// Cache-line aligned, with what the scan loop's walk over the list reads first in the first line.
struct alignas(64) RActiveEdge {
  enum StepKind : uint8_t {
    kVertical = 0,
    kFixedLine = 1,
    kFixedCurve = 2,
    kFixedCurveChord = 3,
    kFloatLine = 4,
    kFloatCurve = 5,
    kFloatCurveChord = 6,
  };
  static constexpr uint8_t kUntraced = 0xFF;
  static constexpr int kTracedRuns = 2, kTracedDepth = 4;

  RActiveEdge* next = nullptr;
  RActiveEdge* prev = nullptr;
  int32_t x = 0;
  int32_t yEnd = 0;
  // Given when the edge is activated, unique among the edges of a band.
  uint32_t serial = 0;
  // What the edge's last crossing of a traced sub-scanline did (RRaster::scanTracedSubline): that
  // sub-scanline's id (0: none yet), the serial of the edge crossed just before it (0: none), the state
  // before it when at most one record was switched on there (a ground point), the number of runs it ended
  // (kUntraced: more than are kept here) and the ground point it left, if any (the record after it on the
  // next line, with the runs: read where a segment taken from the trace ends).
  uint32_t traceId = 0;
  uint32_t tracedAfter = 0;
  // Where the run the edge's crossing ended last was placed in the row record: the row's id (0: not
  // placed), the stretch's index, and the serial of the edge whose crossing began the run (0: the start of
  // the sub-scanline). Read for every vertical edge taken from the trace.
  uint32_t stretchRow = 0, stretchIndex = 0, stretchFrom = 0;
  uint8_t runCount = 0;
  uint8_t groundBefore = 0, groundAfter = 0;
  int8_t beforeState = 0, afterState = 0;
  uint8_t stepKind = kVertical;
  RColor* beforeRecord = nullptr;
  RColor* afterRecord = nullptr;
  // The runs of the traced crossing, and the records of those that are stacks: right after the first line,
  // as an edge taken from the trace reads these besides the first line (and its steps when it moves).
  RRunStack runs[kTracedRuns];
  RColor* runRecords[kTracedRuns][kTracedDepth] = {};
  // Fixed variants: position 16.16, line slope 16.16 in step.x, curve steps 8.24. Kept in 64 bits, so that a
  // wide, short curve cannot wrap its steps.
  int64_t posX = 0, posY = 0, stepX = 0, stepY = 0, step2X = 0, step2Y = 0;
  // Float variants: position, steps and the line slope in fstepX.
  float fposX = 0, fposY = 0, fstepX = 0, fstepY = 0, fstep2X = 0, fstep2Y = 0;
  // The top of the edge, from which float lines recompute x on every sub-scanline.
  int32_t x1 = 0, y1 = 0;
  int32_t stepsLeft = 0;
  RColor* fillA = nullptr;
  RColor* fillB = nullptr;
  int8_t dir = 1;
  uint8_t edgeClass = 2;
  uint8_t kind = 0;

  // Makes x the edge's crossing of sub-scanline y. A curve taller than the step tables cover is stepped with
  // the largest step count they hold.
  void setup(RRaster* raster, const REdge* edge, int32_t y, bool interpolate);
  // The stepping part of `setup`: x, the steps and yEnd, without the records and the fill rule (float
  // steps for `floatEdges`, the raster's choice by content version).
  void place(const REdge* edge, int32_t y, bool floatEdges, bool interpolate);
  // Moves the edge to sub-scanline t (the caller retires it first when t >= yEnd); true when x changed (so
  // may have changed its place in the sorted list). A vertical edge never moves: callers may skip it.
  bool step(int32_t t);

 private:
  bool stepFixedCurve(int32_t t);
};

// Calls visit(y, x) for every sub-scanline y the edge spans (anchor1.y <= y < anchor2.y), top to bottom,
// with x its crossing there exactly as the scan loop steps it: one place where another renderer takes the
// rasteriser's edges from. `interpolate` as the scan loop gives it (true without supersampling).
template <class Visit>
void traceEdgeCrossings(const REdge& edge, bool floatEdges, bool interpolate, Visit&& visit) {
  const int32_t top = edge.curve.anchor1.y;
  RActiveEdge a;
  a.place(&edge, top, floatEdges, interpolate);
  for (int32_t y = top; y < a.yEnd; y++) {
    if (y > top) a.step(y);
    visit(y, a.x);
  }
}

// What a walk over the active edges reads of every edge lies in its first cache line.
static_assert(offsetof(RActiveEdge, beforeRecord) + sizeof(RColor*) <= 64 &&
                  offsetof(RActiveEdge, stretchFrom) + sizeof(uint32_t) <= 64,
              "the fields a walk reads of every edge fill the first line");

// The pool of active edges of one band: blocks of 819 edges, a free list for retired ones, reset (not freed)
// after a pass. maxBlocks bounds its growth; a request beyond it, or an allocation that fails, yields null.
// An edge comes back as its last use left it, for RActiveEdge::setup to fill.
class RActiveEdgeAllocator {
 public:
  static constexpr size_t kBlockEdges = 819;

  explicit RActiveEdgeAllocator(size_t maxBlocks = SIZE_MAX) : maxBlocks_(maxBlocks) {}
  RActiveEdge* allocate();
  void release(RActiveEdge* e);
  void reset();

 private:
  std::vector<std::unique_ptr<RActiveEdge[]>> blocks_;
  size_t maxBlocks_;
  size_t block_ = 0;
  size_t used_ = 0;
  RActiveEdge* free_ = nullptr;
};

}  // namespace coreplayer
