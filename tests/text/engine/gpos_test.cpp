// GPOS over fonts the tests write: single and pair adjustment, mark attachment to bases, ligature components
// and marks, cursive chains at both bidi parities, the cluster-start rule of the mark types and anchor
// formats.
#include <gtest/gtest.h>

#include "tests/text/engine/layout_fixture_tables.h"

namespace fontengine {
namespace gpos_tests {
namespace {

using fonttest::LayoutLookup;
using fonttest::OffsetTable;
using fonttest::Tables;

using Positioning = fonttest::OpenTypeLayoutTest;

struct Placed {
  int32_t xPlacement, yPlacement, advance, yAdvance;
  bool operator==(const Placed&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Placed& p) {
  return out << "(" << p.xPlacement << ", " << p.yPlacement << ", " << p.advance << ", " << p.yAdvance << ")";
}

std::vector<Placed> placements(const GlyphBuffer* b) {
  std::vector<Placed> out;
  for (int32_t i = 0; i < GlyphBuffer::count(b); ++i) {
    out.push_back({GlyphBuffer::xPlacement(b, i), GlyphBuffer::yPlacement(b, i), GlyphBuffer::advance(b, i),
                   GlyphBuffer::yAdvance(b, i)});
  }
  return out;
}

void setAdvances(GlyphBuffer* b, const std::vector<int32_t>& advances) {
  for (size_t i = 0; i < advances.size(); ++i) {
    GlyphBuffer::setPositioning(b, static_cast<int32_t>(i), 0, 0, advances[i], 0);
  }
}

constexpr uint32_t kA = 1, kV = 2, kBase = 3, kMark = 40, kMark2 = 41, kLigature = 60;

Tables gpos(const std::vector<LayoutLookup>& lookups, std::optional<OffsetTable> classes = {}) {
  Tables t;
  std::vector<fonttest::LayoutFeature> features{{"kern", {}}};
  for (uint32_t i = 0; i < lookups.size(); ++i) features[0].lookups.push_back(i);
  t["GPOS"] = fonttest::simpleLayout(features, lookups);
  if (classes) {
    fonttest::GdefParts parts;
    parts.glyphClasses = *classes;
    t["GDEF"] = fonttest::gdefTable(parts);
  }
  return t;
}

OffsetTable markClasses() {
  return fonttest::classDef2({{kBase, kBase, 1}, {kMark, kMark2, 3}, {kLigature, kLigature, 2}});
}

TEST_F(Positioning, PairFormatOneWithoutSecondValuesGoesOnAtTheSecondGlyph) {
  ASSERT_TRUE(openLayout(gpos(
      {{2, 0, {fonttest::pairPositioning1({kA, kV}, {{{kV, {-50}, {}}}, {{kA, {-30}, {}}}}, 0x4, 0)}}})));
  GlyphBuffer* b = run({kA, kV, kA});
  setAdvances(b, {500, 600, 500});
  apply("GPOS", {"kern"}, b);
  EXPECT_EQ(placements(b), (std::vector<Placed>{{0, 0, 450, 0}, {0, 0, 570, 0}, {0, 0, 500, 0}}));
}

TEST_F(Positioning, PairFormatOneWithSecondValuesSkipsTheSecondGlyph) {
  ASSERT_TRUE(openLayout(
      gpos({{2,
             0,
             {fonttest::pairPositioning1({kA, kV}, {{{kV, {-50}, {10}}}, {{kA, {-30}, {0}}}}, 0x4, 0x1)}}})));
  GlyphBuffer* b = run({kA, kV, kA});
  setAdvances(b, {500, 600, 500});
  apply("GPOS", {"kern"}, b);
  EXPECT_EQ(placements(b), (std::vector<Placed>{{0, 0, 450, 0}, {10, 0, 600, 0}, {0, 0, 500, 0}}));
}

TEST_F(Positioning, PairFormatTwoAppliesClassZeroToUnclassedSecondGlyphs) {
  // ClassDef2 knows only kV (class 1); kA and kBase fall in class 0.
  ASSERT_TRUE(openLayout(gpos({{2,
                                0,
                                {fonttest::pairPositioning2({kA}, fonttest::classDef1(kA, {0}),
                                                            fonttest::classDef1(kV, {1}), {{-20, -70}})}}})));
  GlyphBuffer* b = run({kA, kBase, kA, kV});
  setAdvances(b, {500, 500, 500, 500});
  apply("GPOS", {"kern"}, b);
  EXPECT_EQ(placements(b),
            (std::vector<Placed>{{0, 0, 480, 0}, {0, 0, 500, 0}, {0, 0, 430, 0}, {0, 0, 500, 0}}));
}

TEST_F(Positioning, DeviceOffsetsCountInTheRecordSize) {
  // XAdvance with its device offset: each record is 4 bytes, so the second glyph's value is the second
  // record.
  ASSERT_TRUE(openLayout(gpos({{1, 0, {fonttest::singlePositioning2({kA, kV}, 0x44, {{-10}, {-20}})}}})));
  GlyphBuffer* b = run({kA, kV});
  setAdvances(b, {500, 500});
  apply("GPOS", {"kern"}, b);
  EXPECT_EQ(placements(b), (std::vector<Placed>{{0, 0, 490, 0}, {0, 0, 480, 0}}));
  ASSERT_TRUE(openLayout(gpos({{1, 0, {fonttest::singlePositioning1({kA}, 0x3, {7, 9})}}})));
  GlyphBuffer* one = run({kA});
  apply("GPOS", {"kern"}, one);
  EXPECT_EQ(placements(one), (std::vector<Placed>{{7, 9, 0, 0}}));
}

// Base at 0 (advance 600), marks after it (advance 0 unless set): the mark anchor (50, 20), the base anchor
// (300, 500).
OffsetTable markToBase(std::optional<OffsetTable> baseAnchor = fonttest::anchor(300, 500)) {
  return fonttest::markAttachment({kMark, kMark2}, {kBase}, 1,
                                  {{0, fonttest::anchor(50, 20)}, {0, fonttest::anchor(50, 20)}},
                                  {{baseAnchor}});
}

TEST_F(Positioning, MarkToBaseStepsOverAnotherMark) {
  ASSERT_TRUE(openLayout(gpos({{4, 0, {markToBase()}}}, markClasses())));
  GlyphBuffer* b = run({kBase, kMark2, kMark}, {1, 2});
  setAdvances(b, {600, 100, 0});
  apply("GPOS", {"kern"}, b);
  // Each mark goes to the base: x = 300 − 50 − the advances from the base to the mark.
  EXPECT_EQ(placements(b), (std::vector<Placed>{{0, 0, 600, 0}, {-350, 480, 100, 0}, {-450, 480, 0, 0}}));
  EXPECT_EQ(GlyphBuffer::cursiveLink(b, 1), 1u);
  EXPECT_EQ(GlyphBuffer::cursiveLink(b, 2), 1u);
  EXPECT_EQ(GlyphBuffer::status(b), 0u);
}

TEST_F(Positioning, MarkToBaseAtAnOddLevelCountsTheAdvancesAfterTheBase) {
  ASSERT_TRUE(openLayout(gpos({{4, 0, {markToBase()}}}, markClasses())));
  GlyphBuffer* b = run({kBase, kMark}, {1});
  setAdvances(b, {600, 30});
  GlyphBuffer::setBidiLevel(b, 0, 1);
  apply("GPOS", {"kern"}, b);
  EXPECT_EQ(placements(b)[1], (Placed{280, 480, 30, 0}));
}

TEST_F(Positioning, AZeroBaseAnchorIsAppliedWithoutMovingTheMark) {
  // The second subtable would move the mark; it is not tried because the first reported applied.
  ASSERT_TRUE(openLayout(gpos({{4, 0, {markToBase(std::nullopt), markToBase()}}}, markClasses())));
  GlyphBuffer* b = run({kBase, kMark}, {1});
  setAdvances(b, {600, 0});
  apply("GPOS", {"kern"}, b);
  EXPECT_EQ(placements(b)[1], (Placed{0, 0, 0, 0}));
  EXPECT_EQ(GlyphBuffer::cursiveLink(b, 1), 0u);
}

TEST_F(Positioning, MarkTypesDoNothingWhereEveryGlyphStartsACluster) {
  ASSERT_TRUE(openLayout(gpos({{4, 0, {markToBase()}}}, markClasses())));
  GlyphBuffer* b = run({kBase, kMark});
  setAdvances(b, {600, 0});
  apply("GPOS", {"kern"}, b);
  EXPECT_EQ(placements(b)[1], (Placed{0, 0, 0, 0}));
}

TEST_F(Positioning, MarkToLigatureUsesTheMarksComponent) {
  // Component 0 anchors at (100, 400), component 1 at (700, 400).
  ASSERT_TRUE(openLayout(
      gpos({{5,
             0,
             {fonttest::markToLigature({kMark}, {kLigature}, 1, {{0, fonttest::anchor(0, 0)}},
                                       {{{fonttest::anchor(100, 400)}, {fonttest::anchor(700, 400)}}})}}},
           markClasses())));
  for (uint16_t component : {0, 1}) {
    GlyphBuffer* b = run({kLigature, kMark}, {1});
    setAdvances(b, {1000, 0});
    GlyphBuffer::setLigatureComponent(b, 1, component);
    apply("GPOS", {"kern"}, b);
    EXPECT_EQ(placements(b)[1], (Placed{(component ? 700 : 100) - 1000, 400, 0, 0})) << component;
  }
}

TEST_F(Positioning, MarkToMarkNeedsTheSameComponent) {
  const OffsetTable mkmk = fonttest::markAttachment({kMark2}, {kMark}, 1, {{0, fonttest::anchor(0, 0)}},
                                                    {{fonttest::anchor(10, 90)}});
  ASSERT_TRUE(openLayout(gpos({{6, 0, {mkmk}}}, markClasses())));
  for (uint16_t second : {0, 1}) {
    GlyphBuffer* b = run({kLigature, kMark, kMark2}, {1, 2});
    setAdvances(b, {1000, 0, 0});
    GlyphBuffer::setLigatureComponent(b, 2, second);
    apply("GPOS", {"kern"}, b);
    EXPECT_EQ(placements(b)[2], second == 0 ? (Placed{10, 90, 0, 0}) : (Placed{0, 0, 0, 0})) << second;
  }
}

TEST_F(Positioning, AnUnknownAnchorFormatAttachesNothing) {
  ASSERT_TRUE(openLayout(gpos({{4, 0, {markToBase(fonttest::anchor(300, 500, 4))}}}, markClasses())));
  GlyphBuffer* b = run({kBase, kMark}, {1});
  apply("GPOS", {"kern"}, b);
  EXPECT_EQ(placements(b)[1], (Placed{0, 0, 0, 0}));
  EXPECT_EQ(GlyphBuffer::status(b), 0x52C1407u);
}

TEST_F(Positioning, CursiveChainsAtEvenAndOddLevels) {
  // Three glyphs: entry (10, 5) and exit (400, 50) on each.
  const OffsetTable curs =
      fonttest::cursiveAttachment({kA}, {{fonttest::anchor(10, 5), fonttest::anchor(400, 50)}});
  struct Case {
    uint32_t level;
    uint32_t flag;
    std::vector<Placed> expected;
    std::vector<uint32_t> roots;  // cursiveRoot after the pass
  } cases[] = {
      // Even: each first keeps its placement and takes x advance P + 400, y advance 50 + Q; each second is
      // placed at (−10, −5) with x advance A − P − 10 and y advance B − Q − 5. The middle glyph is first a
      // second, then a first: every link rises by 45.
      {0, 0, {{0, 0, 400, 50}, {-10, -5, 390, 45}, {-10, -5, 490, -5}}, {1, 0, 0}},
      // Odd: each first is placed at (−400, −50) with x advance A − P − 400 and y advance B − Q − 50; each
      // second keeps its placement and takes x advance P + 10, y advance Q + 5. RightToLeft clears the
      // first glyph's root.
      {1, 0x1, {{-400, -50, 100, -50}, {-400, -50, -390, -45}, {0, 0, 10, 5}}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(openLayout(gpos({{3, c.flag, {curs}}})));
    GlyphBuffer* b = run({kA, kA, kA});
    setAdvances(b, {500, 500, 500});
    for (int32_t i = 0; i < 3; ++i) {
      GlyphBuffer::setBidiLevel(b, i, c.level);
      GlyphBuffer::setCursiveRoot(b, i, 1);
    }
    apply("GPOS", {"kern"}, b);
    EXPECT_EQ(placements(b), c.expected) << c.level;
    EXPECT_EQ((std::vector<uint32_t>{GlyphBuffer::cursiveRoot(b, 0), GlyphBuffer::cursiveRoot(b, 1),
                                     GlyphBuffer::cursiveRoot(b, 2)}),
              c.roots)
        << c.level;
    EXPECT_EQ((std::vector<uint32_t>{GlyphBuffer::cursiveLink(b, 0), GlyphBuffer::cursiveLink(b, 1),
                                     GlyphBuffer::cursiveLink(b, 2)}),
              (std::vector<uint32_t>{0, 1, 1}))
        << c.level;
  }
}

TEST_F(Positioning, ContextualAndExtensionLookups) {
  // GPOS 8 (chaining): kA followed by kV moves kA by a nested single adjustment; GPOS 9 wraps a pair lookup.
  ASSERT_TRUE(openLayout(
      gpos({{8, 0, {fonttest::chain3({}, {{kA}}, {{kV}}, {{0, 2}})}},
            {9, 0, {fonttest::extension(2, fonttest::pairPositioning1({kV}, {{{kA, {-40}, {}}}}, 0x4, 0))}},
            {1, 0, {fonttest::singlePositioning1({kA}, 0x1, {25})}}})));
  GlyphBuffer* b = run({kA, kV, kA});
  setAdvances(b, {500, 500, 500});
  // The kern feature lists all three lookups; the single adjustment on its own also moves every kA.
  apply("GPOS", {"kern"}, b);
  EXPECT_EQ(placements(b), (std::vector<Placed>{{50, 0, 500, 0}, {0, 0, 460, 0}, {25, 0, 500, 0}}));
  EXPECT_EQ(GlyphBuffer::status(b), 0u);
}

}  // namespace
}  // namespace gpos_tests
}  // namespace fontengine
