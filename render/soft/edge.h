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

struct RActiveEdge {
  enum StepKind : uint8_t {
    kVertical = 0,
    kFixedLine = 1,
    kFixedCurve = 2,
    kFixedCurveChord = 3,
    kFloatLine = 4,
    kFloatCurve = 5,
    kFloatCurveChord = 6,
  };

  RActiveEdge* next = nullptr;
  RActiveEdge* prev = nullptr;
  int32_t x = 0;
  int32_t yEnd = 0;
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
  uint8_t stepKind = kVertical;

  // Makes x the edge's crossing of sub-scanline y. A curve taller than the step tables cover is stepped with
  // the largest step count they hold.
  void setup(RRaster* raster, const REdge* edge, int32_t y, bool interpolate);
  // Moves the edge to sub-scanline t (the caller retires it first when t >= yEnd); true when x changed (so
  // may have changed its place in the sorted list). A vertical edge never moves: callers may skip it.
  bool step(int32_t t);
};

// The pool of active edges of one band: blocks of 819 edges, a free list for retired ones, reset (not freed)
// after a pass. maxBlocks bounds its growth; a request beyond it, or an allocation that fails, yields null.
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
