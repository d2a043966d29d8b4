// The justifier rules objects: class tables, the pair table, trailing spaces, French spaces, letter spacing,
// the preference between candidate breaks and their creation failures.
#include <gtest/gtest.h>

#include "tests/text/engine/layout_fixture.h"
#include "text/engine/fontengine/face/locale_table.h"
#include "text/engine/fontengine/platform/justifier_rules.h"

namespace fontengine {
namespace {

using fonttest::markAtoms;

const LocaleRecord* locale(const char* tag) {
  return localeForTag(tag, std::strlen(tag));
}

struct RulesTest : fonttest::LayoutTest {
  EastAsianJustifierRules* ea = nullptr;
  SpaceJustifierRules* english = nullptr;
  SpaceJustifierRules* french = nullptr;
  void SetUp() override {
    ea = EastAsianJustifierRules::create(a, &status, locale("ja"));
    english = SpaceJustifierRules::create(a, &status, locale("en"));
    french = SpaceJustifierRules::create(a, &status, locale("fr-FR"));
  }
  void TearDown() override {
    EastAsianJustifierRules::destroy(ea);
    SpaceJustifierRules::destroy(english);
    SpaceJustifierRules::destroy(french);
    LayoutTest::TearDown();
  }
  std::vector<uint32_t> classify(LineComposerClient* client, GlyphBuffer* b) {
    client->assignCompositionClasses(client, b, 0, GlyphBuffer::count(b));
    std::vector<uint32_t> classes;
    for (int32_t i = 0; i < GlyphBuffer::count(b); ++i)
      classes.push_back(GlyphBuffer::compositionClass(b, i));
    return classes;
  }
};

TEST_F(RulesTest, EastAsianClassTable) {
  const struct {
    int32_t codePoint;
    uint32_t horizontal, vertical;
  } cases[] = {
      {0x0009, 1, 1},   {0x000A, 2, 2},    {0x0020, 38, 38},  {0x0030, 36, 30},   {0x0041, 37, 30},
      {0x00AD, 0, 0},   {0x2013, 37, 30},  {0x3000, 24, 24},  {0x3001, 11, 11},   {0x3002, 13, 13},
      {0x300C, 5, 5},   {0xFE41, 30, 5},   {0xFF1A, 18, 30},  {0x3041, 27, 27},   {0x30FC, 26, 26},
      {0x4E00, 30, 30}, {0x10000, 37, 30}, {0x20000, 30, 30}, {0x10FFFF, 37, 30},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EastAsianJustifierRules::classOf(c.codePoint, 0), c.horizontal) << std::hex << c.codePoint;
    EXPECT_EQ(EastAsianJustifierRules::classOf(c.codePoint, 1), c.vertical) << std::hex << c.codePoint;
  }
  EXPECT_EQ(EastAsianJustifierRules::sideValue(0x300C, 0), 0);
  EXPECT_EQ(EastAsianJustifierRules::sideValue(0x300C, 1), 0);
  EXPECT_EQ(EastAsianJustifierRules::sideValue(0xFE18, 0), 3);
  EXPECT_EQ(EastAsianJustifierRules::sideValue(0xFE18, 1), 2);
  EXPECT_EQ(EastAsianJustifierRules::sideValue(0x4E00, 1), 3);
  EXPECT_EQ(ea->base.charClassOf(&ea->base, 0xFF1A, 1), 3);
  EXPECT_EQ(english->base.charClassOf, nullptr);
}

TEST_F(RulesTest, EastAsianPairTable) {
  LineComposerClient* c = &ea->base;
  const JustificationRule* r = c->neighbourRule(c, 13, 37, 0);  // after "。" before a letter
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->natural, 1024);
  EXPECT_EQ(r->maximum, 1024);
  EXPECT_EQ(c->neighbourRule(c, 37, 13, 1), nullptr);
  const JustificationRule* before = c->neighbourRule(c, 5, 30, 1);  // before "「" after an ideograph: rule 7
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(before->shrinkOrder, 3);
  EXPECT_EQ(before->natural, 1024);
  EXPECT_EQ(c->neighbourRule(c, 30, 5, 0), nullptr);  // the same pair seen from the ideograph: no record
  EXPECT_EQ(c->neighbourRule(c, 38, 38, 0)->maximum, 1024);  // rule 2 between spaces
  EXPECT_TRUE(c->allowsTracking(c, 30, 30, 0));
  EXPECT_FALSE(c->allowsTracking(c, 30, 2, 0));
  EXPECT_FALSE(c->allowsTracking(c, 1, 30, 1));
  EXPECT_EQ(c->defaultRule(c)->maximum, 256);
}

