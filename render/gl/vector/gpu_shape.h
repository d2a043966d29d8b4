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
#include "render/gl/vector/gpu_line_group.h"
#include "render/gl/vector/gpu_raster_spans.h"
#include "render/gl/vector/gpu_styles.h"

namespace coreplayer {

class GLBuffer;
class GLRenderer;
struct DrawTransform;
struct Scale9Info;

// A style table indexed from 1 (entry 0 stays empty). An entry either owns its style or borrows one that
// outlives the shape (a recorded morph shape lends its styles to the shape it rebuilds at each ratio).
template <class Style>
class GPUStyleTable {
 public:
  void reset(size_t count) {
    owned_.clear();
    styles_.clear();
    owned_.resize(count);
    styles_.resize(count, nullptr);
  }
  // The index equal to the count appends; beyond it nothing happens.
  void set(int32_t index, std::unique_ptr<Style> style) {
    Style* raw = style.get();
    if (place(index)) owned_[size_t(index)] = std::move(style), styles_[size_t(index)] = raw;
  }
  void lend(int32_t index, Style* style) {
    if (place(index)) owned_[size_t(index)].reset(), styles_[size_t(index)] = style;
  }
  Style* get(int32_t index) const {
    return index > 0 && size_t(index) < styles_.size() ? styles_[size_t(index)] : nullptr;
  }
  int32_t size() const { return int32_t(styles_.size()); }
  size_t capacity() const { return styles_.capacity(); }

 private:
  bool place(int32_t index) {
    if (index < 0 || size_t(index) > styles_.size()) return false;
    if (size_t(index) == styles_.size()) owned_.emplace_back(), styles_.push_back(nullptr);
    return true;
  }
  std::vector<std::unique_ptr<Style>> owned_;
  std::vector<Style*> styles_;
};

class GPUShape {
 public:
  GPUShape();
  ~GPUShape();
  GPUShape(const GPUShape&) = delete;
  GPUShape& operator=(const GPUShape&) = delete;

  // Style tables of fillCount and lineCount entries after the empty entry 0.
  void sizeTables(int32_t fillCount, int32_t lineCount);
  // Stores the style at `index` (1-based); the index equal to the count appends.
  void setFillStyle(int32_t index, std::unique_ptr<GPUFillStyle> style);
  void setLineStyle(int32_t index, std::unique_ptr<GPULineStyle> style);
  // Borrowed styles (the lender keeps them alive for the shape's life).
  void lendFillStyle(int32_t index, GPUFillStyle* style) { fillStyles_.lend(index, style); }
  void lendLineStyle(int32_t index, GPULineStyle* style) { lineStyles_.lend(index, style); }
  int32_t fillStyleCount() const { return fillStyles_.size(); }
  int32_t lineStyleCount() const { return lineStyles_.size(); }
  GPUFillStyle* fillStyle(int32_t index) const;
  GPULineStyle* lineStyle(int32_t index) const;

  // The group of `styleIndex`, created and appended (with the rule given) when missing.
  GPUFillGroup* fillGroupFor(int32_t styleIndex, bool evenOdd);
  // The group at `styleIndex`, created when missing (the table grows with empty slots).
  GPULineGroup* lineGroupFor(int32_t styleIndex);
  // The sink of `prepareEdge`: a piece with different fills on its two sides joins both groups, a stroked one
  // its line group. False, with the shape made invalid, once edge indices would no longer fit 16 bits.
  bool recordEdge(const GPUEdge& piece, GPUFillGroup* fill0, GPUFillGroup* fill1,
                  GPULineGroup* line = nullptr);
  // Prepares `edge` and records its monotone pieces; false when the edge is refused or the shape is invalid.
  bool addEdge(const GPUEdge& edge, bool wide, GPUFillGroup* fill0, GPUFillGroup* fill1,
               GPULineGroup* line = nullptr);
  // A vertex added by a stroke (caps, joins) with its side vector: its index, or -1 past kGPUMaxVertices.
  int64_t addStrokeVertex(GPUFloatPoint position, GPUFloatPoint side);
  // Sweeps every fill group; the vertex array is then flattened on first use.
  void finish();
  // Rebuilds the vertex array for the squared tolerance; false (and the shape invalid) past kGPUMaxVertices.
  bool flatten(int32_t tolerance2);

