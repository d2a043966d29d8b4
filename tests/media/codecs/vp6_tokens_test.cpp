// VP6 coefficient tokens, boolean- and Huffman-coded, and the DC prediction: frames of the test writer
// decoded stage by stage up to the first macroblock's tokens.
#include <gtest/gtest.h>

#include "media/codecs/vp6/vp6_context.h"
#include "media/codecs/vp6/vp6_tables.h"
#include "tests/support/vp6_writer.h"
#include "vp6_test_context.h"

namespace {

using namespace coreplayer::vcodec::vp6;
using testvp6::BlockPlan;
using testvp6::FramePlan;
using testvp6::MacroblockPlan;

// The key frame's header and models, then the tokens of its macroblocks up to `count` (no DC prediction).
struct TokenRun {
  testvp6::ContextPtr context = testvp6::newContext();
  std::vector<uint8_t> frame;
  std::vector<std::array<std::array<int16_t, 64>, 6>> coefficients;  // by macroblock, block, position
  std::vector<std::array<int32_t, 6>> selectors;
  std::vector<std::array<int32_t, 2>> dcZeroRuns;  // the Huffman counters after each macroblock
};

TokenRun decodeTokens(const FramePlan& plan, int count) {
  TokenRun run;
  testvp6::Vp6Writer writer;
  run.frame = writer.writeFrame(plan);
  VP6DecoderContext& c = *run.context;
  bitReaderInit(c.raw, run.frame.data(), uint32_t(run.frame.size()));
  EXPECT_EQ(vp6ParseFrameHeader(c), 1);
  vp6SetupPartitions(c);
  vp6SetKeyFrameDefaults(c);
  vp6ParseCoeffModels(c, false);
  if (c.huffman) {
    c.models.groupOf = kGroupOfIndexHuffman;
    vp6BuildHuffmanTrees(c.models);
  } else {
    c.models.groupOf = kGroupOfIndexBool;
  }
  vp6ResetAboveContexts(c);
  vp6ResetLeftContexts(c);
  for (int mb = 0; mb < count; mb++) {
    if (c.huffman)
      vp6DecodeTokensHuffman(c, 3 + mb);
    else
      vp6DecodeTokensBool(c, 3 + mb);
    auto& out = run.coefficients.emplace_back();
    auto& selectors = run.selectors.emplace_back();
    run.dcZeroRuns.push_back({c.models.dcZeroRun[0], c.models.dcZeroRun[1]});
    for (int b = 0; b < 6; b++) {
      for (int p = 0; p < 64; p++) out[size_t(b)][size_t(p)] = c.blocks[b].coefficients[p];
      selectors[size_t(b)] = c.blocks[b].selector;
      for (int16_t& v : c.blocks[b].coefficients) v = 0;  // as the transforms leave them
    }
  }
  return run;
}

// Coefficient index i of the plan lands at zigzag position scanOrder[i].
void expectCoefficients(const TokenRun& run, const FramePlan& plan, int mb) {
  const VP6Models& m = run.context->models;
  for (int b = 0; b < 6; b++)
    for (int i = 0; i < 64; i++)
      ASSERT_EQ(run.coefficients[size_t(mb)][size_t(b)][m.scanOrder[i]],
                plan.macroblocks[size_t(mb)].blocks[b].coefficients[i])
          << "macroblock " << mb << " block " << b << " index " << i;
}

FramePlan tokenPlan(int macroblocks, bool huffman) {
  FramePlan plan;
  plan.columns = macroblocks;
  plan.rows = 1;
  plan.huffman = huffman;
  plan.macroblocks.resize(size_t(macroblocks));
  return plan;
}

TEST(Vp6Tokens, ZeroDcThenEobHasSelectorEntry1) {
  FramePlan plan = tokenPlan(1, false);
  plan.macroblocks[0].blocks[1].coefficients[0] = 4;
  const TokenRun run = decodeTokens(plan, 1);
  EXPECT_EQ(run.selectors[0][0], run.context->models.selectorOf[1]);
  EXPECT_EQ(run.selectors[0][0], 2);  // version 7: position 1 plus one
  EXPECT_EQ(run.coefficients[0][1][0], 4);
}

// Run models made far apart: a block whose zero run starts at index 5 and one whose run starts at 6 only
// come back when each run is read with its own model.
TEST(Vp6Tokens, ZeroRunModelChangesAtIndex6) {
  for (const bool huffman : {false, true}) {
    FramePlan plan = tokenPlan(1, huffman);
    plan.runUpdates = {{0, 4}, {1, 250}, {4, 10}, {14, 250}, {15, 4}, {18, 240}};
    BlockPlan& five = plan.macroblocks[0].blocks[0];
    for (int i = 1; i <= 4; i++) five.coefficients[i] = 1;
    five.coefficients[8] = 3;  // zeros at 5, 6, 7
    BlockPlan& six = plan.macroblocks[0].blocks[1];
    for (int i = 1; i <= 5; i++) six.coefficients[i] = -1;
    six.coefficients[9] = 2;  // zeros at 6, 7, 8
    BlockPlan& long9 = plan.macroblocks[0].blocks[2];
    long9.coefficients[1] = 5;
    long9.coefficients[40] = -9;  // a run of 38: the long form
    const TokenRun run = decodeTokens(plan, 1);
    expectCoefficients(run, plan, 0);
  }
}

TEST(Vp6Tokens, ValuesOfEveryCategory) {
  for (const bool huffman : {false, true}) {
    FramePlan plan = tokenPlan(2, huffman);
    const int16_t values[] = {1, -2, 3, 4, 5, -6, 7, 10, -11, 18, 19, 34, 35, -66, 67, 1000, 2114, -2114};
    int n = 0;
    for (auto& mb : plan.macroblocks)
      for (auto& block : mb.blocks)
        for (int i = 0; i < 3 && n < int(std::size(values)); i++) block.coefficients[i * 7] = values[n++];
    const TokenRun run = decodeTokens(plan, 2);
    expectCoefficients(run, plan, 0);
    expectCoefficients(run, plan, 1);
  }
}

// A run carrying the index past 63 ends the block (no position beyond the scan is read) and the next block
// still decodes.
TEST(Vp6Tokens, ZeroRunPastTheLastIndexEndsTheBlock) {
  FramePlan plan = tokenPlan(1, false);
  BlockPlan& block = plan.macroblocks[0].blocks[0];
  block.coefficients[0] = 2;
  block.coefficients[60] = 1;
  block.runPastEnd = true;
  plan.macroblocks[0].blocks[1].coefficients[3] = 7;
  const TokenRun run = decodeTokens(plan, 1);
  expectCoefficients(run, plan, 0);
  EXPECT_EQ(run.selectors[0][0], run.context->models.selectorOf[63]);
}

// Huffman DC zero runs, luma blocks in decode order: 0 (run count 1: only this DC, the next one has a
// symbol), 5; then 0, 0, 0 (run count 3) and 2; then 0, 0 (run count 2). Chroma: 9, then 0, 0, 0.
TEST(Vp6Tokens, HuffmanDcZeroRuns) {
  FramePlan plan = tokenPlan(2, true);
  auto& first = plan.macroblocks[0].blocks;
  auto& second = plan.macroblocks[1].blocks;
  first[0].coefficients[1] = 3;
  first[1].coefficients[0] = 5;
  first[3].coefficients[2] = -1;
  second[1].coefficients[0] = 2;
  second[3].coefficients[4] = 1;
  first[4].coefficients[0] = 9;
  const TokenRun run = decodeTokens(plan, 2);
  expectCoefficients(run, plan, 0);
  expectCoefficients(run, plan, 1);
  EXPECT_EQ(run.dcZeroRuns[0][0], 1);  // the run of 3 from block 2, block 3 skipped
  EXPECT_EQ(run.dcZeroRuns[0][1], 2);
  EXPECT_EQ(run.dcZeroRuns[1][0], 0);
  EXPECT_EQ(run.dcZeroRuns[1][1], 0);
}

TEST(Vp6Tokens, HuffmanEndsOfBlockAndAcRuns) {
  FramePlan plan = tokenPlan(3, true);
  plan.huffmanDcEob = true;
  auto& first = plan.macroblocks[0].blocks;
  first[0].coefficients[0] = 6;  // DC only: EOB at index 1 with an AC run over the next luma blocks
  first[2].coefficients[0] = -2;
  plan.macroblocks[1].blocks[3].coefficients[5] = 4;
  plan.macroblocks[2].blocks[4].coefficients[0] = 1;
  const TokenRun run = decodeTokens(plan, 3);
  for (int mb = 0; mb < 3; mb++) expectCoefficients(run, plan, mb);
  EXPECT_EQ(run.selectors[0][1], run.context->models.selectorOf[0]);  // all zero: EOB at the DC
}

struct DcCase {
  const char* name;
  uint8_t type;
  BlockContextEntry above, left;
  int16_t coded;
  int block;
  int16_t expected;
};

// Blocks 0, 4 and 5 only: the others see entries that earlier blocks of the macroblock wrote.
TEST(Vp6Tokens, DcPrediction) {
  const DcCase cases[] = {
      {"intra chroma at the frame start", 1, {}, {}, 0, 4, 128},
      {"intra luma at the frame start", 1, {}, {}, 3, 0, 3},
      {"both neighbours: the mean toward zero", 0, {0, 1, -3}, {0, 1, 0}, 0, 0, -1},
      {"both neighbours, positive", 2, {0, 1, 7}, {0, 1, 2}, 1, 5, 5},
      {"only the one above", 0, {0, 1, 10}, {0, 2, 50}, 0, 0, 10},
      {"only the left one", 5, {0, 1, 10}, {0, 2, 50}, 0, 4, 50},
      {"neither: the plane's last value", 8, {0, 1, 10}, {0, 0, 50}, 1, 5, 1},
  };
  for (const DcCase& k : cases) {
    auto c = testvp6::newContext(16, 16);
    vp6ResetAboveContexts(*c);
    vp6ResetLeftContexts(*c);
    const int b = k.block;
    BlockContextEntry& above = b < 4 ? c->aboveLuma[6 + (b & 1)] : c->aboveChroma[b - 4][3];
    above = k.above;
    c->left[c->blocks[b].leftIndex] = k.left;
    c->currentType = k.type;
    c->blocks[b].coefficients[0] = k.coded;
    vp6PredictDc(*c, 3);
    EXPECT_EQ(c->blocks[b].coefficients[0], k.expected) << k.name;
    const uint16_t reference = uint16_t(vp6ReferenceOfType(k.type));
    EXPECT_EQ(above.reference, reference) << k.name;
    EXPECT_EQ(above.dc, k.expected) << k.name;
    EXPECT_EQ(c->lastDc[c->blocks[b].plane][reference], k.expected) << k.name;
  }
}

TEST(Vp6Tokens, DequantisationFactors) {
  auto c = testvp6::newContext(16, 16);
  EXPECT_EQ(c->currentQuantiser, -1);
  vp6SetQuantiser(*c, 0);
  EXPECT_EQ(c->lumaDequant[0], 4 * 47);
  EXPECT_EQ(c->lumaDequant[1], 4 * 94);
  vp6SetQuantiser(*c, 63);
  EXPECT_EQ(c->chromaDequant[0], 4 * 2);
  EXPECT_EQ(c->chromaDequant[63], 4 * 1);
}

}  // namespace
