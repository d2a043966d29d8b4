// One line style's share of a GPU shape: its stroked edge pieces and the joins recorded between them, and the
// index lists drawn over the shape's doubled vertices (each stroked point once with its side vector and once
// with it negated; the stroke program moves every vertex along its side by half the width in device space).
// Thin strokes are line segments, wide ones quads with rounded caps and round or bevel joins that hold at any
// transform; square caps and miter tips depend on the transform and are rebuilt into scratch arrays per draw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "player/movie/geom/srect.h"
#include "render/gl/vector/gpu_edge.h"

namespace coreplayer {

class GPUShape;
class GPULineStyle;

struct GPUIntPoint {
  int32_t x = 0, y = 0;
  bool operator==(const GPUIntPoint&) const = default;
};

// The scale from a style's width to device pixels: a fixed 0.05 per quality step with both no-scale bits,
// the matrix's column sums with one, their mean length otherwise (a..d the object's linear matrix).
float strokeWidthScale(int32_t scaleMode, int32_t quality, float a, float b, float c, float d);

// A stroke is thin (line segments) when its device width is at most twice the renderer's quality factor.
bool strokeIsThin(const GPULineStyle& style, int32_t quality, const float m[6]);

// Scratch geometry of one draw (square caps, miter tips): positions, side vectors and 16-bit indices.
struct GPUStrokeScratch {
  std::vector<GPUFloatPoint> positions;
  std::vector<GPUFloatPoint> sides;
  std::vector<uint16_t> indices;
  void clear() {
    positions.clear();
    sides.clear();
    indices.clear();
  }
};

class GPULineGroup {
 public:
  GPULineGroup(GPUShape* owner, int32_t styleIndex) : styleIndex_(styleIndex), owner_(owner) {}

  // Marks the piece stroked and appends its index.
  void addEdge(GPUEdge& edge, uint16_t index);
  void addJoin(GPUIntPoint previous, GPUIntPoint joint, GPUIntPoint next);
  // Walking back from the newest piece, clears the start cap of the first piece that has one (the closing
  // piece of a subpath that returned to its start).
  void clearLastStartCap();

  // Builds the thin or the wide list over the owner's flattened vertices (empties both first after a
  // re-flatten); wide also adds rounded caps and the joins, as vertices of the owner.
  void buildIndices(const GPULineStyle& style, bool reflattened, bool thin, float tolerance2);
  // Square caps and miter tips for one draw, `m` the object's matrix (a, b, c, d, tx, ty), `inverse` its
  // inverse, `scale` the stroke width scale.
  void buildTransformDependent(const GPULineStyle& style, const float m[6], const float inverse[6],
                               GPUStrokeScratch& out, float scale) const;
  // The rectangle of the pieces' anchors (control points left out); false without pieces.
  bool bounds(SRECT* out) const;

  int32_t styleIndex() const { return styleIndex_; }
  const std::vector<uint16_t>& edgeList() const { return edgeList_; }
  const std::vector<int32_t>& joins() const { return joins_; }
  size_t joinCount() const { return joins_.size() / 6; }
  const std::vector<uint16_t>& thinIndices() const { return thin_; }
  const std::vector<uint16_t>& wideIndices() const { return wide_; }

  void compact();
  size_t memorySize() const;

 private:
  struct CapEnd {
    GPUFloatPoint point;
    GPUFloatPoint side;
  };
  // The capped ends of the pieces whose caps are of `cap` style.
  std::vector<CapEnd> cappedEnds(const GPULineStyle& style, int32_t cap) const;
  void roundCap(GPUFloatPoint p, GPUFloatPoint v, float radius, float tolerance2);
  void join(const int32_t* j, const GPULineStyle& style, float radius, float tolerance2);
  void fan(GPUFloatPoint p, uint32_t i, uint32_t j, GPUFloatPoint u, GPUFloatPoint v, int depth);
  // A vertex of the owner with its side vector, or -1 past the 16-bit vertex limit.
  int64_t addVertex(GPUFloatPoint p, GPUFloatPoint side);
  void addWide(int64_t a, int64_t b, int64_t c);

  int32_t styleIndex_;
  GPUShape* owner_;
  std::vector<uint16_t> edgeList_;
  std::vector<uint16_t> thin_;
  std::vector<uint16_t> wide_;
  std::vector<int32_t> joins_;
};

}  // namespace coreplayer
