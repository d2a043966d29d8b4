// Glyph outlines for the advanced renderer: a glyph of an embedded font becomes an EmOutline (1024 units
// per em, y up) from the font's SWF shape records or from the font engine, with the font's alignment zones
// attached; the font identity hash keys the glyph caches. Font data is movie data: every offset and count
// is checked, and damage takes the corrupt-data path instead of producing an outline.
#pragma once

#include <cstdint>
#include <vector>

#include "text/classic/advanced/glyph_outline.h"

namespace coreplayer {
class CorePlayer;
class EngineFont;
struct CharacterDef;
struct FontGlyphTable;
}  // namespace coreplayer

namespace textclassic::advanced {

// An outline of this many points or more does not fit the 32-bit size of its NormalizedGlyph.
constexpr int32_t kMaxOutlinePoints = 214748365;

// One glyph request's outline: freed with the builder unless handed on (release).
class OutlineBuilder {
 public:
  OutlineBuilder(const coreplayer::CharacterDef* font, int32_t charCode) : font(font), charCode(charCode) {}
  virtual ~OutlineBuilder();
  OutlineBuilder(const OutlineBuilder&) = delete;
  OutlineBuilder& operator=(const OutlineBuilder&) = delete;

  // The outline, now the caller's.
  EmOutline release();

  const coreplayer::CharacterDef* const font;
  const int32_t charCode;
  EmOutline outline;
};

// The outline of a character from a DefineFont2/3 glyph table (tag 48 or 75). False without an outline;
// `corrupt` is set when the font data is damaged (offsets outside the data, a negative 32-bit offset, shape
// records running past the data, more points than an outline can hold). The zones are not applied.
bool outlineFromGlyphTable(const coreplayer::FontGlyphTable& table, int tagCode, int32_t charCode,
                           EmOutline* out, bool* corrupt);
// The same for the builder's font, damage reported to the player as corrupt movie data.
bool outlineFromShapes(OutlineBuilder& builder, coreplayer::CorePlayer* player);

// The outline of a glyph of a font-engine font at R pixels per em (1024 unfitted, the device size when
// grid fitted), sheared by x' = x + 0.2 y with italic synthesis, scaled back to 1024 units per em.
bool outlineFromFontEngine(coreplayer::EngineFont& font, uint16_t glyph, int32_t charCode, float pixelsPerEm,
                           bool syntheticItalic, EmOutline* out);
// The engine's command words (16.16 coordinates, y down) as an outline at 1024 units per em.
bool outlineFromEngineWords(const std::vector<int32_t>& words, float pixelsPerEm, int32_t charCode,
                            EmOutline* out);

// Copies the character's zone record from the font's zone table into the outline; zero without one.
void applyGlyphZones(const coreplayer::CharacterDef* font, EmOutline* outline);

// SuperFastHash in its first published form.
uint32_t superFastHash(const uint8_t* data, int32_t length);
// The identity hash of a DefineFont2/3 glyph table: the hash of the glyph shapes (the bytes after the
// code-table offset field up to the code table); 0 with `corrupt` set when that range is damaged.
uint32_t glyphTableIdentityHash(const coreplayer::FontGlyphTable& table, bool* corrupt);
// The font's identity hash, computed on first use and kept in its record (a 0 is computed again); damage
// is reported to the player (which may be null) and gives 0.
uint32_t fontIdentityHash(const coreplayer::CharacterDef* font, coreplayer::CorePlayer* player);

}  // namespace textclassic::advanced
