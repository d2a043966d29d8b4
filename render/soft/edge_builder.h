// The edge builder: one curve at a time becomes rasteriser edges. Curves are oriented downwards, split
// where they are not monotonic in y or too large for the step tables, and in content before version 13 kept
// within 16-bit coordinates. In its bounds modes it only accumulates bounding rectangles into the fills.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "player/movie/geom/matrix.h"
#include "render/soft/edge.h"
#include "render/soft/geom/curve.h"

namespace coreplayer {

class Window;

// The fixed-size allocator edges come from; null when it is exhausted. The owner frees all at once; the
// blocks stay for the next use (a shape's edges are made again every pass).
class REdgePool {
 public:
  explicit REdgePool(size_t maxEdges = SIZE_MAX) : maxEdges_(maxEdges) {}
  REdge* allocate() {
    if (size_ >= maxEdges_) return nullptr;
    if (used_ == kBlockEdges) {
      if (blocksInUse_ == blocks_.size() && !grow()) return nullptr;
      blocksInUse_++;
      used_ = 0;
    }
    REdge* e = &blocks_[blocksInUse_ - 1][used_++];
    *e = REdge{};
    size_++;
    return e;
  }
  void clear() {
    blocksInUse_ = 0;
    used_ = kBlockEdges;
    size_ = 0;
  }
  size_t size() const { return size_; }

 private:
  static constexpr size_t kBlockEdges = 256;
  // Adds a block; false without memory.
  bool grow();

  std::vector<std::unique_ptr<REdge[]>> blocks_;
  size_t blocksInUse_ = 0;
  size_t used_ = kBlockEdges;  // of the last block in use; a full one (or none) makes the next one be taken
  size_t size_ = 0;
  size_t maxEdges_;
};

// How a curve whose anchors run downwards (anchor1.y <= anchor2.y) is made monotone in y: a control point
// less than 3 units beyond an anchor is moved onto it (true, no split); a curve monotone already answers
// true; else false with the 16.16 parameter of its y extremum in `t`, where it is split.
bool monotoneInY(CURVE* c, int32_t* t);

class EdgeBuilder {
 public:
  static constexpr int32_t kBoundsOnly = 0x1;
  static constexpr int32_t kBoundsSecondOfMapped = 0x2;  // second rectangle of bitmap and gradient fills
  static constexpr int32_t kBoundsFirstOfMapped = 0x4;   // first rectangle of bitmap and gradient fills
  static constexpr int32_t kBoundsFirstOfAny = 0x8;

  // window shows the node being drawn (or null); mainWindow is the player's main window.
  void init(int32_t version, Window* window, Window* mainWindow, REdgePool* pool, REdge** list);
  void addCurve(const CURVE& curve);

  int32_t contentVersion = 0;
  int32_t mode = 0;
  MATRIX boundsMatrix;
  bool useBoundsMatrix = false;
  RColor* fillA = nullptr;
  RColor* fillB = nullptr;
  uint8_t kind = REdge::kTwoSided;
  uint16_t layer = 0;

 private:
  void add(const CURVE& c, int8_t dir);
  // Adds both halves one split deeper; false (curve dropped) at the depth limit.
  bool addSplit(const CURVE& a, const CURVE& b, int8_t dir);
  void accumulateBounds(const CURVE& c);
  void makeEdge(const CURVE& c, int8_t dir, bool inputIsLine);

  Window* window_ = nullptr;
  Window* mainWindow_ = nullptr;
  REdgePool* pool_ = nullptr;
  REdge** list_ = nullptr;
  int32_t splitDepth_ = 0;
};

}  // namespace coreplayer
