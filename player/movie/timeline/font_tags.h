// What a font definition (kind 3) keeps of its tags beside the glyph data: the font-info view, the offset
// table, per-glyph bounds and kerning of fonts with layout, alignment zones, the rendering hint and the
// DefineFont4 name. Positions are file positions in the owner's movie buffer (it may move as it grows).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "player/movie/text/static_text_walk.h"
#include "player/movie/timeline/character_def.h"

namespace coreplayer {

class ScriptThread;

struct FontZone {
  uint32_t first = 0;   // alignment coordinate and range of the first zone, as one little-endian word
  uint32_t second = 0;  // the second zone
  uint32_t mask = 0;
};

struct FontRecord {
  DataRange codeTable;       // DefineFontInfo data from its name field; none until such a tag arrives
  DataRange fontData;        // the tag data after the character id
  int32_t headerLength = 0;  // DefineFont2/3: bytes from after the language byte to the offset table
  int32_t offsetTable = 0;   // DefineFont2/3: file position of the glyph offset table
  std::vector<SRECT> glyphBounds;
  std::unordered_map<uint32_t, int16_t> kerning;  // first code << 16 | second code
  std::unique_ptr<std::unordered_map<uint16_t, FontZone>> zones;
  uint32_t renderingHint = 0;
  int32_t namePosition = 0;  // DefineFont4: the zero-terminated name inside the tag
  void* fontManager = nullptr;
  FontCodeTable engineCodes;  // DefineFont4: glyph -> character code, built when text is read back
  bool define4 = false;
  uint16_t infoTagCode = 0;     // 13 or 62 once a font-info tag completed the font
  int32_t deviceFontState = 0;  // DeviceFontState: whether the platform can draw the font by its name
  uint16_t glyphCount = 0;
  uint8_t flags = 0;
  uint8_t language = 0;
  // The advanced renderer's identity hash of the font's data (0 until computed).
  uint32_t identityHash = 0;
  // The advanced renderer's chosen anti-aliasing table (its type; opaque here), null until chosen.
  const void* csmTable = nullptr;

  // Completed by DefineFontInfo2, whose info carries a language byte.
  bool hasInfo2() const { return infoTagCode == 62; }
};

// The font record of a font definition, null for other kinds.
inline FontRecord* fontRecord(const CharacterDef* def) {
  return def && def->kind == kFontChar ? def->kindData.font.record : nullptr;
}

// The name a font definition's tags give it, read back from the movie's data with every byte checked: the
// zero-terminated name of DefineFont4, the name (length byte, bytes) of DefineFont2 and DefineFont3, and of
// DefineFont the name of the font-info tag that completed it. False when the font has no name there or its
// bytes are not present.
bool fontCharacterName(const CharacterDef* def, std::string* name);

// The font-info tag of a DefineFont: its flags byte (bit 0 wide codes, bit 1 bold, bit 2 italic) and
// its code table (8- or 16-bit codes, one per glyph), bounded by the info tag's data.
struct FontInfoCodes {
  const uint8_t* codes = nullptr;
  int32_t length = 0;
  uint8_t flags = 0;
};
// False for a font that no font-info tag completed, or whose info is not present.
bool fontInfoCodeTable(const CharacterDef* def, FontInfoCodes* out);

// Readers of DefineFont (10), DefineFont2/3 (48, 75), DefineFont4 (91), DefineFontInfo/2 (13, 62) and
// DefineFontAlignZones (73), the parser at the tag body. Damaged font data aborts the player.
void readFontTag(ScriptThread* t, int code);

}  // namespace coreplayer
