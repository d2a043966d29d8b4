// Glyph records composited into spans (the plain and the corrected blend, the row list and its cursor,
// the skipped records), the solid span blend, the coverage-correction rows and the pen rules of drawing.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "render/soft/glyph_fill.h"
#include "text/classic/advanced/glyph_run.h"
#include "text/classic/advanced/mardle_renderer.h"

namespace textclassic::advanced {
namespace {

using coreplayer::RPixel;

RPixel pixel(uint32_t b, uint32_t g, uint32_t r, uint32_t a) {
  return {g << 16 | b, a << 16 | r};
}

// Records whose images are of `width` x `height` filled with one coverage byte.
class GlyphRunTest : public ::testing::Test {
 protected:
  GlyphRecord& add(int32_t x0, int32_t y0, uint16_t width, uint16_t height, uint8_t coverage, uint32_t color,
                   bool correct = false, uint8_t k = 0) {
    GlyphRecord r;
    r.image = allocateGlyphImage(0, width, height, 0);
    r.image->refCount = 1;
    for (uint32_t i = 0; i < uint32_t(width) * height; i++) r.image->pixels[i] = coverage;
    r.x0 = x0;
    r.x1 = x0 + width;
    r.y0 = y0;
    r.y1 = y0 + height;
    r.color = color;
    r.correct = correct;
    r.correctionClass = k;
    run->records.push_back(r);
    return run->records.back();
  }
  std::unique_ptr<GlyphRunRecords> run = std::make_unique<GlyphRunRecords>(nullptr);
  GlyphRunState state;
};

TEST_F(GlyphRunTest, PlainBlendCoversAndCoverageZeroLeavesThePixel) {
  add(2, 0, 2, 2, 255, 0xFF102030);
  add(6, 0, 2, 2, 0, 0xFF102030);
  std::vector<RPixel> span(10, pixel(200, 200, 200, 255));
  compositeGlyphSpan(*run, state, 1, 0, 10, span.data());
  // p + (255 (col - (255 p >> 8)) >> 8): full coverage nearly replaces the colour, alpha stays opaque.
  int32_t p = 200, col = 0x30;
  int32_t expect = p + ((255 * (col - ((255 * p) >> 8))) >> 8);
  EXPECT_EQ(span[2].blue(), uint32_t(expect));
  EXPECT_EQ(span[3].blue(), uint32_t(expect));
  EXPECT_EQ(span[2].alpha(), 255u + ((255 * (255 - ((255 * 255) >> 8))) >> 8));
  EXPECT_EQ(span[1], pixel(200, 200, 200, 255));
  EXPECT_EQ(span[6], pixel(200, 200, 200, 255));  // coverage 0
  EXPECT_EQ(span[4], pixel(200, 200, 200, 255));
}

TEST_F(GlyphRunTest, CorrectedBlendOverOpaquePixelsWorksInLinearLight) {
  add(0, 0, 1, 1, 255, 0xFFFFFFFF, true, 7);
  add(1, 0, 1, 1, 0, 0xFFFFFFFF, true, 7);
  add(2, 0, 1, 1, 124, 0xFFFFFFFF, true, 7);
  std::vector<RPixel> span(3, pixel(40, 40, 40, 255));
  compositeGlyphSpan(*run, state, 0, 0, 3, span.data());
  const uint8_t* toLinear = coreplayer::glyphToLinear();
  const uint8_t* toGamma = coreplayer::glyphFromLinear();
  int32_t L = toLinear[255], D = toLinear[40];
  EXPECT_EQ(span[0].blue(), toGamma[D + (((L - D) * 255) >> 8)]);
  EXPECT_EQ(span[0].alpha(), 255u);
  EXPECT_EQ(span[1], pixel(40, 40, 40, 255));
  // Over opaque pixels the uncorrected coverage is used.
  EXPECT_EQ(span[2].red(), toGamma[D + (((L - D) * 124) >> 8)]);

  // Below opaque the row's correction applies to the coverage, then the plain blend.
  std::vector<RPixel> clear(3, pixel(0, 0, 0, 0));
  GlyphRunState fresh;
  compositeGlyphSpan(*run, fresh, 0, 0, 3, clear.data());
  EXPECT_EQ(clear[2].alpha(), uint32_t((coverageCorrectionRow(7)[124] * 255) >> 8));
}

TEST_F(GlyphRunTest, ASpanLeftOfThePreviousRestartsAndFindsEveryGlyph) {
  add(0, 0, 2, 1, 255, 0xFF0000FF);
  add(10, 0, 2, 1, 255, 0xFF0000FF);
  add(20, 0, 2, 1, 255, 0xFF0000FF);
  std::vector<RPixel> right(10), all(30);
  compositeGlyphSpan(*run, state, 0, 20, 30, right.data());
  EXPECT_GT(right[0].blue(), 0u);
  compositeGlyphSpan(*run, state, 0, 0, 30, all.data());
  EXPECT_GT(all[0].blue(), 0u);
  EXPECT_GT(all[10].blue(), 0u);
  EXPECT_GT(all[21].blue(), 0u);
  EXPECT_EQ(all[12].blue(), 0u);
}

TEST_F(GlyphRunTest, RecordsOffTheScanlineAndSpansPastTheLimitDrawNothing) {
  add(0, 5, 4, 2, 255, 0xFFFFFFFF);  // its top lies below scanline 3
  GlyphRecord& shortImage = add(4, 0, 4, 8, 255, 0xFFFFFFFF);
  shortImage.image->height = 2;  // the image is shorter than the distance to its top
  std::vector<RPixel> span(8);
  compositeGlyphSpan(*run, state, 3, 0, 8, span.data());
  for (const RPixel& p : span) EXPECT_EQ(p, RPixel{});
  add(32767, 0, 4, 8, 255, 0xFFFFFFFF);
  std::vector<RPixel> far(4);
  compositeGlyphSpan(*run, state, 3, 32767, 32771, far.data());
  for (const RPixel& p : far) EXPECT_EQ(p, RPixel{});
}

TEST(GlyphRunSolidTest, BlendSolidSpanIsPremultipliedSourceOver) {
  std::vector<RPixel> span(2, pixel(100, 150, 200, 255));
  blendSolidSpan(0x80402010, span.data(), 2);
  for (const RPixel& p : span) {
    EXPECT_EQ(p.blue(), 0x10u + ((128 * 100) >> 8));
    EXPECT_EQ(p.green(), 0x20u + ((128 * 150) >> 8));
    EXPECT_EQ(p.red(), 0x40u + ((128 * 200) >> 8));
    EXPECT_EQ(p.alpha(), 0x80u + ((128 * 255) >> 8));
  }
}

TEST(CoverageCorrectionTest, RowsMeetTheirAnchorsAndAreMonotone) {
  for (int32_t k = 1; k <= 7; k++) {
    const uint8_t* row = coverageCorrectionRow(k);
    EXPECT_EQ(row[0], 0) << k;
    EXPECT_EQ(row[255], 255) << k;
    for (int c = 1; c < 256; c++) EXPECT_LE(row[c - 1], row[c]) << k << " at " << c;
  }
  EXPECT_EQ(coverageCorrectionRow(1)[124], 80);
  EXPECT_EQ(coverageCorrectionRow(7)[124], 160);
  // Dark text is lightened, light text darkened.
  EXPECT_LT(coverageCorrectionRow(1)[200], 200);
  EXPECT_GT(coverageCorrectionRow(7)[60], 60);
}

TEST(GlyphPenTest, PixelFittingQuantisesThePenByTheFontKind) {
  SMardleRenderer r(nullptr, nullptr, nullptr, nullptr, coreplayer::MATRIX::identity(),
                    coreplayer::MATRIX::identity(), 1);
  // Layout x 10.3 through the identity is device x 10.3: round(86.4) / 8 and round(82.4) / 8.
  EXPECT_FLOAT_EQ(quantisePen(r, 10.3f, 4.4f, kGridFitPixel, false).x, 10.75f);
  EXPECT_FLOAT_EQ(quantisePen(r, 10.3f, 4.4f, kGridFitPixel, true).x, 10.25f);
  EXPECT_FLOAT_EQ(quantisePen(r, 10.3f, 4.4f, kGridFitPixel, false).y, 4.0f);
  // Without fitting: half pixels.
  EXPECT_FLOAT_EQ(quantisePen(r, 10.3f, 4.4f, kGridFitNone, false).x, 10.5f);
  EXPECT_FLOAT_EQ(quantisePen(r, 10.3f, 4.4f, kGridFitNone, false).y, 4.5f);
  // At 45 degrees nothing is quantised.
  r.rotation = 0.785398f;
  EXPECT_FLOAT_EQ(quantisePen(r, 10.3f, 4.4f, kGridFitPixel, false).x, 10.3f);
}

}  // namespace
}  // namespace textclassic::advanced
