// The reverse code table of engine fonts for reading static text back as characters.
#include "player/movie/text/static_text_walk.h"

namespace coreplayer {

uint16_t FontCodeTable::codeForGlyph(EngineGlyphLookup* font, int32_t glyph) {
  if (!font) return kNoCharacterCode;
  if (!built_) {
    built_ = true;
    const int32_t count = font->glyphCount();
    // A font reporting a negative or absurd count gets no table rather than an unbounded one: a font has
    // at most one glyph per 16-bit code.
    if (count <= 0 || count > 0x10000) return kNoCharacterCode;
    codes_.assign(static_cast<size_t>(count), kNoCharacterCode);
    for (int32_t code = 0xFFFF; code >= 0; code--) {
      int32_t g = 0;
      if (!font->glyphForCode(static_cast<uint32_t>(code), &g)) return kNoCharacterCode;
      if (g > 0 && g < count) codes_[static_cast<size_t>(g)] = static_cast<uint16_t>(code);
    }
  }
  if (glyph < 0 || static_cast<size_t>(glyph) >= codes_.size()) return kNoCharacterCode;
  return codes_[static_cast<size_t>(glyph)];
}

}  // namespace coreplayer
