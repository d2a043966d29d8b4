// The characters of a static text's glyphs. A first pass makes one extraction record per text record
// (its font's code table, code widths, line position and glyph data); the second reads the glyph indexes
// of the range and maps them to characters: 16-bit codes directly, 8-bit and Shift-JIS codes through the
// platform's text encodings, engine fonts through their reverse code table. Nothing partial is returned.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "player/core/util/code_page.h"
#include "player/core/util/utf16.h"
#include "player/movie/node/node_host.h"
#include "player/movie/node/sobject.h"
#include "player/movie/swf/engine_font.h"
#include "player/movie/swf/font_glyphs.h"
#include "player/movie/swf/swf_bit_parser.h"
#include "player/movie/text/static_text_read.h"
#include "player/movie/text/static_text_walk.h"
#include "player/movie/timeline/font_tags.h"
#include "player/movie/timeline/script_player.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

namespace {

// Encodings of the platform's text converter.
constexpr int kShiftJisEncoding = 4;
constexpr int kSystemEncoding = 6;

// An engine font as its reverse code table asks it.
class EngineLookup final : public EngineGlyphLookup {
 public:
  explicit EngineLookup(EngineFont* font) : font_(font) {}
  int32_t glyphCount() override { return font_->glyphCount; }
  bool glyphForCode(uint32_t code, int32_t* glyph) override {
    const uint16_t g = font_->glyphIndex(code);
    *glyph = g == EngineFont::kNoGlyph ? 0 : g;
    return true;
  }

 private:
  EngineFont* font_;
};

// One text record as the extraction sees it.
struct ExtractRecord {
  CharacterDef* font = nullptr;
  bool multiByte = false;    // two-byte Shift-JIS codes
  bool wideCodes = false;    // 16-bit code table entries
  bool engineCodes = false;  // DefineFont4: the engine's reverse table
  const uint8_t* codes = nullptr;
  int32_t codesLength = 0;
  int32_t y = 0;
  int32_t height = 0;
  bool lineBreak = false;
  int32_t glyphCount = 0;
  int32_t glyphData = 0;  // byte offset of the glyph entries in the text data
};

// The code-table fields of a record's font; false when the font cannot give characters (the code-table
// offset of a DefineFont2/3 lying outside its data also asks the player to quit).
bool fontCodes(SObject* node, CharacterDef* font, ExtractRecord* r) {
  r->font = font;
  r->multiByte = r->wideCodes = r->engineCodes = false;
  r->codes = nullptr;
  r->codesLength = 0;
  switch (font->tagCode) {
    case 10: {
      const uint8_t* info;
      int32_t length;
      if (!fontInfoData(font, &info, &length) || length < 1) return false;
      int32_t at = 1 + info[0];  // past the name
      if (at >= length) return false;
      const uint8_t flags = info[at++];
      r->wideCodes = flags & kFontInfoWideCodes;
      r->multiByte = flags & kFontInfoShiftJis;
      const FontRecord* record = fontRecord(font);
      if (record->hasInfo2() && font->owner && font->owner->getSwfVersion() >= 6) at++;
      if (at > length) return false;
      r->codes = info + at;
      r->codesLength = length - at;
      return true;
    }
    case 48:
    case 75: {
      FontGlyphTable t;
      if (!FontGlyphTable::read(font, &t) || t.codeTable < 0) {
        requestQuit(node);
        return false;
      }
      r->wideCodes = t.wideCodes;
      r->multiByte = t.data[0] & kFontShiftJis;
      // The table holds one code per glyph; the layout tables follow it.
      r->codes = t.data + t.codeTable;
      r->codesLength = static_cast<int32_t>(
          std::min<int64_t>(t.length - t.codeTable, int64_t{t.glyphCount} * (t.wideCodes ? 2 : 1)));
      return true;
    }
    case 91:
      r->engineCodes = true;
      return true;
    default:
      return false;
  }
}

struct TextRecords {
  const uint8_t* data = nullptr;
  int32_t length = 0;
  int32_t glyphBits = 0;
  int32_t advanceBits = 0;
  std::vector<ExtractRecord> records;
};

// The first pass over the records. False when a record is truncated, names no font, or has none before
// the first font record.
bool readRecords(SObject* node, bool withLineBreaks, TextRecords* out, bool* lineBreakSeen) {
  CharacterDef* text = node ? node->character() : nullptr;
  if (!text || node->kind() != kTextChar || !text->owner) return false;
  const uint8_t* data;
  int32_t length;
  if (!characterData(text, &data, &length)) return false;
  SwfBitParser p;
  p.attach(data, 0, length);
  MATRIX textMatrix;
  p.readMatrix(&textMatrix);
  const int32_t glyphBits = p.readByte();
  const int32_t advanceBits = p.readByte();
  if (p.error || glyphBits > 32 || advanceBits > 32) return false;
  out->data = data;
  out->length = length;
  out->glyphBits = glyphBits;
  out->advanceBits = advanceBits;
  std::vector<ExtractRecord>* records = &out->records;
  const int32_t colorBytes = text->tagCode == 33 ? 4 : 3;

  ExtractRecord r;
  bool haveFont = false;
  while (p.position < length) {
    const uint8_t flags = p.readByte();
    if (flags == 0) break;
    if (flags & kTextHasFont) {
      CharacterDef* font = text->owner->findCharacter(p.readU16());
      if (!font || font->kind != kFontChar || !fontCodes(node, font, &r)) return false;
      haveFont = true;
    } else if (!haveFont) {
      return false;
    }
    if (flags & kTextHasColor) p.skip(colorBytes);
    if (flags & kTextHasXOffset) p.skip(2);
    if (flags & kTextHasYOffset) r.y = p.readS16();
    if (flags & kTextHasFont) r.height = p.readU16();
    r.glyphCount = p.readByte();
    if (p.error) return false;
    r.lineBreak = withLineBreaks && !records->empty() && int64_t{r.y} > int64_t{records->back().y} + r.height;
    if (r.lineBreak) *lineBreakSeen = true;
    r.glyphData = p.position;
    // The entries are bit-packed and end on a byte boundary.
    const int64_t bytes = (int64_t{glyphBits + advanceBits} * r.glyphCount + 7) / 8;
    if (p.position + bytes > length) return false;
    p.skip(static_cast<int32_t>(bytes));
    records->push_back(r);
  }
  return !p.error;
}

// The buffered code bytes of one record through the platform's text encoding, at most `limit` units.
void appendConverted(const std::string& bytes, bool shiftJis, int32_t limit, std::u16string* out) {
  if (bytes.empty()) return;
  char* utf8 = textEncodingToUtf8(bytes.c_str(), shiftJis ? kShiftJisEncoding : kSystemEncoding);
  if (!utf8) return;
  // A UTF-8 text never has more UTF-16 units than bytes.
  const auto size = static_cast<int32_t>(std::strlen(utf8));
  std::u16string units(static_cast<size_t>(size) + 1, u'\0');
  utf8ToUtf16Into(utf8, size, units.data(), size + 1);
  QZgc::systemFree(utf8);
  for (int32_t i = 0; i < limit && i < static_cast<int32_t>(units.size()) && units[i]; i++)
    out->push_back(units[i]);
}

}  // namespace

