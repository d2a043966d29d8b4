// Font definition tags: languages and styles, font-info completion, layout tables, DefineFont4 names and
// alignment zones, and the aborts of damaged font data.
#include <gtest/gtest.h>

#include <string>

#include "player/movie/timeline/font_tags.h"
#include "tests/support/movie_builder.h"
#include "tests/support/movie_test_env.h"

namespace coreplayer {
namespace {

using tarro::testing::Bytes;
using tarro::testing::MovieBuilder;
using tarro::testing::putBytes;
using tarro::testing::putString;
using tarro::testing::putU16;

class FontHost : public tarro::testing::RecordingHost {
 public:
  void defineFont(ScriptThread* t, int code) override { readFontTag(t, code); }
};

void putName(Bytes& out, const char* name) {
  out.push_back(static_cast<uint8_t>(std::strlen(name)));
  while (*name) out.push_back(static_cast<uint8_t>(*name++));
}

// DefineFont2 with `glyphs` empty glyphs (16-bit offsets, 8-bit codes 'a', 'b', ...), with layout when asked.
Bytes defineFont2(uint16_t id, uint8_t flags, uint8_t language, const char* name, uint16_t glyphs,
                  bool badOffset = false) {
  Bytes body;
  putU16(body, id);
  body.push_back(flags);
  body.push_back(language);
  putName(body, name);
  putU16(body, glyphs);
  // Offsets from the table start: glyph shapes (one byte each) follow the table and the code-table entry.
  uint16_t tableSize = static_cast<uint16_t>((glyphs + 1) * 2);
  for (uint16_t i = 0; i < glyphs; i++)
    putU16(body, badOffset ? 0x7000 : static_cast<uint16_t>(tableSize + i));
  putU16(body, static_cast<uint16_t>(tableSize + glyphs));
  for (uint16_t i = 0; i < glyphs; i++) body.push_back(0);
  for (uint16_t i = 0; i < glyphs; i++) body.push_back(static_cast<uint8_t>('a' + i));
  if (flags & 0x80) {
    putU16(body, 10);
    putU16(body, 2);
    putU16(body, 0);
    for (uint16_t i = 0; i < glyphs; i++) putU16(body, 100);
    for (uint16_t i = 0; i < glyphs; i++) putBytes(body, tarro::testing::rectRecord(0, 40 + i, 0, 40));
    putU16(body, 1);  // one kerning pair: 'a' 'b' -> -7
    body.push_back('a');
    body.push_back('b');
    putU16(body, static_cast<uint16_t>(-7));
  }
  return body;
}

class FontTagsTest : public ::testing::Test {
 protected:
  ScriptPlayer* load(uint8_t version, const std::vector<std::pair<int, Bytes>>& tags) {
    MovieBuilder b;
    b.version(version);
    for (auto& [code, body] : tags) b.tag(code, body);
    Bytes file = b.showFrame().end().plain();
    ScriptPlayer* m = env.movie(&host);
    m->setRootMovie(m, false);
    m->pushStreamData(file.data(), static_cast<int32_t>(file.size()), nullptr, true);
    for (int n = 0; n < 100 && m->doTag() == kTagExecuted; n++) {
    }
    return m;
  }
  FontHost host;
  tarro::testing::MovieTestEnv env;
};

TEST_F(FontTagsTest, DefineFont2LanguageStyleAndRegistration) {
  struct Case {
    uint8_t version;
    uint8_t flags;
    uint8_t language;
    uint8_t expectLanguage;
  } cases[] = {
      {5, 0x40, 0, 2},
      {5, 0x00, 7, 1},
      {6, 0x00, 0, 1},
      {6, 0x40, 5, 5},
  };
  for (const Case& c : cases) {
    ScriptPlayer* m = load(c.version, {{48, defineFont2(1, c.flags | 0x01, c.language, "Serif", 2)}});
    CharacterDef* def = m->findCharacter(1);
    ASSERT_NE(fontRecord(def), nullptr);
    EXPECT_EQ(fontRecord(def)->language, c.expectLanguage) << int(c.version) << " " << int(c.flags);
    EXPECT_EQ(fontRecord(def)->glyphCount, 2);
    // Registered under bold plus the 0x40 flag.
    EXPECT_EQ(m->findFontByName("Serif", 1 | (c.flags & 0x40), false, false), def);
  }
}

TEST_F(FontTagsTest, LayoutTablesAndAlignmentZones) {
  Bytes zones;
  putU16(zones, 1);
  zones.push_back(0x80);  // hint 2
  for (uint32_t glyph = 0; glyph < 2; glyph++) {
    zones.push_back(2);
    tarro::testing::putU32(zones, 0x11110000 + glyph);
    tarro::testing::putU32(zones, 0x22220000);
    zones.push_back(3);
  }
  ScriptPlayer* m = load(8, {{75, defineFont2(1, 0x80, 1, "Sans", 2)}, {73, zones}});
  FontRecord* font = fontRecord(m->findCharacter(1));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(host.aborts, 0);
  ASSERT_EQ(font->glyphBounds.size(), 2u);
  EXPECT_EQ(font->glyphBounds[1].xmax, 41);
  EXPECT_EQ(font->kerning.at('a' << 16 | 'b'), -7);
  EXPECT_EQ(font->renderingHint, 2u);
  ASSERT_TRUE(font->zones);
  EXPECT_EQ(font->zones->at('b').first, 0x11110001u);
  EXPECT_EQ(font->zones->at('a').mask, 3u);

  // Zones for a font without glyphs only set the hint.
  Bytes hintOnly;
  putU16(hintOnly, 2);
  hintOnly.push_back(0x40);
  Bytes plain;
  putU16(plain, 2);
  putU16(plain, 0);
  ScriptPlayer* m2 = load(8, {{10, plain}, {73, hintOnly}});
  EXPECT_EQ(fontRecord(m2->findCharacter(2))->renderingHint, 1u);
  EXPECT_FALSE(fontRecord(m2->findCharacter(2))->zones);
}

TEST_F(FontTagsTest, FontInfoCompletesDefineFontAndFirstNameWins) {
  Bytes font;
  putU16(font, 3);
  putU16(font, 0);
  auto info = [](uint8_t flags, const char* name) {
    Bytes b;
    putU16(b, 3);
    putName(b, name);
    b.push_back(flags);
    b.push_back('x');
    return b;
  };
  ScriptPlayer* m = load(6, {{10, font}, {13, info(0x04 | 0x02, "Mono")}, {62, info(0x00, "Mono")}});
  CharacterDef* def = m->findCharacter(3);
  FontRecord* record = fontRecord(def);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->infoTagCode, 62) << "the later info sets the tag code";
  EXPECT_EQ(m->findFontByName("Mono", 3, false, false), def) << "style from the first info's flags";
  EXPECT_EQ(m->findFontByName("Mono", 0, false, false), def) << "the second info registers again";
  int32_t firstView = record->codeTable.position;
  EXPECT_GT(firstView, 0);

