// Bidirectional levels: the conformance files of Debian's unicode-data (BidiTest.txt through one character
// per class, BidiCharacterTest.txt as it stands) fed through `resolveBidiLevels`, and the paragraph,
// skipping, overflow and bracket rules. Conformance lines the engine's Unicode 7.0 rules answer differently
// are listed with their reasons in bidi_skipped.txt; regenerate the list with TARRO_BIDI_SKIPS=<file>.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/text/engine/layout_fixture.h"
#include "text/engine/fontengine/face/char_data.h"
#include "text/engine/layout/bidi.h"

namespace fontengine {
namespace bidi_tests {
namespace {

using fonttest::appendTo;
using fonttest::utf16Of;

struct Bidi : fonttest::LayoutTest {
  GlyphBuffer* paragraph(const std::u16string& text, int32_t level) {
    GlyphBuffer* b = GlyphBuffer::create(a, &status, static_cast<uint32_t>(level));
    buffers.push_back(b);
    appendTo(b, text, 0);
    return b;
  }
  std::vector<uint32_t> levelsOf(GlyphBuffer* b) {
    std::vector<uint32_t> out;
    for (int32_t i = 0; i < GlyphBuffer::count(b); ++i) out.push_back(GlyphBuffer::bidiLevel(b, i));
    return out;
  }
  std::vector<uint32_t> resolve(const std::u16string& text, int32_t level) {
    GlyphBuffer* b = paragraph(text, level);
    resolveBidiLevels(b, 0, GlyphBuffer::count(b));
    return levelsOf(b);
  }
};

// One character of each class, all assigned in Unicode 7.0.
const std::map<std::string, int32_t> kClassCharacters = {
    {"L", 0x61},     {"R", 0x5D0},    {"AL", 0x627},   {"EN", 0x31},    {"ES", 0x2B},    {"ET", 0x23},
    {"AN", 0x660},   {"CS", 0x2C},    {"NSM", 0x300},  {"BN", 0xAD},    {"B", 0x2029},   {"S", 0x09},
    {"WS", 0x20},    {"ON", 0x21},    {"LRE", 0x202A}, {"LRO", 0x202D}, {"RLE", 0x202B}, {"RLO", 0x202E},
    {"PDF", 0x202C}, {"LRI", 0x2066}, {"RLI", 0x2067}, {"FSI", 0x2068}, {"PDI", 0x2069},
};

std::vector<std::string> split(const std::string& s, char by) {
  std::vector<std::string> out;
  std::stringstream in(s);
  std::string item;
  while (std::getline(in, item, by)) out.push_back(item);
  return out;
}

std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

const char kSkipFile[] = TARRO_SOURCE_DIR "/tests/text/engine/bidi_skipped.txt";

// "File:line" keys of the committed skip list.
std::set<std::string> skippedLines() {
  std::set<std::string> keys;
  std::ifstream in(kSkipFile);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    keys.insert(line.substr(0, line.find(' ')));
  }
  return keys;
}

bool hasUnassigned(const std::vector<int32_t>& codePoints) {
  for (int32_t c : codePoints) {
    if (generalCategory(c) == 11 && !(c >= 0xFDD0 && c <= 0xFDEF) && (c & 0xFFFE) != 0xFFFE) return true;
  }
  return false;
}

// Why a failing line is expected to differ under the 7.0 rules, or empty when it is not.
std::string reasonFor(const std::vector<int32_t>& codePoints) {
  if (hasUnassigned(codePoints)) return "a character unassigned in Unicode 7.0";
  for (size_t i = 0; i < codePoints.size(); ++i) {
    const int32_t c = codePoints[i];
    if (c == 0x2329 || c == 0x232A || c == 0x3008 || c == 0x3009) {
      return "brackets paired through canonical equivalence (rule N0 of Unicode 8.0)";
    }
    size_t next = i + 1;
    while (next < codePoints.size() && bidiClass(codePoints[next]) == 3) ++next;  // BN
    if (bracketPairValue(c) && next < codePoints.size() && bidiClass(codePoints[next]) == 11) {
      return "a nonspacing mark after a paired bracket (rule N0 of Unicode 8.0)";
    }
  }
  int opening = 0;
  for (int32_t c : codePoints) opening += bracketPairValue(c) && (bracketPairValue(c) & 1) == 0;
  if (opening > 63) return "more than 63 open brackets: the engine's bracket stack holds 100, UAX #9's 63";
  return "";
}

struct Outcome {
  int run = 0;
  std::vector<std::string> unexpected;
  std::vector<std::string> newSkips;
};

void record(Outcome* o, const std::set<std::string>& skips, const std::string& key,
            const std::vector<int32_t>& codePoints, const std::string& what) {
  if (skips.count(key)) return;
  const std::string reason = reasonFor(codePoints);
  if (!reason.empty())
    o->newSkips.push_back(key + " " + reason);
  else
    o->unexpected.push_back(key + " " + what);
}

void writeSkips(const std::vector<std::string>& lines) {
  const char* out = std::getenv("TARRO_BIDI_SKIPS");
  if (!out) return;
  std::ofstream file(out, std::ios::app);
  for (const std::string& l : lines) file << l << "\n";
}

TEST_F(Bidi, ClassConformance) {
  std::ifstream in("/usr/share/unicode/BidiTest.txt");
  if (!in) GTEST_SKIP() << "unicode-data is not installed";
  const std::set<std::string> skips = skippedLines();
  Outcome o;
  std::vector<std::string> expected;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("@Levels:", 0) == 0) {
      expected = words(line.substr(8));
      continue;
    }
    if (line[0] == '@') continue;
    const auto fields = split(line, ';');
    if (fields.size() < 2) continue;
    std::vector<int32_t> codePoints;
    for (const std::string& name : words(fields[0])) codePoints.push_back(kClassCharacters.at(name));
    const int bits = std::stoi(fields[1]);
    for (int level : {-1, 0, 1}) {
      if (!(bits & (level == -1 ? 1 : level == 0 ? 2 : 4))) continue;
      ++o.run;
      const std::vector<uint32_t> levels = resolve(utf16Of(codePoints), level);
      bool same = levels.size() == expected.size();
      for (size_t i = 0; same && i < levels.size(); ++i) {
        same = expected[i] == "x" || std::to_string(levels[i]) == expected[i];
      }
      if (!same)
        record(&o, skips, "BidiTest.txt:" + std::to_string(number), codePoints,
               "level " + std::to_string(level));
    }
    for (GlyphBuffer* b : buffers) GlyphBuffer::destroy(b);
    buffers.clear();
  }
  writeSkips(o.newSkips);
  EXPECT_GT(o.run, 400000);
  EXPECT_TRUE(o.newSkips.empty()) << o.newSkips.size()
                                  << " lines differ for a known reason but are not listed";
  EXPECT_TRUE(o.unexpected.empty()) << o.unexpected.size() << " lines differ, the first: " << o.unexpected[0];
  for (const std::string& u : o.unexpected) ADD_FAILURE() << u;
}