uint16_t fontCodeForGlyph(CharacterDef* font, int32_t glyph) {
  FontRecord* record = fontRecord(font);
  EngineFont* engine = record ? font->kindData.font.engine : nullptr;
  // A font the engine cannot load yet builds no table, so a later call can still build it.
  if (!engine || !engine->getScaledFont()) return kNoCharacterCode;
  EngineLookup lookup(engine);
  return record->engineCodes.codeForGlyph(&lookup, glyph);
}

bool getStaticText(SObject* node, int32_t first, int32_t last, const char16_t* lineBreak, std::u16string* out,
                   bool* lineBreakSeen) {
  out->clear();
  bool seen = false;
  TextRecords text;
  const bool ok = readRecords(node, lineBreak != nullptr, &text, &seen);
  if (lineBreakSeen) *lineBreakSeen = seen;
  if (!ok) return false;
  const std::vector<ExtractRecord>& records = text.records;

  // The range counts glyphs only: line breaks are written between them, not counted among them.
  int64_t glyphs = 0;
  for (const ExtractRecord& r : records) glyphs += r.glyphCount;
  if (glyphs == 0 || glyphs > INT32_MAX) return false;
  const int32_t lastGlyph = static_cast<int32_t>(glyphs - 1);
  first = std::clamp(first, 0, lastGlyph);
  last = std::max(first, std::min(last, lastGlyph));
  const std::u16string breakText = lineBreak ? std::u16string(lineBreak) : std::u16string();
  int64_t breaks = 0;

  SwfBitParser p;
  p.attach(text.data, 0, text.length);
  int32_t index = 0;  // the running glyph index
  std::string bytes;
  for (size_t k = 0; k < records.size() && index <= last; k++) {
    const ExtractRecord& r = records[k];
    if (r.lineBreak && index > first) {
      out->append(breakText);
      breaks++;
    }
    p.position = r.glyphData;
    p.resetBits();
    bytes.clear();
    int32_t inRange = 0;
    for (int32_t i = 0; i < r.glyphCount; i++, index++) {
      // Up to 32 bits: an index above the int range must not turn negative.
      const int64_t glyph = p.getBits(text.glyphBits);
      p.getSBits(text.advanceBits);
      if (index < first || index > last) continue;
      inRange++;
      if (r.engineCodes) {
        const uint16_t code =
            glyph <= INT32_MAX ? fontCodeForGlyph(r.font, static_cast<int32_t>(glyph)) : kNoCharacterCode;
        out->push_back(static_cast<char16_t>(code));
        continue;
      }
      const int64_t at = glyph * (r.wideCodes ? 2 : 1);
      const int64_t width = r.multiByte || r.wideCodes ? 2 : 1;
      if (at + width > r.codesLength) {
        out->clear();
        return false;
      }
      const uint8_t* code = r.codes + at;
      if (r.multiByte) {
        if (code[1]) bytes.push_back(static_cast<char>(code[1]));
        bytes.push_back(static_cast<char>(code[0]));
      } else if (r.wideCodes) {
        out->push_back(static_cast<char16_t>(code[0] | code[1] << 8));
      } else {
        bytes.push_back(static_cast<char>(code[0]));
      }
    }
    appendConverted(bytes, r.multiByte, inRange, out);
    // A range that ends with this record ends its line too when the next record starts a new one.
    if (index == last + 1 && k + 1 < records.size() && records[k + 1].lineBreak) {
      out->append(breakText);
      breaks++;
    }
  }

  const int64_t expected = int64_t{last} - first + 1 + breaks * static_cast<int64_t>(breakText.size());
  if (static_cast<int64_t>(out->size()) != expected) {
    out->clear();
    return false;
  }
  return true;
}

}  // namespace coreplayer
