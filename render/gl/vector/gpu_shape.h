// The renderer-side form of one vector shape: its prepared edge pieces, one fill group per fill style, and
// the vertex array its curves are flattened into for the current tolerance (trapezoid corners first, then
// every edge's points). Recording hands each edge through `prepareEdge` to the groups that bound its fills;
// `finish` sweeps them once; `flatten` rebuilds the vertex array for a new tolerance.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/gl/vector/gpu_edge.h"
#include "render/gl/vector/gpu_fill_group.h"

namespace coreplayer {

class GPUShape {
 public:
  GPUShape();
  ~GPUShape();
  GPUShape(const GPUShape&) = delete;
  GPUShape& operator=(const GPUShape&) = delete;

  // The group of `styleIndex`, created and appended (with the rule given) when missing.
  GPUFillGroup* fillGroupFor(int32_t styleIndex, bool evenOdd);
  // The sink of `prepareEdge`: a piece with different fills on its two sides joins both groups. False, with
  // the shape made invalid, once edge indices would no longer fit 16 bits.
  bool recordEdge(const GPUEdge& piece, GPUFillGroup* fill0, GPUFillGroup* fill1);
  // Prepares `edge` and records its monotone pieces; false when the edge is refused or the shape is invalid.
  bool addEdge(const GPUEdge& edge, bool wide, GPUFillGroup* fill0, GPUFillGroup* fill1);
  // Sweeps every fill group; the vertex array is then flattened on first use.
  void finish();
  // Rebuilds the vertex array for the squared tolerance; false (and the shape invalid) past kGPUMaxVertices.
  bool flatten(int32_t tolerance2);

  bool isEmpty() const { return edges_.empty(); }
  bool isValid() const { return minimumTolerance_ != 0; }
  int32_t lastTolerance() const { return lastTolerance_; }

  std::vector<GPUEdge>& edges() { return edges_; }
  const std::vector<GPUEdge>& edges() const { return edges_; }
  const std::vector<GPUFloatPoint>& positions() const { return positions_; }
  const std::vector<std::unique_ptr<GPUFillGroup>>& fillGroups() const { return fillGroups_; }

 private:
  void invalidate(const char* reason);

  std::vector<GPUEdge> edges_;
  std::vector<std::unique_ptr<GPUFillGroup>> fillGroups_;
  std::vector<GPUFloatPoint> positions_;
  int32_t lastTolerance_ = -1;
  int32_t minimumTolerance_ = 1;  // 0 marks the shape invalid for good
};

}  // namespace coreplayer
