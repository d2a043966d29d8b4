// The memory plan's arithmetic, in 64 bits so that no font value wraps an offset.
#include "text/engine/fontengine/truetype/tt_memory_plan.h"

#include <algorithm>

#include "text/engine/fontengine/truetype/tt_glyph_element.h"
#include "text/engine/fontengine/truetype/tt_state.h"

namespace fontengine {

namespace {

constexpr uint64_t alignUp(uint64_t v, uint64_t to) {
  return (v + to - 1) / to * to;
}

uint32_t narrow(uint64_t v) {
  return static_cast<uint32_t>(std::min<uint64_t>(v, 0xFFFFFFFF));
}

}  // namespace

TtRecordSizes placedRecordSizes() {
  const TtRecordSizes& p = kTtPlanRecordSizes;
  return {std::max<uint32_t>(p.zone, sizeof(TtZone)), std::max<uint32_t>(p.element, sizeof(GlyphElement)),
          std::max<uint32_t>(p.globalState, sizeof(TtGlobalState)),
          std::max<uint32_t>(p.definition, sizeof(TtDefinition)),
          std::max<uint32_t>(p.graphicsState, sizeof(TtGraphicsState))};
}

TtZoneArraysLayout zoneArraysLayout(uint32_t n, uint32_t c) {
  TtZoneArraysLayout l{};
  uint64_t at = alignUp(n, 2);
  l.contourStarts = narrow(at);
  at += 2ull * c;
  l.contourEnds = narrow(at);
  at += 2ull * c;
  l.contourFlags = narrow(at);
  at = alignUp(at + c, 4);
  l.x = narrow(at);
  l.y = narrow(at + 4ull * n);
  at = alignUp(at + 8ull * n, 8);
  l.originalX = narrow(at);
  l.originalY = narrow(at + 4ull * n);
  l.unscaledX = narrow(at + 8ull * n);
  l.unscaledY = narrow(at + 12ull * n);
  l.touch = narrow(at + 16ull * n);
  l.size = narrow(alignUp(at + 17ull * n, 4));
  return l;
}

TtWorkSpaceLayout workSpaceLayout(const TtFontLimits& limits, const TtRecordSizes& sizes) {
  TtWorkSpaceLayout l{};
  l.levels = std::max<uint32_t>(2, limits.maxComponentDepth);
  uint64_t at = uint64_t{sizes.zone} * l.levels;
  l.glyphZone = narrow(at);
  l.glyphPoints = std::max(limits.maxPoints, limits.maxCompositePoints) + uint32_t{kPhantomPoints};
  l.glyphContours = std::max(limits.maxContours, limits.maxCompositeContours) + 1u;
  l.glyphArrays = zoneArraysLayout(l.glyphPoints, l.glyphContours);
  at = alignUp(at + l.glyphArrays.size, 4);
  l.slotCount = std::max<uint32_t>(2, limits.maxComponentDepth + 1u) +
                std::max<uint32_t>(3, limits.maxComponentElements);
  l.freeFlags = narrow(at);
  at = alignUp(at + 4ull * l.slotCount, 8);
  l.elements = narrow(at);
  at += uint64_t{sizes.element} * l.slotCount;
  l.stack = narrow(at);
  l.stackEntries = std::max<uint32_t>(1, limits.maxStackElements);
  l.size = at + 4ull * l.stackEntries;
  return l;
}

TtPrivateSpaceLayout privateSpaceLayout(const TtFontLimits& limits, uint32_t cvtLength, uint32_t fpgmLength,
                                        uint32_t prepLength, const TtRecordSizes& sizes) {
  TtPrivateSpaceLayout l{};
  uint64_t at = 4ull * limits.maxStorage;
  l.functions = narrow(at);
  at += uint64_t{sizes.definition} * limits.maxFunctionDefs;
  l.instructionDefs = narrow(at);
  at += uint64_t{sizes.definition} * limits.maxInstructionDefs;
  l.cvt = narrow(at);
  const uint64_t cvtBytes = (2ull * cvtLength) & ~uint64_t{3};
  l.cvtBytes = cvtBytes > 0xFFFFFFFF ? 0 : static_cast<uint32_t>(cvtBytes);
  at = alignUp(at + l.cvtBytes, 8);
  l.globalState = narrow(at);
  at += sizes.globalState;
  l.fontProgram = narrow(at);
  l.fontProgramLength = fpgmLength;
  at += fpgmLength;
  l.controlValueProgram = narrow(at);
  l.controlValueProgramLength = prepLength;
  at = alignUp(at + prepLength, 8);
  l.twilightRecord = narrow(at);
  at += sizes.zone;
  l.twilightArrays = narrow(at);
  l.twilight = zoneArraysLayout(limits.maxTwilightPoints, 1);
  at += l.twilight.size;
  l.size = std::max<uint64_t>(at, uint64_t{l.cvt} + 1024);
  return l;
}

uint32_t checkFontLimits(const TtFontLimits& limits) {
  if (limits.maxPoints > 65527 || limits.maxCompositePoints > 65527 || limits.maxContours > 32767 ||
      limits.maxCompositeContours > 32767)
    return kTtFontLimitsRefused;
  return 0;
}

uint32_t planScalerMemory(const TtFontLimits& limits, uint32_t cvtLength, uint32_t fpgmLength,
                          uint32_t prepLength, TtMemoryPlan& plan) {
  plan = {};
  if (uint32_t error = checkFontLimits(limits)) return error;
  if (workSpaceLayout(limits, kTtPlanRecordSizes).size > kTtWorkSpaceLimit) return kTtFontLimitsRefused;
  const TtRecordSizes placed = placedRecordSizes();
  plan.work = workSpaceLayout(limits, placed);
  plan.priv = privateSpaceLayout(limits, cvtLength, fpgmLength, prepLength, placed);
  if (plan.priv.size + kTtPlanSlack > 0xFFFFFFFF) return kTtFontLimitsRefused;
  plan.stateBlockSize = kTtStateBlockSize;
  plan.workSpaceSize = narrow(plan.work.size + kTtPlanSlack);
  plan.privateSpaceSize = narrow(plan.priv.size + kTtPlanSlack);
  return 0;
}

uint64_t snapshotSize(uint32_t twilightPoints, uint32_t cvtCount, uint32_t storageCount) {
  return 24ull * twilightPoints + 4ull * cvtCount + 4ull * storageCount +
         2ull * kTtPlanRecordSizes.graphicsState;
}

}  // namespace fontengine
