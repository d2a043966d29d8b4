// Morph shapes: styles and edges of the start and end shapes interpolated at the node's ratio, drawn through
// real nodes; the reader's limits on damaged data.
#include "player/movie/swf/morph_parser.h"

#include <gtest/gtest.h>

#include "tests/render/soft/window_nodes_fixture.h"

namespace coreplayer {
namespace {

bool samePoint(SPOINT a, SPOINT b) {
  return a.x == b.x && a.y == b.y;
}

void putU16(std::vector<uint8_t>* out, uint32_t v) {
  out->insert(out->end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
}

// DefineMorphShape data (after the bounds): the end-edge offset, then `styles`, the start edges and the end
// edges.
std::vector<uint8_t> morphData(const std::vector<uint8_t>& styles, ShapeRecords startEdges,
                               ShapeRecords endEdges) {
  std::vector<uint8_t> body = styles;
  startEdges.endInto(&body);
  std::vector<uint8_t> b = {0};  // a pad byte: data start at position 1
  uint32_t offset = static_cast<uint32_t>(body.size());
  b.insert(b.end(), {static_cast<uint8_t>(offset), static_cast<uint8_t>(offset >> 8), 0, 0});
  b.insert(b.end(), body.begin(), body.end());
  endEdges.endInto(&b);
  return b;
}

// One fill, red to blue, one line 4 to 12 wide, black to green (DefineMorphShape styles).
std::vector<uint8_t> squareStyles() {
  std::vector<uint8_t> s = {1, 0x00, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0xFF, 1};
  putU16(&s, 4);
  putU16(&s, 12);
  s.insert(s.end(), {0, 0, 0, 0xFF, 0, 0xC0, 0, 0xFF});
  return s;
}

// A 16-unit square at (4, 4) growing to a 32-unit one whose bottom bulges downwards.
std::vector<uint8_t> growingSquare() {
  ShapeRecords from(1, 1);
  from.style(0, 1, 1, true, 4, 4).line(16, 0).line(0, 16).line(-16, 0).line(0, -16);
  ShapeRecords to(0, 0);
  to.moveTo(4, 4).line(32, 0).line(0, 32).curve(-16, 4, -16, -4).line(0, -32);
  return morphData(squareStyles(), from, to);
}

class MorphEdgesTest : public WindowNodesTest {};

// Regenerate with TARRO_UPDATE_GOLDEN=1 ./test_render_soft --gtest_filter='MorphEdges*' from the build tree.
TEST_F(MorphEdgesTest, AMorphDrawsAtItsNodesRatio) {
  CharacterDef* morph = shapeOf(1, growingSquare(), kMorphShapeChar, 46);
  SObject* top = put(nullptr, 0, false);
  tree.setNode(top);
  const uint16_t ratios[] = {0, 32768, 65535};
  for (int i = 0; i < 3; i++) put(top, i + 1, true, 40 * i, 0, morph)->setRatio(ratios[i]);
  frame();

  // Pixel scale 2. Ratio 0: the red square (pixels 2..10) inside a black line 2 pixels wide.
  EXPECT_EQ(at(6, 6), 0xFFFF0000u);
  EXPECT_EQ(at(10, 6), 0xFF000000u);
  EXPECT_EQ(at(12, 6), 0xFFFFFFFFu);
  // Ratio 1/2: the square reaches pixel 14, half way between red and blue, inside a line 4 pixels wide half
  // way to green.
  uint32_t middle = at(20 + 8, 8);
  EXPECT_NEAR(static_cast<int>(middle >> 16 & 0xFF), 128, 1);
  EXPECT_NEAR(static_cast<int>(middle & 0xFF), 127, 1);
  EXPECT_EQ(at(20 + 15, 8), 0xFF006000u);
  EXPECT_EQ(at(20 + 17, 8), 0xFFFFFFFFu);
  // Ratio 1: the blue square reaches pixel 18 inside a green line 6 pixels wide.
  EXPECT_EQ(at(40 + 10, 10), 0xFF0000FFu);
  EXPECT_EQ(at(40 + 18, 10), 0xFF00C000u);
  expectGolden("morph_edges_ratios.png");
}

class MorphParserTest : public ::testing::Test {
 protected:
  std::unique_ptr<MorphShapeParser> parser(const std::vector<uint8_t>& b, int32_t ratio,
                                           bool style2 = false) {
    data = b;
    return std::make_unique<MorphShapeParser>(movie, nullptr, data.data() + 1,
                                              static_cast<int32_t>(data.size() - 1), MATRIX::identity(),
                                              ratio, style2);
  }
  tarro::testing::RecordingHost host;
  tarro::testing::MovieTestEnv env;
  ScriptPlayer* movie = [this] {
    ScriptPlayer* m = env.movie(&host);
    m->swfVersion = 10;
    return m;
  }();
  std::vector<uint8_t> data;
};

// Start and end values meet at the ratio: line widths (20 to 60 at one half is 40 before the device
// mapping), colours per channel, points of both edges, and an edge is straight only when both forms are.
TEST_F(MorphParserTest, ValuesAreInterpolatedAtTheRatio) {
  std::vector<uint8_t> styles = {1, 0x00, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0xFF, 1};
  putU16(&styles, 20);
  putU16(&styles, 60);
  styles.insert(styles.end(), {0, 0, 0, 0xFF, 0, 0, 0, 0xFF});
  ShapeRecords from(1, 1);
  from.style(0, 1, 1, true, 0, 0).line(100, 0).line(0, 100);
  ShapeRecords to(0, 0);
  to.moveTo(100, 0).line(100, 0).curve(50, 50, -50, 50);
  auto p = parser(morphData(styles, from, to), 32768);
  ASSERT_TRUE(p->readStyles());
  EXPECT_EQ(p->line(1).width, MATRIX::identity().transformLength(40));
  ShapeColor* fill = p->fill(1);
  ASSERT_NE(fill, nullptr);
  EXPECT_EQ(fill->color.red, 128);
  EXPECT_EQ(fill->color.blue, 128);
  ShapeEdgeRecord e;
  EXPECT_EQ(p->readShapeRecord(&e), ShapeParser::kLineStyle | ShapeParser::kFillStyle1 |
                                        ShapeParser::kFillStyle0 | ShapeParser::kMoveTo);
  EXPECT_EQ(p->fill1, 1);
  ASSERT_EQ(p->readShapeRecord(&e), ShapeParser::kEdge);
  EXPECT_TRUE(samePoint(e.start, {50, 0}));
  EXPECT_TRUE(samePoint(e.end, {150, 0}));
  EXPECT_TRUE(e.straight);
  ASSERT_EQ(p->readShapeRecord(&e), ShapeParser::kEdge);
  EXPECT_FALSE(e.straight);
  EXPECT_TRUE(samePoint(e.start, {150, 0}));
  EXPECT_TRUE(samePoint(e.control, {175, 50}));  // the straight edge's midpoint (100, 50) towards (250, 50)
  EXPECT_TRUE(samePoint(e.end, {150, 100}));
  EXPECT_EQ(p->readShapeRecord(&e), ShapeParser::kEnd);
  EXPECT_FALSE(p->failed());
  EXPECT_FALSE(host.isAborting());
}

// Through a scaling grid both shapes' points are mapped, and the mapped pair is interpolated like the
// device one; line widths follow the grid.
TEST_F(MorphParserTest, AScalingGridMapsBothShapes) {
  std::vector<uint8_t> styles = {0, 1};
  putU16(&styles, 40);
  putU16(&styles, 40);
  styles.insert(styles.end(), {0, 0, 0, 0xFF, 0, 0, 0, 0xFF});
  ShapeRecords from(0, 1);
  from.style(-1, -1, 1, true, 0, 0).line(100, 0);
  ShapeRecords to(0, 0);
  to.moveTo(0, 100).line(300, 0);
  Scale9Info grid;
  grid.init(MATRIX::scale(3 << 16, 3 << 16), false);
  auto p = parser(morphData(styles, from, to), 32768);
  p->setScale9(&grid);
  ASSERT_TRUE(p->readStyles());
  EXPECT_EQ(p->line(1).width, grid.scaledWidth(40));
  EXPECT_NE(p->line(1).width, MATRIX::identity().transformLength(40));
  ShapeEdgeRecord e, mapped;
  p->readShapeRecord(&e, &mapped);
  ASSERT_EQ(p->readShapeRecord(&e, &mapped), ShapeParser::kEdge);
  EXPECT_TRUE(samePoint(e.start, {0, 50}));
  EXPECT_TRUE(samePoint(e.end, {200, 50}));
  EXPECT_TRUE(samePoint(mapped.start, {0, 150}));
  EXPECT_TRUE(samePoint(mapped.end, {600, 150}));
}

// Fill pairs at one half: a gradient's matrix, stop ratios and colours (a stop whose alphas are not both
// opaque makes the fill transparent) and focal point; a bitmap's matrix only from version 8, the start one
// before.
TEST_F(MorphParserTest, FillPairsAreInterpolated) {
  std::vector<uint8_t> styles = {3, 0x13};
  putMatrix(&styles, 1 << 16, 0, 0);
  putMatrix(&styles, 3 << 16, 100, 0);
  styles.insert(styles.end(), {0x02, 0, 0xFF, 0, 0,    0xFF, 100, 0,    0, 0xFF, 0xFF,  // red to blue
                               255,  0, 0xFF, 0, 0xFF, 155,  0,   0xFF, 0, 0x80});      // green, alpha to 128
  putU16(&styles, 0x0100);
  putU16(&styles, static_cast<uint16_t>(-0x0080));
  for (int i = 0; i < 2; i++) {
    styles.insert(styles.end(), {0x41, 7, 0});
    putMatrix(&styles, 20 << 16, 0, 0);
    putMatrix(&styles, 40 << 16, 0, 0);
  }
  styles.push_back(0);
  CharacterDef* bitmap = movie->createCharacter(7);
  bitmap->kind = kBitmapChar;
  ShapeRecords from(2, 0), to(0, 0);
  for (uint32_t version : {7u, 8u}) {
    movie->swfVersion = version;
    auto p = parser(morphData(styles, from, to), 32768);
    ASSERT_TRUE(p->readStyles());
    const GradientFillData* g = p->fill(1)->gradient.get();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->matrix.a, 2 << 16);
    EXPECT_EQ(g->matrix.tx, 50);
    EXPECT_EQ(g->ratios[0], 50);
    EXPECT_EQ(g->ratios[1], 205);
    EXPECT_EQ(g->colors[0], 0xFF800080u);
    EXPECT_EQ(g->colors[1], 0xC000FF00u);
    EXPECT_TRUE(p->fill(1)->hasAlpha);
    EXPECT_EQ(g->focalPoint, 0x40);
    const BitmapFillData* b = p->fill(2)->bitmap.get();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->matrix.a, (version >= 8 ? 30 : 20) << 16) << version;
  }
}

// Line pairs of the second line-style format: widths without scaling (both no-scale bits: the width times
// the raster factor / 16), the miter limit, and a line filled with a morph fill.
TEST_F(MorphParserTest, SecondFormatLineStyles) {
  std::vector<uint8_t> styles = {0, 2};
  putU16(&styles, 32);
  putU16(&styles, 96);
  putU16(&styles, LineStyleEntry::kNoHScale | LineStyleEntry::kNoVScale | LineStyleEntry::kMiterJoin);
  putU16(&styles, 0x80);  // a miter limit below 1 is raised to 1
  styles.insert(styles.end(), {0, 0, 0, 0xFF, 0, 0, 0, 0xFF});
  putU16(&styles, 20);
  putU16(&styles, 20);
  putU16(&styles, LineStyleEntry::kHasFill);
  styles.insert(styles.end(), {0x00, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0xFF});
  ShapeRecords from(0, 2), to(0, 0);
  auto p = parser(morphData(styles, from, to), 32768, true);
  ASSERT_TRUE(p->readStyles());
  EXPECT_EQ(p->line(1).width, 64 * 4 / 16);  // no display list: raster factor 4
  EXPECT_EQ(p->line(1).miterLimit, 0x100);
  ASSERT_NE(p->line(2).color, nullptr);
  EXPECT_EQ(p->line(2).color->color.red, 128);
  EXPECT_EQ(p->line(2).color->color.blue, 128);
}

// Damaged morph data: an end-edge offset beyond the data asks the player to quit; a style that starts at
// or after the end edges fails the reading.
TEST_F(MorphParserTest, DamagedDataStopsTheReader) {
  {
    auto p = parser({0, 0xFF, 0xFF, 0, 0, 0}, 0);
    EXPECT_TRUE(host.isAborting());
    EXPECT_FALSE(p->readStyles());
  }
  host.aborting = false;
  {
    std::vector<uint8_t> b = growingSquare();
    b[1] = 2;  // the end edges start inside the fill style
    auto p = parser(b, 0);
    EXPECT_FALSE(p->readStyles());
    EXPECT_TRUE(p->failed());
  }
  {
    // An end shape with fewer edges ends the shape where it ends, without an error.
    ShapeRecords from(1, 1);
    from.style(0, 1, 1, true, 4, 4).line(16, 0).line(0, 16);
    ShapeRecords to(0, 0);
    to.moveTo(4, 4).line(16, 0);
    auto p = parser(morphData(squareStyles(), from, to), 0);
    ASSERT_TRUE(p->readStyles());
    ShapeEdgeRecord e;
    p->readShapeRecord(&e);
    EXPECT_EQ(p->readShapeRecord(&e), ShapeParser::kEdge);
    EXPECT_EQ(p->readShapeRecord(&e), ShapeParser::kEnd);
    EXPECT_FALSE(p->failed());
  }
}

}  // namespace
}  // namespace coreplayer
