// The edge record the GPU tessellator works on: one straight segment or quadratic curve of a shape, in the
// shape's integer coordinates, prepared into pieces monotone in x and y and oriented so that each starts at
// its smaller x. Here are every geometric operation on such a piece (straightness, y at x, directions,
// subdivision, flattening with or without side normals, the pairwise intersection); the sweep, the
// triangulation and the shape object that use them are gpu_fill_group.h and gpu_shape.h.
#pragma once

#include <cstdint>

namespace coreplayer {

enum GPUEdgeFlag : uint16_t {
  kGPUEdgeStraight = 0x01,  // the control point is ignored
  kGPUEdgeStroked = 0x02,   // belongs to a line style: flattened with side normals
  kGPUEdgeReversed = 0x04,  // orientation swapped the anchors: the path runs from (x1, y1) to (x0, y0)
  kGPUEdgeStartCap = 0x08,  // the path-order start begins an open subpath
  kGPUEdgeEndCap = 0x10,    // the path-order end ends an open subpath
  kGPUEdgeNegative = 0x20,  // counts -1 in a non-zero winding sum
};

// Coordinates of prepared edges stay strictly inside +-2^30, so that every difference of two coordinates fits
// 32 bits; `prepareEdge` refuses an edge beyond it (no shape of that extent, 53 million pixels, is drawable).
inline constexpr int32_t kGPUEdgeCoordinateLimit = 1 << 30;
// The flattening depth the shape uses, and the most points one curve flattens into at that depth.
inline constexpr int kGPUFlattenDepth = 7;
inline constexpr int kGPUFlattenMaxPoints = 256;

struct GPUFloatPoint {
  float x = 0, y = 0;
};

struct GPUIntVector {
  int32_t dx = 0, dy = 0;
};

struct GPUEdge {
  int32_t x0 = 0, y0 = 0;
  int32_t x1 = 0, y1 = 0;
  int32_t cx = 0, cy = 0;
  uint16_t flags = 0;
  uint16_t pointCount = 0;
  uint32_t firstPoint = 0;

  // A straight segment from (ax, ay) to (bx, by); its control point is its start.
  static GPUEdge line(int32_t ax, int32_t ay, int32_t bx, int32_t by);
  static GPUEdge curve(int32_t ax, int32_t ay, int32_t ctlx, int32_t ctly, int32_t bx, int32_t by);

  bool straight() const { return (flags & kGPUEdgeStraight) != 0; }
  // Swaps the anchors when the edge runs towards smaller x (or, vertical, towards smaller y), toggling the
  // reversed and negative-winding bits together.
  void orient();
  // The straightness test: the control point on an anchor, on the chord, or at the truncated chord midpoint.
  bool isStraight() const;
  // True when (px, py) lies exactly on the chord, strictly between the anchors.
  bool containsPoint(int32_t px, int32_t py) const;

  int32_t yAt(int32_t x) const;
  float yAtFloat(int32_t x) const;
  // y at x as `yAt` gives it and the local direction there.
  int32_t sampleAt(int32_t x, GPUIntVector* direction) const;
  // The chord from the start to the point at t = 1/16 of a curve.
  GPUIntVector startDirection() const;
  GPUFloatPoint pointAt(float t) const;
  // Subdivides at t (16.16, 0 < t < 65536): the receiver becomes the first half, `second` the other. `wide`
  // forms every difference in 64 bits; narrow shapes (within +-32767) form the x differences in 32.
  void splitAt(int32_t t, bool wide, GPUEdge* second);
  bool splitAtXExtremum(GPUEdge* second, bool wide);
  bool splitAtYExtremum(GPUEdge* second, bool wide);

  // Writes x, y pairs into `out` (room for 2 * kGPUFlattenMaxPoints floats) and answers the floats written.
  // `depth` is at most kGPUFlattenDepth (larger values are taken as it).
  int flatten(float* out, int depth, float tolerance2) const;
  // The same points, and for each the tangent turned by +90 degrees (unnormalised) into `normalsOut`.
  int flattenWithNormals(float* out, float* normalsOut, int depth, float tolerance2) const;
};

// Up to four crossings of two prepared edges; the answer does not depend on the argument order.
int intersectEdges(const GPUEdge& a, const GPUEdge& b, GPUFloatPoint out[4]);

// A forward-differencing walk over a curve in eight segments, in 24.8 fixed point held in 64 bits.
class CurveStepper {
 public:
  explicit CurveStepper(const GPUEdge& edge);
  void step();
  bool exhausted() const { return counter_ >= 8; }
  int32_t counter() const { return counter_; }
  int64_t currentX() const { return curX_; }
  int64_t currentY() const { return curY_; }
  int64_t nextX() const { return nextX_; }
  int64_t nextY() const { return nextY_; }

 private:
  int64_t curX_ = 0, curY_ = 0, nextX_ = 0, nextY_ = 0;
  int64_t endX_ = 0, endY_ = 0;
  int64_t firstX_ = 0, firstY_ = 0;    // the first forward difference
  int64_t secondX_ = 0, secondY_ = 0;  // Q / 4, added to the first difference at every step
  int64_t termX_ = 0, termY_ = 0;      // Q / 64, added to every step
  int32_t counter_ = -1;
};

// Receives the monotone pieces of a prepared edge, in path order.
class GPUEdgeSink {
 public:
  virtual ~GPUEdgeSink() = default;
  virtual void acceptEdge(const GPUEdge& piece) = 0;
};

// Orients the edge, decides its straightness, splits a curve at its x and y extrema and hands every non-empty
// monotone piece to `sink`. False (and nothing handed on) when a coordinate reaches kGPUEdgeCoordinateLimit.
bool prepareEdge(const GPUEdge& edge, bool wide, GPUEdgeSink& sink);

}  // namespace coreplayer
