// The font definition tags. Each font enters the dictionary as a kind 3 definition; the readers check the
// glyph offset table and the layout tables against the tag and the loaded bytes, and register the font's name
// and style in one of the movie's two font-name tables (the first font of a name and style stays). A font's
// name and font-info code table are read back later with every position checked against the data present,
// so a font whose movie data went or was cut short answers none.
#include "player/movie/timeline/font_tags.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "player/movie/swf/engine_font.h"
#include "player/movie/swf/swf_data_ref.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

namespace {

void abortPlayer(ScriptThread* t) {
  if (t->player) t->player->abortPlayer(1);
}

bool aborting(ScriptThread* t) {
  return t->player && t->player->isAborting();
}

FontRecord* newFont(ScriptThread* t, CharacterDef* def, uint16_t code) {
  def->kind = kFontChar;
  def->tagCode = code;
  auto* record = new FontRecord;
  def->kindData.font.record = record;
  SwfBitParser& p = t->parser;
  record->fontData = {p.position + t->dataOffset, p.end - p.position};
  return record;
}

CharacterDef* createFont(ScriptThread* t, uint16_t code) {
  uint16_t id = t->parser.readU16();
  ScriptPlayer* root = t->rootMovie;
  if (t->parser.error || !root) return nullptr;
  return root->createCharacter(id);
}

// A font of this movie named by a completing tag; another movie's font (through an alias) is not changed.
CharacterDef* ownFont(ScriptThread* t) {
  uint16_t id = t->parser.readU16();
  ScriptPlayer* root = t->rootMovie;
  if (t->parser.error || !root) return nullptr;
  CharacterDef* def = root->findCharacter(id);
  return def && def->kind == kFontChar && def->owner == root && fontRecord(def) ? def : nullptr;
}

// The glyph offset table's entry after the last glyph: the code table's offset from the table; -1 when the
// entry lies outside [table, end).
int64_t codeTableOffset(const uint8_t* data, int64_t table, int64_t end, uint16_t glyphs, uint8_t flags) {
  int64_t size = (flags & 0x08) ? 4 : 2;
  int64_t at = table + int64_t{glyphs} * size;
  if (at < table || at + size > end) return -1;
  const uint8_t* q = data + at;
  if (size == 2) return uint32_t{q[0]} | uint32_t{q[1]} << 8;
  uint32_t v = uint32_t{q[0]} | uint32_t{q[1]} << 8 | uint32_t{q[2]} << 16 | uint32_t{q[3]} << 24;
  return v >= 0x80000000u ? -1 : int64_t{v};
}

// The name (length byte, bytes) at the parser and its style; false when the player was aborted.
bool registerName(ScriptThread* t, CharacterDef* def, bool fromFontTag, uint32_t styleBits, int code) {
  SwfBitParser& p = t->parser;
  FontRecord* record = fontRecord(def);
  if (p.position >= p.presentLength()) {
    abortPlayer(t);
    return false;
  }
  char name[256] = {};
  uint8_t n = p.readByte();
  if (p.readBytes(name, n) != n || p.error) {
    abortPlayer(t);
    return false;
  }
  name[n] = 0;
  if (!fromFontTag) {
    uint8_t c = p.readByte();
    record->language = code == 62 ? p.readByte() : ((c & 0x40) ? 2 : 1);
    styleBits = ((c >> 1) & 3) | ((c << 1) & 0x40);
  }
  t->rootMovie->registerFont(def, name, styleBits, false);
  return true;
}

void readDefineFont(ScriptThread* t, int code) {
  CharacterDef* def = createFont(t, static_cast<uint16_t>(code));
  if (!def) return;
  FontRecord* record = newFont(t, def, static_cast<uint16_t>(code));
  record->renderingHint = 1;
  def->filePosition = record->fontData.position;
  def->dataLength = record->fontData.length;
}

void readDefineFont2(ScriptThread* t, int code) {
  SwfBitParser& p = t->parser;
  CharacterDef* def = createFont(t, static_cast<uint16_t>(code));
  if (!def) return;
  FontRecord* record = newFont(t, def, static_cast<uint16_t>(code));
  // The glyph readers take the font's data from after the id (flags, language, name, count, tables).
  def->filePosition = record->fontData.position;
  def->dataLength = record->fontData.length;
  if (p.end - p.position < 2) {
    abortPlayer(t);
    return;
  }
  uint8_t flags = p.readByte();
  uint8_t language = p.readByte();
  if (t->rootMovie->getSwfVersion() <= 5) {
    language = (flags & 0x40) ? 2 : 1;
  } else if (language == 0) {
    language = 1;
  }
  record->flags = flags;
  record->language = language;
  int32_t afterLanguage = p.position;
  if (!registerName(t, def, true, flags & 0x43, code) || aborting(t)) return;
  record->glyphCount = p.readU16();
  record->headerLength = p.position - afterLanguage;
  if (p.error || !p.checkOffsetTable(record->glyphCount, flags)) {
    abortPlayer(t);
    return;
  }
  int32_t table = p.position;
  record->offsetTable = table + t->dataOffset;
  if (!(flags & 0x80)) return;

  // Layout: per-glyph bounds and kerning after the code, ascent/descent/leading and advance tables.
  const SwfDataRef* data = p.dataRef();
  int64_t present = std::min<int64_t>(p.end, p.presentLength());
  int64_t codeOffset = data ? codeTableOffset(data->data, table, present, record->glyphCount, flags) : -1;
  int64_t view = int64_t{p.end} - table;
  if (codeOffset < 0 || view < codeOffset || view >= t->bytesLoaded) {
    abortPlayer(t);
    return;
  }
  SwfBitParser layout(p);
  layout.position = static_cast<int32_t>(table + codeOffset);
  int64_t codeBytes = int64_t{record->glyphCount} * ((flags & 0x04) ? 2 : 1);
  int64_t skipTo = layout.position + codeBytes + 6 + int64_t{record->glyphCount} * 2;
  if (skipTo > layout.end) {
    abortPlayer(t);
    return;
  }
  layout.position = static_cast<int32_t>(skipTo);
  record->glyphBounds.reserve(record->glyphCount);
  for (uint16_t i = 0; i < record->glyphCount && layout.position < layout.end; i++) {
    SRECT r;
    layout.readRect(&r);
    if (layout.error) break;
    record->glyphBounds.push_back(r);
  }
  if (layout.error) return;  // bounds stop at the end of the data
  uint16_t kerningCount = layout.readU16();
  int32_t recordSize = (flags & 0x04) ? 6 : 4;
  for (uint16_t i = 0; i < kerningCount && !layout.error; i++) {
    if (layout.end - layout.position < recordSize) break;
    uint32_t first = (flags & 0x04) ? layout.readU16() : layout.readByte();
    uint32_t second = (flags & 0x04) ? layout.readU16() : layout.readByte();
    int16_t adjustment = layout.readS16();
    record->kerning[first << 16 | second] = adjustment;
  }
}

void readDefineFont4(ScriptThread* t, int code) {
  SwfBitParser& p = t->parser;
  CharacterDef* def = createFont(t, static_cast<uint16_t>(code));
  if (!def) return;
  FontRecord* record = newFont(t, def, static_cast<uint16_t>(code));
  record->define4 = true;
  record->flags = p.readByte();
  record->renderingHint = 1;
  int32_t namePosition = p.position;
  const char* name = p.readString();
  if (p.error || !name) {
    abortPlayer(t);
    return;
  }
  record->namePosition = namePosition + t->dataOffset;
  t->rootMovie->registerFont(def, name, record->flags & 3, true);
  if (record->flags & 0x04) {
    def->filePosition = p.position + t->dataOffset;
    def->dataLength = p.end - p.position;
  }
  if (t->player) {
    t->player->ensureScriptVm();
    record->fontManager = t->player->fontManager();
  }
  // The engine's font over a copy of the font data; its face is made when text first asks for it.
  auto* engine = static_cast<FontEngine*>(record->fontManager);
  if (engine && (record->flags & 0x04) && def->dataLength > 0) {
    std::vector<uint8_t> bytes(static_cast<size_t>(def->dataLength));
    if (p.readBytes(bytes.data(), def->dataLength) == def->dataLength) {
      def->kindData.font.engine = new EngineFont(engine, bytes.data(), def->dataLength);
      def->kindData.font.engine->character = def;
    }
  }
}

void readFontInfo(ScriptThread* t, int code) {
  SwfBitParser& p = t->parser;
  CharacterDef* def = ownFont(t);
  if (!def) return;
  FontRecord* record = fontRecord(def);
  if (!record->codeTable.present()) record->codeTable = {p.position + t->dataOffset, p.end - p.position};
  record->infoTagCode = static_cast<uint16_t>(code);
  registerName(t, def, false, 0, code);
}

void readAlignZones(ScriptThread* t) {
  SwfBitParser& p = t->parser;
  CharacterDef* def = ownFont(t);
  if (!def) return;
  FontRecord* record = fontRecord(def);
  record->renderingHint = p.readByte() >> 6;
  if (record->zones || record->glyphCount == 0 || !record->offsetTable) return;
  const SwfDataRef* data = p.dataRef();
  int64_t table = record->offsetTable - t->dataOffset;
  int64_t fontEnd = int64_t{record->fontData.position} - t->dataOffset + record->fontData.length;
  int64_t present = std::min<int64_t>(fontEnd, p.presentLength());
  int64_t codeOffset =
      data ? codeTableOffset(data->data, table, present, record->glyphCount, record->flags) : -1;
  if (codeOffset < 0 || table + codeOffset > fontEnd) {
    abortPlayer(t);
    return;
  }
  SwfBitParser codes(p);
  codes.position = static_cast<int32_t>(table + codeOffset);
  codes.end = static_cast<int32_t>(fontEnd);
  auto zones = std::make_unique<std::unordered_map<uint16_t, FontZone>>();
  for (uint16_t i = 0; i < record->glyphCount; i++) {
    uint16_t glyphCode = (record->flags & 0x04) ? codes.readU16() : codes.readByte();
    FontZone zone;
    uint8_t count = p.readByte();
    if (count < 2) {
      p.skip(count * 4);
    } else {
      zone.first = p.readU32();
      zone.second = p.readU32();
      p.skip((count - 2) * 4);
    }
    zone.mask = p.readByte();
    if (codes.error || codes.position > codes.end || p.error || p.position > p.end) {
      // The font's glyph data cannot be trusted either.
      def->filePosition = 0;
      def->dataLength = 0;
      record->glyphCount = 0;
      abortPlayer(t);
      return;
    }
    (*zones)[glyphCode] = zone;
  }
  record->zones = std::move(zones);
}

}  // namespace

