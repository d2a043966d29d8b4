// The static-text glyph walk and what is built on it: the glyph records across text records, a walk that
// ends inside the data, layout boxes, the hit test, the run records and the selected glyphs' bounds.
#include <gtest/gtest.h>

#include <cmath>

#include "player/movie/text/static_text_read.h"
#include "player/movie/text/static_text_walk.h"
#include "tests/player/movie/text/static_text_fixture.h"

namespace coreplayer {
namespace {

using testing::textData;
using testing::TextRec;

struct Seen {
  CharacterDef* font;
  uint32_t color;
  int32_t glyph, textIndex, indexInRun, height, advance;
  int32_t tx, ty;
  double scale;
};

std::vector<Seen> walk(SObject* node, bool* result = nullptr, const MATRIX* m = nullptr) {
  std::vector<Seen> seen;
  bool r = walkGlyphs(node, m, [&](const GlyphRecord& g, const MATRIX& gm) {
    seen.push_back({g.font, g.color, g.glyphIndex, g.textIndex, g.indexInRun, g.height, g.advance, gm.tx,
                    gm.ty, gm.getA()});
    return true;
  });
  if (result) *result = r;
  return seen;
}

class GlyphWalkTest : public testing::StaticTextTest {
 protected:
  // Font 3: glyphs 'a', 'b', 'c' with advances 500, 600, 700, ascent 800, descent 200.
  CharacterDef* sans = font(3, 48, testing::outlineFont("Sans", {'a', 'b', 'c'}, {500, 600, 700}));
  // Two records: font 3 in red at (100, 1000), height 1024, glyphs a b; then blue one line lower, glyph c.
  std::vector<uint8_t> twoRecords =
      textData({{.font = 3, .color = 0xFF0000, .x = 100, .y = 1000, .glyphs = {{0, 500}, {1, 600}}},
                {.color = 0x0000FF, .y = 2100, .glyphs = {{2, 700}}}});
};

TEST_F(GlyphWalkTest, EachGlyphGetsItsRecordsFontColourAndPlace) {
  SObject* n = text(10, twoRecords);
  n->setMatrix(MATRIX::translation(1000, 0));
  bool ok = false;
  std::vector<Seen> seen = walk(n, &ok);
  EXPECT_TRUE(ok);
  ASSERT_EQ(seen.size(), 3u);
  struct Expected {
    uint32_t color;
    int32_t glyph, textIndex, indexInRun, advance, tx, ty;
  };
  // The second record keeps the pen where the first left it; the node's matrix follows.
  const Expected expected[] = {{0xFFFF0000, 0, 0, 0, 500, 1100, 1000},
                               {0xFFFF0000, 1, 1, 1, 600, 1600, 1000},
                               {0xFF0000FF, 2, 2, 0, 700, 2200, 2100}};
  for (size_t i = 0; i < 3; i++) {
    const Expected& e = expected[i];
    EXPECT_EQ(seen[i].font, sans) << i;
    EXPECT_EQ(seen[i].color, e.color) << i;
    EXPECT_EQ(seen[i].glyph, e.glyph) << i;
    EXPECT_EQ(seen[i].textIndex, e.textIndex) << i;
    EXPECT_EQ(seen[i].indexInRun, e.indexInRun) << i;
    EXPECT_EQ(seen[i].height, 1024) << i;
    EXPECT_EQ(seen[i].advance, e.advance) << i;
    EXPECT_EQ(seen[i].tx, e.tx) << i;
    EXPECT_EQ(seen[i].ty, e.ty) << i;
    EXPECT_DOUBLE_EQ(seen[i].scale, 1.0) << i;
  }

  // A given matrix stands for the node's; DefineFont3 fonts scale by 20480 units to the em.
  CharacterDef* big = font(4, 75, testing::outlineFont("Big", {'a'}, {0}));
  SObject* t = text(11, textData({{.font = 4, .height = 400, .glyphs = {{0, 0}}}}));
  MATRIX given = MATRIX::translation(0, 50);
  seen = walk(t, nullptr, &given);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].font, big);
  EXPECT_EQ(seen[0].ty, 50);
  EXPECT_NEAR(seen[0].scale, 400.0 / 20480.0, 1e-6);
}

