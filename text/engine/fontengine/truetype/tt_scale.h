// The size set-up of a TrueType font: the glyph transform and units per em become per-axis `ScaleRecord`s
// that turn FUnits into F26Dot6 pixels with reproducible rounding, the CVT record of the larger axis, the
// pixel ratios, ppem and the GETINFO bits. The records' three strategies (multiply, shift, divide) are fixed
// by the record's numbers so that the same size always scales the same way.
#pragma once

#include <cstdint>

#include "text/engine/fontengine/core/fixed_math.h"
#include "text/engine/fontengine/truetype/tt_state.h"

namespace fontengine {

// Fills the record from s (pixels per em, 16.16) and u (units per em << 16) and returns its function.
TtScaleFunction makeScaleRecord(ScaleRecord& record, int32_t s, int32_t u);
// values[i] (FUnits) to destination[i] (F26Dot6); source and destination may be the same.
void scaleValues(const ScaleRecord& record, TtScaleFunction function, const int32_t* source,
                 int32_t* destination, uint32_t count);
// Coordinates held as FUnits × 64, scaled in place.
void scaleSixtyFourthsInPlace(const ScaleRecord& record, TtScaleFunction function, int32_t* values,
                              uint32_t count);

// Returns 0; `transform` is the glyph transform (16.16, rows a b · / c d · / tx ty ·), pointSize 16.16.
int setupSize(TtGlobalState& global, bool integerPpem, const FixedTransform& transform, uint32_t unitsPerEm,
              int32_t pointSize, int32_t xResolution, int32_t yResolution, int32_t* yPpem);
void setupElementScale(TtGlobalState& global, int32_t a, int32_t b, int32_t c, int32_t d,
                       uint32_t unitsPerEm);
void scaleCvt(TtGlobalState& global, const int16_t* fwords, uint32_t count);

// Accessors of the scaler stages.
inline bool hintingAllowed(const TtGlobalState& global) {
  return (global.active.instructControl & 1) == 0;
}
inline uint16_t activeScanControl(const TtGlobalState& global) {
  return static_cast<uint16_t>(global.active.scanWord & 0xFFFF);
}
inline uint16_t activeScanType(const TtGlobalState& global) {
  return static_cast<uint16_t>(global.active.scanWord >> 16);
}
inline int32_t roundedXPpem(const TtGlobalState& global) {
  return (global.xPixelsPerEm + 0x8000) >> 16;
}
inline int32_t roundedYPpem(const TtGlobalState& global) {
  return (global.yPixelsPerEm + 0x8000) >> 16;
}
inline void setGreyScale(TtGlobalState& global, bool grey) {
  global.greyScale = grey;
}

}  // namespace fontengine
