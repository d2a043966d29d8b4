// The reverse code table of engine fonts: lowest code wins, glyphs without a code read U+FFFF, and an
// engine error keeps what was filled. The per-glyph selection of a static-text node: ranges checked, the
// colour kept across a new glyph count, and a node marked only when a glyph changed or a selection went.
#include "player/movie/text/static_text_walk.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/player/movie/node_fixture.h"

namespace coreplayer {
namespace {

class FakeEngineFont : public EngineGlyphLookup {
 public:
  int32_t glyphCount() override { return count; }
  bool glyphForCode(uint32_t code, int32_t* glyph) override {
    lookups++;
    if (static_cast<int64_t>(code) == failAt) return false;
    auto it = glyphs.find(code);
    *glyph = it == glyphs.end() ? 0 : it->second;
    return true;
  }
  int32_t count = 5;
  std::map<uint32_t, int32_t> glyphs{{'A', 1}, {'B', 2}, {0x391, 2}, {0xFFFF, 3}, {'Z', 9}};
  int64_t failAt = -1;
  int lookups = 0;
};

TEST(FontCodeTable, GlyphsMapToTheirLowestCode) {
  FakeEngineFont font;
  FontCodeTable table;
  struct Case {
    int32_t glyph;
    uint16_t code;
  } cases[] = {{1, 'A'},
               {2, 'B'},
               {3, 0xFFFF},
               {4, kNoCharacterCode},
               {0, kNoCharacterCode},
               {5, kNoCharacterCode},
               {-1, kNoCharacterCode}};
  for (const Case& c : cases) EXPECT_EQ(table.codeForGlyph(&font, c.glyph), c.code) << c.glyph;
  EXPECT_EQ(font.lookups, 0x10000) << "built once";
  EXPECT_EQ(table.codeForGlyph(nullptr, 1), kNoCharacterCode) << "no engine font";
}

TEST(FontCodeTable, AnEngineErrorKeepsTheEntriesFilledSoFar) {
  FakeEngineFont font;
  font.failAt = 0x300;  // codes above 0x300 were entered, 'A' and 'B' were not
  FontCodeTable table;
  EXPECT_EQ(table.codeForGlyph(&font, 2), kNoCharacterCode);
  EXPECT_EQ(table.codeForGlyph(&font, 2), 0x391);
  EXPECT_EQ(table.codeForGlyph(&font, 1), kNoCharacterCode);
  EXPECT_EQ(table.codeForGlyph(&font, 3), 0xFFFF);
  EXPECT_TRUE(table.built());
}

TEST(FontCodeTable, ImplausibleGlyphCountsBuildNoTable) {
  for (int32_t count : {0, -4, 0x10001}) {
    FakeEngineFont font;
    font.count = count;
    FontCodeTable table;
    EXPECT_EQ(table.codeForGlyph(&font, 1), kNoCharacterCode) << count;
    EXPECT_EQ(font.lookups, 0) << count;
  }
}

class TextSelectionTest : public testing::NodeTest {
 protected:
  // Whether selecting marked the node (and had its window draw), the marks cleared again.
  bool marked() {
    const bool was = (text->flags & SObject::kChanged) && window.needsRender;
    text->flags &= ~uint32_t{SObject::kChanged};
    window.needsRender = false;
    return was;
  }
  SObject* text = placed(nullptr);
};

TEST_F(TextSelectionTest, RangesAreCheckedAndOnlyChangesMark) {
  setTextSelected(text, 5, 1, 3, 1);
  EXPECT_TRUE(marked());
  EXPECT_TRUE(isTextSelected(text, 0, 1));
  EXPECT_FALSE(isTextSelected(text, 4, 4));
  setTextSelected(text, 5, 1, 3, 1);
  EXPECT_FALSE(marked()) << "already selected";
  for (auto [first, last] : {std::pair{4, 5}, {3, 2}, {-1, 2}}) {
    setTextSelected(text, 5, first, last, 0);
    EXPECT_FALSE(marked()) << first << ".." << last;
  }
  EXPECT_TRUE(isTextSelected(text, 3, 3));
  EXPECT_FALSE(isTextSelected(text, 3, 5)) << "past the glyphs";
}

TEST_F(TextSelectionTest, ANewGlyphCountKeepsOnlyTheColour) {
  ensureTextSelection(text, 3);
  EXPECT_EQ(text->textSelection()->value, kDefaultTextSelectColor);
  setTextSelectColor(text, 3, 0xFF0000FF);
  EXPECT_TRUE(marked());
  setTextSelected(text, 3, 0, 2, 1);
  ASSERT_TRUE(ensureTextSelection(text, 4));
  EXPECT_EQ(text->textSelection()->value, 0xFF0000FFu);
  EXPECT_FALSE(isTextSelected(text, 0, 3));
}

TEST_F(TextSelectionTest, ClearingMarksOnlyWhenGlyphsWereSelected) {
  ensureTextSelection(text, 3);
  text->clearTextSelection();
  EXPECT_FALSE(marked()) << "nothing was selected";
  setTextSelected(text, 3, 1, 2, 1);
  ASSERT_TRUE(marked());
  text->clearTextSelection();
  EXPECT_TRUE(marked());
  EXPECT_EQ(text->textSelection(), nullptr);
}

}  // namespace
}  // namespace coreplayer