TEST_F(Bidi, CharacterConformance) {
  std::ifstream in("/usr/share/unicode/BidiCharacterTest.txt");
  if (!in) GTEST_SKIP() << "unicode-data is not installed";
  const std::set<std::string> skips = skippedLines();
  Outcome o;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    const auto fields = split(line, ';');
    if (fields.size() < 4) continue;
    std::vector<int32_t> codePoints;
    for (const std::string& hex : words(fields[0])) codePoints.push_back(std::stoi(hex, nullptr, 16));
    const int direction = std::stoi(fields[1]);
    const uint32_t paragraphLevel = static_cast<uint32_t>(std::stoi(fields[2]));
    const std::vector<std::string> expected = words(fields[3]);
    ++o.run;
    GlyphBuffer* b = paragraph(utf16Of(codePoints), direction == 2 ? -1 : direction);
    resolveBidiLevels(b, 0, GlyphBuffer::count(b));
    bool same = GlyphBuffer::count(b) == static_cast<int32_t>(expected.size());
    for (int32_t i = 0; same && i < GlyphBuffer::count(b); ++i) {
      same = (expected[i] == "x" || std::to_string(GlyphBuffer::bidiLevel(b, i)) == expected[i]) &&
             GlyphBuffer::paragraphLevel(b, i) == paragraphLevel;
    }
    if (!same) record(&o, skips, "BidiCharacterTest.txt:" + std::to_string(number), codePoints, fields[3]);
    GlyphBuffer::destroy(b);
    buffers.clear();
  }
  writeSkips(o.newSkips);
  EXPECT_GT(o.run, 90000);
  EXPECT_TRUE(o.newSkips.empty()) << o.newSkips.size()
                                  << " lines differ for a known reason but are not listed";
  EXPECT_TRUE(o.unexpected.empty()) << o.unexpected.size() << " lines differ, the first: " << o.unexpected[0];
  for (const std::string& u : o.unexpected) ADD_FAILURE() << u;
}

