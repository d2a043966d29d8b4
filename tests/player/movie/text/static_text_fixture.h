// Static-text characters and their fonts written in code: DefineFont2 fonts with or without layout,
// DefineFont with its font info, DefineFont4 fonts over a fake font engine, and DefineText records.
#pragma once

#include <climits>
#include <string>
#include <vector>

#include "player/movie/swf/engine_font.h"
#include "player/movie/timeline/font_tags.h"
#include "tests/player/movie/render_fixture.h"

namespace coreplayer::testing {

// One text record; absent fields are left out of the record.
struct TextRec {
  int font = -1;  // id
  int height = 1024;
  int64_t color = -1;  // 0xRRGGBB (0xRRGGBBAA for DefineText2)
  int x = INT_MIN, y = INT_MIN;
  std::vector<std::pair<uint32_t, int32_t>> glyphs;  // index, advance
};

inline void put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// DefineText data after its bounds: identity text matrix, then the records and the end record.
inline std::vector<uint8_t> textData(const std::vector<TextRec>& records, int glyphBits = 8,
                                     int advanceBits = 16, bool rgba = false, bool endRecord = true) {
  BitWriter w;
  w.put(0, 1).put(0, 1).put(0, 5);
  w.byte(static_cast<uint8_t>(glyphBits)).byte(static_cast<uint8_t>(advanceBits));
  for (const TextRec& r : records) {
    uint8_t flags = 0x80;
    if (r.font >= 0) flags |= 0x08;
    if (r.color >= 0) flags |= 0x04;
    if (r.x != INT_MIN) flags |= 0x01;
    if (r.y != INT_MIN) flags |= 0x02;
    w.byte(flags);
    if (r.font >= 0) w.byte(static_cast<uint8_t>(r.font)).byte(static_cast<uint8_t>(r.font >> 8));
    if (r.color >= 0)
      for (int shift = rgba ? 24 : 16; shift >= 0; shift -= 8) w.byte(static_cast<uint8_t>(r.color >> shift));
    if (r.x != INT_MIN) w.byte(static_cast<uint8_t>(r.x)).byte(static_cast<uint8_t>(r.x >> 8));
    if (r.y != INT_MIN) w.byte(static_cast<uint8_t>(r.y)).byte(static_cast<uint8_t>(r.y >> 8));
    if (r.font >= 0) w.byte(static_cast<uint8_t>(r.height)).byte(static_cast<uint8_t>(r.height >> 8));
    w.byte(static_cast<uint8_t>(r.glyphs.size()));
    for (auto [index, advance] : r.glyphs) w.put(index, glyphBits).putSigned(advance, advanceBits);
  }
  if (endRecord) w.byte(0);
  return w.bytes();
}

// DefineFont2 data after its id: one empty shape per glyph and the codes given; with layout, ascent,
// descent, no leading and the advances.
inline std::vector<uint8_t> outlineFont(const std::string& name, const std::vector<uint16_t>& codes,
                                        const std::vector<int>& advances, bool layout = true,
                                        bool wide = false, int ascent = 800, int descent = 200) {
  const auto n = static_cast<uint32_t>(codes.size());
  std::vector<uint8_t> b = {static_cast<uint8_t>((layout ? 0x80 : 0) | (wide ? 0x04 : 0)), 0,
                            static_cast<uint8_t>(name.size())};
  b.insert(b.end(), name.begin(), name.end());
  put16(b, n);
  for (uint32_t i = 0; i <= n; i++) put16(b, 2 * (n + 1) + i);  // glyph offsets, then the code table's
  b.insert(b.end(), n, 0);
  for (uint16_t c : codes) wide ? put16(b, c) : b.push_back(static_cast<uint8_t>(c));
  if (layout) {
    put16(b, static_cast<uint32_t>(ascent));
    put16(b, static_cast<uint32_t>(descent));
    put16(b, 0);
    for (int a : advances) put16(b, static_cast<uint32_t>(a));
  }
  return b;
}

// An engine whose fonts have six glyphs: 'A' is glyph 5, 'B' and 'b' glyph 2, the others none.
class FakeTextEngine : public FontEngine {
 public:
  void* createFontData(const uint8_t*, int32_t length) override { return length > 0 ? this : nullptr; }
  void* createFace(void* fontData) override { return fontData; }
  void* createScaledFont(void* face, int) override { return face; }
  int32_t glyphCount(void*) override { return 6; }
  int32_t glyphIndex(void*, uint32_t code) override {
    return code == 'A' ? 5 : code == 'B' || code == 'b' ? 2 : 0;
  }
  bool loadOutline(void*, int32_t, const int32_t*, bool, std::vector<int32_t>*) override { return false; }
};

// A font character of `movie` over `data` with an empty font record.
inline CharacterDef* fontOf(CharacterStore& store, ScriptPlayer* movie, uint16_t id, uint16_t tag,
                            const std::vector<uint8_t>& data) {
  CharacterDef* def = store.define(movie, id, kFontChar, tag, data);
  def->kindData.font.record = new FontRecord;
  return def;
}

// `n` DefineFont glyphs with a DefineFontInfo (or DefineFontInfo2) record: the name "Serf", flags, then
// `codes` (a DefineFontInfo2 starts them with its language byte).
inline CharacterDef* infoFontOf(CharacterStore& store, ScriptPlayer* movie, uint16_t id, uint32_t n,
                                uint8_t flags, const std::vector<uint8_t>& codes, bool info2 = false) {
  std::vector<uint8_t> bytes;
  for (uint32_t i = 0; i < n; i++) put16(bytes, 2 * n + i);
  bytes.insert(bytes.end(), n, 0);
  const auto glyphBytes = static_cast<int32_t>(bytes.size());
  std::vector<uint8_t> info = {4, 'S', 'e', 'r', 'f', flags};
  info.insert(info.end(), codes.begin(), codes.end());
  bytes.insert(bytes.end(), info.begin(), info.end());
  CharacterDef* def = fontOf(store, movie, id, 10, bytes);
  def->dataLength = glyphBytes;
  FontRecord* record = fontRecord(def);
  record->codeTable = {1 + glyphBytes, static_cast<int32_t>(info.size())};
  record->infoTagCode = info2 ? 62 : 13;
  return def;
}

class StaticTextTest : public RenderNodeTest {
 protected:
  CharacterDef* font(uint16_t id, uint16_t tag, const std::vector<uint8_t>& data) {
    return fontOf(characters, shapes, id, tag, data);
  }
  // See infoFontOf.
  CharacterDef* infoFont(uint16_t id, uint32_t n, uint8_t flags, const std::vector<uint8_t>& codes,
                         bool info2 = false) {
    return infoFontOf(characters, shapes, id, n, flags, codes, info2);
  }
  CharacterDef* engineFont(uint16_t id) {
    static FakeTextEngine engine;  // outlives the movies and their fonts
    static const uint8_t data[] = {1};
    CharacterDef* def = font(id, 91, {0});
    fontRecord(def)->define4 = true;
    def->kindData.font.engine = new EngineFont(&engine, data, 1);
    return def;
  }
  SObject* text(uint16_t id, const std::vector<uint8_t>& data, uint16_t tag = 11) {
    return put(nullptr, 1, characters.define(shapes, id, kTextChar, tag, data));
  }
};

}  // namespace coreplayer::testing
