// The glyph tables of an outline font character (DefineFont, DefineFont2, DefineFont3) as the static-text
// build reads them: the glyph count, the offset table (16- or 32-bit entries) and the code table (8- or
// 16-bit codes). Every offset and code read is checked against the font's data; nothing is trusted.
#pragma once

#include <cstdint>

namespace coreplayer {

struct CharacterDef;

// The bytes of a definition's data present in its movie buffer: false when it has none.
bool characterData(const CharacterDef* def, const uint8_t** data, int32_t* length);

struct FontGlyphTable {
  const uint8_t* data = nullptr;  // the font's data, after its id
  int32_t length = 0;
  int32_t glyphCount = 0;
  int32_t offsetTable = 0;  // start of the offset table; glyph offsets count from here
  int32_t codeTable = -1;   // -1 without one
  bool wideOffsets = false;
  bool wideCodes = false;
  int32_t emSquare = 1024;  // 20480 for DefineFont3

  // False for a character that is no outline font of these tags, or whose header does not fit its data.
  static bool read(const CharacterDef* font, FontGlyphTable* out);
  // The same over a font tag's data after its id.
  static bool parse(uint16_t tagCode, const uint8_t* data, int32_t length, FontGlyphTable* out);
  // The start of glyph `index`'s shape in `data`: an entry beyond the data counts as offset 0; -1 when the
  // shape does not lie within the data; `corrupt` set for a negative 32-bit offset.
  int32_t glyphShape(int32_t index, bool* corrupt) const;
  // The character code of a glyph; -1 when the code table cannot give it.
  int32_t glyphCode(int32_t index) const;
};

// The glyph whose code is `code` in a sorted code table of `length` bytes (8- or 16-bit little-endian codes,
// one per glyph of `count`), by bisection; -1 when no glyph has it. Only entries inside the table are read.
int32_t findSortedCode(const uint8_t* codes, int32_t length, int32_t count, bool wide, uint32_t code);

// The sorted code table of an outline font character: that of DefineFont2 and DefineFont3 after their offset
// table, and of DefineFont the one of the font-info tag that completed it.
struct SortedCodes {
  const uint8_t* codes = nullptr;
  int32_t length = 0;  // bytes present
  int32_t count = 0;   // glyphs
  bool wide = false;

  // False for a font without such a table (DefineFont4 among them).
  static bool of(const CharacterDef* font, SortedCodes* out);
  // The glyph of the code, -1 when none.
  int32_t find(uint32_t code) const { return findSortedCode(codes, length, count, wide, code); }
};

}  // namespace coreplayer