TEST_F(RulesTest, ClustersOfSeveralUnits) {
  GlyphBuffer* b = make(u" \u0301x\r\n");
  GlyphBuffer::setSourceMark(b, 0, SourceMark::withAtomStart(GlyphBuffer::sourceMark(b, 0)));
  GlyphBuffer::setSourceMark(b, 2, SourceMark::withAtomStart(GlyphBuffer::sourceMark(b, 2)));
  GlyphBuffer::setSourceMark(b, 3, SourceMark::withAtomStart(GlyphBuffer::sourceMark(b, 3)));
  EXPECT_EQ(classify(&ea->base, b), (std::vector<uint32_t>{37, 37, 37, 2, 2}));
  EXPECT_EQ(classify(&english->base, b), (std::vector<uint32_t>{0, 0, 0, 2, 2}));
}

TEST_F(RulesTest, FrenchSpacesBeforePunctuation) {
  const struct {
    SpaceJustifierRules** rules;
    std::u16string text;
    uint32_t spaceClass;
    uint32_t breakAfterSpace;
  } cases[] = {
      {&french, u"a !", 7, 1}, {&french, u"a ?", 7, 1},      {&french, u"a ;", 7, 1},
      {&french, u"a :", 6, 1}, {&french, u"a \u00BB", 6, 1}, {&french, u"\u00AB a", 6, 1},
      {&french, u"a b", 5, 0}, {&english, u"a !", 5, 0},     {&english, u"a\u2003b", 6, 0},
  };
  for (const auto& c : cases) {
    GlyphBuffer* b = make(c.text);
    markAtoms(b);
    const std::vector<uint32_t> classes = classify(&(*c.rules)->base, b);
    EXPECT_EQ(classes[1], c.spaceClass) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(GlyphBuffer::breakOpportunity(b, 2), c.breakAfterSpace)
        << std::string(c.text.begin(), c.text.end());
  }
  // A break setting the element chose stays.
  GlyphBuffer* b = make(u"a !");
  markAtoms(b);
  GlyphBuffer::setBreakOpportunity(b, 2, 2);
  classify(&french->base, b);
  EXPECT_EQ(GlyphBuffer::breakOpportunity(b, 2), 2u);
  LineComposerClient* c = &french->base;
  EXPECT_EQ(c->clusterRule(c, 7)->natural, 1024);
  EXPECT_EQ(c->clusterRule(c, 5)->minimum, 1536);
  EXPECT_EQ(c->clusterRule(c, 0), nullptr);
  EXPECT_TRUE(c->defersCluster(c, 5));
  EXPECT_TRUE(c->defersCluster(c, 7));
  EXPECT_FALSE(c->defersCluster(c, 0));
}

TEST_F(RulesTest, LetterSpacingAndTrailingIdeographicSpace) {
  SpaceJustifierRules* thai = SpaceJustifierRules::create(a, &status, locale("th"));
  LineComposerClient* t = &thai->base;
  LineComposerClient* e = &english->base;
  EXPECT_EQ(t->neighbourRule(t, 0, 0, 0)->maximum, 2048);
  EXPECT_FALSE(t->spacingIsOptional(t, 0, 1, 100, false, false));
  EXPECT_EQ(e->neighbourRule(e, 0, 0, 0)->maximum, 0);
  EXPECT_TRUE(e->spacingIsOptional(e, 0, 1, 100, false, false));
  EXPECT_EQ(e->neighbourRule(e, 6, 0, 0), nullptr);
  EXPECT_EQ(e->neighbourRule(e, 0, 2, 1), nullptr);
  SpaceJustifierRules::setLetterSpacing(english, 0, 0, 2048);
  EXPECT_FALSE(e->spacingIsOptional(e, 0, 1, 100, false, false));
  SpaceJustifierRules::setSpacing(english, 1, 1000, 2000, 3000);
  EXPECT_EQ(e->clusterRule(e, 5)->priority, 0);
  SpaceJustifierRules::setSpacing(english, 2, 1000, 2000, 3000);
  EXPECT_EQ(e->clusterRule(e, 5)->priority, 1);
  SpaceJustifierRules::destroy(thai);

  LineComposerClient* j = &ea->base;
  EXPECT_TRUE(j->defersCluster(j, 24));
  EastAsianJustifierRules::setTrailingSpaceFlag(ea, false);
  EXPECT_FALSE(j->defersCluster(j, 24));
  EXPECT_TRUE(j->defersCluster(j, 38));
  EXPECT_EQ(j->kind, 1);
  EXPECT_EQ(e->kind, 0);
  EXPECT_EQ(LineComposerClient::lineJustification(j), 1);
}

TEST_F(RulesTest, SpacingPassByTheAccumulatorsLevel) {
  JustificationAccumulator* acc = JustificationAccumulator::create(a, &status);
  LineComposerClient* e = &english->base;
  EXPECT_TRUE(e->needsSpacingPass(e, acc));  // no level: unbounded
  const JustificationRule space{0, 1536, 2048, 3072, 0, 0};
  JustificationAccumulator::addGlyph(acc, &space, 500);
  EXPECT_FALSE(e->needsSpacingPass(e, acc));
  EXPECT_TRUE(ea->base.needsSpacingPass(&ea->base, acc));
  JustificationAccumulator::destroy(acc);
}