  Bytes f4a, f4b;
  putU16(f4a, 5);
  f4a.push_back(0x01);
  putString(f4a, "Display");
  putU16(f4b, 6);
  f4b.push_back(0x01);
  putString(f4b, "Display");
  ScriptPlayer* m4 = load(10, {{91, f4a}, {91, f4b}});
  EXPECT_EQ(m4->findFontByName("Display", 1, true, false), m4->findCharacter(5)) << "the first stays";
  EXPECT_TRUE(fontRecord(m4->findCharacter(6))->define4);
}

TEST_F(FontTagsTest, DamagedFontDataAborts) {
  Bytes shortTag;
  putU16(shortTag, 1);
  shortTag.push_back(0);
  Bytes shortName;
  putU16(shortName, 1);
  shortName.push_back(0);
  shortName.push_back(1);
  shortName.push_back(40);  // a name of 40 bytes that is not there
  struct Case {
    const char* name;
    int code;
    Bytes body;
  } cases[] = {
      {"fewer than 2 bytes after the id", 48, shortTag},
      {"incomplete name", 48, shortName},
      {"offset past the tag", 48, defineFont2(1, 0, 1, "Bad", 2, true)},
  };
  for (const Case& c : cases) {
    int before = host.aborts;
    host.aborting = false;
    load(8, {{c.code, c.body}});
    EXPECT_GT(host.aborts, before) << c.name;
  }
}

}  // namespace
}  // namespace coreplayer
