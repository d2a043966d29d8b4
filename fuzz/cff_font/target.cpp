// Opens arbitrary bytes as a font's CFF data and walks what glyph scaling asks of it: the font dict of every
// glyph (CID-keyed fonts), every charstring's range and a sample of global and local subroutines. Then the
// same bytes become the 'CFF ' table of an OpenType font, and the first glyphs go through a font instance:
// outlines in every curve format and images in every render mode, hinted or not, under a transform the first
// byte's high nibble picks (its low nibble makes the allocator refuse every n-th request). The bytes are a
// private heap copy, so any read outside them is caught; the walks take at most 256 glyphs and the instance
// four, each glyph program bounded by its step budget; all blocks must be back with the allocator at the end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/counting_engine_allocator.h"
#include "tests/text/engine/font_builder.h"
#include "text/engine/fontengine/cff/cff_font.h"
#include "text/engine/fontengine/face/byte_source.h"
#include "text/engine/fontengine/face/font_face.h"
#include "text/engine/fontengine/face/memory_font_source.h"
#include "text/engine/fontengine/instance/font_instance.h"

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

FontTransform transformFor(uint32_t pick) {
  constexpr int32_t kSizes[4] = {16, 7, 48, 300};
  const int32_t s = kSizes[pick >> 2 & 3] * 65536;
  switch (pick & 3) {
    case 1:
      return {0, s, -s, 0, 0x8000, -0x4000};  // a quarter turn
    case 2:
      return {-s, 0, s / 3, s, 3 * 65536, 0};  // mirrored and sheared
    case 3:
      return {s * 3 / 5, s * 4 / 5, -s * 4 / 5, s * 3 / 5, 0x1234, 0x5678};  // rotated
    default:
      return {s, 0, 0, s, 0, 0};
  }
}

void scaleGlyphs(fuzzsupport::CountingEngineAllocator* allocator, const std::vector<uint8_t>& cff,
                 uint32_t pick) {
  fonttest::Tables tables = fonttest::minimalFont();
  tables["CFF "] = cff;
  const std::vector<uint8_t> font = fonttest::sfnt(tables, 0x4F54544F);
  EngineError status = 0;
  FontSource* source =
      createMemoryFontSource(&allocator->base, &status, font.data(), int64_t(font.size()), 0, nullptr);
  FontFace* face = source ? FontFace::open(&allocator->base, &status, source, 0, nullptr) : nullptr;
  FontInstance* instance =
      face ? FontInstance::create(&allocator->base, &status, face, &allocator->base, 1, 0) : nullptr;
  if (instance) {
    const FontTransform t = transformFor(pick);
    GlyphOutline outline{};
    GlyphBitmap bitmap{};
    const uint32_t glyphs = instance->glyphCount() < 4 ? instance->glyphCount() : 4;
    for (uint32_t g = 0; g < glyphs; ++g) {
      EngineError caller = 0;
      instance->setRenderFlags(&caller, static_cast<int32_t>(g & 3));
      for (int32_t format = 0; format <= 3; ++format) {
        instance->setCurveFormat(&caller, format);
        instance->glyphOutline(&caller, g, t, &outline);
      }
      for (int32_t mode = 0; mode <= 2; ++mode) {
        instance->setRenderMode(&caller, mode);
        instance->renderGlyph(&caller, g, t, &bitmap);
      }
    }
    releaseBlock(&allocator->base, outline.buffer);
    releaseBlock(&allocator->base, bitmap.buffer);
    FontInstance::destroy(instance);
  }
  FontFace::close(face);
  releaseFontSource(source);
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
  scaleGlyphs(&allocator, bytes, data[0] >> 4);
  if (allocator.live != 0) std::abort();
  return 0;
}
