// VP6 macroblock modes and vectors: the candidate search, the predictor of delta types, long-form
// components, four-vector chroma rounding and the range check that ends a frame.
#include <gtest/gtest.h>

#include "media/codecs/vp6/vp6_context.h"
#include "tests/support/vp6_writer.h"
#include "vp6_test_context.h"

namespace {

using namespace coreplayer::vcodec::vp6;
using testvp6::BoolEncoder;
using testvp6::Vp6Writer;

// 4 x 3 macroblocks (bordered 10 x 9) with the key-frame models and the mode probabilities derived.
testvp6::ContextPtr modesContext() {
  testvp6::ContextPtr c = testvp6::newContext(64, 48);
  vp6SetKeyFrameDefaults(*c);
  vp6DeriveModeProbs(c->models);
  vp6SetVectorLimits(*c);
  return c;
}

void setNeighbour(VP6DecoderContext& c, int row, int column, uint8_t type, VP6Vector v) {
  c.mbTypes[row * c.mbColumnsBordered + column] = type;
  c.mbVectors[row * c.mbColumnsBordered + column] = v;
}

struct Neighbour {
  int drow, dcolumn;
  uint8_t type;
  VP6Vector v;
};

TEST(Vp6Modes, VectorCandidates) {
  struct Case {
    const char* name;
    std::vector<Neighbour> neighbours;
    int reference;
    VP6Vector nearest, near;
    int nearestIndex, context;
  };
  const std::vector<Case> cases = {
      {"none", {}, 1, {}, {}, 0, 1},
      {"equal vectors give one candidate", {{-1, 0, 2, {4, 4}}, {0, -1, 3, {4, 4}}}, 1, {4, 4}, {}, 0, 2},
      {"a zero vector never counts", {{-1, 0, 0, {0, 0}}, {0, -1, 2, {8, 0}}}, 1, {8, 0}, {}, 1, 2},
      {"two candidates", {{-1, 0, 2, {4, 4}}, {0, -1, 4, {-4, 0}}}, 1, {4, 4}, {-4, 0}, 0, 0},
      {"scan stops at the near one",
       {{-1, 0, 2, {4, 4}}, {0, -1, 2, {6, 0}}, {-1, -1, 2, {9, 9}}},
       1,
       {4, 4},
       {6, 0},
       0,
       0},
      {"golden neighbours for the golden search",
       {{-1, 0, 6, {4, 4}}, {0, -1, 2, {2, 2}}},
       2,
       {4, 4},
       {},
       0,
       -1},
      {"golden neighbours do not count for the previous frame", {{-1, 0, 8, {4, 4}}}, 1, {}, {}, 0, 1},
      {"intra never counts", {{-1, 0, 1, {4, 4}}, {-2, 2, 3, {1, 0}}}, 1, {1, 0}, {}, 11, 2},
  };
  for (const Case& k : cases) {
    auto c = modesContext();
    for (const Neighbour& n : k.neighbours) setNeighbour(*c, 5 + n.drow, 5 + n.dcolumn, n.type, n.v);
    c->modeContext = -1;
    vp6FindVectorCandidates(*c, 5, 5, k.reference);
    const VP6Candidates& found = k.reference == 2 ? c->goldenCandidates : c->previousCandidates;
    EXPECT_EQ(found.nearest, k.nearest) << k.name;
    EXPECT_EQ(found.near, k.near) << k.name;
    EXPECT_EQ(found.nearestIndex, k.nearestIndex) << k.name;
    EXPECT_EQ(c->modeContext, k.context) << k.name;
  }
}

// A delta macroblock (type 2) coded with delta (1, 1) after the candidate search of its position.
VP6Vector deltaVector(const std::vector<Neighbour>& neighbours) {
  auto c = modesContext();
  for (const Neighbour& n : neighbours) setNeighbour(*c, 5 + n.drow, 5 + n.dcolumn, n.type, n.v);
  vp6FindVectorCandidates(*c, 5, 5, 1);
  BoolEncoder e;
  Vp6Writer::writeType(e, c->models, 0, c->modeContext, 2);
  Vp6Writer::writeComponent(e, c->models, 0, 1);
  Vp6Writer::writeComponent(e, c->models, 1, 1);
  const std::vector<uint8_t> bytes = e.finish();
  boolDecoderInit(c->main, bytes.data(), bytes.data() + bytes.size());
  c->previousType = 0;
  EXPECT_EQ(vp6ParseMacroblockMode(*c, 5, 5), 1);
  EXPECT_EQ(c->mbTypes[5 * c->mbColumnsBordered + 5], 2);
  for (const auto& block : c->blocks) EXPECT_EQ(block.type, 2);
  return {c->blocks[0].vx, c->blocks[0].vy};
}

TEST(Vp6Modes, DeltaPredictorIsTheNearestOnlyAboveOrLeft) {
  EXPECT_EQ(deltaVector({{-1, 0, 2, {8, 8}}}), (VP6Vector{9, 9}));
  EXPECT_EQ(deltaVector({{0, -1, 0, {8, -8}}}), (VP6Vector{9, -7}));
  EXPECT_EQ(deltaVector({{-1, -1, 2, {8, 8}}}), (VP6Vector{1, 1}));  // search index 2
  EXPECT_EQ(deltaVector({{-2, 0, 3, {8, 8}}}), (VP6Vector{1, 1}));
}

TEST(Vp6Modes, VectorComponents) {
  // Short tree (0..7), long form with bits 4..7 clear (8..15: bit 3 implied), long form with bit 3 read.
  for (const int delta : {0, 1, -2, 3, 5, -7, 8, -13, 15, 16, -24, 31, 255, -255}) {
    auto c = modesContext();
    BoolEncoder e;
    Vp6Writer::writeComponent(e, c->models, 0, delta);
    Vp6Writer::writeComponent(e, c->models, 1, -delta);
    const std::vector<uint8_t> bytes = e.finish();
    boolDecoderInit(c->main, bytes.data(), bytes.data() + bytes.size());
    EXPECT_EQ(vp6ReadVector(*c, {100, -100}), (VP6Vector{int16_t(100 + delta), int16_t(-100 - delta)}))
        << delta;
  }
}

// Long form: bits 0..2 = 5, bits 7..4 = 0, no bit 3 read (taken as set), then the sign.
TEST(Vp6Modes, LongFormWithHighBitsClearHasMagnitude8To15AndASign) {
  auto c = modesContext();
  const VP6Models& m = c->models;
  BoolEncoder e;
  e.write(1, m.vectorLongForm[0]);
  e.write(1, m.vectorLongBits[0][0]);
  e.write(0, m.vectorLongBits[0][1]);
  e.write(1, m.vectorLongBits[0][2]);
  for (int b = 7; b > 3; b--) e.write(0, m.vectorLongBits[0][b]);
  e.write(1, m.vectorSign[0]);
  e.write(0, m.vectorLongForm[1]);  // vertical: short tree 0, no sign
  e.write(0, m.vectorShort[1][0]);
  e.write(0, m.vectorShort[1][1]);
  e.write(0, m.vectorShort[1][2]);
  const std::vector<uint8_t> bytes = e.finish();
  boolDecoderInit(c->main, bytes.data(), bytes.data() + bytes.size());
  EXPECT_EQ(vp6ReadVector(*c, {}), (VP6Vector{-13, 0}));
}

TEST(Vp6Modes, FourVectorChromaRounding) {
  const std::pair<int, int> cases[] = {{0, 0},  {1, 0},   {2, 1},   {3, 1},  {6, 2},
                                       {-1, 0}, {-2, -1}, {-3, -1}, {-6, -2}};
  for (const auto& [sum, chroma] : cases) EXPECT_EQ(vp6FourVectorChroma(sum), chroma) << sum;
}

// A nearest-vector macroblock (type 3) at bordered (row, column) whose neighbour above has vector v.
int32_t nearestMacroblock(int row, int column, VP6Vector v) {
  auto c = modesContext();
  setNeighbour(*c, row - 1, column, 2, v);
  vp6FindVectorCandidates(*c, row, column, 1);
  BoolEncoder e;
  Vp6Writer::writeType(e, c->models, 0, c->modeContext, 3);
  const std::vector<uint8_t> bytes = e.finish();
  boolDecoderInit(c->main, bytes.data(), bytes.data() + bytes.size());
  c->previousType = 0;
  return vp6ParseMacroblockMode(*c, row, column);
}

TEST(Vp6Modes, RangeCheck) {
  struct Case {
    int row, column;
    VP6Vector v;
    int32_t result;
  };
  // The first picture macroblock is at bordered (3, 3), the last at (5, 6): 46 pixels past the bordered
  // frame horizontally, 2 pixels inside it vertically.
  const Case cases[] = {
      {3, 3, {-376, 0}, 1}, {3, 3, {-377, 0}, 0}, {3, 3, {0, -184}, 1}, {3, 3, {0, -185}, 0},
      {5, 6, {375, 0}, 1},  {5, 6, {376, 0}, 0},  {5, 6, {0, 183}, 1},  {5, 6, {0, 184}, 0},
  };
  for (const Case& k : cases)
    EXPECT_EQ(nearestMacroblock(k.row, k.column, k.v), k.result)
        << "(" << k.row << ", " << k.column << ") vector " << k.v.x << ", " << k.v.y;
}

// Four vectors, every block the nearest candidate, which is out of range for block 0: the vector array
// keeps its value.
TEST(Vp6Modes, FourVectorMacroblockOutOfRangeLeavesTheVectorArray) {
  auto c = modesContext();
  setNeighbour(*c, 2, 3, 2, {-377, 0});
  const int at = 3 * c->mbColumnsBordered + 3;
  c->mbVectors[at] = {5, 5};
  vp6FindVectorCandidates(*c, 3, 3, 1);
  BoolEncoder e;
  Vp6Writer::writeType(e, c->models, 0, c->modeContext, 7);
  for (int b = 0; b < 4; b++) e.writeBits(2, 2);  // block type 3
  const std::vector<uint8_t> bytes = e.finish();
  boolDecoderInit(c->main, bytes.data(), bytes.data() + bytes.size());
  c->previousType = 0;
  EXPECT_EQ(vp6ParseMacroblockMode(*c, 3, 3), 0);
  EXPECT_EQ(c->mbVectors[at], (VP6Vector{5, 5}));
  EXPECT_EQ(c->mbTypes[at], 7);
}

TEST(Vp6Modes, FourVectorBlocksAndChroma) {
  auto c = modesContext();
  setNeighbour(*c, 4, 5, 2, {6, -2});  // above (5, 5): nearest
  setNeighbour(*c, 5, 4, 2, {-3, 1});  // left: near
  vp6FindVectorCandidates(*c, 5, 5, 1);
  BoolEncoder e;
  Vp6Writer::writeType(e, c->models, 0, c->modeContext, 7);
  for (const uint32_t code : {1u, 2u, 3u, 0u}) e.writeBits(code, 2);  // types 2, 3, 4, 0
  Vp6Writer::writeComponent(e, c->models, 0, 1);                      // block 0: nearest (6, -2) plus (1, 1)
  Vp6Writer::writeComponent(e, c->models, 1, 1);
  const std::vector<uint8_t> bytes = e.finish();
  boolDecoderInit(c->main, bytes.data(), bytes.data() + bytes.size());
  c->previousType = 0;
  ASSERT_EQ(vp6ParseMacroblockMode(*c, 5, 5), 1);
  const VP6Vector expected[4] = {{7, -1}, {6, -2}, {-3, 1}, {0, 0}};
  for (int b = 0; b < 4; b++) EXPECT_EQ((VP6Vector{c->blocks[b].vx, c->blocks[b].vy}), expected[b]) << b;
  // Sums (10, -2): chroma (3, -1).
  EXPECT_EQ((VP6Vector{c->blocks[4].vx, c->blocks[4].vy}), (VP6Vector{3, -1}));
  EXPECT_EQ((VP6Vector{c->blocks[5].vx, c->blocks[5].vy}), (VP6Vector{3, -1}));
  EXPECT_EQ(c->mbVectors[5 * c->mbColumnsBordered + 5], (VP6Vector{0, 0}));  // block 3's
}

}  // namespace
