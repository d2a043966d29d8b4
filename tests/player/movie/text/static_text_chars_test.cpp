// The characters of static text: ranges across records with line breaks between lines, every font's code
// table (font info, DefineFontInfo2's language byte, wide and 8-bit codes, engine fonts' reverse table
// with U+FFFF for a glyph without code), the failures that give no text, and the snapshot's node side.
#include <gtest/gtest.h>

#include <climits>

#include "player/movie/text/static_text_host.h"
#include "player/movie/text/static_text_read.h"
#include "player/movie/text/static_text_walk.h"
#include "tests/player/movie/text/static_text_fixture.h"

namespace coreplayer {
namespace {

using testing::textData;

class StaticTextCharsTest : public testing::StaticTextTest {
 protected:
  // Font 3: glyphs 'a', 'b', 'c' with layout.
  CharacterDef* sans = font(3, 48, testing::outlineFont("Sans", {'a', 'b', 'c'}, {500, 600, 700}));
  // a b at y 1000 (height 1024), then c at `secondY`.
  SObject* twoLines(uint16_t id, int secondY) {
    return text(id, textData({{.font = 3, .y = 1000, .glyphs = {{0, 500}, {1, 600}}},
                              {.y = secondY, .glyphs = {{2, 700}}}}));
  }
  std::u16string chars(SObject* n, int32_t first = 0, int32_t last = INT_MAX,
                       const char16_t* lineBreak = nullptr, bool* seen = nullptr) {
    std::u16string out;
    return getStaticText(n, first, last, lineBreak, &out, seen) ? out : u"<failed>";
  }
};

TEST_F(StaticTextCharsTest, RangesAcrossRecordsGetLineBreaksBetweenLines) {
  struct Case {
    int secondY;
    int32_t first, last;
    const char16_t* lineBreak;
    const char16_t* text;
    bool seen;
  };
  const Case cases[] = {
      {2025, 0, INT_MAX, u"\n", u"ab\nc", true},
      {2025, 1, 2, u"\n", u"b\nc", true},
      {2025, 0, 1, u"\n", u"ab\n", true},  // the range ends where the next line begins
      {2025, 2, 2, u"\n", u"c", true},     // the range begins with the new line
      {2025, 2, 0, u"\n", u"c", true},     // a last index below the first reads the first
      {2025, 0, INT_MAX, nullptr, u"abc", false},
      {2024, 0, INT_MAX, u"\n", u"abc", false},  // exactly one height lower is the same line
  };
  uint16_t id = 10;
  for (const Case& c : cases) {
    bool seen = !c.seen;
    EXPECT_EQ(chars(twoLines(id++, c.secondY), c.first, c.last, c.lineBreak, &seen), c.text)
        << c.secondY << " " << c.first << ".." << c.last;
    EXPECT_EQ(seen, c.seen) << c.secondY << " " << c.first << ".." << c.last;
  }
}

TEST_F(StaticTextCharsTest, EachFontKindGivesItsCodes) {
  infoFont(4, 2, kFontInfoWideCodes, {0x41, 0, 0xA9, 0x03});
  infoFont(5, 2, 0, {1, 'x', 'y'}, true);  // DefineFontInfo2: a language byte before the codes
  font(6, 48, testing::outlineFont("Wide", {0x3A9, 'z'}, {}, false, true));
  font(7, 48, testing::outlineFont("Roman", {0x8A}, {}, false));
  engineFont(8);
  // Shift-JIS codes are marked by bit 4 of the font-info flags: they are read two bytes at a time, so the
  // second glyph's code runs past this two-byte table. Bit 5 leaves the codes single bytes.
  infoFont(9, 2, 0x20, {'x', 'y'});
  infoFont(11, 2, kFontInfoShiftJis, {'x', 'y'});
  struct Case {
    int font;
    std::vector<std::pair<uint32_t, int32_t>> glyphs;
    const char16_t* text;
  };
  const Case cases[] = {
      {4, {{1, 0}, {0, 0}}, u"\u03a9A"},
      {5, {{0, 0}, {1, 0}}, u"xy"},
      {6, {{0, 0}, {1, 0}}, u"\u03a9z"},
      {7, {{0, 0}}, u"\u00e4"},                    // 8-bit codes in the system encoding
      {8, {{5, 0}, {2, 0}, {3, 0}}, u"AB\uffff"},  // the lowest code of a glyph; none for glyph 3
      {9, {{1, 0}}, u"y"},
      {11, {{1, 0}}, u"<failed>"},
  };
  uint16_t id = 20;
  for (const Case& c : cases)
    EXPECT_EQ(chars(text(id++, textData({{.font = c.font, .glyphs = c.glyphs}}))), c.text) << c.font;
  EXPECT_EQ(fontCodeForGlyph(sans, 0), kNoCharacterCode) << "no engine font";
}

TEST_F(StaticTextCharsTest, UnreadableTextsGiveNoText) {
  font(4, 10, {2, 0, 0});  // DefineFont without font info
  std::vector<uint8_t> outside = testing::outlineFont("Out", {'a'}, {}, false);
  outside[10] = 0xFF;  // the code table's offset, past the data
  font(5, 48, outside);
  std::vector<uint8_t> whole = textData({{.font = 3, .glyphs = {{0, 0}, {1, 0}}}});
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    bool quits;
  };
  const Case cases[] = {
      {"no glyphs", textData({{.font = 3, .glyphs = {}}}), false},
      {"no font before the first glyphs", textData({{.glyphs = {{0, 0}}}, {.font = 3, .glyphs = {{0, 0}}}}),
       false},
      {"a glyph past the code table", textData({{.font = 3, .glyphs = {{3, 0}}}}), false},
      {"a 32-bit glyph index", textData({{.font = 3, .glyphs = {{0xFFFFFFFF, 0}}}}, 32), false},
      {"a shape as font", textData({{.font = 1, .glyphs = {{0, 0}}}}), false},
      {"no font info", textData({{.font = 4, .glyphs = {{0, 0}}}}), false},
      {"glyph entries cut", std::vector<uint8_t>(whole.begin(), whole.end() - 3), false},
      {"code table outside the font", textData({{.font = 5, .glyphs = {{0, 0}}}}), true},
  };
  uint16_t id = 20;
  for (const Case& c : cases) {
    host.quit = false;
    std::u16string out = u"left over";
    EXPECT_FALSE(getStaticText(text(id++, c.data), 0, INT_MAX, u"\n", &out, nullptr)) << c.what;
    EXPECT_TRUE(out.empty()) << c.what;
    EXPECT_EQ(host.quit, c.quits) << c.what;
  }
}

// The snapshot's node side, with the script side's run records counted.
class NodeSide : public StaticTextSnapshotHost {
 public:
  bool isShuttingDown() const override { return false; }
  String16Owner& strings() override { std::abort(); }
  char* copyInstanceName(SObject*) override { return nullptr; }
  bool hasInstanceName(SObject*, const char*) override { return false; }
  bool editTextInSnapshot(SObject*) override { return false; }
  bool editTextContent(SObject*, VexilString*) override { return false; }
  int runs = 0;

