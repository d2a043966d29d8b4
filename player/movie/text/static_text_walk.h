// The static-text glyph walk that every read-back of static text shares (DefineText and DefineText2
// records, every field bounded by the character's data), the layout bounds of one glyph, the bounds of a
// node's selected glyphs, the code flags of the font-info records, the reverse code table of engine fonts
// (glyph index -> character code, which the font engine lacks: it maps codes to glyphs only), and the
// per-glyph selection of a static-text node.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "player/movie/geom/matrix.h"
#include "player/movie/geom/srect.h"

namespace coreplayer {

// Flags byte of DefineFontInfo and DefineFontInfo2. Shift-JIS codes are bit 4, as the format defines it
// and as stored movies set it; bit 5 marks 8-bit codes in a system encoding and says nothing about the
// width of a code.
constexpr uint8_t kFontInfoWideCodes = 0x01;
constexpr uint8_t kFontInfoShiftJis = 0x10;
// Flags byte of a DefineText/DefineText2 record (0 is the end record; bit 7 is always set).
constexpr uint8_t kTextHasXOffset = 0x01;
constexpr uint8_t kTextHasYOffset = 0x02;
constexpr uint8_t kTextHasColor = 0x04;
constexpr uint8_t kTextHasFont = 0x08;
// Flags byte of DefineFont2 and DefineFont3.
constexpr uint8_t kFontHasLayout = 0x80;
constexpr uint8_t kFontShiftJis = 0x40;
constexpr uint8_t kFontWideOffsets = 0x08;
constexpr uint8_t kFontWideCodes = 0x04;

struct CharacterDef;

// The bytes of a font's DefineFontInfo/2 record (from its name length) present in the movie; false
// without such a record.
bool fontInfoData(const CharacterDef* font, const uint8_t** data, int32_t* length);

// The code a glyph with no character stands for.
constexpr uint16_t kNoCharacterCode = 0xFFFF;

// An engine font as the reverse table sees it.
class EngineGlyphLookup {
 public:
  virtual ~EngineGlyphLookup() = default;
  virtual int32_t glyphCount() = 0;
  // The glyph of a character code (0 when the font has none); false on an engine error.
  virtual bool glyphForCode(uint32_t code, int32_t* glyph) = 0;
};

// The reverse code table of one engine font, built on first use: every code from 0xFFFF down to 0 is
// looked up and stored at its glyph, so the lowest code of a glyph wins; glyph 0 (the missing glyph) is
// never entered. An engine error ends the build where it stands: the entries filled so far are kept and
// the table is not built again.
class FontCodeTable {
 public:
  // The code of `glyph`, 0xFFFF without an engine font, for a glyph without code or past the glyph count,
  // and for the lookup whose build met an engine error.
  uint16_t codeForGlyph(EngineGlyphLookup* font, int32_t glyph);
  bool built() const { return built_; }

 private:
  std::vector<uint16_t> codes_;
  bool built_ = false;
};

class SObject;

// What the walk hands to its visitor for each glyph.
struct GlyphRecord {
  SObject* node = nullptr;
  CharacterDef* font = nullptr;  // null before the first font record
  uint32_t color = 0xFF000000;   // 0xAARRGGBB; opaque black before the first colour record
  int32_t glyphIndex = 0;        // in the font; a 32-bit index past the int range reads negative
  int32_t textIndex = 0;         // in the whole text, counting every glyph of every record
  int32_t indexInRun = 0;        // in its text record
  int32_t height = 0;            // twips
  int32_t advance = 0;
  uint8_t selected = 0;  // the glyph's selection byte
};

// Answers false to stop the walk. The matrix maps the glyph's font units to the space of the walk's
// matrix: the record's scale (height over the em square) and offsets, then the text matrix, then the
// given matrix or the node's own.
using GlyphVisitor = std::function<bool(const GlyphRecord& glyph, const MATRIX& glyphMatrix)>;

// Visits every glyph of a static-text node (kind 4) in order. False when the node is no static text, a
// font record names no outline font (DefineFont4 fonts have no layout here), the data ends inside a
// record, or the visitor stopped; the glyphs visited before stay visited. An end record or the end of
// the data ends the walk with true.
bool walkGlyphs(SObject* node, const MATRIX* matrix, const GlyphVisitor& visit);

// The layout box of a glyph in font units: x from 0 to its advance, y from -ascent to descent. Only for a
// static-text node and a DefineFont2/3 font with layout; false otherwise and when the layout tables do not
// lie within the font's data.
bool glyphBounds(const SObject* node, const CharacterDef* font, int32_t glyph, SRECT* out);

// Adds to `out` the highlight of every selected glyph: its layout box grown by 32 font units on each
// side, through the glyph matrix of a walk with `m`.
void addSelectedGlyphBounds(SObject* node, const MATRIX& m, SRECT* out);

// Corrupt text or font data ends the movie, as its drawing does.
void requestQuit(SObject* node);

// The number of glyphs the walk reaches (those before a failing record included).
int32_t staticTextGlyphCount(SObject* node);

// The default selection colour, opaque yellow (0xAARRGGBB).
constexpr uint32_t kDefaultTextSelectColor = 0xFFFFFF00;

// The node's selection record for `glyphCount` glyphs: kept when it already has that many, otherwise made
// anew with the old colour (the default without a record) and nothing selected. False when no record
// could be made.
bool ensureTextSelection(SObject* node, int32_t glyphCount);
// The selection colour; the node is marked changed and its window redraws.
void setTextSelectColor(SObject* node, int32_t glyphCount, uint32_t color);
// Glyphs first..last take `value` (non-zero: selected). Nothing happens unless first <= last and both lie
// below the glyph count; the node is marked and redrawn only when some glyph changed.
void setTextSelected(SObject* node, int32_t glyphCount, int32_t first, int32_t last, uint8_t value);
// Any glyph of first..last selected (false without a record or outside it).
bool isTextSelected(SObject* node, int32_t first, int32_t last);

}  // namespace coreplayer
