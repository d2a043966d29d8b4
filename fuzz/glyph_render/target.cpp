// Renders an arbitrary unit-square glyph through the distance-field rasteriser: the input gives the image
// size (up to 1023 each way), the pixel transform, the grid-fit type, the cutoffs, the zones and up to 48
// outline points, as small fixed-point values or, where a flag byte asks, as raw float bits (infinities and
// NaNs included). At grid-fit type 3 the stem fitter moves the points first. Every write must stay inside
// the image and every float-to-integer step defined.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/byte_input.h"
#include "text/classic/advanced/glyph_raster.h"

using namespace textclassic::advanced;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tarro::fuzzing::ByteInput in(data, size);
  uint16_t width = static_cast<uint16_t>((in.byte() << 8 | in.byte()) % 1024);
  uint16_t height = static_cast<uint16_t>((in.byte() << 8 | in.byte()) % 1024);
  GlyphRenderParams params;
  params.a = in.scaledOrRawFloat(1 / 16.0f);
  params.b = in.scaledOrRawFloat(1 / 16.0f);
  params.e = in.scaledOrRawFloat(1 / 16.0f);
  params.c = in.scaledOrRawFloat(1 / 16.0f);
  params.d = in.scaledOrRawFloat(1 / 16.0f);
  params.f = in.scaledOrRawFloat(1 / 16.0f);
  params.gridFitType = in.byte() & 3;
  params.insideCutoff = in.scaledOrRawFloat(1 / 1024.0f);
  params.outsideCutoff = in.scaledOrRawFloat(1 / 1024.0f);
  params.unitPixels = in.scaledOrRawFloat(1 / 16.0f);  // the stem fitter's unit size at grid-fit type 3
  uint32_t count = in.byte() % 49;
  std::vector<uint8_t> bytes(kNormalizedGlyphHeaderSize + 20 * count);
  auto* glyph = reinterpret_cast<NormalizedGlyph*>(bytes.data());
  glyph->magic = in.byte() == 0x55 ? 0 : kNormalizedGlyphMagic;
  glyph->totalSize = static_cast<uint32_t>(bytes.size());
  glyph->pointsOffset = kNormalizedGlyphHeaderSize;
  glyph->pointCount = count;
  glyph->xZonePos = in.scaledOrRawFloat(1 / 1024.0f);
  glyph->xZoneSize = in.scaledOrRawFloat(1 / 1024.0f);
  glyph->zoneFlags = in.byte();
  OutlinePoint* points = glyph->points();
  for (uint32_t i = 0; i < count; ++i) {
    points[i].kind = in.byte() % 4;  // 3 is no kind at all
    points[i].x = in.scaledOrRawFloat(1 / 256.0f);
    points[i].y = in.scaledOrRawFloat(1 / 256.0f);
    points[i].cx = in.scaledOrRawFloat(1 / 256.0f);
    points[i].cy = in.scaledOrRawFloat(1 / 256.0f);
  }
  GlyphImage* image = allocateGlyphImage(0, width, height, 12);
  renderGlyph(nullptr, glyph, params, image);
  volatile uint32_t sum = 0;
  for (uint32_t i = 0; i < glyphImagePixelBytes(*image); ++i) sum = sum + image->pixels[i];
  freeGlyphImage(image);
  return 0;
}
