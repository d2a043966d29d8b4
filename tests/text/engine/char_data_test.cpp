// The character data and the locale table: property values, case mapping, composition, UTF-16 iteration,
// the word-boundary state machine against the Unicode test file, and the committed tables against their
// generator.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "text/engine/fontengine/face/char_data.h"
#include "text/engine/fontengine/face/locale_table.h"

namespace fontengine {
namespace {

std::string tagText(uint32_t tag) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((tag >> shift) & 0xFF);
  return s;
}

TEST(LocaleTable, TagsFindTheirRows) {
  struct Case {
    const char* tag;
    const char* otTag;
  } cases[] = {{"zh-Hant-TW", "ZHT "}, {"zh_TW", "ZHT "}, {"zh-SG", "ZHS "}, {"en-US", "ENG "},
               {"EN", "dflt"},         {"", "dflt"},      {"tr", "TRK "},    {"zh-Hans", "ZHS "},
               {"ar_EG", "ARA "},      {"fil", "PIL "},   {"sms-FI", "SKS "}};
  for (const Case& c : cases) {
    const LocaleRecord* row = localeForTag(c.tag, std::strlen(c.tag));
    EXPECT_EQ(tagText(LocaleRecord::otLanguageTag(row)), c.otTag) << c.tag;
  }
  EXPECT_EQ(localeForTag("", 0), localeRow(0));
  EXPECT_EQ(localeForTag("EN", 2), localeRow(0));
  EXPECT_EQ(tagText(LocaleRecord::otLanguageTag(nullptr)), "dflt");
  EXPECT_EQ(LocaleRecord::usesTurkicCasing(localeForTag("az", 2)), kCaseFlagTurkic);
  EXPECT_EQ(LocaleRecord::usesTurkicCasing(localeForTag("en", 2)), 0u);
  EXPECT_EQ(LocaleRecord::usesTurkicCasing(nullptr), 0u);
  // The length bounds the tag: "zh_TW" cut to 2 is "zh".
  EXPECT_EQ(tagText(localeForTag("zh_TW", 2)->otTag), "ZHS ");
}

TEST(LocaleTable, ParentsEndAtTheDefaultRow) {
  const LocaleRecord* hk = localeForTag("zh_HK", 5);
  ASSERT_EQ(hk->regionLength(), 2u);
  const LocaleRecord* zh = parentLocale(hk);
  ASSERT_NE(zh, nullptr);
  EXPECT_EQ(std::string(zh->languageCode(), zh->languageLength()), "zh");
  EXPECT_EQ(zh->regionLength(), 0u);
  EXPECT_EQ(parentLocale(zh), localeRow(0));
  EXPECT_EQ(parentLocale(localeRow(0)), nullptr);
  EXPECT_EQ(parentLocale(nullptr), nullptr);
}

std::vector<int32_t> upper(int32_t cp, uint32_t flags = 0) {
  int32_t out[3];
  const int n = toUpperCase(cp, flags, out);
  return {out, out + n};
}

std::vector<int32_t> lower(int32_t cp, uint32_t flags = 0) {
  int32_t out[3];
  const int n = toLowerCase(cp, flags, out);
  return {out, out + n};
}

using Cps = std::vector<int32_t>;

TEST(CaseMapping, FullAndTurkicMappings) {
  EXPECT_EQ(upper(0x00DF), (Cps{'S', 'S'}));
  EXPECT_EQ(upper(0x0069), (Cps{0x0049}));
  EXPECT_EQ(upper(0x0069, kCaseFlagTurkic), (Cps{0x0130}));
  EXPECT_EQ(lower(0x0130), (Cps{0x0069, 0x0307}));
  EXPECT_EQ(lower(0x0130, kCaseFlagTurkic), (Cps{0x0069}));
  EXPECT_EQ(lower(0x0049, kCaseFlagTurkic), (Cps{0x0131}));
  EXPECT_EQ(lower(0x0049), (Cps{0x0069}));
  EXPECT_EQ(lower(0x03A3), (Cps{0x03C3}));
  EXPECT_EQ(upper(0x01C6), (Cps{0x01C4}));
  EXPECT_EQ(lower(0x01C5), (Cps{0x01C6}));
  EXPECT_EQ(upper(0x01C5), (Cps{0x01C4}));
  EXPECT_EQ(upper(0x0390), (Cps{0x0399, 0x0308, 0x0301}));
  EXPECT_EQ(upper(0xFB00), (Cps{'F', 'F'}));
}

TEST(CaseMapping, SimpleMappingsAcrossTheTable) {
  struct Case {
    int32_t cp, up, low;
  } cases[] = {{'a', 'A', 'a'},
               {'Z', 'Z', 'z'},
               {0x0100, 0x0100, 0x0101},
               {0x0101, 0x0100, 0x0101},
               {0x0139, 0x0139, 0x013A},
               {0x013A, 0x0139, 0x013A},
               {0x017F, 'S', 0x017F},
               {0x212A, 0x212A, 'k'},
               {0x0410, 0x0410, 0x0430},
               {0x0450, 0x0400, 0x0450},
               {0x10400, 0x10400, 0x10428},
               {0x10428, 0x10400, 0x10428},
               {0x00FF, 0x0178, 0x00FF},
               {0x4E00, 0x4E00, 0x4E00},
               {-5, -5, -5},
               {0x110000, 0x110000, 0x110000}};
  for (const Case& c : cases) {
    EXPECT_EQ(upper(c.cp), (Cps{c.up})) << std::hex << c.cp;
    EXPECT_EQ(lower(c.cp), (Cps{c.low})) << std::hex << c.cp;
  }
}

TEST(Composition, CanonicalSequencesAndHangul) {
  const int32_t ring[] = {0x41, 0x30A, 0x301};
  EXPECT_EQ(compose(ring, 3), 0x01FA);
  EXPECT_EQ(compose(ring, 2), 0x00C5);
  EXPECT_EQ(compose(ring, 1), -1);
  const int32_t nukta[] = {0x0915, 0x093C};
  EXPECT_EQ(compose(nukta, 2), 0x0958);
  const int32_t lvt[] = {0x1100, 0x1161, 0x11A8};
  EXPECT_EQ(compose(lvt, 3), 0xAC01);
  EXPECT_EQ(compose(lvt, 2), 0xAC00);
  const int32_t lvPlusT[] = {0xAC00, 0x11A8};
  EXPECT_EQ(compose(lvPlusT, 2), 0xAC01);
  const int32_t hebrew[] = {0x05E9, 0x05BC, 0x05C1};  // a result above U+7FFF
  EXPECT_EQ(compose(hebrew, 3), 0xFB2C);
  const int32_t none[] = {0x41, 0x42};
  EXPECT_EQ(compose(none, 2), -1);
  const int32_t bad[] = {-1, 0x7FFFFFFF};
  EXPECT_EQ(compose(bad, 2), -1);
  EXPECT_EQ(compose(nullptr, 0), -1);
}

TEST(Properties, ValuesOfTheParts) {
  EXPECT_EQ(graphemeBreakClass(0xAC00), 8);
  EXPECT_EQ(graphemeBreakClass(0xAC01), 9);
  EXPECT_EQ(lineBreakClass(0xAC00), 21);
  EXPECT_EQ(lineBreakClass(0xAC01), 22);
  EXPECT_EQ(generalCategory(0x0100), 21);
  EXPECT_EQ(generalCategory(0x0101), 17);
  EXPECT_EQ(generalCategory(0x20BE), 11);  // assigned after 7.0
  EXPECT_EQ(generalCategory('A'), 21);
  EXPECT_EQ(generalCategory(' '), 59);
  EXPECT_EQ(generalCategory(0x00E9), 17);
  EXPECT_TRUE(isNonspacingMark(0x0301));
  EXPECT_EQ(scriptCode(0x4E00), 24);
  EXPECT_EQ(scriptCode(0x3042), 27);
  EXPECT_EQ(scriptCode('A'), 35);
  EXPECT_EQ(scriptCode(' '), 254);
  EXPECT_EQ(scriptCode(0x0E01), 60);
  EXPECT_EQ(mirrorCharacter(0x00AB), 0x00BB);
  EXPECT_EQ(mirrorCharacter(0x00BB), 0x00AB);
  EXPECT_EQ(mirrorCharacter('('), ')');
  EXPECT_EQ(mirrorCharacter(')'), '(');
  EXPECT_EQ(mirrorCharacter(0x2264), 0x2265);
  EXPECT_EQ(mirrorCharacter('A'), 'A');
  EXPECT_EQ(bracketPairValue('('), 2);
  EXPECT_EQ(bracketPairValue(')'), 3);
  EXPECT_EQ(bracketPairValue('['), 4);
  EXPECT_EQ(bracketPairValue('}'), 7);
  EXPECT_EQ(bracketPairValue('A'), 0);
  EXPECT_EQ(bidiClass(0x05D0), 14);
  EXPECT_EQ(bidiClass(0x0627), 0);
  EXPECT_EQ(bidiClass('1'), 5);
  EXPECT_EQ(eastAsianWidth(0x4E00), 5);
  EXPECT_EQ(eastAsianWidth('a'), 3);
  EXPECT_EQ(joiningType(0x0628), 3);
  EXPECT_EQ(joiningType(0x0627), 5);
  EXPECT_TRUE(isWhiteSpace(0x3000));
  EXPECT_FALSE(isWhiteSpace('a'));
  EXPECT_TRUE(isDefaultIgnorable(0x200B));
  EXPECT_FALSE(isDefaultIgnorable(0xFE0F));
  EXPECT_TRUE(isVariationSelector(0xFE0F));
  EXPECT_EQ(wordBreakClass('a'), 3);
  EXPECT_EQ(wordBreakClass(0x05D0), 15);
  EXPECT_EQ(graphemeBreakClass(0x094D), 14);  // Devanagari virama
  EXPECT_EQ(graphemeBreakClass(0x0915), 15);  // Devanagari consonant
  for (int32_t cp : {-1, 0x110000, 0x7FFFFFFF}) {
    EXPECT_EQ(generalCategory(cp), 0);
    EXPECT_EQ(scriptCode(cp), 0);
    EXPECT_EQ(mirrorCharacter(cp), cp);
  }
}

TEST(Properties, FallbackClassesOfTheTable) {
  EXPECT_EQ(fallbackClass('A'), 0);
  EXPECT_EQ(fallbackClass(0x0915), 10);
  EXPECT_EQ(fallbackClass(0x0D15), 18);
  EXPECT_EQ(fallbackClass(0x0E01), 20);
  EXPECT_EQ(fallbackClass(0x4E00), 44);
  EXPECT_EQ(fallbackClass(0x3042), 53);
  EXPECT_EQ(fallbackClass(0x30A2), 58);
  EXPECT_EQ(fallbackClass(0x20000), 96);
}

TEST(Utf16, NextCodePoint) {
  const uint16_t pair[] = {0xD83D, 0xDE00};
  uint32_t index = 0;
  EXPECT_EQ(nextCodePoint(pair, &index, 2), 0x1F600);
  EXPECT_EQ(index, 2u);
  EXPECT_EQ(nextCodePoint(pair, &index, 2), -1);
  const uint16_t lows[] = {0xDE00, 0xDE01, 0x0041};
  index = 0;
  EXPECT_EQ(nextCodePoint(lows, &index, 3), -2);
  EXPECT_EQ(index, 2u);
  EXPECT_EQ(nextCodePoint(lows, &index, 3), 0x41);
  // A high surrogate at the end of the range is unpaired.
  index = 0;
  EXPECT_EQ(nextCodePoint(pair, &index, 1), -2);
  EXPECT_EQ(index, 1u);
}

// --- Word boundaries against the Unicode test file -------------------------------------------------------

struct VectorSource {
  BreakClassSource base;
  const std::vector<int32_t>* text;
  int (*classOf)(int32_t codePoint);
  std::set<uint32_t> boundaries;  // mark 1
  std::set<uint32_t> mandatory;   // mark 2
};

int vectorClass(BreakClassSource* self, uint32_t position) {
  auto* source = reinterpret_cast<VectorSource*>(self);
  return source->classOf((*source->text)[position]);
}

void vectorMark(BreakClassSource* self, uint32_t position, int mark) {
  auto* source = reinterpret_cast<VectorSource*>(self);
  (mark == 1 ? source->boundaries : source->mandatory).insert(position);
}

std::set<uint32_t> wordBoundaries(const std::vector<int32_t>& text) {
  VectorSource source{{vectorClass, vectorMark}, &text, wordBreakClass, {}, {}};
  runBreakStateMachine(0, static_cast<uint32_t>(text.size()), &source.base, wordBreakStateTable(),
                       wordBreakColumnClass);
  return source.boundaries;
}

TEST(WordBreak, SimpleSentence) {
  const std::string s = "can't stop 3.14";
  std::vector<int32_t> text(s.begin(), s.end());
  EXPECT_EQ(wordBoundaries(text), (std::set<uint32_t>{0, 5, 6, 10, 11, 15}));
}

std::vector<std::string> readLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(WordBreak, ConformanceOfTheUnicodeTestFile) {
  const std::string file = "/usr/share/unicode/auxiliary/WordBreakTest.txt";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "unicode-data is not installed";
  std::set<int> skipped;
  for (const std::string& line : readLines(std::string(TARRO_TEST_DATA) + "/word_break_skipped.txt")) {
    if (!line.empty() && line[0] != '#') skipped.insert(std::atoi(line.c_str()));
  }
  int lineNumber = 0;
  int checked = 0;
  for (const std::string& raw : readLines(file)) {
    ++lineNumber;
    const std::string line = raw.substr(0, raw.find('#'));
    if (line.find_first_not_of(" \t") == std::string::npos || skipped.count(lineNumber)) continue;
    std::vector<int32_t> text;
    std::set<uint32_t> expected;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
      if (word == "\xC3\xB7") {
        expected.insert(static_cast<uint32_t>(text.size()));
      } else if (word != "\xC3\x97") {
        text.push_back(static_cast<int32_t>(std::stoul(word, nullptr, 16)));
      }
    }
    EXPECT_EQ(wordBoundaries(text), expected) << "WordBreakTest.txt line " << lineNumber;
    ++checked;
  }
  EXPECT_GT(checked, 500);
}

