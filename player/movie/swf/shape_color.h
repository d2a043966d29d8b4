// The colour records and edges that the movie side builds for the renderers: a ShapeColor is one fill or
// stroke colour of a shape (solid, bitmap or gradient fill, a glyph-cache record or a clip colour) as the
// shape reader and the node's build step make it; a NodeEdge is one device-space edge with the colours on
// its two sides and its stroke. The renderer turns them into its own records when they are handed to it
// (RasterContext::buildColor, RasterContext::addEdges); nothing here draws.
#pragma once

#include <cstdint>
#include <memory>

#include "player/movie/geom/color.h"
#include "player/movie/geom/matrix.h"
#include "player/movie/geom/srect.h"

namespace coreplayer {

class GlyphCoverageRun;
class NodeResource;
class RasterContext;
struct CharacterDef;

struct BitmapFillData {
  uint8_t fillType = 0;  // 0x40 repeating, 0x41 clipped, bit 1: no smoothing
  const CharacterDef* bitmap = nullptr;
  const void* source = nullptr;  // a placed bitmap's pixel source (kind 12 nodes)
  MATRIX matrix;                 // bitmap pixels to shape space
  ColorTransform colorTransform;
  MATRIX deviceMatrix;  // device (raster) coordinates back to bitmap pixels
};

// A bitmap fill mapped through one triangle of a drawTriangles range: the triangle's corners in device
// pixels and, per corner, (u t, v t, t) with u and v fractions of the bitmap. The bitmap, fill type and
// colour transform are the record's BitmapFillData; the renderer makes the mapping once it knows the
// bitmap's size.
struct TriangleTextureData {
  float corners[6] = {};
  float uvt[9] = {};
  int32_t subPixelScale = 1;
};

struct GradientFillData {
  uint8_t fillType = 0x10;  // 0x10 linear, 0x12 radial, 0x13 focal radial
  MATRIX matrix;
  uint8_t count = 0;         // at most 15
  uint8_t spreadInterp = 0;  // spread in bits 0..1, interpolation in bits 2..3
  uint8_t ratios[16] = {};
  SRGB colors[16] = {};
  int16_t focalPoint = 0;  // signed 8.8
  // Device pixels to gradient units, the translation in 1/256 gradient units (a finer one would leave the
  // 32-bit range for fills a few gradient squares away from the origin).
  MATRIX deviceMatrix;
};

struct ShapeColor {
  enum Kind : uint8_t {
    kSolid = 0,
    kBitmap = 1,
    kGradient = 2,
    kGlyphCache = 4,
    kClip = 5,
    kTriangleBitmap = 6,  // a bitmap fill mapped through a triangle's texture coordinates
    kVideoHole = 8,       // clears what lies below it, so that the platform's video output shows through
  };

  ShapeColor* next = nullptr;
  int32_t order = 0;
  int32_t id = 0;
  uint8_t kind = kSolid;
  bool hasAlpha = false;
  bool noSmoothing = false;
  Color16 color;  // premultiplied
  std::unique_ptr<BitmapFillData> bitmap;
  std::unique_ptr<GradientFillData> gradient;
  std::unique_ptr<TriangleTextureData> triangle;  // with `bitmap`, for kTriangleBitmap
  // The raster context the record was built for (null: not prepared), and the renderer's own record.
  RasterContext* renderContext = nullptr;
  NodeResource* renderData = nullptr;
  // A glyph-cache record's painter (the software renderer's coverage run), shared with the renderer's
  // records made from this one: a pass paints it after its maker has moved on to other glyphs or gone.
  std::shared_ptr<GlyphCoverageRun> coverageRun;
  // For a clip colour: the clip it was last added under (null: none), set by the render walk each time it
  // adds the clip. Valid while that clip is in force.
  ShapeColor* outerClip = nullptr;

  ShapeColor() = default;
  ShapeColor(const ShapeColor&) = delete;
  ShapeColor& operator=(const ShapeColor&) = delete;
  ~ShapeColor();

  // Replaces the kind and its data records (fresh, zeroed ones for bitmaps, gradients and triangle bitmaps).
  void setKind(uint8_t newKind);
  // Sets the colour of a solid record from 0xAARRGGBB-style channels through `transform` (when given and
  // not the identity), premultiplied below alpha 255.
  void setSolid(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha, const ColorTransform* transform);
  // Pushes a new record on `list`.
  static ShapeColor* push(ShapeColor** list);
  static void destroyAll(ShapeColor** list);
};

// One edge in device (raster) coordinates: a quadratic segment, straight ones with the midpoint as control.
struct NodeEdge {
  enum Kind : uint8_t {
    kTwoFills = 0,  // fill0 on one side, fill1 on the other
    kOneFill = 1,   // toggles fill0
    kClipEdge = 2,  // adds dir to the winding of fill0 (a clip colour)
  };
  SPOINT start;
  SPOINT control;
  SPOINT end;
  bool straight = true;
  uint8_t kind = kTwoFills;
  int8_t dir = 1;
  ShapeColor* fill0 = nullptr;
  ShapeColor* fill1 = nullptr;
  ShapeColor* line = nullptr;
  uint16_t lineWidth = 0;  // device units
  uint16_t lineFlags = 0;
  uint16_t miterLimit = 0x300;
};

// `count` colours of four components (blue, green, red, alpha) through `t`: nothing for the identity; with
// multipliers clamp(((c * mul) >> 8) + add, 0, 255), else clamp(c + add, 0, 255).
void applyColorTransform(const ColorTransform& t, Color16* colors, int count);

}  // namespace coreplayer
