// Glyph tables of outline font characters, bounded by the font's data.
#include "player/movie/swf/font_glyphs.h"

#include <algorithm>

#include "player/movie/swf/swf_data_ref.h"
#include "player/movie/timeline/font_tags.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

namespace {

uint32_t u16At(const uint8_t* p) {
  return p[0] | uint32_t{p[1]} << 8;
}
uint32_t u32At(const uint8_t* p) {
  return p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

bool characterData(const CharacterDef* def, const uint8_t** data, int32_t* length) {
  const uint8_t* p = def ? def->dataPointer() : nullptr;
  if (!p) return false;
  const SwfDataRef* buffer = def->heldData ? def->heldData : def->owner->buffer();
  int32_t present = buffer->length - def->filePosition;
  *data = p;
  *length = std::max(0, std::min(def->dataLength, present));
  return true;
}

bool FontGlyphTable::read(const CharacterDef* font, FontGlyphTable* out) {
  if (!font || font->kind != kFontChar) return false;
  const uint8_t* data = nullptr;
  int32_t length = 0;
  if (!characterData(font, &data, &length)) return false;
  return parse(font->tagCode, data, length, out);
}

bool FontGlyphTable::parse(uint16_t tagCode, const uint8_t* data, int32_t length, FontGlyphTable* out) {
  FontGlyphTable t;
  t.data = data;
  t.length = length;
  if (!data || length < 0) return false;
  if (tagCode == 10) {
    // The first offset says how long the table is.
    if (t.length < 2) return false;
    t.glyphCount = static_cast<int32_t>(u16At(t.data) / 2);
  } else if (tagCode == 48 || tagCode == 75) {
    if (t.length < 3) return false;
    uint8_t flags = t.data[0];
    int32_t p = 3 + t.data[2];  // flags, language, name length, name
    if (p + 2 > t.length) return false;
    t.glyphCount = static_cast<int32_t>(u16At(t.data + p));
    t.offsetTable = p + 2;
    t.wideOffsets = flags & 0x08;
    t.wideCodes = flags & 0x04;
    t.emSquare = tagCode == 75 ? 20480 : 1024;
    int32_t entry = t.wideOffsets ? 4 : 2;
    int64_t codeOffsetAt = t.offsetTable + int64_t{entry} * t.glyphCount;
    if (codeOffsetAt + entry <= t.length) {
      uint32_t codeOffset = t.wideOffsets ? u32At(t.data + codeOffsetAt) : u16At(t.data + codeOffsetAt);
      int64_t codes = t.offsetTable + int64_t{codeOffset};
      if (codeOffset < 0x80000000u && codes <= t.length) t.codeTable = static_cast<int32_t>(codes);
    }
  } else {
    return false;  // DefineFont4 and device fonts have no outlines here
  }
  *out = t;
  return true;
}

int32_t FontGlyphTable::glyphShape(int32_t index, bool* corrupt) const {
  *corrupt = false;
  if (index < 0) return -1;
  int32_t entry = wideOffsets ? 4 : 2;
  int64_t at = offsetTable + int64_t{entry} * index;
  int64_t offset = 0;
  if (at + entry <= length) {
    uint32_t raw = wideOffsets ? u32At(data + at) : u16At(data + at);
    if (wideOffsets && raw >= 0x80000000u) {
      *corrupt = true;
      return -1;
    }
    offset = raw;
  }
  int64_t start = offsetTable + offset;
  return start < length ? static_cast<int32_t>(start) : -1;
}

int32_t FontGlyphTable::glyphCode(int32_t index) const {
  if (codeTable < 0 || index < 0) return -1;
  int64_t at = codeTable + int64_t{wideCodes ? 2 : 1} * index;
  if (at + (wideCodes ? 2 : 1) > length) return -1;
  return static_cast<int32_t>(wideCodes ? u16At(data + at) : data[at]);
}

int32_t findSortedCode(const uint8_t* codes, int32_t length, int32_t count, bool wide, uint32_t code) {
  const int32_t size = wide ? 2 : 1;
  if (!codes || length <= 0 || count <= 0) return -1;
  // Only the entries the table holds whole take part.
  int32_t high = std::min(count, length / size) - 1;
  int32_t low = 0;
  while (low <= high) {
    const int32_t middle = low + (high - low) / 2;
    const uint8_t* at = codes + int64_t{middle} * size;
    const uint32_t found = wide ? u16At(at) : at[0];
    if (found == code) return middle;
    if (found < code)
      low = middle + 1;
    else
      high = middle - 1;
  }
  return -1;
}

bool SortedCodes::of(const CharacterDef* font, SortedCodes* out) {
  FontGlyphTable table;
  if (!FontGlyphTable::read(font, &table)) return false;
  if (table.codeTable >= 0) {
    *out = {table.data + table.codeTable, table.length - table.codeTable, table.glyphCount, table.wideCodes};
    return true;
  }
  FontInfoCodes info;
  if (!fontInfoCodeTable(font, &info)) return false;
  *out = {info.codes, info.length, table.glyphCount, (info.flags & 0x01) != 0};
  return true;
}

}  // namespace coreplayer
