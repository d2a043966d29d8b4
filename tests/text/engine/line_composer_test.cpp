// The line composer over glyph slots of known advances (every character 10 px, soft hyphens and tabs 0) with
// the space rules as client: overflowing words, trailing spaces, tabs of each alignment, justification modes,
// hyphenation through a provider of alternative runs, groups, refused memory, and a real paragraph set in
// DejaVu Sans.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/text/engine/layout_fixture.h"
#include "text/engine/fontengine/face/font_face.h"
#include "text/engine/fontengine/face/locale_table.h"
#include "text/engine/fontengine/face/memory_font_source.h"
#include "text/engine/fontengine/platform/justifier_rules.h"
#include "text/engine/layout/break_analysis.h"
#include "text/engine/layout/line_composer.h"

namespace fontengine {
namespace {

using fonttest::glyphText;
using fonttest::markAtoms;

constexpr int32_t kPx = 2048;

int32_t testAdvance(int32_t c) {
  return c == 0xAD || c == 0x09 ? 0 : 10 * kPx;
}

// Analysed as characters, then "shaped": every slot a glyph with its advance.
void shape(GlyphBuffer* b, int32_t (*advanceOf)(int32_t) = testAdvance) {
  for (int32_t i = 0; i < GlyphBuffer::count(b); ++i) {
    if (GlyphBuffer::slotKind(b, i) != kSlotCharacter) continue;
    const int32_t adv = advanceOf(GlyphBuffer::glyph(b, i));
    GlyphBuffer::setSlotKind(b, i, kSlotGlyph);
    GlyphBuffer::setPositioning(b, i, 0, 0, adv, 0);
    GlyphBuffer::setAdvanceExtents(b, i, 0, adv);
  }
}

struct Stops {
  TabStopResolver base{next, minimum};
  std::vector<TabStop> stops;
  bool allowMinimum = true;
  static bool next(TabStopResolver* self, int32_t current, TabStop* stop) {
    for (const TabStop& s : reinterpret_cast<Stops*>(self)->stops) {
      if (s.position > current) {
        *stop = s;
        return true;
      }
    }
    return false;
  }
  static bool minimum(TabStopResolver* self, int32_t) { return reinterpret_cast<Stops*>(self)->allowMinimum; }
};

// The decimal token is "." in the text the test composes.
struct DotMatcher {
  DecimalTokenMatcher base{matches};
  std::u16string text;
  static bool matches(DecimalTokenMatcher* self, uint32_t sourceIndex, uint32_t, uint32_t) {
    const std::u16string& t = reinterpret_cast<DotMatcher*>(self)->text;
    return sourceIndex < t.size() && t[sourceIndex] == u'.';
  }
};

struct ComposerTest : fonttest::LayoutTest {
  SpaceJustifierRules* rules = nullptr;
  LineComposerClient* client = nullptr;
  LineResult result{};
  void SetUp() override {
    rules = SpaceJustifierRules::create(a, &status, localeForTag("en", 2));
    client = &rules->base;
  }
  void TearDown() override {
    SpaceJustifierRules::destroy(rules);
    LayoutTest::TearDown();
  }
  GlyphBuffer* layout(const std::u16string& text, uint32_t sourcePosition = 0) {
    GlyphBuffer* b = make(text, sourcePosition);
    markAtoms(b);
    analyseBreaks(b, 0, GlyphBuffer::count(b), client);
    shape(b);
    return b;
  }
  int32_t compose(GlyphBuffer* b, int32_t start, int32_t widthPx, bool fitSomething = false,
                  TabStopResolver* tabs = nullptr, DecimalTokenMatcher* decimal = nullptr,
                  AlternativeRunProvider* provider = nullptr) {
    return composeLine(b, start, GlyphBuffer::count(b), widthPx * kPx, fitSomething, false, client, tabs,
                       decimal, provider, &result);
  }
};

TEST_F(ComposerTest, AWordWiderThanTheLine) {
  const struct {
    int32_t width;
    bool fitSomething;
    int32_t lineEnd;
  } cases[] = {
      {35, true, 3},   // the clusters that fit
      {5, true, 1},    // at least the first
      {35, false, 3},  // the line ends where the width is passed
      {5, false, 0},   // nothing fits: an empty line
  };
  for (const auto& c : cases) {
    GlyphBuffer* b = layout(u"abcdefghij");
    compose(b, 0, c.width, c.fitSomething);
    EXPECT_EQ(result.lineEnd, c.lineEnd) << c.width << " " << c.fitSomething;
    EXPECT_EQ(result.measuredEnd, c.lineEnd);
    EXPECT_EQ(result.naturalWidth, c.lineEnd * 10 * kPx);
    EXPECT_EQ(GlyphBuffer::status(b), 0u);
  }
}

TEST_F(ComposerTest, TrailingSpacesHangAfterTheMeasuredEnd) {
  GlyphBuffer* b = layout(u"ab  cd");
  compose(b, 0, 45);
  EXPECT_EQ(result.measuredEnd, 2);
  EXPECT_EQ(result.lineEnd, 4);
  EXPECT_EQ(result.naturalWidth, 20 * kPx);
  EXPECT_EQ(GlyphBuffer::lineEndMark(b, 4), 1u);
  EXPECT_EQ(GlyphBuffer::lineEndMark(b, 2), 0u);
  compose(b, 4, 45);
  EXPECT_EQ(result.lineEnd, 6);
  EXPECT_EQ(result.justifiedWidth, result.naturalWidth);  // the last line of allButLast
}

TEST_F(ComposerTest, TabsBeyondTheWidthRunToTheLineEnd) {
  Stops stops;
  stops.stops = {{500 * kPx, kTabStart, {0, 0}}};
  GlyphBuffer* b = layout(u"a\tb");
  GlyphBuffer::setBreakOpportunity(b, 2, 1);
  compose(b, 0, 100, false, &stops.base);
  EXPECT_EQ(GlyphBuffer::advance(b, 1), 90 * kPx);
  EXPECT_EQ(GlyphBuffer::breakOpportunity(b, 2), 2u);  // the line may break after it
  EXPECT_EQ(result.hasTab, 1);
  EXPECT_EQ(result.lineEnd, 2);

  for (bool allow : {true, false}) {
    stops.allowMinimum = allow;
    GlyphBuffer* full = layout(u"abc\td");
    compose(full, 0, 30, false, &stops.base);
    EXPECT_EQ(GlyphBuffer::advance(full, 3), allow ? kPx : 0) << allow;
  }
}

TEST_F(ComposerTest, AlignedTabsPullBack) {
  const struct {
    std::u16string text;
    int32_t alignment;
    int32_t tabAdvancePx;
  } cases[] = {
      {u"\tab", kTabCenter, 90},               // half of 20
      {u"\tab", kTabEnd, 80},                  // all of 20
      {u"\tabcdefghijkl", kTabEnd, 0},         // never below zero
      {u"\t12.5", kTabDecimal, 100 - 20 - 5},  // before the token fully, the token by half, after it not
      {u"\t125", kTabDecimal, 100 - 30},       // no token: aligned by its end
      {u"\tab", kTabStart, 100},
  };
  for (const auto& c : cases) {
    Stops stops;
    stops.stops = {{100 * kPx, c.alignment, {'.', 0}}};
    DotMatcher dots;
    dots.text = c.text;
    GlyphBuffer* b = layout(c.text);
    compose(b, 0, 300, false, &stops.base, &dots.base);
    int32_t before = 0, after = 0;
    GlyphBuffer::advanceExtents(b, 0, &before, &after);
    EXPECT_EQ(GlyphBuffer::advance(b, 0), c.tabAdvancePx * kPx) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(after, c.tabAdvancePx * kPx);
    if (c.alignment == kTabDecimal && c.text.find(u'.') != std::u16string::npos) {
      EXPECT_EQ(GlyphBuffer::decimalSide(b, 1), 1u);
      EXPECT_EQ(GlyphBuffer::decimalSide(b, 3), 2u);
      EXPECT_EQ(GlyphBuffer::decimalSide(b, 4), 0u);
    }
  }
}

TEST_F(ComposerTest, JustificationModes) {
  const struct {
    int32_t mode;
    std::u16string text;
    int32_t width;
    int32_t naturalPx, justifiedPx;
  } cases[] = {
      {kAllButLast, u"aa bb", 100, 50, 50},  // the paragraph's last line
      {kAllIncludingLast, u"aa bb", 100, 50, 100},
      {kUnjustified, u"aa bb cc", 60, 50, 50},
      {kAllButLast, u"aa bb cc", 60, 50, 60},
      {kAllButMandatoryBreak, u"aa\nbb cc", 100, 20, 20},  // ends at a required break
      {kAllButMandatoryBreak, u"aa bb cc", 60, 50, 60},
  };
  for (const auto& c : cases) {
    LineComposerClient::setLineJustification(client, c.mode);
    GlyphBuffer* b = layout(c.text);
    compose(b, 0, c.width);
    EXPECT_EQ(result.naturalWidth, c.naturalPx * kPx)
        << c.mode << " " << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(result.justifiedWidth, c.justifiedPx * kPx)
        << c.mode << " " << std::string(c.text.begin(), c.text.end());
  }
  // An overfull line is still shrunk: the spaces give up to a quarter each.
  LineComposerClient::setLineJustification(client, kAllButLast);
  GlyphBuffer* b = layout(u"aa bb cc");
  compose(b, 0, 48);
  EXPECT_EQ(result.lineEnd, 6);
  EXPECT_EQ(result.naturalWidth, 50 * kPx);
  EXPECT_EQ(result.justifiedWidth, 48 * kPx);
  // The space shrinks to the order position round(2048 × 2 px / 2.5 px) = 1638, so by 4100 (not 4096) units.
  EXPECT_EQ(GlyphBuffer::spaceAfter(b, 2), -4100);
  EXPECT_EQ(LineComposerClient::lineJustification(client), kAllButLast);
}

TEST_F(ComposerTest, OnlyClustersAfterTheLastTabAreStretched) {
  Stops stops;
  stops.stops = {{50 * kPx, kTabStart, {0, 0}}};
  LineComposerClient::setLineJustification(client, kAllIncludingLast);
  GlyphBuffer* b = layout(u"a b\tc d");
  compose(b, 0, 100, false, &stops.base);
  EXPECT_EQ(result.justifiedWidth, 100 * kPx);
  EXPECT_EQ(GlyphBuffer::spaceAfter(b, 1), 0);         // before the tab: natural
  EXPECT_EQ(GlyphBuffer::spaceAfter(b, 5), 20 * kPx);  // after it: takes the rest
}

TEST_F(ComposerTest, CompositionSpacingFollowsTheVisualNeighbours) {
  // Under the East Asian rules "。" followed by an ideograph gets half an em after it; at the line's
  // visual right edge it gets nothing. The em is 10 px here.
  EastAsianJustifierRules* ea = EastAsianJustifierRules::create(a, &status, localeForTag("ja", 2));
  LineComposerClient::setLineJustification(&ea->base, kUnjustified);
  const struct {
    uint32_t levels[3];
    int32_t naturalPx, spaceAfterStopPx;
  } cases[] = {
      {{0, 0, 0}, 35, 5},  // 一。二
      {{0, 1, 1}, 30, 0},  // shown 一二。: the stop ends the line
      {{1, 1, 1}, 35, 5},  // shown 二。一
  };
  for (const auto& c : cases) {
    GlyphBuffer* b = make(u"\u4E00\u3002\u4E8C");
    markAtoms(b);
    analyseBreaks(b, 0, 3, &ea->base);
    shape(b);
    for (int32_t i = 0; i < 3; ++i) {
      GlyphBuffer::setBidiLevel(b, i, c.levels[i]);
      GlyphBuffer::setPointSize(b, i, 10 * kPx);
    }
    composeLine(b, 0, 3, 100 * kPx, false, false, &ea->base, nullptr, nullptr, nullptr, &result);
    EXPECT_EQ(result.naturalWidth, c.naturalPx * kPx) << c.levels[1];
    EXPECT_EQ(GlyphBuffer::spaceAfter(b, 1), c.spaceAfterStopPx * kPx) << c.levels[1];
  }
  EastAsianJustifierRules::destroy(ea);
}

// Offers, for each soft hyphen of the word in text order, the word with that hyphen shown as "-".
struct Hyphens {
  AlternativeRunProvider base{open, close};
  AlternativeRunIterator iterator{hasNext, advance, current, release};
  ComposerTest* test = nullptr;
  std::u16string text;
  uint32_t wordStart = 0, wordEnd = 0;
  std::vector<uint32_t> hyphens;
  size_t at = 0;
  int opened = 0, live = 0;

