// Reads arbitrary bytes as a DefineFont2 or DefineFont3 font's data after its id: the first byte picks the
// tag (odd: DefineFont3), the next two the character asked for; the rest is the font. The glyph table is
// read, the character's outline built and the font's identity hash computed. Every read must stay inside
// the font's bytes (a private copy, so the sanitizer sees a read past it); damage must be reported, never
// crash or hang.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "player/movie/swf/font_glyphs.h"
#include "text/classic/advanced/glyph_sources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace textclassic::advanced;
  if (size < 3 || size > (1u << 20)) return 0;
  uint16_t tag = (data[0] & 1) ? 75 : 48;
  int32_t code = data[1] << 8 | data[2];
  std::vector<uint8_t> font(data + 3, data + size);
  coreplayer::FontGlyphTable table;
  if (!coreplayer::FontGlyphTable::parse(tag, font.data(), static_cast<int32_t>(font.size()), &table))
    return 0;
  bool corrupt = false;
  volatile uint32_t hash = glyphTableIdentityHash(table, &corrupt);
  (void)hash;
  EmOutline outline;
  if (outlineFromGlyphTable(table, tag, code, &outline, &corrupt)) {
    NormalizedGlyph* glyph = buildNormalizedGlyph(outline);
    freeNormalizedGlyph(glyph);
  }
  freeEmOutlinePoints(outline);
  return 0;
}
