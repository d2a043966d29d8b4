// Runs the stem fitter of ideographic glyphs over an arbitrary outline: point kinds (three valid ones and
// others), up to 512 points with coordinates as small fixed-point values or, where a flag byte asks, raw
// float bits (infinities and NaNs included), the pixel transform and the unit size. Every read and write
// must stay inside the points and every float-to-integer step be defined; the fitted points are read back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/byte_input.h"
#include "text/classic/advanced/glyph_raster.h"

namespace {

using namespace textclassic::advanced;

float value(tarro::fuzzing::ByteInput& in, float scale) {
  uint8_t mode = in.byte();
  if (mode == 0xFF) {
    uint32_t bits = in.u32();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  int16_t fixed = static_cast<int16_t>(in.byte() << 8 | mode);
  return static_cast<float>(fixed) * scale;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tarro::fuzzing::ByteInput in(data, size);
  GlyphRenderParams params;
  params.a = value(in, 1 / 16.0f);
  params.b = value(in, 1 / 16.0f);
  params.e = value(in, 1 / 16.0f);
  params.c = value(in, 1 / 16.0f);
  params.d = value(in, 1 / 16.0f);
  params.f = value(in, 1 / 16.0f);
  params.gridFitType = 3;
  params.unitPixels = value(in, 1 / 16.0f);
  uint32_t count = static_cast<uint32_t>(in.byte() << 8 | in.byte()) % 513;
  std::vector<OutlinePoint> points(count);
  for (OutlinePoint& p : points) {
    uint8_t kind = in.byte();
    p.kind = kind < 0xF0 ? kind % 3 : static_cast<int32_t>(kind) - 0xF8;  // a few kinds out of range too
    p.x = value(in, 1 / 1024.0f);
    p.y = value(in, 1 / 1024.0f);
    p.cx = value(in, 1 / 1024.0f);
    p.cy = value(in, 1 / 1024.0f);
  }
  fitStems(points.data(), count, params);
  volatile float sum = 0;
  for (const OutlinePoint& p : points) sum = sum + p.x + p.y + p.cx + p.cy;
  return 0;
}
