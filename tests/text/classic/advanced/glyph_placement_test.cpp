// Glyph placement: the scales and shifts of zone fitting, the image box, the rotated path and re-placing a
// stored image at a new pen position.
#include <gtest/gtest.h>

#include <cmath>

#include "text/classic/advanced/glyph_placement.h"

namespace textclassic::advanced {
namespace {

// A header with unit normalisation (em size 1 unit, no offsets) and the given zones in em fractions.
NormalizedGlyph header(float xPos, float xSize, float yPos, float ySize, uint32_t flags) {
  NormalizedGlyph g{};
  g.magic = kNormalizedGlyphMagic;
  g.totalSize = g.pointsOffset = kNormalizedGlyphHeaderSize;
  g.scale = 1;
  g.emSizeScaled = 1;
  g.xZonePos = xPos;
  g.xZoneSize = xSize;
  g.yZonePos = yPos;
  g.yZoneSize = ySize;
  g.zoneFlags = flags;
  return g;
}

GlyphRenderRequest at(float size, int32_t fit, float x = 0, float y = 0) {
  GlyphRenderRequest r;
  r.size = size;
  r.gridFitType = fit;
  r.x = r.centerX = x;
  r.y = r.centerY = y;
  return r;
}

TEST(GlyphPlacementTest, PixelFittingMakesZoneSizesWhole) {
  struct Case {
    float zone;    // zone size in pixels at 10 px
    float xScale;  // expected fitted x scale
    float yScale;  // expected fitted y scale
  } cases[] = {
      {2.4f, 10 * 2 / 2.4f, 10 * 3 / 2.4f},  // widths round to nearest, heights up unless below .2
      {2.6f, 10 * 3 / 2.6f, 10 * 3 / 2.6f},
      {2.1f, 10 * 2 / 2.1f, 10 * 2 / 2.1f},
      {2.3f, 10 * 2 / 2.3f, 10 * 3 / 2.3f},
  };
  for (const Case& c : cases) {
    NormalizedGlyph g = header(0, c.zone / 10, 0, c.zone / 10, 3);
    PlacedGlyph p = placeGlyph(&g, at(10, kGridFitPixel), true);
    EXPECT_FLOAT_EQ(p.params.a, c.xScale) << c.zone;
    EXPECT_FLOAT_EQ(p.params.d, c.yScale) << c.zone;
    EXPECT_EQ(p.placement.flags, kPlacementFitted | kPlacementXZone | kPlacementYZone);
    EXPECT_EQ(p.box.variant, 1);
  }
  // Without grid fitting nothing changes, and a zone of zero pixels keeps the scale.
  NormalizedGlyph g = header(0, 0.24f, 0, 0.01f, 3);
  EXPECT_FLOAT_EQ(placeGlyph(&g, at(10, kGridFitNone), true).params.a, 10);
  EXPECT_FLOAT_EQ(placeGlyph(&g, at(10, kGridFitPixel), true).params.d, 10);
}

TEST(GlyphPlacementTest, ZoneEdgesMoveToPixelCentresOrJustBelow) {
  // An x zone at 10.3 px from the pen (zone width whole, so the scale stays 10).
  NormalizedGlyph g = header(1.03f, 0.2f, 0, 0, 1);
  PlacedGlyph centres = placeGlyph(&g, at(10, kGridFitPixel, 0.5f, 0), true);
  EXPECT_NEAR(centres.adjust.shiftX, 0.2f, 1e-5);
  PlacedGlyph legacy = placeGlyph(&g, at(10, kGridFitPixel), false);
  EXPECT_NEAR(legacy.adjust.shiftX, 0.195f, 1e-5);
  // The edge then lies at the pixel centre 10.5 (bx + 10.3 + shift) inside the box.
  EXPECT_NEAR(centres.params.e + centres.box.x + 10.3f, 10.5f, 1e-5);
  EXPECT_NEAR(legacy.params.e + legacy.box.x + 10.3f, 10.495f, 1e-5);

  // Subpixel fitting turns a shift of 0.4 into one of 0.4 - 1/3, variant 0; a shift of -0.3 into
  // -0.3 + 1/3, variant 2.
  NormalizedGlyph s = header(1.01f, 0.2f, 0, 0, 1);  // edge at 10.1 from the pen
  PlacedGlyph sub = placeGlyph(&s, at(10, kGridFitSubpixel, -0.005f, 0), false);
  EXPECT_NEAR(sub.adjust.shiftX, 0.4f - 1.0f / 3, 1e-5);
  EXPECT_EQ(sub.box.variant, 0);
  EXPECT_EQ(sub.placement.flags & (kPlacementSubpixel | kPlacementThirds),
            kPlacementSubpixel | kPlacementThirds);
  PlacedGlyph sub2 = placeGlyph(&s, at(10, kGridFitSubpixel, 0.695f, 0), false);
  EXPECT_NEAR(sub2.adjust.shiftX, -0.3f + 1.0f / 3, 1e-5);
  EXPECT_EQ(sub2.box.variant, 2);
}

TEST(GlyphPlacementTest, BoxAndPenSnapping) {
  NormalizedGlyph g = header(0, 0, 0, 0, 0);
  g.offsetX = 0.1f;
  g.offsetY = 0.2f;
  PlacedGlyph p = placeGlyph(&g, at(20, kGridFitNone, 30.25f, 40.75f), false);
  EXPECT_EQ(p.box.width, 21);
  EXPECT_EQ(p.box.height, 21);
  // Origin (30.25 - 2, 40.75 - 4), the box at floor(origin + 0.5).
  EXPECT_EQ(p.box.x, 28);
  EXPECT_EQ(p.box.y, 37);
  EXPECT_FLOAT_EQ(p.params.e, 28.25f - 28);
  EXPECT_FLOAT_EQ(p.params.f, 36.75f - 37);
  EXPECT_EQ(p.box.variant, 0);
  EXPECT_FLOAT_EQ(p.params.unitPixels, 20);
  // Pen-only fitting moves the transform by the pen's rounding and keeps type 3 for the stem fitter.
  PlacedGlyph pen = placeGlyph(&g, at(20, kGridFitPen, 30.25f, 40.75f), false);
  EXPECT_FLOAT_EQ(pen.params.e, 0.25f - 0.25f);
  EXPECT_FLOAT_EQ(pen.params.f, -0.25f + 0.25f);
  EXPECT_EQ(pen.params.gridFitType, kGridFitPen);
  // Thirds widen the box by 2/3 and move its left edge.
  NormalizedGlyph z = header(0, 0.1f, 0, 0, 1);
  PlacedGlyph thirds = placeGlyph(&z, at(20, kGridFitSubpixel, 30.25f, 0), false);
  EXPECT_EQ(thirds.box.width, 21);  // trunc(20 + 1.6666666)
  // dpi other than 72 scales the size.
  GlyphRenderRequest r = at(20, kGridFitNone);
  r.dpi = 144;
  EXPECT_FLOAT_EQ(placeGlyph(&g, r, false).params.a, 40);
  // A null glyph is an empty box.
  PlacedGlyph none = placeGlyph(nullptr, r, false);
  EXPECT_EQ(none.box.width, 0);
  EXPECT_EQ(none.box.height, 0);
}

TEST(GlyphPlacementTest, RotatedGlyphsAreNotFitted) {
  NormalizedGlyph g = header(0.3f, 0.24f, 0.1f, 0.21f, 3);
  GlyphRenderRequest r = at(10, kGridFitPixel, 50, 60);
  r.rotation = static_cast<float>(M_PI / 2);
  PlacedGlyph p = placeGlyph(&g, r, false);
  EXPECT_EQ(p.params.gridFitType, kGridFitNone);
  EXPECT_EQ(p.placement.flags, 0u);
  EXPECT_NEAR(p.params.a, 0, 1e-5);
  EXPECT_NEAR(p.params.b, -10, 1e-5);
  EXPECT_NEAR(p.params.c, 10, 1e-5);
  EXPECT_NEAR(p.params.d, 0, 1e-5);
  // The corners span [-10, 0] x [0, 10]: 11 pixels each way.
  EXPECT_EQ(p.box.width, 11);
  EXPECT_EQ(p.box.height, 11);
  EXPECT_EQ(p.box.x, 40);
  EXPECT_EQ(p.box.y, 60);
  GlyphRenderRequest flat = r;
  flat.scaleY = 0;
  PlacedGlyph zero = placeGlyph(&g, flat, false);
  EXPECT_EQ(zero.params.a, 0);
  EXPECT_EQ(zero.params.d, 0);
}

TEST(GlyphPlacementTest, ReplacingAtTheStoredPenGivesTheSameBox) {
  NormalizedGlyph g = header(0.33f, 0.237f, 0.12f, 0.213f, 3);
  g.offsetX = 0.05f;
  g.offsetY = 0.15f;
  for (int32_t fit : {kGridFitNone, kGridFitPixel, kGridFitSubpixel}) {
    for (bool centres : {false, true}) {
      GlyphRenderRequest r = at(13.25f, fit, 101.37f, -44.81f);
      r.scaleX = 1.5f;
      PlacedGlyph p = placeGlyph(&g, r, centres);
      int32_t metrics[12];
      storePlacement(p.placement, metrics);
      Replacement again = replaceGlyph(r, loadPlacement(metrics), centres);
      EXPECT_EQ(again.box.x, p.box.x) << fit << centres;
      EXPECT_EQ(again.box.y, p.box.y) << fit << centres;
      EXPECT_EQ(again.box.variant, p.box.variant) << fit << centres;
      EXPECT_EQ(again.adjust.shiftX, p.adjust.shiftX);
      EXPECT_EQ(again.adjust.shiftY, p.adjust.shiftY);
      for (int k = 0; k < 4; ++k) EXPECT_EQ(again.adjust.emScales[k], p.adjust.emScales[k]);
      // A pen one pixel to the right moves the box by one.
      r.x += 1;
      EXPECT_EQ(replaceGlyph(r, p.placement, centres).box.x, p.box.x + 1);
    }
  }
}

TEST(GlyphPlacementTest, FromAnOutlineUsesItsBoxAndZones) {
  EmOutline outline;
  outline.xMax = 512;
  outline.yMax = 1024;
  outline.zoneFlags[0] = 2;
  outline.zoneValues[1] = 0;
  outline.zoneValues[3] = (15 << 10) | 512;  // 0.25 em
  GlyphRenderRequest r = at(12, kGridFitPixel);
  PlacedGlyph p = placeFromOutline(outline, r, true);
  NormalizedGlyph h = normalizedHeader(outline);
  EXPECT_FLOAT_EQ(p.params.unitPixels, 12 / h.emSizeScaled);
  // 0.25 em at 12 px is 3 pixels: already whole.
  EXPECT_FLOAT_EQ(p.params.d, 12 / h.emSizeScaled);
  EXPECT_EQ(p.placement.flags, kPlacementFitted | kPlacementYZone);
}

}  // namespace
}  // namespace textclassic::advanced
