// The justification accumulator: natural width, shrink and stretch by order, priority levels, fits and the
// widths that glyphs get under an adjustment.
#include <gtest/gtest.h>

#include "tests/text/engine/font_builder.h"
#include "text/engine/layout/justification.h"

namespace fontengine {
namespace {

struct JustificationTest : ::testing::Test {
  EngineError status = 0;
  fonttest::CountingAllocator allocator;
  JustificationAccumulator* acc = nullptr;
  void SetUp() override { acc = JustificationAccumulator::create(&allocator.base, &status); }
  void TearDown() override {
    JustificationAccumulator::destroy(acc);
    EXPECT_EQ(allocator.live, 0);
  }
};

constexpr JustificationRule kSpace{0, 256, 512, 1024, 0, -1};

TEST_F(JustificationTest, TwoSpacesStretchAndShrinkByOrderPosition) {
  JustificationAccumulator::addGlyph(acc, &kSpace, 2048);
  JustificationAccumulator::addGlyph(acc, &kSpace, 2048);
  EXPECT_EQ(JustificationAccumulator::width(acc), 1024);
  const struct {
    int32_t target, reached, position, spacing;
  } cases[] = {
      {2048, 2048, 2048, 1024}, {1536, 1536, 1024, 768},
      {768, 768, -1024, 384},   {256, 512, -2048, 256},  // the narrowest width
      {4096, 2048, 2048, 1024},  // the widest width: nothing beyond the orders without a level
  };
  for (const auto& c : cases) {
    JustificationAdjustment adj;
    EXPECT_EQ(JustificationAccumulator::fitTo(acc, c.target, &adj), c.reached) << c.target;
    EXPECT_EQ(adj.position, c.position) << c.target;
    EXPECT_EQ(JustificationAccumulator::spacingFor(&adj, &kSpace, 2048, false), c.spacing) << c.target;
    EXPECT_EQ(JustificationAccumulator::spacingFor(&adj, &kSpace, 2048, true), 512);
    EXPECT_EQ(JustificationAccumulator::fits(acc, c.target), c.reached <= c.target);
  }
  JustificationAdjustment adj;
  EXPECT_EQ(JustificationAccumulator::fitTo(acc, 1024, &adj), 1024);
  EXPECT_EQ(adj.position, 0);
  EXPECT_EQ(adj.level, kNoLevel);
  EXPECT_EQ(adj.remaining, 0);
}

TEST_F(JustificationTest, PriorityLevelsTakeWhatTheOrdersCannot) {
  const JustificationRule five{0, 0, 2048, 2048, 0, 5}, three{0, 0, 2048, 2048, 0, 3};
  JustificationAccumulator::addGlyph(acc, &five, 1000);
  EXPECT_EQ(JustificationAccumulator::level(acc), 5);
  EXPECT_EQ(acc->levelTotal, 1000);
  JustificationAccumulator::addGlyph(acc, &three, 600);
  EXPECT_EQ(JustificationAccumulator::level(acc), 3);
  EXPECT_EQ(acc->levelTotal, 600);
  JustificationAccumulator::addGlyph(acc, &three, 200);
  JustificationAccumulator::addGlyph(acc, &five, 100);
  EXPECT_EQ(acc->levelTotal, 800);
  // No order list: the rest of the stretch goes to level 3, shared by size.
  JustificationAdjustment adj;
  EXPECT_EQ(JustificationAccumulator::fitTo(acc, 1900 + 800, &adj), 2700);
  EXPECT_EQ(adj.level, 3);
  EXPECT_EQ(adj.remaining, 800);
  EXPECT_EQ(adj.perSize, 2048);
  EXPECT_EQ(JustificationAccumulator::spacingFor(&adj, &three, 600, false), 600 + 600);
  EXPECT_EQ(JustificationAccumulator::spacingFor(&adj, &three, 200, false), 200 + 200);
  EXPECT_EQ(JustificationAccumulator::spacingFor(&adj, &five, 1000, false), 1000);
  int32_t levelOut = 0, amountOut = 0;
  EXPECT_EQ(JustificationAccumulator::fitQuality(acc, 2700, &levelOut, &amountOut), 2700);
  EXPECT_EQ(levelOut, 4);
  EXPECT_EQ(amountOut, 800);
}

TEST_F(JustificationTest, FitQualityRatesEveryOutcome) {
  JustificationAccumulator::addGlyph(acc, &kSpace, 2048);
  const struct {
    int32_t target, level, amount;
  } cases[] = {
      {768, 0, 1024},          // inside the stretch: level 0, depth
      {384, 0, 1024},          // inside the shrink: level 0, the depth as a magnitude
      {2048, kNoLevel, 1024},  // too narrow: the shortfall
      {100, kNoLevel, kNoLevel},
  };
  for (const auto& c : cases) {
    int32_t level = -1, amount = -1;
    JustificationAccumulator::fitQuality(acc, c.target, &level, &amount);
    EXPECT_EQ(level, c.level) << c.target;
    EXPECT_EQ(amount, c.amount) << c.target;
  }
}

TEST_F(JustificationTest, TheHostCanKeepFitsOffOddOrders) {
  const JustificationRule odd{1, 0, 2048, 2048, 0, -1};  // shrinks at order 1 only
  JustificationAccumulator::addGlyph(acc, &odd, 1000);
  JustificationAdjustment adj;
  EXPECT_EQ(JustificationAccumulator::fitTo(acc, 500, &adj), 500);
  EXPECT_EQ(adj.position, -3072);
  EXPECT_TRUE(JustificationAccumulator::fits(acc, 500));
  allocator.answers = 1;  // option 0
  EXPECT_FALSE(JustificationAccumulator::fits(acc, 500));
  EXPECT_EQ(JustificationAccumulator::fitTo(acc, 500, &adj), 500);  // fitTo never skips
}

TEST_F(JustificationTest, ListsSplitProportionallyAcrossOrders) {
  const JustificationRule zero{0, 0, 2048, 4096, 0, -1}, two{0, 0, 2048, 4096, 2, -1};
  JustificationAccumulator::addGlyph(acc, &two, 1000);   // a gap, then [4096, 6144)
  JustificationAccumulator::addGlyph(acc, &zero, 1000);  // fills the gap's first order
  JustificationAdjustment adj;
  // All of order 0 (1000) and half of order 2 (500).
  EXPECT_EQ(JustificationAccumulator::fitTo(acc, 2000 + 1500, &adj), 3500);
  EXPECT_EQ(adj.position, 4096 + 1024);
  EXPECT_EQ(JustificationAccumulator::spacingFor(&adj, &zero, 1000, false), 2000);
  EXPECT_EQ(JustificationAccumulator::spacingFor(&adj, &two, 1000, false), 1500);
  // Copies reuse nodes and then agree on every fit.
  JustificationAccumulator* copy = JustificationAccumulator::clone(acc);
  JustificationAccumulator::clearOpportunities(acc);
  EXPECT_EQ(JustificationAccumulator::fitTo(acc, 3500, &adj), 2000);
  JustificationAccumulator::copyFrom(acc, copy);
  EXPECT_EQ(JustificationAccumulator::fitTo(acc, 3500, &adj), 3500);
  JustificationAccumulator::destroy(copy);
}

TEST_F(JustificationTest, RefusedNodesLeaveTheListsAsTheyWere) {
  JustificationAccumulator::addGlyph(acc, &kSpace, 2048);
  allocator.failFrom = allocator.requests;
  JustificationAccumulator::addGlyph(acc, &kSpace, 2048);
  EXPECT_EQ(engineErrorKind(acc->status), kKindOutOfMemory);
  allocator.failFrom = -1;
  JustificationAdjustment adj;
  EXPECT_EQ(JustificationAccumulator::fitTo(acc, 4096, &adj), 1024 + 512);  // one space's stretch only
  allocator.failFrom = allocator.requests;
  EXPECT_EQ(JustificationAccumulator::create(&allocator.base, &status), nullptr);
  EXPECT_EQ(engineErrorKind(status), kKindOutOfMemory);
  allocator.failFrom = -1;
}

}  // namespace
}  // namespace fontengine
