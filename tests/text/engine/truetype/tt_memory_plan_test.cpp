// The scaler's memory plan: the zone array layout, the limits and the 512000-byte work space that refuse a
// font, the private space's order and its minimum, and that the areas laid out hold the real records.
#include <gtest/gtest.h>

#include "text/engine/fontengine/truetype/tt_glyph_element.h"
#include "text/engine/fontengine/truetype/tt_memory_plan.h"
#include "text/engine/fontengine/truetype/tt_state.h"

namespace fontengine {
namespace {

TtFontLimits smallLimits() {
  TtFontLimits l{};
  l.numGlyphs = 10, l.maxPoints = 100, l.maxContours = 10, l.maxCompositePoints = 120;
  l.maxCompositeContours = 12, l.maxZones = 2, l.maxTwilightPoints = 16, l.maxStorage = 32;
  l.maxFunctionDefs = 20, l.maxInstructionDefs = 1, l.maxStackElements = 200, l.maxComponentElements = 4;
  l.maxComponentDepth = 3;
  return l;
}

TEST(TtMemoryPlan, ZoneArraysLayout) {
  struct Case {
    uint32_t n, c;
    TtZoneArraysLayout expected;
  } cases[] = {
      // flags 5 → 6; starts, ends, one byte each; x, y from 16; the second part from 56; touch; 141 → 144
      {5, 2, {0, 6, 10, 14, 16, 36, 56, 76, 96, 116, 136, 144}},
      {8, 1, {0, 8, 10, 12, 16, 48, 80, 112, 144, 176, 208, 216}},
      {0, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const TtZoneArraysLayout l = zoneArraysLayout(c.n, c.c);
    const TtZoneArraysLayout& e = c.expected;
    EXPECT_EQ((std::array<uint32_t, 12>{l.onCurve, l.contourStarts, l.contourEnds, l.contourFlags, l.x, l.y,
                                        l.originalX, l.originalY, l.unscaledX, l.unscaledY, l.touch, l.size}),
              (std::array<uint32_t, 12>{e.onCurve, e.contourStarts, e.contourEnds, e.contourFlags, e.x, e.y,
                                        e.originalX, e.originalY, e.unscaledX, e.unscaledY, e.touch, e.size}))
        << c.n << " points";
  }
}

TEST(TtMemoryPlan, WorkSpaceArithmetic) {
  const TtFontLimits l = smallLimits();
  const TtWorkSpaceLayout w = workSpaceLayout(l, kTtPlanRecordSizes);
  EXPECT_EQ(w.levels, 3u);
  EXPECT_EQ(w.glyphZone, 288u);
  EXPECT_EQ(w.glyphPoints, 128u);
  EXPECT_EQ(w.glyphContours, 13u);
  EXPECT_EQ(w.slotCount, 4u + 4u);
  const uint64_t zoneEnd = 288 + zoneArraysLayout(128, 13).size;
  EXPECT_EQ(w.freeFlags, (zoneEnd + 3) / 4 * 4);
  EXPECT_EQ(w.elements, (w.freeFlags + 32 + 7) / 8 * 8);
  EXPECT_EQ(w.stack, w.elements + 8 * 224);
  EXPECT_EQ(w.size, w.stack + 800u);
  // Fewer than two levels, slots and stack entries are raised to their minimums.
  TtFontLimits bare{};
  const TtWorkSpaceLayout b = workSpaceLayout(bare, kTtPlanRecordSizes);
  EXPECT_EQ(b.levels, 2u);
  EXPECT_EQ(b.slotCount, 5u);
  EXPECT_EQ(b.stackEntries, 1u);
}

TEST(TtMemoryPlan, LimitsAndWorkSpaceRefuseFonts) {
  TtMemoryPlan plan;
  TtFontLimits l = smallLimits();
  l.maxPoints = 65528;
  EXPECT_EQ(checkFontLimits(l), kTtFontLimitsRefused);
  l.maxPoints = 65527;
  EXPECT_EQ(checkFontLimits(l), 0u);
  // 65527 points and the phantom points need far more than 512000 bytes of glyph zone.
  EXPECT_EQ(planScalerMemory(l, 0, 0, 0, plan), kTtFontLimitsRefused);
  l = smallLimits();
  l.maxCompositeContours = 32768;
  EXPECT_EQ(planScalerMemory(l, 0, 0, 0, plan), kTtFontLimitsRefused);

  // The stack that brings the plan's work space to exactly 512000 bytes is accepted, one more entry is not.
  l = smallLimits();
  l.maxPoints = 10000;
  l.maxStackElements = 1;
  const uint64_t base = workSpaceLayout(l, kTtPlanRecordSizes).size - 4;
  l.maxStackElements = static_cast<uint16_t>((kTtWorkSpaceLimit - base) / 4);
  ASSERT_EQ(workSpaceLayout(l, kTtPlanRecordSizes).size, kTtWorkSpaceLimit);
  EXPECT_EQ(planScalerMemory(l, 0, 0, 0, plan), 0u);
  EXPECT_GE(plan.workSpaceSize, kTtWorkSpaceLimit + kTtPlanSlack);
  l.maxStackElements += 1;
  EXPECT_EQ(planScalerMemory(l, 0, 0, 0, plan), kTtFontLimitsRefused);
}

TEST(TtMemoryPlan, PrivateSpaceAndPlacedRecords) {
  const TtFontLimits l = smallLimits();
  const TtPrivateSpaceLayout p = privateSpaceLayout(l, 101, 37, 11, kTtPlanRecordSizes);
  EXPECT_EQ(p.functions, 128u);
  EXPECT_EQ(p.instructionDefs, 128u + 160u);
  EXPECT_EQ(p.cvt, 296u);
  EXPECT_EQ(p.cvtBytes, 200u);  // twice 101, down to a multiple of 4
  EXPECT_EQ(p.globalState, 496u);
  EXPECT_EQ(p.fontProgram, 496u + 432u);
  EXPECT_EQ(p.controlValueProgram, 496u + 432u + 37u);
  EXPECT_EQ(p.twilightRecord, 976u);
  EXPECT_EQ(p.twilightArrays, 976u + 96u);
  EXPECT_EQ(p.size, std::max<uint64_t>(976 + 96 + zoneArraysLayout(16, 1).size, 296 + 1024));
  // Without programs the CVT's start + 1024 is the minimum.
  TtFontLimits none{};
  EXPECT_EQ(privateSpaceLayout(none, 0, 0, 0, kTtPlanRecordSizes).size, 1024u);

  // The spaces laid out hold the real records, whatever the plan's sizes.
  TtMemoryPlan plan;
  ASSERT_EQ(planScalerMemory(l, 101, 37, 11, plan), 0u);
  const TtRecordSizes placed = placedRecordSizes();
  EXPECT_GE(placed.element, sizeof(GlyphElement));
  EXPECT_GE(placed.globalState, sizeof(TtGlobalState));
  EXPECT_GE(placed.definition, sizeof(TtDefinition));
  EXPECT_EQ(plan.work.stack - plan.work.elements, placed.element * plan.work.slotCount);
  EXPECT_EQ(plan.priv.fontProgram - plan.priv.globalState, placed.globalState);
  EXPECT_EQ(plan.stateBlockSize, kTtStateBlockSize);
  EXPECT_EQ(plan.workSpaceSize, plan.work.size + kTtPlanSlack);
  EXPECT_EQ(plan.privateSpaceSize, plan.priv.size + kTtPlanSlack);
  EXPECT_EQ(snapshotSize(16, 50, 32), 16u * 24 + 200 + 128 + 112);
}

}  // namespace
}  // namespace fontengine
