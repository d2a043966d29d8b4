// Shape edges for the rasteriser: the movie side's colour records (ShapeColor) and device-space edges
// (NodeEdge) become the rasteriser's colour records (RColor: solid, gradient, bitmap or clip) and edges, with
// the line styles stroked through the stroke builder. A colour record is set up once and kept with its
// ShapeColor (its renderData) for later passes; a pass holds its own reference to every record it used, so
// the edges it bucketed stay valid when a node lets its records go before the pass is flushed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "player/movie/swf/shape_color.h"
#include "render/soft/bitmap_fill.h"
#include "render/soft/edge_builder.h"
#include "render/soft/raster_color.h"

namespace coreplayer {

class RRaster;
class Window;

// Where bitmap fills find their pixels: the bitmap of a definition, or of a placed bitmap's pixel source
// when `source` is given; null when it has none (the fill then shows as the shape reader's solid).
using FillBitmapLookup =
    std::function<std::shared_ptr<FillBitmap>(const CharacterDef* bitmap, const void* source)>;

class ShapeEdgeBuilder {
 public:
  // Starts a pass over `raster` for `window` (its pixel scale shapes strokes): the edges and record
  // references of the last pass are let go.
  void begin(RRaster* raster, int32_t version, Window* window, const FillBitmapLookup* bitmaps);

  // The pass's colour record for a movie-side one, set up on first use and kept with it; remade when the
  // raster, its pixel format or factor, the content version or a bitmap fill's pixels differ from the
  // pass it was made for. Null for the kinds not drawn here (glyph-cache records) and before a pass.
  RColor* colorFor(ShapeColor* c);
  // For the rest of this pass `c` stands for `record`, a record the renderer made and keeps itself (a
  // surface's scroll clip): colorFor answers it, and the pass holds no reference to it.
  void bindRecord(ShapeColor* c, RColor* record);
  // The fill edges of a shape: two fills make a two-sided edge, one an even-odd one (non-zero winding for
  // `nonZero` shapes and clip edges, whose direction the edge's side of the fill gives). Stroke-only edges
  // make none.
  REdge* buildShapeEdges(const std::vector<NodeEdge>& edges, bool nonZero);
  // The outlines of the edges' strokes, put first in *list: one path per run of joined edges of one style.
  void addStrokes(const std::vector<NodeEdge>& edges, REdge** list);

  // Bounds mode while a target is set: no edges are made, and the curves of the fills and the outlines of
  // the strokes are united into the target's first rectangle instead.
  void setBoundsTarget(RColor* target) { boundsTarget_ = target; }

  RRaster* raster() const { return raster_; }
  size_t edgeCount() const { return edges_.size(); }

 private:
  RColor* colorOrTarget(ShapeColor* c);
  std::shared_ptr<RColor> makeRecord(ShapeColor* c, const std::shared_ptr<FillBitmap>& pixels);

  RRaster* raster_ = nullptr;
  int32_t version_ = 0;
  Window* window_ = nullptr;
  const FillBitmapLookup* bitmaps_ = nullptr;
  uint64_t pass_ = 0;
  RColor* boundsTarget_ = nullptr;
  std::vector<std::shared_ptr<RColor>> pinned_;
  REdgePool edges_;
};

}  // namespace coreplayer