// --- Line breaks ------------------------------------------------------------------------------------------

struct LineBreaks {
  std::set<uint32_t> opportunities;
  std::set<uint32_t> mandatory;
  bool operator==(const LineBreaks&) const = default;
};

LineBreaks lineBreaks(const std::vector<int32_t>& text) {
  VectorSource source{{vectorClass, vectorMark}, &text, lineBreakClass, {}, {}};
  runBreakStateMachine(0, static_cast<uint32_t>(text.size()), &source.base, lineBreakStateTable(),
                       lineBreakColumnClass);
  return {source.boundaries, source.mandatory};
}

LineBreaks lineBreaks(const std::u16string& s) {
  return lineBreaks(std::vector<int32_t>(s.begin(), s.end()));
}

TEST(LineBreak, ThePairRulesOverTheMappedClasses) {
  const struct {
    std::u16string text;
    std::set<uint32_t> opportunities;
    std::set<uint32_t> mandatory;  // the end of text besides
  } cases[] = {
      {u"ab cd", {3}, {}},
      {u"a-b", {2}, {}},       // after a hyphen, not before it
      {u"12.5% $5", {6}, {}},  // numbers keep their prefix, suffix and separators
      {u"(a) b", {4}, {}},     // nothing after an opening or before a closing bracket
      {u"( a", {}, {}},        // an opening bracket holds across spaces
      {u"a  (b", {3}, {}},     // spaces before an opening bracket break
      {u"a\nb", {}, {2}},
      {u"a\r\nb", {}, {3}},  // CR LF is one line end
      {u"a\rb", {}, {2}},
      {u"\u4E00\u4E8C\u3002", {1}, {}},  // ideographs break, not before U+3002
      {u"a\u200Bb", {2}, {}},            // a zero-width space breaks after it
      {u"a\u0301 b", {3}, {}},           // a combining mark keeps its base's class
      {u"a \u0301", {2}, {}},            // after spaces it counts as a letter
      {u"x\u2060y", {}, {}},             // the word joiner holds both sides
      {u"\uAC00\uB098", {1}, {}},        // Hangul syllables break
      {u"\u1100\u1161\u11A8", {}, {}},   // a syllable of jamo does not
      {u"\u3042\u3041", {}, {}},         // small kana (CJ) counts as NS
      {u"\u0E01\u0E02", {}, {}},         // Thai (SA) counts as AL
      {u" a", {1}, {}},                  // spaces at the start break after them
  };
  for (const auto& c : cases) {
    std::set<uint32_t> mandatory = c.mandatory;
    mandatory.insert(static_cast<uint32_t>(c.text.size()));
    const LineBreaks got = lineBreaks(c.text);
    EXPECT_EQ(got.opportunities, c.opportunities) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(got.mandatory, mandatory) << std::string(c.text.begin(), c.text.end());
  }
  EXPECT_EQ(lineBreaks(u""), LineBreaks{}) << "an empty text has no end mark";
  EXPECT_EQ(lineBreakStateTable()[0], 36);
}

