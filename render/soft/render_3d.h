// Drawing through a perspective in the software rasteriser: the projected-bitmap fill (colour record type 6),
// which maps every pixel through a ratio of two linear functions to a texel; the software path of a 3D
// object's draw (its clipped, projected outline as rasteriser edges over that fill, with the object's
// flattened surface as the texture); and the per-triangle bitmap fills of a drawTriangles range.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/movie/geom/path_data_render.h"
#include "player/movie/geom3d/renderer3d.h"
#include "render/soft/bitmap_fill.h"
#include "render/soft/edge.h"
#include "render/soft/raster_color.h"

namespace coreplayer {

class Canvas;
class RRaster;
struct RLayerPath;
class SurfaceDisplayList;

// The data of a projected-bitmap record: the bitmap data of a plain bitmap fill (bitmap, fill flags, colour
// transform and the built fields) plus the mapping. Pixel (X, Y) (pixel centre) shows texel s = S / W,
// t = T / W, S, T and W being rows[0..2] evaluated at (X + offset[0], Y + offset[1]) as x coefficient,
// y coefficient and constant, stepped along a run by the x coefficients, and rounded. When both extents
// (sMax, tMax) are below 32,767 the bitmap repeats: s and t are 16.16 fractions of the bitmap taken modulo
// 1 and multiplied by the extents into texel positions; otherwise they are 16.16 texel positions held to
// 0..sMax and 0..tMax. A run stops at the first pixel whose texel lies outside the bitmap.
struct RProjectedData : RBitmapData {
  float rows[3][4] = {};
  int32_t sMax = 0;
  int32_t tMax = 0;
  float offset[2] = {0.0f, 0.0f};
  int32_t subPixelScale = 1;
};

// Makes c a projected-bitmap record over bitmap (the pixels stay the caller's; an empty or missing bitmap
// makes a transparent solid record). transparent: the bitmap has an alpha channel, so the record blends.
void setProjectedBitmap(RColor* c, std::shared_ptr<FillBitmap> bitmap, uint16_t fillFlags,
                        const ColorTransform& transform, bool transparent, const float rows[3][4],
                        int32_t sMax, int32_t tMax, const float offset[2], int32_t subPixelScale);
// RColor::build's step for type 6: locks the pixels and installs the painters.
void bindProjectedBitmap(RColor* c, RRaster* r);

// A 32-bit canvas's pixels as a fill bitmap, read while the canvas stays locked; null for a canvas that is
// not locked or not 32 bits.
std::shared_ptr<FillBitmap> canvasFillBitmap(Canvas* canvas);

// Moves the stored outline of a projected object by (dx, dy) device units in place: the x and y of its
// first `vertexCount` vertices; the other two coordinates and any vertex past the count stay.
void offsetProjectedOutline(Renderer3D* record, int32_t dx, int32_t dy);

// The software path of drawing a 3D object: the fill record and up to Renderer3D::kMaxVertices straight
// edges over the stored outline. Kept with the object between passes; the rasteriser holds the edges and
// the record until it has flushed.
class Projected3DDraw {
 public:
  // Fill flags of the object's texture: a bitmap fill clamped at its edges.
  static constexpr uint16_t kFillFlags = RBitmapData::kBitmapFill | RBitmapData::kClipped;

  // Adds r's stored outline, filled with texture through r's mapping, to raster under clipFill (0, 1 or the
  // enclosing clip record) in the blend groups of layerPath (null: none); flushes when the raster works in
  // 3D mode. transparent: the texture has an alpha channel. False when there is no texture; true otherwise,
  // also when no edge was made.
  bool draw(const Renderer3D& r, RRaster* raster, std::shared_ptr<FillBitmap> texture, bool transparent,
            uintptr_t clipFill, RLayerPath* layerPath = nullptr);

  RColor fill;
  REdge edges[Renderer3D::kMaxVertices];
  int edgeCount = 0;
};

// A cached surface's list as the 3D record sees it: its composited size, pixel scale, bounds and filters,
// and whether its layout is the GPU path's.
class SurfaceList3D : public Renderer3DSurface {
 public:
  explicit SurfaceList3D(SurfaceDisplayList* list) : list_(list) {}
  bool hasGpuRenderer() const override;
  int32_t filterWidth() const override;
  int32_t filterHeight() const override;
  int32_t pixelScale() const override;
  SRECT& surfaceBounds() override;
  SRECT& filteredBounds() override;
  size_t filterCount() const override;
  bool growFilterBounds(size_t index, SRECT* rect, int32_t scale, const FilterScale& filterScale) override;

 private:
  SurfaceDisplayList* list_;
};

// Draws a projected object's flattened surface: the texture is the list's filter canvas when the object
// has filters, else its surface canvas, locked the first time it is used (the list's lock flag remembers
// it, and the list unlocks it when the canvas goes); r's outline must have been stored by projectBounds
// with keep. False when neither canvas can serve.
bool compositeProjected(SurfaceDisplayList* list, const Renderer3D& r, RRaster* raster, Projected3DDraw* draw,
                        uintptr_t clipFill, RLayerPath* layerPath = nullptr);

// The fill side of a drawTriangles range over the rasteriser. `current` (and `secondCurrent`, when given) is
// the fill slot the range's edges are added with; the fill in it when the range begins is the range's fill.
// Textured triangles get projected-bitmap records made from that fill's bitmap; the records stay owned here
// until the sink goes (after the pass that drew them has flushed).
class RasterTriangleFills : public TriangleFillSink {
 public:
  RasterTriangleFills(RRaster* raster, RColor** current, RColor** secondCurrent, RColor* plainFill,
                      float subPixelScale);

  bool hasFill() override;
  bool fillIsBitmap() override;
  void setTextureFill(const FloatPoint screenPixels[3], const float uvt[9]) override;
  void setPlainFill() override;
  void restoreFill() override;

  // The records made so far, numbered in order of making from `counter`.
  const std::vector<std::unique_ptr<RColor>>& made() const { return made_; }
  uint32_t counter = 0;

 private:
  RRaster* raster_;
  RColor** current_;
  RColor** secondCurrent_;
  RColor* plainFill_;
  RColor* rangeFill_;
  float subPixelScale_;
  std::vector<std::unique_ptr<RColor>> made_;
};

}  // namespace coreplayer
