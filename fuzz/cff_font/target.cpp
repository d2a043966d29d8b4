// Opens arbitrary bytes as a font's CFF data and walks what glyph scaling asks of it: the font dict of every
// glyph (CID-keyed fonts), every charstring's range and a sample of global and local subroutines. The first
// byte makes the allocator refuse every n-th request. The bytes are a private heap copy, so any read outside
// them is caught; every walk is bounded by the input's length and the first 256 glyphs, so one input costs
// bounded time; all blocks must be back with the allocator at the end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/counting_engine_allocator.h"
#include "text/engine/fontengine/cff/cff_font.h"
#include "text/engine/fontengine/face/byte_source.h"

namespace {

using namespace fontengine;

uint64_t walk(CffFont* font, EngineError* status) {
  uint64_t total = 0;
  const uint32_t glyphs = font->glyphCount() < 256 ? font->glyphCount() : 256;
  for (uint32_t g = 0; g < glyphs; ++g) {
    *status = 0;
    if (font->cidKeyed) font->selectFontDict(g);
    total += font->charstring(g).length;
    total += font->fontMatrix[0] + font->blueValues.count + font->stemSnapV.count;
  }
  for (int32_t n : {-32768, -1131, -107, -1, 0, 1, 1131, 32767}) {
    *status = 0;
    total += font->globalSubr(n).length + font->localSubr(n).length;
  }
  return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzzsupport::CountingEngineAllocator allocator;
  allocator.refuseEvery = data[0] & 0x0F;
  std::vector<uint8_t> bytes(data + 1, data + size);
  EngineError status = 0;
  ByteSource* source = openMemoryByteSource(&allocator.base, &status, bytes.data(), int64_t(bytes.size()));
  if (source) {
    FontStream stream{};
    stream.init(source, &status);
    if (CffFont* font = CffFont::open(&allocator.base, &status, &stream)) {
      volatile uint64_t sink = walk(font, &status);
      (void)sink;
      font->close();
    }
    releaseByteSource(source);
  }
  if (allocator.live != 0) std::abort();
  return 0;
}
