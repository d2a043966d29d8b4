// Break and class analysis: break settings, the required break at the end, the soft hyphen, rotation through
// groups, composition classes per slot kind, and ranges it must leave alone.
#include <gtest/gtest.h>

#include <vector>

#include "tests/text/engine/layout_fixture.h"
#include "text/engine/layout/break_analysis.h"
#include "text/engine/layout/composer_client.h"

namespace fontengine {
namespace {

using fonttest::markAtoms;

// A client that records what the analysis asks: the vertical flag of every character class, and the runs.
struct RecordingClient {
  LineComposerClient base{};
  std::vector<int> verticals;
  std::vector<std::pair<int32_t, int32_t>> runs;
  int forcedBreakClass = -1;

  RecordingClient() {
    base.charClassOf = [](LineComposerClient* c, int32_t, int vertical) {
      reinterpret_cast<RecordingClient*>(c)->verticals.push_back(vertical);
      return vertical ? 1 : 2;
    };
    base.assignCompositionClasses = [](LineComposerClient* c, GlyphBuffer* b, int32_t first, int32_t end) {
      reinterpret_cast<RecordingClient*>(c)->runs.emplace_back(first, end);
      for (int32_t i = first; i < end; ++i) GlyphBuffer::setCompositionClass(b, i, 9);
    };
  }
  void forceBreakClass(int cls) {
    forcedBreakClass = cls;
    base.breakClassOf = [](LineComposerClient* c, int32_t) {
      return reinterpret_cast<RecordingClient*>(c)->forcedBreakClass;
    };
  }
};

std::vector<uint32_t> breaks(const GlyphBuffer* b) {
  std::vector<uint32_t> v;
  for (int32_t i = 0; i <= GlyphBuffer::count(b); ++i) v.push_back(GlyphBuffer::breakOpportunity(b, i));
  return v;
}

struct BreakAnalysisTest : fonttest::LayoutTest {
  RecordingClient client;
};

TEST_F(BreakAnalysisTest, TheElementsBreakSettingHolds) {
  const struct {
    uint32_t setting;
    std::vector<uint32_t> expected;
  } cases[] = {
      {0, {1, 1, 1, 2, 1, 1, 2, 1, 3}},  // auto: after each space
      {1, {1, 1, 1, 1, 1, 1, 1, 1, 3}},  // none
      {2, {2, 2, 2, 2, 2, 2, 2, 2, 3}},  // any
      {3, {3, 3, 3, 3, 3, 3, 3, 3, 3}},  // all
  };
  for (const auto& c : cases) {
    GlyphBuffer* b = make(u"ab cd ef");
    for (int32_t i = 0; i < 8; ++i) GlyphBuffer::setBreakOpportunity(b, i, c.setting);
    analyseBreaks(b, 0, 8, &client.base);
    EXPECT_EQ(breaks(b), c.expected) << "setting " << c.setting;
  }
}

TEST_F(BreakAnalysisTest, TheAnalysedRangeEndsInARequiredBreak) {
  GlyphBuffer* b = make(u"ab cd");
  analyseBreaks(b, 1, 3, &client.base);
  EXPECT_EQ(breaks(b), (std::vector<uint32_t>{0, 1, 1, 3, 0, 0}));
  // An alternative run shaped with its hyphen shown.
  GlyphBuffer* run = make(u"hy-");
  analyseBreaks(run, 0, 3, &client.base);
  EXPECT_EQ(GlyphBuffer::breakOpportunity(run, 3), 3u);
}

TEST_F(BreakAnalysisTest, ASoftHyphenIsACombiningMarkWhateverTheClientSays) {
  client.forceBreakClass(12);  // every character an ideograph: breaks everywhere
  GlyphBuffer* b = make(u"a\u00ADb");
  analyseBreaks(b, 0, 3, &client.base);
  EXPECT_EQ(breaks(b), (std::vector<uint32_t>{1, 1, 2, 3}));
}

TEST_F(BreakAnalysisTest, ClassesFollowRotationThroughGroupsAndSlotKinds) {
  GlyphBuffer* b = make(u"abcdefg");
  markAtoms(b);
  for (int32_t i = 0; i < 7; ++i) GlyphBuffer::setTextRotation(b, i, 3);  // rotate90 text
  GlyphBuffer::nestRange(b, 1, 3);                                        // slot 1: a group of "bc"
  GlyphBuffer::setTextRotation(b, 1, 3);                                  // itself rotate90
  GlyphBuffer::setSlotKind(b, 2, kSlotGlyph);                             // "d" mapped
  GlyphBuffer::setSlotKind(b, 3, kSlotInlineGraphic);                     // "e" a graphic
  analyseBreaks(b, 0, GlyphBuffer::count(b), &client.base);
  // a (vertical), b and c inside the group (3 + 3 = 2: horizontal), f, g (vertical).
  EXPECT_EQ(client.verticals, (std::vector<int>{1, 0, 0, 1, 1}));
  GlyphBuffer* nested = GlyphBuffer::nestedBuffer(b, 1);
  EXPECT_EQ(GlyphBuffer::charClass(nested, 0), 2u);
  EXPECT_EQ(GlyphBuffer::charClass(b, 0), 1u);
  const std::vector<uint32_t> classes = {9, 4, 0, 3, 9, 9};
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(GlyphBuffer::compositionClass(b, i), classes[i]) << i;
  EXPECT_EQ(GlyphBuffer::compositionClass(nested, 1), 9u);
  EXPECT_EQ(client.runs, (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {0, 2}, {4, 6}}));
  // Around the group (an ideograph) and the graphic (a contingent break) the line may break.
  EXPECT_EQ(GlyphBuffer::breakOpportunity(b, 1), 2u);
  EXPECT_EQ(GlyphBuffer::breakOpportunity(b, 2), 2u);
  EXPECT_EQ(GlyphBuffer::breakOpportunity(b, 4), 2u);
}

TEST_F(BreakAnalysisTest, EmptyRangesAndFailedBuffersAreLeftAlone) {
  GlyphBuffer* b = make(u"ab cd");
  analyseBreaks(b, 2, 2, &client.base);
  EXPECT_EQ(breaks(b), (std::vector<uint32_t>(6, 0)));
  GlyphBuffer::setStatus(b, 0x11D01);
  analyseBreaks(b, 0, 5, &client.base);
  EXPECT_EQ(breaks(b), (std::vector<uint32_t>(6, 0)));
  EXPECT_TRUE(client.runs.empty());
  EXPECT_TRUE(client.verticals.empty());
}

}  // namespace
}  // namespace fontengine