TEST_F(RulesTest, PreferenceBetweenCandidateBreaks) {
  // Fits within the stretch of order 0 (level 0), needs priority stretch (level 1), and too wide.
  const JustificationRule stretchy{0, 2048, 2048, 4096, 0, -1}, priority{0, 2048, 2048, 2048, 0, 0};
  JustificationAccumulator* fits = JustificationAccumulator::create(a, &status);
  JustificationAccumulator* deeper = JustificationAccumulator::create(a, &status);
  JustificationAccumulator* levelled = JustificationAccumulator::create(a, &status);
  JustificationAccumulator* wide = JustificationAccumulator::create(a, &status);
  JustificationAccumulator::addGlyph(fits, &stretchy, 800);
  JustificationAccumulator::addGlyph(deeper, &stretchy, 600);
  JustificationAccumulator::addGlyph(levelled, &priority, 500);
  JustificationAccumulator::addGlyph(wide, &priority, 1200);
  GlyphBuffer* b = make(u"\u3002\u4E00\u300C\u4E00");
  markAtoms(b);
  ea->base.assignCompositionClasses(&ea->base, b, 0, 4);
  struct Case {
    LineComposerClient* client;
    uint8_t style;
    JustificationAccumulator *first, *second;
    int32_t firstEnd, secondEnd;
    int32_t useFirst, request;
  };
  const Case cases[] = {
      {&english->base, 0, fits, levelled, 1, 2, 1, 0},
      {&english->base, 0, levelled, fits, 1, 2, 0, 0},
      {&english->base, 0, levelled, wide, 1, 2, 1, 1},
      {&english->base, 0, wide, levelled, 1, 2, 0, 1},
      {&english->base, 0, fits, deeper, 1, 2, 1, 0},  // equal levels: the smaller depth
      {&english->base, 0, deeper, fits, 1, 2, 0, 0},
      {&ea->base, 2, levelled, fits, 1, 2, 0, 0},
      {&ea->base, 1, levelled, wide, 1, 2, 1, 0},
      {&ea->base, 0, fits, wide, 2, 4, 0, 0},      // the first would start a line with "「": the second wins
      {&ea->base, 0, fits, levelled, 2, 4, 1, 0},  // ... unless the second fits
      {&ea->base, 0, fits, wide, 3, 1, 0, 0},      // the second ends in "。"
      {&ea->base, 0, fits, wide, 1, 2, 1, 0},      // ideographs around both ends: the first
      {&ea->base, 7, wide, fits, 1, 2, 1, 0},
  };
  for (const Case& c : cases) {
    if (c.client == &ea->base) EastAsianJustifierRules::setJustificationStyle(ea, c.style);
    int32_t useFirst = -1, request = -1;
    c.client->chooseBreak(c.client, c.first, c.firstEnd, c.second, c.secondEnd, 1000, b, &useFirst, &request);
    EXPECT_EQ(useFirst, c.useFirst) << &c - cases;
    EXPECT_EQ(request, c.request) << &c - cases;
  }
  for (auto* acc : {fits, deeper, levelled, wide}) JustificationAccumulator::destroy(acc);
}

TEST_F(RulesTest, RefusedCreationsGiveTheirCodes) {
  allocator.failFrom = allocator.requests;
  EngineError eaStatus = 0, spaceStatus = 0;
  EXPECT_EQ(EastAsianJustifierRules::create(a, &eaStatus, nullptr), nullptr);
  EXPECT_EQ(SpaceJustifierRules::create(a, &spaceStatus, nullptr), nullptr);
  EXPECT_EQ(eaStatus, 0x5523801u);
  EXPECT_EQ(spaceStatus, 0x14D3701u);
  allocator.failFrom = -1;
}

TEST(TextRotation, SumsVerticalBitAndBoxes) {
  EXPECT_EQ(combineRotation(3, 3), 2u);
  EXPECT_EQ(isVerticalRotation(combineRotation(1, 2)), 1u);
  const struct {
    uint32_t rotation;
    int32_t a, b, c, d;
  } cases[] = {{0, 1, 2, 3, 4}, {1, -3, -4, 2, 1}, {2, -2, -1, -4, -3}, {3, 4, 3, -1, -2}, {4, 1, 2, 3, 4}};
  for (const auto& c : cases) {
    int32_t a = 1, b = 2, cc = 3, d = 4;
    rotateBox(c.rotation, &a, &b, &cc, &d);
    EXPECT_EQ((std::vector<int32_t>{a, b, cc, d}), (std::vector<int32_t>{c.a, c.b, c.c, c.d})) << c.rotation;
  }
}

}  // namespace
}  // namespace fontengine