void readFontTag(ScriptThread* t, int code) {
  switch (code) {
    case 10:
      readDefineFont(t, code);
      break;
    case 48:
    case 75:
      readDefineFont2(t, code);
      break;
    case 91:
      readDefineFont4(t, code);
      break;
    case 13:
    case 62:
      readFontInfo(t, code);
      break;
    case 73:
      readAlignZones(t);
      break;
    default:
      break;
  }
}

void TagSink::defineFont(ScriptThread* t, int code) {
  readFontTag(t, code);
}

// ---- names and font-info code tables read back from the movie's data

namespace {

// The bytes present from a file position of the definition's data block to its end; false when none.
bool bytesFrom(const CharacterDef* def, int32_t position, const uint8_t** at, int32_t* room) {
  const SwfDataRef* buffer = def->dataBlock();
  if (!buffer || !buffer->data || position <= 0 || position >= buffer->length) return false;
  *at = buffer->data + position;
  *room = buffer->length - position;
  return true;
}

// A length byte and that many bytes.
bool countedName(const uint8_t* at, int32_t room, std::string* name) {
  if (room < 1 || at[0] >= room) return false;
  name->assign(reinterpret_cast<const char*>(at + 1), at[0]);
  return true;
}

}  // namespace

bool fontCharacterName(const CharacterDef* def, std::string* name) {
  const FontRecord* record = fontRecord(def);
  if (!record) return false;
  const uint8_t* at = nullptr;
  int32_t room = 0;
  if (record->define4) {
    if (!bytesFrom(def, record->namePosition, &at, &room)) return false;
    const size_t n = strnlen(reinterpret_cast<const char*>(at), size_t(room));
    if (n >= size_t(room)) return false;
    name->assign(reinterpret_cast<const char*>(at), n);
    return true;
  }
  if (def->tagCode == 48 || def->tagCode == 75) {
    // After the flags and the language byte.
    if (!bytesFrom(def, record->fontData.position, &at, &room) || room < 2) return false;
    return countedName(at + 2, std::min(room, record->fontData.length) - 2, name);
  }
  if (def->tagCode == 10 && record->codeTable.present()) {
    if (!bytesFrom(def, record->codeTable.position, &at, &room)) return false;
    return countedName(at, std::min(room, record->codeTable.length), name);
  }
  return false;
}

bool fontInfoCodeTable(const CharacterDef* def, FontInfoCodes* out) {
  const FontRecord* record = fontRecord(def);
  if (!record || def->tagCode != 10 || !record->codeTable.present()) return false;
  const uint8_t* at = nullptr;
  int32_t room = 0;
  if (!bytesFrom(def, record->codeTable.position, &at, &room)) return false;
  room = std::min(room, record->codeTable.length);
  // The name, the flags byte and, in DefineFontInfo2, the language byte.
  const int32_t start = 1 + int32_t(room > 0 ? at[0] : 0) + 1 + (record->hasInfo2() ? 1 : 0);
  if (room < 1 || start > room) return false;
  out->flags = at[start - 1 - (record->hasInfo2() ? 1 : 0)];
  out->codes = at + start;
  out->length = room - start;
  return true;
}

}  // namespace coreplayer
