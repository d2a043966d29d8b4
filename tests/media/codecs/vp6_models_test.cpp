// The VP6 probability models: key-frame coefficient defaults, the register shared by the DC and AC updates,
// statistics deltas and their clamp, scan order and transform selectors, DC context probabilities and the
// Huffman tree construction.
#include <gtest/gtest.h>

#include <cstring>
#include "media/codecs/vp6/vp6_context.h"
#include "media/codecs/vp6/vp6_tables.h"
#include "tests/support/vp6_writer.h"
#include "vp6_test_context.h"

namespace {

using namespace coreplayer::vcodec::vp6;
using testvp6::BoolEncoder;

using testvp6::ContextPtr;
using testvp6::newContext;

// The context's main decoder over the bytes (which the caller keeps).
ContextPtr modelContextReading(const std::vector<uint8_t>& bytes) {
  ContextPtr c = newContext(16, 16);
  boolDecoderInit(c->main, bytes.data(), bytes.data() + bytes.size());
  return c;
}

// The coefficient update syntax with the DC and AC updates given as (flat index, 7-bit value); no band or
// run updates.
std::vector<uint8_t> coefficientUpdates(const std::vector<std::pair<int, uint8_t>>& dc,
                                        const std::vector<std::pair<int, uint8_t>>& ac) {
  auto find = [](const std::vector<std::pair<int, uint8_t>>& list, int index) -> const uint8_t* {
    for (const auto& [i, v] : list)
      if (i == index) return &v;
    return nullptr;
  };
  BoolEncoder e;
  for (int pt = 0; pt < 2; pt++)
    for (int node = 0; node < 11; node++) {
      const uint8_t* v = find(dc, pt * 11 + node);
      e.write(v != nullptr, kDcUpdateProbs[pt][node]);
      if (v) e.writeBits(*v, 7);
    }
  e.write(0, 128);
  for (int r = 0; r < 2; r++)
    for (int node = 0; node < 14; node++) e.write(0, kRunUpdateProbs[r][node]);
  for (int ctx = 0; ctx < 3; ctx++)
    for (int pt = 0; pt < 2; pt++)
      for (int g = 0; g < 6; g++)
        for (int node = 0; node < 11; node++) {
          const uint8_t* v = find(ac, ((ctx * 2 + pt) * 6 + g) * 11 + node);
          e.write(v != nullptr, kVp6AcUpdateProbs[ctx][pt][g][node]);
          if (v) e.writeBits(*v, 7);
        }
  return e.finish();
}

TEST(Vp6Models, KeyFrameWithoutUpdatesLeavesEveryDcAndAcProbabilityAt128) {
  const std::vector<uint8_t> bytes = coefficientUpdates({}, {});
  auto c = modelContextReading(bytes);
  std::memset(c->models.dcProbs, 7, sizeof c->models.dcProbs);
  std::memset(c->models.acProbs, 7, sizeof c->models.acProbs);
  vp6ParseCoeffModels(*c, false);
  for (const auto& plane : c->models.dcProbs)
    for (uint8_t p : plane) ASSERT_EQ(p, 128);
  const uint8_t* ac = &c->models.acProbs[0][0][0][0];
  for (size_t i = 0; i < sizeof c->models.acProbs; i++) ASSERT_EQ(ac[i], 128) << i;
  EXPECT_EQ(std::memcmp(c->models.runProbs, kDefaultRunProbs, sizeof kDefaultRunProbs), 0);
}

// Luma DC node 3 is updated (7-bit 50: probability 100), chroma's is not; AC node 3 is never updated; AC node
// 5 is updated at (context 1, luma, group 2) only.
TEST(Vp6Models, KeyFrameNodesNotUpdatedTakeTheSharedRegister) {
  const int acIndex = ((1 * 2 + 0) * 6 + 2) * 11 + 5;
  const std::vector<uint8_t> bytes = coefficientUpdates({{3, 50}}, {{acIndex, 30}});
  auto c = modelContextReading(bytes);
  vp6ParseCoeffModels(*c, false);
  const VP6Models& m = c->models;
  EXPECT_EQ(m.dcProbs[0][3], 100);
  EXPECT_EQ(m.dcProbs[1][3], 100);
  EXPECT_EQ(m.dcProbs[1][4], 128);
  for (int ctx = 0; ctx < 3; ctx++)
    for (int pt = 0; pt < 2; pt++)
      for (int g = 0; g < 6; g++) {
        EXPECT_EQ(m.acProbs[pt][ctx][g][3], 100);
        const int order = (ctx * 2 + pt) * 6 + g;
        EXPECT_EQ(m.acProbs[pt][ctx][g][5], order < (1 * 2 + 0) * 6 + 2 ? 128 : 60)
            << "context " << ctx << " type " << pt << " group " << g;
      }
}

TEST(Vp6Models, InterFrameKeepsNodesNotUpdated) {
  const std::vector<uint8_t> bytes = coefficientUpdates({{3, 50}}, {});
  auto c = modelContextReading(bytes);
  std::memset(c->models.dcProbs, 7, sizeof c->models.dcProbs);
  std::memset(c->models.acProbs, 9, sizeof c->models.acProbs);
  std::memset(c->models.runProbs, 11, sizeof c->models.runProbs);
  vp6ParseCoeffModels(*c, true);
  EXPECT_EQ(c->models.dcProbs[0][3], 100);
  EXPECT_EQ(c->models.dcProbs[1][3], 7);
  EXPECT_EQ(c->models.acProbs[1][2][5][10], 9);
  EXPECT_EQ(c->models.runProbs[1][13], 11);
}

TEST(Vp6Models, StatisticsDeltaCodes) {
  for (const int delta : {0, 4, -4, 8, -8, 12, 16, -20, 24, 28, -200, 508}) {
    BoolEncoder e;
    testvp6::Vp6Writer::writeDelta(e, delta);
    const std::vector<uint8_t> bytes = e.finish();
    VP6BoolDecoder d;
    boolDecoderInit(d, bytes.data(), bytes.data() + bytes.size());
    EXPECT_EQ(vp6ModeStatDelta(d), delta);
  }
}

TEST(Vp6Models, StatisticsDeltaIsClampedTo0Through255) {
  BoolEncoder e;
  e.write(0, 174);  // context 0: no predefined set
  e.write(1, 254);  //   deltas follow
  const int deltas[10][2] = {{-24, 24}, {-4, 4}};
  for (const auto& type : deltas)
    for (int d : type) testvp6::Vp6Writer::writeDelta(e, d);
  for (int ctx = 1; ctx < 3; ctx++) {
    e.write(0, 174);
    e.write(0, 254);
  }
  const std::vector<uint8_t> bytes = e.finish();
  auto c = modelContextReading(bytes);
  c->models.modeStats[0][0][0] = 10;
  c->models.modeStats[0][0][1] = 250;
  c->models.modeStats[0][1][0] = 4;
  c->models.modeStats[0][1][1] = 251;
  vp6ParseModeModels(*c);
  EXPECT_EQ(c->models.modeStats[0][0][0], 0);
  EXPECT_EQ(c->models.modeStats[0][0][1], 255);
  EXPECT_EQ(c->models.modeStats[0][1][0], 0);
  EXPECT_EQ(c->models.modeStats[0][1][1], 255);
}

TEST(Vp6Models, PredefinedStatisticsSet) {
  BoolEncoder e;
  e.write(0, 174);
  e.write(0, 254);
  e.write(1, 174);  // context 1: set 15
  e.writeBits(15, 4);
  e.write(0, 254);
  e.write(0, 174);
  e.write(0, 254);
  const std::vector<uint8_t> bytes = e.finish();
  auto c = modelContextReading(bytes);
  vp6ParseModeModels(*c);
  EXPECT_EQ(c->models.modeStats[1][0][0], 251);
  EXPECT_EQ(c->models.modeStats[1][0][1], 1);
  EXPECT_EQ(c->models.modeStats[1][2][1], 2);
  // Previous type 0 is repeated with probability 255 - 255 * 251 / 253.
  EXPECT_EQ(c->models.sameTypeProb[1][0], 255 - 255 * 251 / 253);
}

TEST(Vp6Models, Version6And7SelectorsAreOneApart) {
  VP6Models six, seven;
  std::memcpy(six.bands, kDefaultScanBands, 64);
  six.bands[3] = 0;  // position 3 moves to the front of the scan
  std::memcpy(seven.bands, six.bands, 64);
  vp6InitScanOrder(six, 6);
  vp6InitScanOrder(seven, 7);
  EXPECT_EQ(six.scanOrder[1], 1);
  EXPECT_EQ(six.scanOrder[2], 3);
  EXPECT_EQ(six.scanOrder[3], 2);
  for (int i = 0; i < 64; i++) EXPECT_EQ(seven.selectorOf[i], six.selectorOf[i] + 1) << i;
  EXPECT_EQ(six.selectorOf[0], 0);
  EXPECT_EQ(six.selectorOf[2], 3);  // the largest position so far
  EXPECT_EQ(six.selectorOf[3], 3);
  EXPECT_EQ(six.selectorOf[63], 63);
}

TEST(Vp6Models, DcContextProbabilitiesAreClamped) {
  VP6Models m;
  std::memset(m.dcProbs, 255, sizeof m.dcProbs);
  m.dcProbs[1][0] = 1;
  vp6DeriveDcContextProbs(m);
  EXPECT_EQ(m.dcContextProbs[0][0][0], 255);                            // 133 + 122, at the top
  EXPECT_EQ(m.dcContextProbs[1][2][0], 1);                              // -16 + 1, clamped up
  EXPECT_EQ(m.dcContextProbs[0][1][2], 71 + ((169 * 255 + 128) >> 8));  // in range
  EXPECT_EQ(m.dcContextProbs[0][0][1], 1);
}

TEST(Vp6Models, LaterLeafOfEqualWeightBecomesBranch0) {
  const uint32_t two[2] = {5, 5};
  uint16_t tree[2];
  vp6BuildHuffmanTree(two, 2, tree);
  EXPECT_EQ(tree[0], 3);  // leaf 1
  EXPECT_EQ(tree[1], 1);  // leaf 0
  // Weights 1, 1, 2 (and a zero weight counts as 1): leaves 1 and 0 pair first, then that node (weight 2,
  // inserted in front of leaf 2) takes branch 0 of the root.
  const uint32_t three[3] = {0, 1, 2};
  uint16_t deeper[4];
  vp6BuildHuffmanTree(three, 3, deeper);
  EXPECT_EQ(deeper[0], 2);
  EXPECT_EQ(deeper[1], 5);
  EXPECT_EQ(deeper[2], 3);
  EXPECT_EQ(deeper[3], 1);
  const uint8_t bits = 0x40;  // 0 1 ...: the pair node, then leaf 0
  VP6HuffmanReader r;
  vp6HuffmanInit(r, &bits, &bits + 1);
  EXPECT_EQ(vp6HuffmanReadSymbol(r, deeper), 0);
  EXPECT_EQ(vp6HuffmanReadSymbol(r, deeper), 1);  // 0 0 (zeros past the end)
}

}  // namespace
