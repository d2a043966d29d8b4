// A fill drawn where the rasteriser draws it. The rasteriser's own edges of a fill's outline under a matrix
// (its shape reader's rounding of the points to whole units, its edge builder, its stepping of every edge
// down the sub-scanlines and its fill rules) become the runs of whole units it covers on each sub-scanline,
// and runs that repeat down consecutive sub-scanlines one rectangle. On a target whose samples lie at the
// centres of the rasteriser's units (a supersampled target whose pixels are units, or a multisampled one
// with a sample at the centre of a unit in each row and column), every sample the rectangles cover is one
// the rasteriser covers: it lies half a unit inside every corner, so no rounding of the GL's decides it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "player/movie/geom/matrix.h"

namespace coreplayer {

class GPUFillGroup;

// One edge of a shape as it was recorded, in path order and the shape's coordinates, with the groups of
// the fills on its two sides (null for none).
struct GPUOutlineCurve {
  int32_t x0 = 0, y0 = 0, cx = 0, cy = 0, x1 = 0, y1 = 0;
  bool line = true;
  const GPUFillGroup* fill0 = nullptr;
  const GPUFillGroup* fill1 = nullptr;
};

class GPURasterSpans {
 public:
  // The most rectangles one draw takes: their corners stay within 16-bit indices.
  static constexpr size_t kBatchRectangles = 16383;
  // The most edges and sub-scanline crossings a fill may have here (a glyph has a few thousand crossings):
  // a larger one is refused rather than stepped row by row into unbounded memory.
  static constexpr size_t kMostEdges = size_t{1} << 16;
  static constexpr int64_t kMostCrossings = int64_t{1} << 21;

  // The rectangles of `group`'s fill, the edges of `curves` that bound it through `m`, under the edge rules
  // of content `version`. A group that is not even-odd counts the winding of the edges with no fill on
  // their other side, as the rasteriser does for a non-zero shape. False (and no rectangles) beyond the
  // bounds above, when memory runs out, or for a singular `m` with something to cover.
  bool build(const std::vector<GPUOutlineCurve>& curves, const GPUFillGroup* group, const MATRIX& m,
             int32_t version);
  void clear();

  size_t rectangleCount() const { return positions_.size() / 8; }
  // x, y of every rectangle's four corners (top left, top right, bottom left, bottom right) in the
  // coordinates the matrix maps from: under the matrix they fall on whole units.
  const std::vector<float>& positions() const { return positions_; }
  // The rectangles' bounds, in units.
  const SRECT& bounds() const { return bounds_; }
  // Two triangles a rectangle for the first min(count, kBatchRectangles) rectangles: every batch of the
  // positions draws with them.
  const std::vector<uint16_t>& indices() const { return indices_; }
  size_t memorySize() const { return 4 * positions_.capacity() + 2 * indices_.capacity(); }

 private:
  std::vector<float> positions_;
  std::vector<uint16_t> indices_;
  SRECT bounds_;
};

}  // namespace coreplayer
