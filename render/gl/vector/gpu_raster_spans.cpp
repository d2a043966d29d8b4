// The rasteriser's edges of a fill as rectangles of whole units: the edge builder and the edge stepping are
// the rasteriser's (render/soft), and so is the fill rule applied at each crossing.
#include "render/gl/vector/gpu_raster_spans.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "render/gl/vector/gpu_fill_group.h"
#include "render/gl/vector/gpu_styles.h"
#include "render/soft/edge.h"
#include "render/soft/edge_builder.h"

namespace coreplayer {

namespace {

struct Crossing {
  int32_t y, x;
  int8_t dir;
  uint8_t kind;
};

struct Rectangle {
  int32_t x0, x1, y0, y1;
};

}  // namespace

void GPURasterSpans::clear() {
  positions_.clear();
  bounds_ = SRECT::empty();
  indices_.clear();
}

bool GPURasterSpans::build(const std::vector<GPUOutlineCurve>& curves, const GPUFillGroup* group,
                           const MATRIX& m, int32_t version) {
  clear();
  if (!group) return true;
  try {
    // The edges as the rasteriser's shape reader and edge builder make them: the points through the
    // matrix, a winding edge with its fill on the right run backwards.
    REdgePool pool(kMostEdges + 1);
    REdge* list = nullptr;
    EdgeBuilder builder;
    builder.init(version, nullptr, nullptr, &pool, &list);
    RColor state;
    builder.fillA = &state;
    int64_t work = 0;
    for (const GPUOutlineCurve& c : curves) {
      const bool left = c.fill0 == group, right = c.fill1 == group;
      if (left == right) continue;
      const bool winding = !group->evenOdd() && !(left ? c.fill1 : c.fill0);
      builder.kind = winding ? REdge::kWinding : REdge::kEvenOdd;
      SPOINT a = m.transformPoint({c.x0, c.y0}), b = m.transformPoint({c.x1, c.y1});
      if (winding && right) std::swap(a, b);
      CURVE curve;
      if (c.line)
        CURVE::setLine(&curve, a, b);
      else
        CURVE::set(&curve, a, m.transformPoint({c.cx, c.cy}), b);
      // What the edge builder and the stepping will take, before either runs: the rows the curve spans,
      // and the pieces its width splits it into.
      const SRECT hull = CURVE::hullBounds(curve);
      work += int64_t{hull.ymax} - hull.ymin + (int64_t{hull.xmax} - hull.xmin) / 256 + 1;
      if (work > kMostCrossings) return false;
      builder.addCurve(curve);
    }
    // Dropped edges (the pool full) would leave a wrong picture; the crossings are counted before a row is
    // stepped.
    int64_t rows = 0;
    for (const REdge* e = list; e; e = e->next) rows += int64_t{e->curve.anchor2.y} - e->curve.anchor1.y;
    if (pool.size() > kMostEdges || rows > kMostCrossings) return false;
    // Every edge's crossing of every sub-scanline it spans, as the scan loop steps it (supersampled).
    const bool floatEdges = version > 12;
    std::vector<Crossing> crossings;
    crossings.reserve(size_t(rows));
    for (const REdge* e = list; e; e = e->next) {
      traceEdgeCrossings(*e, floatEdges, false, [&](int32_t y, int32_t x) {
        crossings.push_back({y, x, e->dir, e->kind});
      });
    }
    std::sort(crossings.begin(), crossings.end(),
              [](const Crossing& p, const Crossing& q) { return p.y != q.y ? p.y < q.y : p.x < q.x; });
    // The covered runs of each sub-scanline; a row whose runs are the row above's extends its rectangles.
    std::vector<Rectangle> rectangles;
    std::vector<Rectangle> row;
    size_t open = 0;  // the first rectangle of the row above, when `row` repeats it
    int32_t openRow = INT32_MIN;
    for (size_t i = 0; i < crossings.size();) {
      const int32_t y = crossings[i].y;
      row.clear();
      state.fillState = 0;
      int32_t start = 0;
      for (; i < crossings.size() && crossings[i].y == y; i++) {
        const Crossing& k = crossings[i];
        const bool before = state.fillState != 0;
        applyCrossing(k.kind, k.dir, &state, nullptr);
        const bool after = state.fillState != 0;
        if (!before && after) start = k.x;
        if (before && !after && k.x > start) {
          if (!row.empty() && row.back().x1 == start)
            row.back().x1 = k.x;
          else
            row.push_back({start, k.x, y, y + 1});
        }
      }
      bool repeats = openRow == y - 1 && rectangles.size() - open == row.size() && !row.empty();
      for (size_t r = 0; repeats && r < row.size(); r++)
        repeats = rectangles[open + r].x0 == row[r].x0 && rectangles[open + r].x1 == row[r].x1;
      if (repeats) {
        for (size_t r = 0; r < row.size(); r++) rectangles[open + r].y1 = y + 1;
      } else {
        open = rectangles.size();
        rectangles.insert(rectangles.end(), row.begin(), row.end());
      }
      openRow = row.empty() ? INT32_MIN : y;
    }
    // The corners back through the matrix, so that a draw under it puts them on whole units again and
    // places the fill's texture as it does for the shape's own triangles.
    float f[6];
    toFloatRecord(m, f);
    const double a = f[0], b = f[1], c = f[2], d = f[3], det = a * d - b * c;
    if (!rectangles.empty() && !(std::fabs(det) > 1e-12)) return false;
    positions_.reserve(8 * rectangles.size());
    bounds_ = SRECT::empty();
    auto corner = [&](int32_t ux, int32_t uy) {
      const double x = double(ux) - double(m.tx), y = double(uy) - double(m.ty);
      positions_.push_back(float((d * x - c * y) / det));
      positions_.push_back(float((a * y - b * x) / det));
    };
    for (const Rectangle& r : rectangles) {
      corner(r.x0, r.y0), corner(r.x1, r.y0), corner(r.x0, r.y1), corner(r.x1, r.y1);
      bounds_ = SRECT::unionWith(bounds_, {r.x0, r.x1, r.y0, r.y1});
    }
    const size_t batch = std::min(rectangles.size(), kBatchRectangles);
    indices_.reserve(6 * batch);
    for (size_t r = 0; r < batch; r++) {
      const auto v = uint16_t(4 * r);
      indices_.insert(indices_.end(), {v, uint16_t(v + 1), uint16_t(v + 2), uint16_t(v + 1), uint16_t(v + 3),
                                       uint16_t(v + 2)});
    }
  } catch (const std::bad_alloc&) {
    clear();
    return false;
  }
  return true;
}

}  // namespace coreplayer