  static Hyphens* self(AlternativeRunProvider* p) { return reinterpret_cast<Hyphens*>(p); }
  static Hyphens* self(AlternativeRunIterator* i) {
    return reinterpret_cast<Hyphens*>(reinterpret_cast<char*>(i) - offsetof(Hyphens, iterator));
  }
  static AlternativeRunIterator* open(AlternativeRunProvider* p, EngineError*, uint32_t start, uint32_t end) {
    Hyphens* h = self(p);
    h->wordStart = start;
    h->wordEnd = end;
    h->hyphens.clear();
    for (uint32_t k = start; k < end; ++k)
      if (h->text[k] == 0xAD) h->hyphens.push_back(k);
    h->at = 0;
    ++h->opened;
    return h->hyphens.empty() ? nullptr : &h->iterator;
  }
  static void close(AlternativeRunProvider*, EngineError*, AlternativeRunIterator*) {}
  static bool hasNext(AlternativeRunIterator* i, EngineError*) {
    return self(i)->at < self(i)->hyphens.size();
  }
  static void advance(AlternativeRunIterator* i, EngineError*) { ++self(i)->at; }
  static GlyphBuffer* current(AlternativeRunIterator* i, EngineError* status, int32_t* first, int32_t* end) {
    Hyphens* h = self(i);
    std::u16string word = h->text.substr(h->wordStart, h->wordEnd - h->wordStart);
    word[h->hyphens[h->at - 1] - h->wordStart] = u'-';
    GlyphBuffer* run = GlyphBuffer::create(h->test->a, status, 7);
    if (!run) return nullptr;
    fonttest::appendTo(run, word, h->wordStart);
    markAtoms(run);
    analyseBreaks(run, 0, GlyphBuffer::count(run), h->test->client);
    shape(run);
    if (GlyphBuffer::status(run)) *status = GlyphBuffer::status(run);
    ++h->live;
    *first = 0;
    *end = GlyphBuffer::count(run);
    return run;
  }
  static void release(AlternativeRunIterator* i, EngineError*, GlyphBuffer* run) {
    GlyphBuffer::destroy(run);
    --self(i)->live;
  }
};

// A word with two soft hyphens after a word that fits: "aa " is 30 px, "bb-" 30 px more, "bbcc-" 50 px more.
struct HyphenationTest : ComposerTest {
  const std::u16string text = u"aa bb\u00ADcc\u00ADdd";
  Hyphens hyphens;
  GlyphBuffer* b = nullptr;
  void SetUp() override {
    ComposerTest::SetUp();
    hyphens.test = this;
    hyphens.text = text;
    b = layout(text);
  }
};

TEST_F(HyphenationTest, TheLaterFormThatFitsIsTaken) {
  const int32_t end = compose(b, 0, 85, false, nullptr, nullptr, &hyphens.base);
  EXPECT_EQ(hyphens.opened, 1);
  EXPECT_EQ(end, GlyphBuffer::count(b));
  EXPECT_EQ(glyphText(b), u"aa bb\u00ADcc-dd");
  EXPECT_EQ(result.hyphenated, 1);
  EXPECT_EQ(result.lineEnd, 9);  // after the inserted hyphen
  EXPECT_EQ(result.naturalWidth, 80 * kPx);
  // The next line starts inside the substituted run and keeps it.
  compose(b, result.lineEnd, 85, false, nullptr, nullptr, &hyphens.base);
  EXPECT_EQ(glyphText(b), u"aa bb\u00ADcc-dd");
  EXPECT_EQ(result.lineEnd, 11);
  EXPECT_EQ(result.hyphenated, 0);
  // Composing again from before the word puts the word back first (and a wider line needs no hyphen).
  compose(b, 0, 200, false, nullptr, nullptr, &hyphens.base);
  EXPECT_EQ(glyphText(b), text);
  EXPECT_EQ(result.lineEnd, 11);
  EXPECT_EQ(hyphens.live, 0);
}

TEST_F(HyphenationTest, WithoutAFittingFormTheLineEndsAtTheEarlierBreak) {
  compose(b, 0, 55, false, nullptr, nullptr, &hyphens.base);
  EXPECT_EQ(hyphens.opened, 1);
  EXPECT_EQ(glyphText(b), text);
  EXPECT_EQ(result.lineEnd, 3);
  EXPECT_EQ(result.hyphenated, 0);
  EXPECT_EQ(b->lastSavedSlot, -1);
}

TEST_F(ComposerTest, GroupsAreComposedAsLinesOfTheirOwn) {
  LineComposerClient::setLineJustification(client, kAllIncludingLast);
  GlyphBuffer* b = make(u"aa x y bb");
  markAtoms(b);
  GlyphBuffer::nestRange(b, 3, 6);  // "x y" set aside into a group
  analyseBreaks(b, 0, GlyphBuffer::count(b), client);
  shape(b);
  GlyphBuffer* nested = GlyphBuffer::nestedBuffer(b, 3);
  shape(nested);
  GlyphBuffer::setPositioning(b, 3, 0, 0, 30 * kPx, 0);
  compose(b, 0, 200);
  EXPECT_EQ(result.justifiedWidth, 200 * kPx);
  EXPECT_EQ(GlyphBuffer::lineEndMark(nested, GlyphBuffer::count(nested)), 1u);
  EXPECT_EQ(GlyphBuffer::spaceAfter(nested, 1), 0);  // unjustified inside the group
  EXPECT_GT(GlyphBuffer::spaceAfter(b, 2), 0);
  EXPECT_EQ(LineComposerClient::lineJustification(client), kAllIncludingLast);
}

TEST_F(ComposerTest, RefusedMemoryEndsTheCompositionWithoutLeaks) {
  const std::u16string text = u"aa bb\u00ADcc\u00ADdd ee";
  for (int k = 0;; ++k) {
    Hyphens hyphens;
    hyphens.test = this;
    hyphens.text = text;
    const int base = allocator.live;
    GlyphBuffer* b = layout(text);
    allocator.requests = 0;
    allocator.failAt = k;
    const int32_t end = compose(b, 0, 85, false, nullptr, nullptr, &hyphens.base);
    allocator.failAt = -1;
    const bool refused = allocator.requests > k;
    EXPECT_EQ(hyphens.live, 0);
    EXPECT_LE(end, GlyphBuffer::count(b));
    if (refused) {
      EXPECT_EQ(engineErrorKind(GlyphBuffer::status(b)), kKindOutOfMemory) << k;
    }
    if (!refused) EXPECT_GE(b->lastSavedSlot, 0) << "the hyphenated word keeps its way back";
    std::erase(buffers, b);
    GlyphBuffer::destroy(b);
    ASSERT_EQ(allocator.live, base) << k;
    if (!refused) break;
  }
}

// --- a real paragraph
// ---------------------------------------------------------------------------------------

std::u16string licenceParagraph() {
  std::ifstream in("/usr/share/common-licenses/Apache-2.0");
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  const size_t start = text.find("\"Legal Entity\"");
  if (start == std::string::npos) return {};
  const size_t end = text.find("\n\n", start);
  std::u16string paragraph;
  for (size_t k = start; k < end; ++k) paragraph += text[k] == '\n' ? u' ' : static_cast<char16_t>(text[k]);
  return paragraph;
}

TEST_F(ComposerTest, AParagraphInDejaVuSans) {
  const std::u16string text = licenceParagraph();
  const char* fontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (text.empty() || !std::filesystem::exists(fontPath))
    GTEST_SKIP() << "base-files or fonts-dejavu-core missing";
  std::ifstream in(fontPath, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  FontSource* source =
      createMemoryFontSource(a, &status, bytes.data(), static_cast<int64_t>(bytes.size()), 0, nullptr);
  ASSERT_NE(source, nullptr);
  FontFace* face = openFontFace(a, &status, source, 0);
  ASSERT_NE(face, nullptr);
  const int64_t units = FontFace::unitsPerEm(&status, face);
  const int32_t width = 400 * kPx;

  for (int32_t mode : {kAllButLast, kUnjustified}) {
    LineComposerClient::setLineJustification(client, mode);
    GlyphBuffer* b = make(text);
    markAtoms(b);
    analyseBreaks(b, 0, GlyphBuffer::count(b), client);
    for (int32_t i = 0; i < GlyphBuffer::count(b); ++i) {
      const uint32_t glyph =
          FontFace::glyphIndex(&status, face, static_cast<uint32_t>(GlyphBuffer::glyph(b, i)));
      ASSERT_NE(glyph, 0u) << i;
      const auto advance =
          static_cast<int32_t>(FontFace::advanceWidth(&status, face, glyph) * 12 * kPx / units);
      GlyphBuffer::setSlotKind(b, i, kSlotGlyph);
      GlyphBuffer::setGlyph(b, i, static_cast<int32_t>(glyph));
      GlyphBuffer::setFont(b, i, face);
      GlyphBuffer::setPointSize(b, i, 12 * kPx);
      GlyphBuffer::setPositioning(b, i, 0, 0, advance, 0);
    }
    int lines = 0, shrunk = 0;
    for (int32_t start = 0; start < GlyphBuffer::count(b); ++lines) {
      compose(b, start, 400);
      ASSERT_EQ(GlyphBuffer::status(b), 0u);
      ASSERT_GT(result.lineEnd, start) << "the lines partition the text in order";
      const bool last = result.lineEnd == GlyphBuffer::count(b);
      bool oneWord = true;
      for (int32_t i = start; i < result.measuredEnd; ++i)
        oneWord = oneWord && GlyphBuffer::compositionClass(b, i) != 5;
      if (mode == kUnjustified) {
        // Unjustified, only one overlong word alone may pass the width.
        if (!oneWord) EXPECT_LE(result.naturalWidth, width) << lines;
        EXPECT_EQ(result.justifiedWidth, result.naturalWidth) << lines;
      } else if (!oneWord) {
        // Justified, the rules may prefer a line whose spaces shrink to the width over one stretched to it,
        // but every line but the last ends exactly at the width.
        EXPECT_EQ(result.justifiedWidth, last && result.naturalWidth <= width ? result.naturalWidth : width)
            << lines;
        if (result.naturalWidth > width) ++shrunk;
      }
      start = result.lineEnd;
    }
    EXPECT_GE(lines, 5);
    if (mode == kUnjustified) EXPECT_EQ(shrunk, 0);
  }
  FontFace::close(face);
  releaseFontSource(source);
}

}  // namespace
}  // namespace fontengine