TEST_F(GlyphWalkTest, DataEndingInsideARecordEndsTheWalkWithoutReadingOn) {
  // Every cut of the text: the walk sees a prefix of the glyphs and succeeds only at a record's end.
  SObject* n = text(10, twoRecords);
  const std::vector<Seen> whole = walk(n);
  ASSERT_EQ(whole.size(), 3u);
  const size_t firstRecordEnd = 1 + 2 + 13 + 6;  // matrix, bit widths, header, two 3-byte glyphs
  for (size_t cut = 0; cut < twoRecords.size(); cut++) {
    std::vector<uint8_t> part(twoRecords.begin(), twoRecords.begin() + static_cast<std::ptrdiff_t>(cut));
    bool ok = true;
    n->setCharacter(characters.define(shapes, static_cast<uint16_t>(20 + cut), kTextChar, 11, part));
    std::vector<Seen> seen = walk(n, &ok);
    ASSERT_LE(seen.size(), whole.size()) << cut;
    for (size_t i = 0; i < seen.size(); i++) EXPECT_EQ(seen[i].glyph, whole[i].glyph) << cut;
    // No record yet, the first complete, or both complete without the end record.
    EXPECT_EQ(ok, cut == 3 || cut == firstRecordEnd || cut == twoRecords.size() - 1) << cut;
  }
}

TEST_F(GlyphWalkTest, WrongFontsAndGlyphsBeforeAnyFont) {
  font(5, 91, {0});
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    bool ok;
    size_t glyphs;
  };
  const Case cases[] = {
      {"unknown font id", textData({{.font = 9, .glyphs = {{0, 0}}}}), false, 0},
      {"a shape as font", textData({{.font = 1, .glyphs = {{0, 0}}}}), false, 0},
      {"an engine font", textData({{.font = 5, .glyphs = {{0, 0}}}}), false, 0},
      {"no font yet", textData({{.glyphs = {{0, 0}, {1, 0}}}}), true, 2},
      {"more than 32 glyph bits", textData({{.font = 3, .glyphs = {}}}, 33), false, 0},
  };
  uint16_t id = 30;
  for (const Case& c : cases) {
    bool ok = !c.ok;
    std::vector<Seen> seen = walk(text(id++, c.data), &ok);
    EXPECT_EQ(ok, c.ok) << c.what;
    EXPECT_EQ(seen.size(), c.glyphs) << c.what;
    for (const Seen& s : seen) EXPECT_EQ(s.font, nullptr) << c.what;
  }
  EXPECT_FALSE(
      walkGlyphs(put(nullptr, 1, square), nullptr, [](const GlyphRecord&, const MATRIX&) { return true; }));
}

TEST_F(GlyphWalkTest, LayoutBoxesComeFromTheAdvanceAscentAndDescent) {
  SObject* n = text(10, twoRecords);
  SRECT box;
  ASSERT_TRUE(glyphBounds(n, sans, 1, &box));
  EXPECT_EQ(box, (SRECT{0, 600, -800, 200}));
  EXPECT_FALSE(glyphBounds(n, sans, 3, &box)) << "past the glyphs";
  EXPECT_FALSE(glyphBounds(put(nullptr, 1, square), sans, 1, &box)) << "not static text";
  CharacterDef* plain = font(6, 48, testing::outlineFont("Plain", {'a'}, {}, false));
  EXPECT_FALSE(glyphBounds(n, plain, 0, &box)) << "no layout";
  std::vector<uint8_t> cut = testing::outlineFont("Cut", {'a', 'b'}, {10, 20});
  cut.resize(cut.size() - 1);
  EXPECT_FALSE(glyphBounds(n, font(7, 48, cut), 1, &box)) << "advance table cut";
}