 protected:
  bool appendRunRecord(TextRunArray*, const GlyphRunInfo&) override { return ++runs < 100; }
};

TEST_F(StaticTextCharsTest, TheSnapshotsNodeSideAnswersThroughTheWalk) {
  engineFont(8);
  SObject* engineText = text(20, textData({{.font = 8, .glyphs = {{5, 0}, {3, 0}}}}));
  SObject* n = twoLines(21, 2025);
  NodeSide side;
  VexilString s;
  ASSERT_TRUE(side.getText(engineText, 0, -1, &s));
  EXPECT_STREQ(s.c_str(), "A\xEF\xBF\xBF");
  ASSERT_TRUE(side.getText(n, 0, -1, &s));
  EXPECT_STREQ(s.c_str(), "abc") << "the snapshot puts its own line ends between nodes";
  ASSERT_TRUE(side.getText(n, 1, 1, &s));
  EXPECT_STREQ(s.c_str(), "b");

  side.setTextSelected(n, 1, 2, true);
  EXPECT_FALSE(side.isTextSelected(n, 0));
  EXPECT_TRUE(side.isTextSelected(n, 2));
  ASSERT_NE(n->textSelection(), nullptr);
  EXPECT_EQ(n->textSelection()->count, 3u);
  side.setTextSelectColor(n, 0xFF00FF00);
  EXPECT_EQ(n->textSelection()->value, 0xFF00FF00u);
  EXPECT_TRUE(side.isTextSelected(n, 1)) << "the colour keeps the selection";

  int32_t index = -1;
  double distance = -1;
  EXPECT_EQ(side.hitTestText(n, 300, 500, true, 7, &index, &distance), 1);
  EXPECT_EQ(index, 7);
  EXPECT_EQ(side.hitTestText(n, -50, 700, true, 7, &index, &distance), 0);
  EXPECT_EQ(index, 7);
  EXPECT_DOUBLE_EQ(distance, 300.0 * 300.0);
  EXPECT_EQ(side.hitTestText(n, -50, 700, false, 7, &index, &distance), -1);

  EXPECT_TRUE(side.getTextRunInfo(n, 0, 1, 0, nullptr));
  EXPECT_EQ(side.runs, 2);
}

}  // namespace
}  // namespace coreplayer
