// The TrueType scaler's memory plan: the layouts of the zone arrays, the work space (zone records, the glyph
// zone, the element slots and the interpreter stack) and the private space (storage, definitions, CVT,
// global state, program copies, twilight zone), and the snapshot size. The record sizes of the plan's
// arithmetic decide which fonts are refused (a work space above 512000 bytes); the areas actually laid out
// use each record's real size where that is larger, so every area holds what is placed in it.
#pragma once

#include <cstdint>

#include "text/engine/fontengine/truetype/tt_glyph_data.h"

namespace fontengine {

constexpr uint32_t kTtFontLimitsRefused = 5120;
constexpr uint32_t kTtStateBlockSize = 644;
constexpr uint32_t kTtWorkSpaceLimit = 512000;
constexpr uint32_t kTtPlanSlack = 4;  // every block size reported includes 4 extra bytes

// The sizes of the records placed in the areas.
struct TtRecordSizes {
  uint32_t zone, element, globalState, definition, graphicsState;
};
// The plan's arithmetic.
constexpr TtRecordSizes kTtPlanRecordSizes{96, 224, 432, 8, 56};
// What the areas must hold here: the larger of the plan's size and the record's.
TtRecordSizes placedRecordSizes();

// Offsets of the arrays of one zone of n points and c contours, from the zone's start.
struct TtZoneArraysLayout {
  uint32_t onCurve, contourStarts, contourEnds, contourFlags, x, y, originalX, originalY, unscaledX,
      unscaledY, touch, size;
};
TtZoneArraysLayout zoneArraysLayout(uint32_t n, uint32_t c);

struct TtWorkSpaceLayout {
  uint32_t levels;  // zone records, one per component level
  uint32_t glyphZone;
  uint32_t glyphPoints, glyphContours;
  TtZoneArraysLayout glyphArrays;
  uint32_t slotCount;
  uint32_t freeFlags, elements, stack, stackEntries;
  uint64_t size;
};
TtWorkSpaceLayout workSpaceLayout(const TtFontLimits& limits, const TtRecordSizes& sizes);

struct TtPrivateSpaceLayout {
  uint32_t storage, functions, instructionDefs, cvt, cvtBytes, globalState, fontProgram, fontProgramLength,
      controlValueProgram, controlValueProgramLength, twilightRecord, twilightArrays;
  TtZoneArraysLayout twilight;
  uint64_t size;
};
TtPrivateSpaceLayout privateSpaceLayout(const TtFontLimits& limits, uint32_t cvtLength, uint32_t fpgmLength,
                                        uint32_t prepLength, const TtRecordSizes& sizes);

// maxPoints or maxCompositePoints above 65527, or maxContours or maxCompositeContours above 32767: 5120.
uint32_t checkFontLimits(const TtFontLimits& limits);

// Both spaces of one font: 0, or 5120 when the limits or the plan's work space refuse the font. The block
// sizes include the 4 extra bytes.
struct TtMemoryPlan {
  TtWorkSpaceLayout work;
  TtPrivateSpaceLayout priv;
  uint32_t stateBlockSize, workSpaceSize, privateSpaceSize;
};
uint32_t planScalerMemory(const TtFontLimits& limits, uint32_t cvtLength, uint32_t fpgmLength,
                          uint32_t prepLength, TtMemoryPlan& plan);

// The snapshot of one hinting mode after the control-value program.
uint64_t snapshotSize(uint32_t twilightPoints, uint32_t cvtCount, uint32_t storageCount);

}  // namespace fontengine
