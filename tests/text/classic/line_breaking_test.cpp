// Break opportunities (one table over every rule) and the wrapping of lines by version: long words, trailing
// spaces, paragraph ends, fields without wordWrap, surrogate pairs, and a paragraph of real DejaVu glyphs.
#include "tests/text/classic/text_fixture.h"
#include "text/classic/model/break_rules.h"

namespace textclassic::testing {
namespace {

enum class Rule { Legacy, LegacyCjk, LegacyCjkSingleByteSystem, Cjk, Between, Wrapped };

struct BreakCase {
  uint16_t ch, next;
  Rule rule;
  int32_t language;
  bool breaks;
};

bool evaluate(const BreakCase& c) {
  switch (c.rule) {
    case Rule::Legacy:
      return canBreakBetweenLegacy(c.ch, c.next, false, true);
    case Rule::LegacyCjk:
      return canBreakBetweenLegacy(c.ch, c.next, true, true);
    case Rule::LegacyCjkSingleByteSystem:
      return canBreakBetweenLegacy(c.ch, c.next, true, false);
    case Rule::Cjk:
      return canBreakBetweenCjk(c.ch, c.next);
    case Rule::Between:
      return canBreakBetween(c.ch, c.next, c.language, false, false);
    case Rule::Wrapped:
      return canBreakBetweenWrapped(c.ch, c.next, c.language);
  }
  return false;
}

TEST(BreakRulesTest, EveryRuleOnItsCases) {
  const BreakCase cases[] = {
      // Ideograph then ideographic full stop (table B), fullwidth parenthesis then ideograph (table A).
      {0x4E00, 0x3002, Rule::Cjk, 1, false},
      {0x4E00, 0x3002, Rule::Between, 1, false},
      {0x4E00, 0x3002, Rule::Wrapped, 1, false},
      {0xFF08, 0x4E00, Rule::Cjk, 1, false},
      {0xFF08, 0x4E00, Rule::Wrapped, 1, false},
      {0x4E00, 0x4E01, Rule::Cjk, 1, true},
      {0x4E00, 0x4E01, Rule::Between, 1, true},
      // Prefix before a digit (table C), suffix after a digit (table D), and the same signs elsewhere.
      {0xFFE5, '1', Rule::Cjk, 1, false},
      {0xFFE5, 0x4E00, Rule::Cjk, 1, true},
      {'1', 0xFF05, Rule::Cjk, 1, false},
      {'1', 0xFF05, Rule::Between, 1, false},
      {'a', 0xFF05, Rule::Cjk, 1, true},
      // Language code 0: CJK text breaks only after spaces and hyphens.
      {0x4E00, 0x4E01, Rule::Between, 0, false},
      {0x4E00, 0x4E01, Rule::Wrapped, 0, false},
      {' ', 0x4E00, Rule::Between, 0, true},
      {'-', 0x4E00, Rule::Wrapped, 0, true},
      {0x4E00, ' ', Rule::Wrapped, 0, false},
      // Western pairs: a space then "-" breaks under canBreakBetween, never in the SWF 8 wrap.
      {' ', '-', Rule::Between, 1, true},
      {' ', '-', Rule::Wrapped, 1, false},
      {'a', '-', Rule::Between, 1, true},
      {'a', '-', Rule::Wrapped, 1, false},
      {'-', 'a', Rule::Between, 1, true},
      {'-', 'a', Rule::Wrapped, 1, true},
      {'a', ' ', Rule::Between, 1, true},
      {'a', ' ', Rule::Wrapped, 1, true},
      {'a', 'b', Rule::Between, 1, false},
      {'a', 'b', Rule::Wrapped, 1, false},
      // Surrogate pairs: never split by the SWF 8 wrap; the plain CJK test does not know them.
      {0xD83D, 0xDE00, Rule::Wrapped, 1, false},
      {0xD83D, 0xDE00, Rule::Cjk, 1, true},
      {0xDE00, 0xD83D, Rule::Wrapped, 1, true},
      // Legacy tables below SWF 6 with a double-byte code page (units lead byte high).
      {0x82A0, 0x8142, Rule::LegacyCjk, 0, false},  // no break before 0x8141..0x814B
      {0x82A0, 0x82A0, Rule::LegacyCjk, 0, true},
      {0x8165, 'a', Rule::LegacyCjk, 0, false},  // no break after
      {0x0024, 0x82A0, Rule::LegacyCjk, 0, false},
      {0x8160, '1', Rule::LegacyCjk, 0, false},  // no break after, before a digit
      {0x8160, 'a', Rule::LegacyCjk, 0, true},
      {'1', 0x818B, Rule::LegacyCjk, 0, false},  // no break before, after a digit
      {'1', 0x87A0, Rule::LegacyCjk, 0, false},
      {'a', 'b', Rule::LegacyCjk, 0, false},  // both below 128: spaces and hyphens only
      {'-', 'b', Rule::LegacyCjk, 0, true},
      {0x82A0, 0x82A0, Rule::LegacyCjkSingleByteSystem, 0, false},
      {0x82A0, 0x82A0, Rule::Legacy, 0, false},
      {' ', 0x82A0, Rule::Legacy, 0, true},
  };
  for (const BreakCase& c : cases)
    EXPECT_EQ(evaluate(c), c.breaks) << std::hex << c.ch << " " << c.next << " rule " << int(c.rule)
                                     << " language " << c.language;
}

TEST(BreakRulesTest, LegacySetsAndWesternRanges) {
  const uint8_t set[] = {'a', 1, 0x81, 2, 0x10, 0x20, 0x41, 0};
  EXPECT_TRUE(charSetContains(set, 'a'));
  EXPECT_TRUE(charSetContains(set, 0x8115));
  EXPECT_TRUE(charSetContains(set, 0x8141));
  EXPECT_FALSE(charSetContains(set, 0x8121));
  EXPECT_FALSE(charSetContains(set, 0x41));
  EXPECT_TRUE(isWesternUnit(0x04FF));
  EXPECT_FALSE(isWesternUnit(0x0500));
  EXPECT_TRUE(isWesternUnit(0x2200));
  EXPECT_FALSE(isWesternUnit(0x3000));
}

class WrapTest : public TextTest {};

TEST_F(WrapTest, PerPositionBreaksByVersion) {
  for (int32_t version : {5, 8, 10}) {
    RichEdit* r = field(version);
    r->setText("ab-cd e");
    EXPECT_EQ(r->canBreakAfter(2), true) << version;  // after the hyphen
    // Before it: SWF 6 to 9 look at the following "-"; below 6 only the unit itself counts, and from 10 the
    // following unit is not looked at.
    EXPECT_EQ(r->canBreakAfter(1), version >= 6 && version < 10) << version;
    EXPECT_EQ(r->canBreakAfter(3), false) << version;
    EXPECT_EQ(r->canBreakAfter(5), true) << version;
    EXPECT_FALSE(r->canBreakAfter(6)) << version;  // the last character
    EXPECT_FALSE(r->canBreakAfter(-1));
    EXPECT_TRUE(r->isWordBoundary(5));
  }
}

TEST_F(WrapTest, ALongWordKeepsAtLeastOneCharacterPerLine) {
  for (int32_t version : {7, 8, 9}) {
    RichEdit* r = field(version);
    r->setText(std::string(45, 'w').c_str());
    std::vector<std::string> lines = lineTexts(*r);
    ASSERT_GE(lines.size(), 3u) << version;
    size_t total = 0;
    for (const std::string& l : lines) {
      EXPECT_FALSE(l.empty()) << version;
      EXPECT_LE(r->charX(0, static_cast<int32_t>(lines[0].size()), nullptr, true), r->viewRect.xmax);
      total += l.size();
    }
    EXPECT_EQ(total, 45u);
    // Characters wider than the whole line: one per line.
    RichEdit* narrow = field(version, RichEdit::kWordWrap | RichEdit::kMultiline, {0, 1700, 0, 2000}, 100);
    narrow->setText("abc");
    EXPECT_EQ(lineTexts(*narrow), (std::vector<std::string>{"a", "b", "c"})) << version;
  }
}

TEST_F(WrapTest, TrailingSpacesStayOnTheirLine) {
  // 19 characters fit. From SWF 8 every space after the last word stays on its line although the spaces pass
  // the edge; below SWF 8 the space the break follows and one more join it.
  const std::map<int32_t, std::vector<std::string>> expected = {
      {7, {"aaaaaaaaaaaaaaaaaa  ", "    bbb"}},
      {8, {"aaaaaaaaaaaaaaaaaa      ", "bbb"}},
  };
  for (const auto& [version, lines] : expected) {
    RichEdit* r = field(version);
    r->setText("aaaaaaaaaaaaaaaaaa      bbb");
    EXPECT_EQ(lineTexts(*r), lines) << version;
    RichEdit* nbsp = field(8);
    nbsp->replaceSelection(u"aaaaaaaaaaaaaaaaaa\u00A0\u00A0 bbb");
    EXPECT_EQ(nbsp->line(0)->count(), 21);
  }
}

TEST_F(WrapTest, ParagraphEndsAndHardBreaks) {
  for (int32_t version : {5, 7, 8}) {
    for (uint32_t wrap : {RichEdit::kWordWrap, 0u}) {
      RichEdit* r = field(version, wrap | RichEdit::kMultiline);
      r->replaceSelection(u"one\rtwo\nthree\n");
      EXPECT_EQ(lineTexts(*r), (std::vector<std::string>{"one\r", "two\n", "three\n", ""})) << version;
    }
  }
}

TEST_F(WrapTest, WithoutWordWrapALongLineStaysWhole) {
  RichEdit* r = field(8, RichEdit::kMultiline);
  std::string text(300, 'x');
  text += "\nyy";
  r->setText(text.c_str());
  ASSERT_EQ(r->lineCount(), 2);
  EXPECT_EQ(r->line(0)->count(), 301);
}

// Every wrap keeps a pair on one line (the SWF 7 wrap split them: found by the key and pointer fuzz target).
TEST_F(WrapTest, NoWrapSplitsASurrogatePair) {
  for (auto [version, language] : {std::pair{8, 0}, {8, 1}, {7, 0}, {7, 1}}) {
    RichEdit* r = field(version);
    r->languageCode = language;
    std::u16string pairs;
    for (int i = 0; i < 30; i++) pairs += u"\U0001F600";
    r->replaceSelection(pairs);
    ASSERT_GT(r->lineCount(), 1);
    for (int32_t i = 0; i < r->lineCount(); i++) {
      const ELine* l = r->line(i);
      EXPECT_EQ(l->count() % 2, 0) << "line " << i << " version " << version << " language " << language;
    }
  }
}

TEST_F(WrapTest, EditsReflowTheLinesAround) {
  RichEdit* r = field(8);
  r->setText("aaaa bbbb cccc dddd eeee ffff gggg");
  std::vector<std::string> before = lineTexts(*r);
  r->setSelection(0, 0);
  r->replaceSelection(u"zzzzzzzzzz ");
  std::vector<std::string> after = lineTexts(*r);
  EXPECT_EQ(after[0], "zzzzzzzzzz aaaa ");
  std::string joined;
  for (const std::string& l : after) joined += l;
  EXPECT_EQ(joined, "zzzzzzzzzz aaaa bbbb cccc dddd eeee ffff gggg");
}

// One paragraph in DejaVu Sans (DefineFont3, 12 points) in a 160-pixel field: the same lines on every run.
TEST_F(WrapTest, ADejaVuParagraphBreaksTheSameWayEachRun) {
  const char* text =
      "The quick brown fox jumps over the lazy dog; pack my box with five dozen liquor jugs. "
      "Sphinx of black quartz, judge my vow-and-vex nymphs.";
  std::u16string chars;
  for (const char* p = text; *p; p++) chars.push_back(static_cast<char16_t>(*p));
  tarro::testing::FontSpec spec = tarro::testing::dejavuFont(chars, true, "DejaVu");
  if (spec.glyphs.empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
  defineFont(movie(), 1, spec);
  const std::map<int32_t, std::vector<std::string>> expected = {
      {5,
       {"The quick brown fox ", "jumps over the lazy dog; ", "pack my box with five ",
        "dozen liquor jugs. Sphinx ", "of black quartz, judge ", "my vow-and-vex nymphs."}},
      {7,
       {"The quick brown fox ", "jumps over the lazy dog; ", "pack my box with five ",
        "dozen liquor jugs. Sphinx ", "of black quartz, judge my ", "vow-and-vex nymphs."}},
      {8,
       {"The quick brown fox ", "jumps over the lazy dog; ", "pack my box with five ",
        "dozen liquor jugs. Sphinx ", "of black quartz, judge my ", "vow-and-vex nymphs."}},
  };
  for (const auto& [version, lines] : expected) {
    for (int run = 0; run < 2; run++) {
      RichEdit* r = embeddedField(version, "DejaVu", 240,
                                  RichEdit::kWordWrap | RichEdit::kMultiline | RichEdit::kEmbedFonts,
                                  {0, 3200, 0, 4000});
      r->setText(text);
      EXPECT_EQ(lineTexts(*r), lines) << "version " << version;
    }
  }
  EXPECT_EQ(host.corrupt, 0);
}

}  // namespace
}  // namespace textclassic::testing

namespace textclassic::testing {
namespace {

// Below SWF 7 typing re-breaks with the older routine: a line that reaches its limit splits after the last
// break opportunity before it, which with SWF 6 rules may lie before a space (the space then starts the next
// line), while the whole-text reflow keeps trailing spaces on their line.
TEST_F(WrapTest, EditsBelowSwf7UseTheLegacyRebreak) {
  const std::u16string text = u"aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii\njjjj kkkk";
  RichEdit* typed = field(6);
  for (char16_t c : text) typed->replaceSelection(std::u16string(1, c));
  RichEdit* whole = field(6);
  whole->setText("aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii\njjjj kkkk");
  EXPECT_EQ(lineTexts(*typed), (std::vector<std::string>{"aaaa bbbb cccc dddd", " eeee ffff gggg ",
                                                         "hhhh iiii\n", "jjjj kkkk"}));
  EXPECT_EQ(lineTexts(*whole), (std::vector<std::string>{"aaaa bbbb cccc dddd ", "eeee ffff gggg hhhh ",
                                                         "iiii\n", "jjjj kkkk"}));
  for (int32_t i = 0; i < typed->lineCount(); i++) {
    double end = 0;
    typed->charX(i, 0, &end, true);
    EXPECT_LT(end, typed->viewRect.xmax) << i;
  }
  // A word longer than the line is cut one character before the limit.
  RichEdit* word = field(6);
  for (int i = 0; i < 30; i++) word->replaceSelection(u"w");
  EXPECT_EQ(lineTexts(*word).size(), 2u);
}

}  // namespace
}  // namespace textclassic::testing

namespace textclassic::testing {
namespace {

// A long paragraph is stored in pieces that the wrap joins again: the lines are those of the same text
// typed in one piece at a time, and a text of many long paragraphs lays out in a few passes over it.
TEST_F(WrapTest, LongParagraphsBreakAsIfStoredWhole) {
  std::string paragraph;
  for (int i = 0; paragraph.size() < 3000; i++) paragraph += std::string(1 + i % 7, char('a' + i % 26)) + " ";
  for (int32_t version : {6, 7, 8, 9}) {
    RichEdit* whole = field(version);
    whole->setText((paragraph + "\n" + paragraph).c_str());
    RichEdit* typed = field(version);
    typed->settingText = true;  // the same break routine as setText, fed in pieces below the piece size
    for (size_t at = 0; at < paragraph.size(); at += 500) {
      typed->setSelection(typed->length, typed->length);
      std::string piece = paragraph.substr(at, 500);
      typed->insertBytes(piece.c_str(), int32_t(piece.size()), false);
    }
    typed->setSelection(typed->length, typed->length);
    typed->replaceSelection(u"\n");
    for (size_t at = 0; at < paragraph.size(); at += 500) {
      typed->setSelection(typed->length, typed->length);
      std::string piece = paragraph.substr(at, 500);
      typed->insertBytes(piece.c_str(), int32_t(piece.size()), false);
    }
    EXPECT_EQ(lineTexts(*whole), lineTexts(*typed)) << version;
    EXPECT_GT(whole->lineCount(), 100) << version;
  }
}

}  // namespace
}  // namespace textclassic::testing

namespace textclassic::testing {
namespace {

// A movie's text can be one paragraph of hundreds of kilobytes: it lays out line by line, each line within
// the field, nothing lost.
TEST_F(WrapTest, AHugeParagraphLaysOut) {
  std::string text;
  for (int i = 0; text.size() < 100000; i++) text += "word" + std::to_string(i % 97) + " ";
  RichEdit* r = field(8);
  r->setText(text.c_str());
  EXPECT_EQ(r->length, int64_t(text.size()));
  EXPECT_GT(r->lineCount(), 3000);
  double end = 0;
  r->charX(r->lineCount() / 2, 0, &end, true);
  EXPECT_LE(end, r->viewRect.xmax + 10);  // a trailing space may pass the edge
}

}  // namespace
}  // namespace textclassic::testing