// Debian's test file is of a later Unicode than the tables (classes and rules added since, and the rules a
// table of pairs cannot hold, such as LB21a and the number sequences of LB25, are not met): the lines the
// pair rules answer exactly are counted, and the count may not fall below what the table reached when built.
TEST(LineBreak, MostLinesOfTheUnicodeTestFileBreakAlike) {
  const std::string file = "/usr/share/unicode/auxiliary/LineBreakTest.txt";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "unicode-data is not installed";
  int matched = 0, lines = 0;
  for (const std::string& raw : readLines(file)) {
    const std::string line = raw.substr(0, raw.find('#'));
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    std::vector<int32_t> text;
    std::set<uint32_t> expected;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
      if (word == "\xC3\xB7") {
        if (!text.empty()) expected.insert(static_cast<uint32_t>(text.size()));
      } else if (word != "\xC3\x97") {
        text.push_back(static_cast<int32_t>(std::stoul(word, nullptr, 16)));
      }
    }
    LineBreaks got = lineBreaks(text);
    got.opportunities.insert(got.mandatory.begin(), got.mandatory.end());
    ++lines;
    matched += got.opportunities == expected;
  }
  EXPECT_GT(lines, 7000);
  EXPECT_GE(matched, 7416) << matched << " of " << lines;  // 7416 of 7654 with unicode-data 15.0
}

TEST(UnicodeTables, CommittedTablesMatchTheirGenerator) {
  if (!std::filesystem::exists("/usr/share/unicode/DerivedAge.txt")) {
    GTEST_SKIP() << "unicode-data is not installed";
  }
  const std::string out = std::filesystem::temp_directory_path() / "tarro_unicode_tables.cpp";
  const std::string command = "python3 " + std::string(TARRO_SOURCE_DIR) +
                              "/tools/unigen/unicode_tables.py /usr/share/unicode > " + out;
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream generated(out);
  std::ifstream committed(std::string(TARRO_SOURCE_DIR) + "/text/engine/fontengine/face/unicode_tables.cpp");
  std::stringstream a, b;
  a << generated.rdbuf();
  b << committed.rdbuf();
  EXPECT_TRUE(a.str() == b.str()) << "regenerate with tools/unigen/unicode_tables.py";
  std::remove(out.c_str());
}

}  // namespace
}  // namespace fontengine
