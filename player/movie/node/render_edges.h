// Edge helpers of the node's build step: the four edges of a transformed rectangle (bitmaps, video frames,
// selection highlights), their snapping to device pixels, clip edges, and the scale of a glyph record.
#pragma once

#include <cstdint>
#include <vector>

#include "player/movie/geom/matrix.h"
#include "player/movie/geom/srect.h"
#include "player/movie/swf/shape_color.h"

namespace coreplayer {

class NodeRenderObjects;
class NodeWindow;
class ShapeParser;

// The four edges of `r` through `m`, filling with `color`. Coordinates are clamped to 16 bits when the
// display list asks for it (outside software capture); a bitmap fill whose bitmap snaps (or that is scaled
// up and transparent) has its corners moved outwards (x) and inwards (y) to multiples of the raster factor.
// Corners go in the order (xmin, ymin), (xmax, ymin), (xmax, ymax), (xmin, ymax) in software capture of
// version 9 and later, else in the reverse order.
void addRectangleEdges(const SRECT& r, const MATRIX& m, ShapeColor* color, NodeWindow* list,
                       std::vector<NodeEdge>* edges, int32_t rasterFactor, bool bitmapSnaps, int32_t version);
// Device-pixel snapping of a rectangle of two vertical edges of equal extent: a side longer than four
// pixels moves inwards to whole pixels.
void snapRectangleEdges(std::vector<NodeEdge>* edges, int32_t rasterFactor);
// Retargets the filled edges to the clip colour `clip` (clip edges); stroke-only edges go.
void makeClipEdges(NodeRenderObjects* objects, ShapeColor* clip);
// The scale of a text record: height / em square, as a float in float form, else 16.16 (height * 65536 / em).
MATRIX glyphScaleMatrix(int32_t height, int32_t emSquare, bool floatForm);
// The edges of a glyph's records, read by `p` (begun with beginGlyph), with the colours current at each
// edge; stops at the end or at the first failure (`p.failed()`).
void collectGlyphEdges(ShapeParser& p, NodeRenderObjects* o);

}  // namespace coreplayer
