// Runs the stem fitter of ideographic glyphs over an arbitrary outline: point kinds (three valid ones and
// others), up to 512 points with coordinates as small fixed-point values or, where a flag byte asks, raw
// float bits (infinities and NaNs included), the pixel transform and the unit size. Every read and write
// must stay inside the points and every float-to-integer step be defined; the fitted points are read back.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/byte_input.h"
#include "text/classic/advanced/glyph_raster.h"

using namespace textclassic::advanced;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tarro::fuzzing::ByteInput in(data, size);
  GlyphRenderParams params;
  params.a = in.scaledOrRawFloat(1 / 16.0f);
  params.b = in.scaledOrRawFloat(1 / 16.0f);
  params.e = in.scaledOrRawFloat(1 / 16.0f);
  params.c = in.scaledOrRawFloat(1 / 16.0f);
  params.d = in.scaledOrRawFloat(1 / 16.0f);
  params.f = in.scaledOrRawFloat(1 / 16.0f);
  params.gridFitType = 3;
  params.unitPixels = in.scaledOrRawFloat(1 / 16.0f);
  uint32_t count = static_cast<uint32_t>(in.byte() << 8 | in.byte()) % 513;
  std::vector<OutlinePoint> points(count);
  for (OutlinePoint& p : points) {
    uint8_t kind = in.byte();
    p.kind = kind < 0xF0 ? kind % 3 : static_cast<int32_t>(kind) - 0xF8;  // a few kinds out of range too
    p.x = in.scaledOrRawFloat(1 / 1024.0f);
    p.y = in.scaledOrRawFloat(1 / 1024.0f);
    p.cx = in.scaledOrRawFloat(1 / 1024.0f);
    p.cy = in.scaledOrRawFloat(1 / 1024.0f);
  }
  fitStems(points.data(), count, params);
  volatile float sum = 0;
  for (const OutlinePoint& p : points) sum = sum + p.x + p.y + p.cx + p.cy;
  return 0;
}