  // Draws the fills (every group with `overrideFill` when one is given) and, without an override and outside
  // a mask, the strokes, re-flattening when the transform's scale moved more than a factor of four from the
  // last flattening. False when the shape is invalid or a vertex upload ran out of GPU memory.
  bool draw(GLRenderer* renderer, const DrawTransform& t, const Scale9Info* scale9 = nullptr,
            GPUFillStyle* overrideFill = nullptr);
  // The edges as recorded, one entry an edge that bounds a fill (not the monotone pieces).
  const std::vector<GPUOutlineCurve>& outline() const { return outline_; }
  // Times the rasteriser-grid rectangles of a fill group were made (`drawOnRasterGrid`).
  int32_t gridBuildCount() const { return gridBuilds_; }
  // From now on the shape draws from its own arrays and keeps no GPU buffers.
  void releaseGPUBuffers();
  bool clientArrays() const { return clientArrays_; }
  // The squared tolerance a draw under `m` (onto render units) needs: half a render unit in the shape's
  // units, whatever the quality. The shape flattens for its whole part, at least the shape's minimum.
  static float neededTolerance(const MATRIX& m);
  // The scale-9 mappings that keep a fill's texture on the grid-mapped geometry: from where the grid puts the
  // three corners (top-left, top-right, bottom-left) of `bounds` to where the plain matrix puts them. False,
  // with no mapping, when the result is the identity or the bounds are empty.
  static bool scale9FillMapping(const MATRIX& m, const Scale9Info& scale9, const SRECT& bounds, MATRIX* out);
  // A stroke's: its anchors' rectangle through the matrix and through the grid, each grown by half the
  // width on every side (empty when it inverts), and the scale-and-translate between the two.
  static bool scale9StrokeMapping(const MATRIX& m, const Scale9Info& scale9, const SRECT& bounds, float width,
                                  MATRIX* out);
  // The whole-unit bounds of the positions a fill group's triangles use; empty without triangles.
  SRECT fillGroupBounds(const GPUFillGroup& group) const;
  // Times the vertex array was rebuilt.
  int32_t flattenCount() const { return flattenCount_; }

  bool isEmpty() const { return edges_.empty(); }
  // Shrinks every array of the shape and its groups to its length.
  void compact();
  // The cost the renderer's object cache charges for the shape.
  uint32_t memorySize() const;
  bool isValid() const { return minimumTolerance_ != 0; }
  int32_t lastTolerance() const { return lastTolerance_; }

  std::vector<GPUEdge>& edges() { return edges_; }
  const std::vector<GPUEdge>& edges() const { return edges_; }
  const std::vector<GPUFloatPoint>& positions() const { return positions_; }
  const std::vector<GPUFloatPoint>& sides() const { return sides_; }
  const std::vector<std::unique_ptr<GPUFillGroup>>& fillGroups() const { return fillGroups_; }
  const std::vector<std::unique_ptr<GPULineGroup>>& lineGroups() const { return lineGroups_; }
  bool hasLineGroups() const;

 private:
  void invalidate(const char* reason);
  // Draws the fill group at `groupIndex` with the solid `fill` as the rasteriser covers it on a target whose
  // pixels are its units, from rectangles kept for the matrix; false (nothing drawn) when they cannot be
  // made for it.
  bool drawOnRasterGrid(GLRenderer* renderer, const DrawTransform& t, size_t groupIndex, GPUFillStyle* fill);

  GPUStyleTable<GPUFillStyle> fillStyles_;
  GPUStyleTable<GPULineStyle> lineStyles_;
  std::vector<GPUEdge> edges_;
  std::vector<std::unique_ptr<GPUFillGroup>> fillGroups_;
  std::vector<std::unique_ptr<GPULineGroup>> lineGroups_;
  std::vector<GPUFloatPoint> positions_;
  std::vector<GPUFloatPoint> sides_;  // parallel to positions_ when the shape has line groups
  std::vector<GPUOutlineCurve> outline_;
  // The rasteriser-grid rectangles of the fill groups (parallel to fillGroups_, each made on first use) for
  // one matrix and content version.
  struct RasterGrid {
    enum State : uint8_t { kUnmade, kMade, kRefused };
    MATRIX key;
    int32_t version = -1;
    std::vector<GPURasterSpans> spans;
    std::vector<uint8_t> state;
  };
  RasterGrid grid_;
  int32_t gridBuilds_ = 0;
  std::unique_ptr<GLBuffer> positionBuffer_;
  std::unique_ptr<GLBuffer> sideBuffer_;
  bool clientArrays_ = false;
  int32_t flattenCount_ = 0;
  int32_t lastTolerance_ = -1;
  float lastNeed_ = -1;           // the needed tolerance the draw that last flattened asked for
  int32_t minimumTolerance_ = 1;  // 0 marks the shape invalid for good
};

}  // namespace coreplayer
