// Composites an arbitrary list of glyph records (boxes, colours, blends and coverage images that need not
// agree with their boxes) into a fixed span buffer over arbitrary scanlines and spans, as the software
// renderer's glyph-coverage record does: every read must stay inside the images and every write inside the
// span.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/byte_input.h"
#include "text/classic/advanced/glyph_run.h"

namespace {

using namespace textclassic::advanced;

int32_t coordinate(tarro::fuzzing::ByteInput& in) {
  return static_cast<int16_t>(in.byte() << 8 | in.byte());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tarro::fuzzing::ByteInput in(data, size);
  GlyphRunRecords run(nullptr);
  uint32_t records = in.byte() % 24;
  for (uint32_t i = 0; i < records; i++) {
    GlyphRecord r;
    r.x0 = coordinate(in);
    r.x1 = coordinate(in);
    r.y0 = coordinate(in);
    r.y1 = coordinate(in);
    r.color = in.u32();
    r.correct = in.byte() & 1;
    r.correctionClass = in.byte();
    if (in.byte() != 0) {
      uint16_t width = in.byte() % 65, height = in.byte() % 65;
      r.image = allocateGlyphImage(0, width, height, 0);
      r.image->refCount = 1;
      for (uint32_t p = 0; p < uint32_t(width) * height; p++) r.image->pixels[p] = in.byte();
    }
    run.records.push_back(r);
  }
  std::vector<coreplayer::RPixel> span(256);
  for (auto& p : span) p = {in.u32() & 0x00FF00FF, in.u32() & 0x00FF00FF};
  GlyphRunState state;
  for (int spans = 0; spans < 16 && !in.empty(); spans++) {
    int32_t y = coordinate(in);
    int32_t x0 = coordinate(in) * 2;
    int32_t x1 = x0 + in.byte();
    compositeGlyphSpan(run, state, y, x0, x1, span.data());
  }
  return 0;
}
