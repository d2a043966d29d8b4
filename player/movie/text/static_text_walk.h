// Pieces of the static-text glyph walk that the text read-back shares: the code flags of the font-info
// records, the reverse code table of engine fonts (glyph index -> character code), which the fonts of
// the font engine lack: they map codes to glyphs only, and the per-glyph selection of a static-text node.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace coreplayer {

// Flags byte of DefineFontInfo and DefineFontInfo2. Shift-JIS codes are bit 4, as the format defines it
// and as stored movies set it; bit 5 marks 8-bit codes in a system encoding and says nothing about the
// width of a code.
constexpr uint8_t kFontInfoWideCodes = 0x01;
constexpr uint8_t kFontInfoShiftJis = 0x10;
// Flags byte of DefineFont2 and DefineFont3.
constexpr uint8_t kFontHasLayout = 0x80;
constexpr uint8_t kFontShiftJis = 0x40;
constexpr uint8_t kFontWideOffsets = 0x08;
constexpr uint8_t kFontWideCodes = 0x04;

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
