// One fill style's share of a GPU shape: the edges that bound the fill, the sweep that cuts the filled area
// into trapezoids linked into x-monotone chains (non-zero or even-odd rule), and the triangulation of those
// chains over the shape's flattened vertices into 16-bit triangle indices. The edges, their flattening and
// the vertex array are the shape's (gpu_shape.h); the geometry of one edge is gpu_edge.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/gl/vector/gpu_edge.h"

namespace coreplayer {

class GLBuffer;
class GPUShape;

struct GPUTrapezoid {
  int32_t xLeft = 0;
  int32_t yA0 = 0;
  int32_t xRight = 0;
  int32_t yA1 = 0;
  int32_t xRightB = 0;  // xRight again, paired with yB1
  int32_t yB1 = 0;
  int32_t xLeftB = 0;  // xLeft again, paired with yB0
  int32_t yB0 = 0;
  int16_t prev = -1;
  uint16_t next = 0xFFFF;
  uint32_t edgeB = 0;
  uint32_t edgeA = 0;
  uint16_t firstVertex = 0xFFFF;

  bool hasPrev() const { return prev >= 0; }
  bool hasNext() const { return next != 0xFFFF; }
};

// Trapezoid links are 16-bit (a signed previous index), so a group holds at most this many.
inline constexpr size_t kGPUMaxTrapezoids = 32768;
// Triangle indices are 16-bit; a shape refuses to flatten beyond this many vertices.
inline constexpr size_t kGPUMaxVertices = 65534;

enum SweepEventKind : int32_t { kSweepEnd = 1, kSweepCrossing = 2, kSweepStart = 3 };

struct SweepEvent {
  float x = 0;
  int32_t y = 0;
  int32_t dx = 0, dy = 0;
  int32_t kind = kSweepStart;
  uint32_t edge = 0;
  uint32_t otherEdge = 0;  // crossings only
};

// The event order: x, y, kind (ends before crossings before starts), slope, then the curvature of the event's
// first edge. Negative when `a` comes first, positive when `b` does, 0 when they are equal in all five.
int compareSweepEvents(const SweepEvent& a, const SweepEvent& b, const std::vector<GPUEdge>& edges);

class GPUFillGroup {
 public:
  GPUFillGroup(GPUShape* owner, int32_t styleIndex, bool evenOdd);
  ~GPUFillGroup();

  void addEdge(uint16_t edgeIndex) { edgeList_.push_back(edgeIndex); }
  // Runs the sweep over the recorded edges, leaving the linked trapezoids and releasing the edge list. False
  // (and no trapezoids) without edges, when an array cannot grow, or beyond kGPUMaxTrapezoids.
  bool sweep();
  // Rebuilds the triangle indices from the trapezoids and the owner's current flattening.
  bool triangulate();
  void addTriangle(uint32_t a, uint32_t b, uint32_t c);
  // Appends triangles for one x-monotone polygon given as its two boundary chains of vertex indices.
  void triangulateMonotone(const std::vector<uint32_t>& chain1, const std::vector<uint32_t>& chain2);

  // The uploaded triangle indices, or none.
  std::unique_ptr<GLBuffer>& indexBuffer() { return indexBuffer_; }

  int32_t styleIndex() const { return styleIndex_; }
  bool evenOdd() const { return evenOdd_; }
  const std::vector<uint16_t>& edgeList() const { return edgeList_; }
  std::vector<GPUTrapezoid>& trapezoids() { return trapezoids_; }
  const std::vector<GPUTrapezoid>& trapezoids() const { return trapezoids_; }
  const std::vector<uint16_t>& triangles() const { return triangles_; }
  // The most events the last sweep held at once (the queue starts with room for 8 per edge and grows).
  size_t peakEventCount() const { return peakEvents_; }
  void compact();
  // 1000 for the group and its cache, 48 a trapezoid, 2 an edge-list or triangle index.
  size_t memorySize() const {
    return 1000 + 48 * trapezoids_.capacity() + 2 * (edgeList_.capacity() + triangles_.capacity());
  }
  // The crossing events the last sweep handled (repeated events of one crossing count once).
  size_t crossingCount() const { return crossings_; }

  struct IntersectionSlot {
    uint32_t a = UINT32_MAX, b = UINT32_MAX;
    int count = 0;
    GPUFloatPoint points[4];
  };

 private:
  friend class FillSweep;

  IntersectionSlot intersectionCache_[16];
  int32_t styleIndex_;
  GPUShape* owner_;
  std::vector<uint16_t> edgeList_;
  std::vector<uint16_t> triangles_;
  std::unique_ptr<GLBuffer> indexBuffer_;
  std::vector<GPUTrapezoid> trapezoids_;
  bool evenOdd_;
  size_t peakEvents_ = 0;
  size_t crossings_ = 0;
};

}  // namespace coreplayer
