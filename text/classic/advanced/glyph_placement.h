// Where a glyph lands in device pixels: the integer box of its image, the fractional transform inside the
// box and, with grid fitting, the scale and shift corrections that put its alignment zones on pixel (or
// third-of-pixel) boundaries. The decision is kept in the image's twelve metrics so that a cached image can
// be placed again at another pen position.
#pragma once

#include <cstdint>

#include "text/classic/advanced/glyph_raster.h"

namespace textclassic::advanced {

enum : int32_t { kGridFitNone = 0, kGridFitPixel = 1, kGridFitSubpixel = 2, kGridFitPen = 3 };

struct GlyphRenderRequest {
  float x = 0, y = 0;  // pen, device pixels, y up
  float size = 0;      // pixels, before the field's scales
  int32_t dpi = 72;
  float scaleX = 1, scaleY = 1;
  float centerX = 0, centerY = 0;
  float rotation = 0;  // radians
  int32_t renderType = 0;
  int32_t gridFitType = kGridFitNone;
  float outsideCutoff = -0.56f, insideCutoff = 0.5f;
};

struct GlyphImageBox {
  int32_t x = 0, y = 0;  // lower-left corner, device pixels, y up
  uint16_t width = 0, height = 0;
  int32_t variant = 0;  // third-of-pixel variant 0, 1, 2
};

// The twelve metrics of a placed image.
enum : uint32_t {
  kPlacementFitted = 1,
  kPlacementThirds = 2,
  kPlacementSubpixel = 8,
  kPlacementXZone = 16,
  kPlacementYZone = 32,
};
struct GlyphPlacement {
  uint32_t flags = 0;
  float xZone = 0, yZone = 0;  // zone positions in unit-square coordinates
  float offsetX = 0, offsetY = 0;
  float fittedScaleX = 0, fittedScaleY = 0;  // pixels per unit
  float unfittedScaleY = 0;
  float emScales[4] = {};  // unfitted x, unfitted y, fitted x, fitted y, times the normalising scale
};
static_assert(sizeof(GlyphPlacement) == 12 * 4);

struct PlacementAdjust {
  float emScales[4] = {};
  float shiftX = 0, shiftY = 0;
};

struct PlacedGlyph {
  GlyphRenderParams params;
  GlyphImageBox box;
  PlacementAdjust adjust;
  GlyphPlacement placement;
};

// `sampleCentres` is set for movies of version 9 and later.
PlacedGlyph placeGlyph(const NormalizedGlyph* glyph, const GlyphRenderRequest& request, bool sampleCentres);
PlacedGlyph placeFromOutline(const EmOutline& outline, const GlyphRenderRequest& request, bool sampleCentres);
// The box (position and variant; the size stays the stored image's) and adjustment for a new pen position.
struct Replacement {
  GlyphImageBox box;
  PlacementAdjust adjust;
};
Replacement replaceGlyph(const GlyphRenderRequest& request, const GlyphPlacement& stored, bool sampleCentres);

// The placement as an image's metrics, and back.
void storePlacement(const GlyphPlacement& placement, int32_t* metrics);
GlyphPlacement loadPlacement(const int32_t* metrics);

}  // namespace textclassic::advanced