TEST_F(GlyphWalkTest, HitTestFindsTheGlyphUnderThePointOrTheNearestCentre) {
  // Glyph boxes: a 100..600, b 600..1200 (x), both 200..1200 (y); c 1200..1900 at y 1300..2300.
  SObject* n = text(10, twoRecords);
  struct Case {
    int32_t x, y;
    int32_t hit;
    int32_t nearest;  // with a nearest search, -1 when no centre is a candidate
  };
  const Case cases[] = {
      {300, 500, 10, 10},    // inside a
      {600, 500, 10, 10},    // a's right edge: a comes first
      {1200, 1200, 11, 11},  // b's corner
      {1500, 2000, 12, 12},  // c
      {50, 700, -1, 10},     // left of a: a's centre (350, 700) is nearest
      {1000, 1250, -1, 11},  // between the lines, nearer b's centre (900, 700) than c's (1550, 1800)
      {40000, 700, -1, -1},  // too far on x for any centre
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hitTestText(n, c.x, c.y, 10, nullptr, nullptr), c.hit) << c.x << "," << c.y;
    double best = INFINITY;
    int32_t index = -1;
    hitTestText(n, c.x, c.y, 10, &best, &index);
    EXPECT_EQ(index, c.nearest) << c.x << "," << c.y;
  }
  double best = 0;  // nothing is nearer than a distance already found
  int32_t index = -1;
  hitTestText(n, 50, 700, 0, &best, &index);
  EXPECT_EQ(index, -1);
}

struct RecordedRuns : GlyphRunSink {
  bool append(const GlyphRunInfo& run) override {
    runs.push_back(run);
    return true;
  }
  std::vector<GlyphRunInfo> runs;
};

TEST_F(GlyphWalkTest, RunRecordsDescribeEachGlyphOfTheRange) {
  SObject* n = text(10, twoRecords);
  setTextSelected(n, 3, 2, 2, 1);
  RecordedRuns out;
  ASSERT_TRUE(getTextRunInfo(n, 1, 5, out));
  ASSERT_EQ(out.runs.size(), 2u);
  const GlyphRunInfo& b = out.runs[0];
  EXPECT_EQ(b.font, "Sans");
  EXPECT_EQ(b.color, 0xFFFF0000u);
  EXPECT_EQ(b.indexInRun, 1);
  EXPECT_DOUBLE_EQ(b.height, 1024 / 20.0);
  EXPECT_DOUBLE_EQ(b.a, 1.0);
  EXPECT_DOUBLE_EQ(b.b, 0.0);
  EXPECT_DOUBLE_EQ(b.d, 1.0);
  EXPECT_DOUBLE_EQ(b.tx, 600 / 20.0);
  EXPECT_DOUBLE_EQ(b.ty, 1000 / 20.0);
  EXPECT_FALSE(b.selected);
  ASSERT_TRUE(b.hasCorners);
  const double corners[8] = {30, 10, 60, 10, 60, 60, 30, 60};  // (600..1200, 200..1200) in pixels
  for (int i = 0; i < 8; i++) EXPECT_DOUBLE_EQ(b.corners[i], corners[i]) << i;
  EXPECT_EQ(out.runs[1].indexInRun, 0);
  EXPECT_EQ(out.runs[1].color, 0xFF0000FFu);
  EXPECT_TRUE(out.runs[1].selected);

  // A font whose name runs past its data asks the player to quit.
  std::vector<uint8_t> broken = {0x80, 0, 200, 'x'};
  font(8, 48, broken);
  EXPECT_FALSE(getTextRunInfo(text(11, textData({{.font = 8, .glyphs = {{0, 0}}}})), 0, 0, out));
  EXPECT_TRUE(host.quit);
  // Static text of a movie outside any player has no run records.
  shapes->player = nullptr;
  EXPECT_FALSE(getTextRunInfo(n, 0, 2, out));
  shapes->player = &movieHost;
}

TEST_F(GlyphWalkTest, SelectedGlyphsWidenTheNodesBounds) {
  CharacterDef* def = characters.define(shapes, 10, kTextChar, 11, twoRecords);
  def->bounds = def->renderBounds = {0, 10, 0, 10};
  for (uint32_t version : {0u, 7u}) {  // the version-8 rules without a timeline, the older ones with one
    SObject* n = put(nullptr, 1, def);
    if (version) n->setTimeline(movie(version), false);
    SRECT r;
    n->getBounds(MATRIX::identity(), &r);
    EXPECT_EQ(r, (SRECT{0, 10, 0, 10})) << version;
    setTextSelected(n, 3, 1, 1, 1);
    n->getBounds(MATRIX::translation(5, 0), &r);
    // b's box 600..1200 x 200..1200, grown by 32 units, moved by 5; the character's own bounds too.
    EXPECT_EQ(r, (SRECT{5, 1237, 0, 1232})) << version;
  }
}

}  // namespace
}  // namespace coreplayer
