// Pixel formats: the 16-bit expansion table and ordered dither, the alpha of 32-bit reads, and writers that
// stop at the end of the pixel memory.
#include "render/soft/raster_pixels.h"

#include <gtest/gtest.h>

#include "render/soft/raster_context.h"
#include "render/soft/surface_canvas.h"

namespace coreplayer {
namespace {

RPixel rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return {g << 16 | b, a << 16 | r};
}

class PixelRowTest : public ::testing::Test {
 protected:
  void attach(int32_t format, int32_t w = 8, int32_t h = 4) {
    canvas = std::make_unique<MemoryCanvas>(w, h, format);
    raster.attach(canvas.get(), nullptr, 1);
  }
  void row(int32_t y) {
    raster.pixelRow = y;
    raster.rowPixels = canvas->row(y);
  }
  std::unique_ptr<MemoryCanvas> canvas;
  RRaster raster;
};

TEST(PixelFormat, SixteenBitConversions) {
  EXPECT_EQ(expand555(12 << 10 | 12 << 5 | 12), rgba(95, 95, 95, 255));  // entry 12 is 95, not 103
  EXPECT_EQ(expand555(28), rgba(0, 0, 223, 255));
  EXPECT_EQ(pack555(rgba(255, 8, 7, 255)), 31 << 10 | 1 << 5 | 0);
  // Blue 7: truncated to 0 at dither 0, carried to 1 by any dither above 0.
  EXPECT_EQ(pack555Dithered(rgba(0, 0, 7, 255), 0), 0);
  for (uint32_t d = 1; d < 8; d++) EXPECT_EQ(pack555Dithered(rgba(0, 0, 7, 255), d), 1);
  EXPECT_EQ(packPixel(expandPixel(0x80402010)), 0x80402010u);
}

TEST_F(PixelRowTest, DitheredWhiteStaysWhite) {
  attach(kPixelRgb555);
  RPixel white[8];
  std::fill(white, white + 8, rgba(255, 255, 255, 255));
  for (int32_t y = 0; y < 4; y++) {
    row(y);
    raster.writeRow(&raster, 0, 8, white, false);
    const uint16_t* p = reinterpret_cast<const uint16_t*>(canvas->row(y));
    for (int x = 0; x < 8; x++) EXPECT_EQ(p[x], 0x7FFF) << x << "," << y;
  }
}

TEST_F(PixelRowTest, FlattenedAlphaReadsOpaqueOnlyWithoutAlphaChannel) {
  for (int32_t format : {kPixelRgb32, kPixelArgb32}) {
    attach(format);
    *canvas->pixel32(2, 1) = 0x00102030;
    row(1);
    raster.flattenAlpha = true;
    RPixel p;
    raster.readRow(&raster, 2, 3, &p);
    EXPECT_EQ(p.alpha(), format == kPixelRgb32 ? 255u : 0u);
    EXPECT_EQ(p.red(), 0x10u);
  }
}

TEST_F(PixelRowTest, WritersStopAtTheEndOfThePixelMemory) {
  attach(kPixelArgb32, 4, 2);
  RPixel red[8];
  std::fill(red, red + 8, rgba(255, 0, 0, 255));
  row(1);
  raster.writeRow(&raster, 3, 8, red, false);  // starts at the last pixel: writes exactly it
  EXPECT_EQ(*canvas->pixel32(3, 1), 0xFFFF0000u);
  EXPECT_EQ(*canvas->pixel32(2, 1), 0u);
  // A solid fill whose last pixel would lie past the memory writes nothing.
  RColor fill;
  fill.setSolid(nullptr, 0, 0, 255, 255);
  fill.build(&raster);
  fill.drawRun(&fill, 2, 6, true);
  EXPECT_EQ(*canvas->pixel32(2, 1), 0u);
  fill.drawRun(&fill, 0, 3, true);
  EXPECT_EQ(*canvas->pixel32(0, 1), 0xFF0000FFu);
}

TEST(ColorRecord, SolidPremultipliesBelowFullAlpha) {
  RColor c;
  c.setSolid(nullptr, 200, 100, 50, 255);
  EXPECT_EQ(c.mode, 0);
  EXPECT_EQ(c.colorPixel(), rgba(200, 100, 50, 255));
  c.setSolid(nullptr, 200, 100, 50, 254);
  EXPECT_EQ(c.mode, 1);
  EXPECT_EQ(c.colorPixel(), rgba(199, 99, 49, 254));
  ColorTransform half;
  half.alphaMul = 128;
  half.updateFlags();
  c.setSolid(&half, 255, 255, 255, 255);
  EXPECT_EQ(c.colorPixel(), rgba(127, 127, 127, 127));  // alpha 255 * 128 >> 8, then premultiplied
  c.setType(RColor::kErase);
  c.setType(c.savedType);
  EXPECT_EQ(c.type, RColor::kSolid);
}

}  // namespace
}  // namespace coreplayer
