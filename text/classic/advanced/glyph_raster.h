// The distance-field glyph rasteriser: a NormalizedGlyph is mapped into image pixels, flattened into lines,
// turned into a grid of signed distances to the outline (positive inside, by the nonzero winding rule) and
// mapped to 8-bit coverage through the inside and outside cutoffs.
#pragma once

#include <cstdint>

#include "text/classic/advanced/glyph_outline.h"

namespace textclassic::advanced {

// One rendered glyph, a single allocation: this header, the int32 metrics, then rows of `width` pixels.
struct GlyphImage {
  uint16_t format;  // 0: one coverage byte per pixel; 1: four bytes per pixel
  uint16_t width, height;
  uint16_t metricCount;
  int32_t* metrics;  // null when metricCount is 0
  uint8_t* pixels;
  int32_t refCount;  // holders; starts at 0
};

GlyphImage* allocateGlyphImage(uint16_t format, uint16_t width, uint16_t height, uint16_t metricCount);
void freeGlyphImage(GlyphImage* image);
// The bytes of the pixels: width * height, four times that for format 1.
uint32_t glyphImagePixelBytes(const GlyphImage& image);

// The pixel transform from unit-square coordinates to image pixels (x' = e + a*x + b*y,
// y' = f + c*x + d*y), the render and grid-fit types, the cutoffs and the pixels per unit.
struct GlyphRenderParams {
  float a = 1, b = 0, e = 0;
  float c = 0, d = 1, f = 0;
  int32_t renderType = 0;   // 0 grey coverage
  int32_t gridFitType = 0;  // 3: the stem fitter adjusts the points first
  float outsideCutoff = -0.56f;
  float insideCutoff = 0.5f;
  float unitPixels = 0;
};

struct RasterContext;
RasterContext* createRasterContext(void* userData);
void destroyRasterContext(RasterContext* context);
void* rasterContextUserData(const RasterContext* context);

// Renders the glyph into the image (whose size the caller chose): nothing for a zero dimension; otherwise the
// pixels are cleared first and stay clear for a missing glyph or a wrong magic.
void renderGlyph(RasterContext* context, const NormalizedGlyph* glyph, const GlyphRenderParams& params,
                 GlyphImage* image);

// ---- the stages, exposed for their tests ----

struct DistanceGrid {
  int32_t width = 0, height = 0;  // samples
  float cw = 1, ch = 1;           // sample spacing in pixels
  float sx = 1, sy = 1;           // samples per pixel
  float* samples = nullptr;       // width * height, row by row
};
// The distance every sample starts at (as -kFarDistance): farther lines never reach it.
constexpr float kFarDistance = 1000.0f;
// A grid of the given size with unit spacing, every sample -kFarDistance; freed by freeDistanceGrid.
DistanceGrid makeDistanceGrid(int32_t width, int32_t height);
void freeDistanceGrid(DistanceGrid& grid);

struct FlatPoint {
  int32_t kind;  // 0 move, 1 line
  float x, y;
};
struct FlatOutline {
  uint32_t kind = 0;
  float strokeWidth = 0;
  int32_t pointCount = 0;
  FlatPoint* points = nullptr;
};
// The most lines a curve becomes: the deviation of a curve far larger than any image would otherwise ask
// for an unbounded number of them.
constexpr int32_t kMaxCurveLines = 2048;
// The number of lines a curve of this deviation (pixels) becomes: trunc(sqrt(5 * deviation)) + 1.
int32_t curveLineCount(float deviation);
// Maps the points with the params' matrix (the stem fitter at grid-fit type 3) and replaces every curve by
// lines. False when the fitter failed (nothing is allocated then).
bool flattenOutline(const NormalizedGlyph& glyph, const GlyphRenderParams& params, FlatOutline& out);
void freeFlatOutline(FlatOutline& outline);
// Every sample within the band radius of a line or a line's end point keeps the smallest distance, as a
// non-positive number.
void accumulateDistances(DistanceGrid& grid, const FlatOutline& outline, float radius);
// Samples inside the outline (nonzero winding, counted modulo 256) have their sign inverted.
void markInsideSamples(DistanceGrid& grid, const FlatOutline& outline);
// Maps every sample through the cutoffs to a coverage byte.
void distancesToCoverage(const DistanceGrid& grid, float outsideCutoff, float insideCutoff, uint8_t* pixels);

// The stem fitter of ideographic glyphs (stem_fitter.cpp), called at grid-fit type 3 with the transformed
// points: moves their horizontal and vertical stems onto the pixel grid, widens thin ones towards one pixel
// and interpolates the other points; false (the glyph is not drawn) when the outline does not begin with
// a move.
bool fitStems(OutlinePoint* points, uint32_t count, const GlyphRenderParams& params);

}  // namespace textclassic::advanced
