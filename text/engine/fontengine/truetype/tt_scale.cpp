// FUnit scaling records and the size set-up.
#include "text/engine/fontengine/truetype/tt_scale.h"

#include <algorithm>
#include <cstdlib>

namespace fontengine {

namespace {

int32_t clamp32(int64_t v) {
  return static_cast<int32_t>(v > 0x7FFFFFFF ? 0x7FFFFFFF : v < -0x7FFFFFFFLL - 1 ? -0x7FFFFFFFLL - 1 : v);
}

int32_t scaleByMultiply(const ScaleRecord& record, int32_t value) {
  return fixMul(value, record.factor);
}

int32_t scaleByShift(const ScaleRecord& record, int32_t value) {
  return clamp32((static_cast<int64_t>(value) * record.numerator + record.denominator / 2) >> record.shift);
}

int32_t scaleByDivide(const ScaleRecord& record, int32_t value) {
  const int64_t product = static_cast<int64_t>(value) * record.numerator;
  const int64_t half = record.denominator / 2;
  if (value >= 0) return clamp32((product + half) / record.denominator);
  return clamp32(-((half - product) / record.denominator));
}

}  // namespace

TtScaleFunction makeScaleRecord(ScaleRecord& record, int32_t s, int32_t u) {
  const uint32_t bits = static_cast<uint32_t>(s) | static_cast<uint32_t>(u);
  const int t = bits == 0 ? 0 : trailingZeroBits(bits);
  const int k = t < 2 ? 0 : t - 1;
  const int32_t reduced = s >> k;
  if (reduced < 0x2000000) {
    record.numerator = reduced << 6;
    record.denominator = u >> k;
  } else {
    record.numerator = reduced;
    record.denominator = (u >> k) >> 6;
  }
  record.factor = fixDiv(record.numerator, record.denominator);
  record.shift = 0;
  // A zero denominator (units per em of 0 from a broken font) scales by the saturated factor.
  if (record.numerator > 0x7FFF || record.denominator <= 0) return scaleByMultiply;
  const int j = log2Exact(static_cast<uint32_t>(record.denominator));
  if (j >= 0) {
    record.shift = j;
    return scaleByShift;
  }
  return scaleByDivide;
}

void scaleValues(const ScaleRecord& record, TtScaleFunction function, const int32_t* source,
                 int32_t* destination, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) destination[i] = function(record, source[i]);
}

void scaleSixtyFourthsInPlace(const ScaleRecord& record, TtScaleFunction function, int32_t* values,
                              uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const int64_t v = values[i];
    if (function == scaleByShift && record.numerator <= 510) {
      const int shift = record.shift + 6;
      values[i] = clamp32((v * record.numerator + (int64_t{1} << (shift - 1))) >> shift);
    } else if (function == scaleByDivide) {
      const int64_t product = v * (record.numerator >> 6);
      const int64_t half = record.denominator / 2;
      values[i] =
          clamp32(v >= 0 ? (product + half) / record.denominator : -((half - product) / record.denominator));
    } else {
      values[i] = fixMul(values[i], record.factor >> 6);
    }
  }
}

int setupSize(TtGlobalState& global, bool integerPpem, const FixedTransform& transform, uint32_t unitsPerEm,
              int32_t pointSize, int32_t xResolution, int32_t yResolution, int32_t* yPpem) {
  FixedTransform m = transform;
  scaleMatrixForResolution(pointSize, xResolution, yResolution, m);
  removeProjectiveTerms(m);
  const int32_t a = m.m[0][0], b = m.m[0][1], c = m.m[1][0], d = m.m[1][1];
  int32_t x = static_cast<int32_t>(maxMagnitude(a, b) > 0x7FFFFFFF ? 0x7FFFFFFF : maxMagnitude(a, b));
  int32_t y = static_cast<int32_t>(maxMagnitude(c, d) > 0x7FFFFFFF ? 0x7FFFFFFF : maxMagnitude(c, d));
  global.xPixelsPerEmUnrounded = x;
  global.yPixelsPerEmUnrounded = y;
  if (integerPpem) {
    x = clamp32((static_cast<int64_t>(x) + 0x8000) & ~int64_t{0xFFFF});
    y = clamp32((static_cast<int64_t>(y) + 0x8000) & ~int64_t{0xFFFF});
  }
  global.xPixelsPerEm = x;
  global.yPixelsPerEm = y;
  const int32_t units = clamp32(static_cast<int64_t>(unitsPerEm) << 16);
  global.xScaleFunction = makeScaleRecord(global.xScale, x, units);
  global.yScaleFunction = makeScaleRecord(global.yScale, y, units);
  if (x < y) {
    global.cvtScale = global.yScale;
    global.cvtScaleFunction = global.yScaleFunction;
    global.xRatio = fixDiv(x, y);
    global.yRatio = 0x10000;
  } else {
    global.cvtScale = global.xScale;
    global.cvtScaleFunction = global.xScaleFunction;
    global.xRatio = 0x10000;
    global.yRatio = y == x ? 0x10000 : fixDiv(y, x);
  }
  if (yPpem) *yPpem = clamp32((static_cast<int64_t>(y) + 0x8000) >> 16);
  global.squarePixels = x == y;
  const int64_t larger = x > y ? x : y;
  global.ppem = static_cast<uint16_t>(std::min<int64_t>((larger + 0x8000) >> 16, 0xFFFF));
  global.pointSize =
      static_cast<uint16_t>(std::min<int64_t>((static_cast<int64_t>(pointSize) + 0x8000) >> 16, 0xFFFF));
  const bool rotated = transform.m[0][0] != 0 && transform.m[0][1] != 0;
  global.rotatedStretched = static_cast<uint8_t>((rotated ? 1 : 0) | (global.squarePixels ? 0 : 2));
  global.uniformScale = isUniformPositiveScale(a, b, c, d);
  return 0;
}

void setupElementScale(TtGlobalState& global, int32_t a, int32_t b, int32_t c, int32_t d,
                       uint32_t unitsPerEm) {
  const int32_t units = clamp32(static_cast<int64_t>(unitsPerEm) << 16);
  const int32_t x = static_cast<int32_t>(std::min<uint32_t>(maxMagnitude(a, b), 0x7FFFFFFF));
  const int32_t y = static_cast<int32_t>(std::min<uint32_t>(maxMagnitude(c, d), 0x7FFFFFFF));
  global.xElementScaleFunction = makeScaleRecord(global.xElementScale, x, units);
  global.yElementScaleFunction = makeScaleRecord(global.yElementScale, y, units);
}

void scaleCvt(TtGlobalState& global, const int16_t* fwords, uint32_t count) {
  const uint32_t n = count < global.cvtCount ? count : global.cvtCount;
  for (uint32_t i = 0; i < n; ++i) global.cvt[i] = global.cvtScaleFunction(global.cvtScale, fwords[i]);
}

}  // namespace fontengine