TEST_F(Bidi, WhenTheResolutionRuns) {
  struct Case {
    const char* name;
    std::u16string text;
    int32_t level;
    std::vector<uint32_t> levels;
    uint32_t paragraph;
  } cases[] = {
      // A level left on the slot shows that nothing was written.
      {"Latin at level 0 is left alone", u"ab", 0, {5, 5}, 0},
      {"Latin at level -1 is left alone", u"ab", -1, {5, 5}, 0},
      {"Latin at level 1 is resolved", u"ab", 1, {2, 2}, 1},
      {"Latin then Hebrew takes level 0", u"a\u05D0", -1, {0, 1}, 0},
      {"Hebrew first takes level 1", u"\u05D0a", -1, {1, 2}, 1},
      {"digits and Arabic-Indic digits only take level 0", u"1\u0661", -1, {0, 2}, 0},
      {"an isolate's content does not choose the level", u"\u2067\u05D0\u2069a", -1, {0, 1, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    GlyphBuffer* b = paragraph(c.text, c.level);
    for (int32_t i = 0; i < GlyphBuffer::count(b); ++i) GlyphBuffer::setBidiLevel(b, i, 5);
    resolveBidiLevels(b, 0, GlyphBuffer::count(b));
    EXPECT_EQ(levelsOf(b), c.levels) << c.name;
    EXPECT_EQ(GlyphBuffer::paragraphLevel(b, 0), c.paragraph) << c.name;
  }
}

TEST_F(Bidi, ParagraphsSplitUnlessTheHostJoinsThem) {
  // Hebrew, CR LF, Latin: the second paragraph finds its own level unless option 3 makes one paragraph.
  for (uint32_t answer : {0u, 1u}) {
    allocator.answers = answer << 3;
    GlyphBuffer* b = paragraph(u"\u05D0\r\nab", -1);
    resolveBidiLevels(b, 0, GlyphBuffer::count(b));
    EXPECT_EQ(paragraphEnd(b, 0, GlyphBuffer::count(b)), 3);
    EXPECT_EQ(GlyphBuffer::paragraphLevel(b, 3), answer) << answer;
    EXPECT_EQ(levelsOf(b),
              answer ? (std::vector<uint32_t>{1, 1, 1, 2, 2}) : (std::vector<uint32_t>{1, 1, 1, 0, 0}))
        << answer;
  }
  GlyphBuffer* b = paragraph(u"a\rb\u2029c\nd", 0);
  EXPECT_EQ(paragraphEnd(b, 0, 7), 2);
  EXPECT_EQ(paragraphEnd(b, 2, 7), 4);
  EXPECT_EQ(paragraphEnd(b, 4, 7), 6);
  EXPECT_EQ(paragraphEnd(b, 6, 7), 7);
}

TEST_F(Bidi, EmbeddingsPast125Overflow) {
  // 63 RLE reach 125; 67 more overflow, and the first 67 PDF close the overflow, not the embeddings.
  std::u16string text(130, u'\u202B');
  text += u"a";
  text += std::u16string(67, u'\u202C');
  text += u"b";
  text += u'\u202C';
  text += u"c";
  const std::vector<uint32_t> levels = resolve(text, 0);
  EXPECT_EQ(levels[130], 126u);  // L at odd level 125
  EXPECT_EQ(levels[130 + 68], 126u);
  EXPECT_EQ(levels.back(), 124u);  // one PDF later: level 123
}

TEST_F(Bidi, TrailingSpacesAfterArabicTakeTheParagraphLevel) {
  EXPECT_EQ(resolve(u"ab \u0627\u0628  ", 0), (std::vector<uint32_t>{0, 0, 0, 1, 1, 0, 0}));
}

TEST_F(Bidi, BracketsPairInsideTheirSequence) {
  // In an RTL paragraph ")" between "b" and Hebrew would be R on its own; paired with "(" after "a" it is L.
  EXPECT_EQ(resolve(u"a(b)c", 1), (std::vector<uint32_t>{2, 2, 2, 2, 2}));
  EXPECT_EQ(resolve(u"a(b)\u05D0", 1), (std::vector<uint32_t>{2, 2, 2, 2, 1}));
  EXPECT_EQ(resolve(u"a(b]\u05D0", 1), (std::vector<uint32_t>{2, 2, 2, 1, 1}));
  // 100 open brackets fit the stack; past 100 pairing stops for the sequence, so the last ")" is R.
  for (int open : {100, 101}) {
    std::u16string text = u"a" + std::u16string(open, u'(') + u"b" + std::u16string(open, u')') + u"\u05D0";
    const std::vector<uint32_t> levels = resolve(text, 1);
    EXPECT_EQ(levels[levels.size() - 2], open == 100 ? 2u : 1u) << open;
  }
}

TEST_F(Bidi, GroupsAndGraphics) {
  // a [group: Hebrew Hebrew] c: the group slot takes the base level, its slots their own.
  GlyphBuffer* b = paragraph(u"a\u05D0\u05D1c", 0);
  GlyphBuffer::nestRange(b, 1, 3);
  ASSERT_EQ(GlyphBuffer::count(b), 3);
  EXPECT_EQ(countSlots(b, 0, 3), 5);
  resolveBidiLevels(b, 0, 3);
  GlyphBuffer* nested = GlyphBuffer::nestedBuffer(b, 1);
  ASSERT_TRUE(nested);
  EXPECT_EQ(levelsOf(b), (std::vector<uint32_t>{0, 0, 0}));
  EXPECT_EQ(levelsOf(nested), (std::vector<uint32_t>{1, 1}));
  // An inline graphic between Hebrew letters is a neutral: it takes their direction.
  GlyphBuffer* g = paragraph(u"\u05D0x\u05D1", 0);
  GlyphBuffer::setSlotKind(g, 1, kSlotInlineGraphic);
  resolveBidiLevels(g, 0, 3);
  EXPECT_EQ(levelsOf(g), (std::vector<uint32_t>{1, 1, 1}));
}

TEST_F(Bidi, AllocationFailureLeavesTheParagraph) {
  GlyphBuffer* b = paragraph(u"\u05D0a", 0);
  allocator.failFrom = allocator.requests;
  resolveBidiLevels(b, 0, 2);
  allocator.failFrom = -1;
  EXPECT_EQ(engineErrorKind(GlyphBuffer::status(b)), kKindOutOfMemory);
  EXPECT_EQ(levelsOf(b), (std::vector<uint32_t>{0, 0}));
}

}  // namespace
}  // namespace bidi_tests
}  // namespace fontengine
