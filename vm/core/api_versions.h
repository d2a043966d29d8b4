// API versions of script names: 79 versions (0 to 78) in two series. A namespace carries the version whose
// code may see it; the effective version maps a version number onto the core's series. Names in bytecode
// may end with a version mark, one private-use unit U+E294 + version.
#pragma once

#include <cstdint>

namespace korvex {

inline constexpr int32_t kApiVersionCount = 79;
inline constexpr int32_t kApiVersionMax = 78;
inline constexpr uint32_t kVersionMarkFirst = 0xE294;
inline constexpr uint32_t kVersionMarkLast = kVersionMarkFirst + kApiVersionMax;

// The effective version of (v, series). Versions 1 to 9 are irregular; from 10 on, even versions come in
// pairs (v for series 1, v + 1 for series 0) and odd ones belong to series 0 only (series 1 sees 78).
constexpr int32_t effectiveApiVersion(int32_t v, int32_t series) {
  constexpr int8_t kLow[2][10] = {{0, 1, 3, 3, 4, 6, 6, 8, 8, 9}, {0, 78, 2, 78, 78, 5, 78, 7, 78, 78}};
  if (v < 0 || v > kApiVersionMax || series < 0 || series > 1) return kApiVersionMax;
  if (v < 10) return kLow[series][v];
  if (v == kApiVersionMax) return kApiVersionMax;
  if (v % 2 == 0) return series == 0 ? v + 1 : v;
  return series == 0 ? v : kApiVersionMax;
}

constexpr bool isVersionMark(uint32_t unit) {
  return unit >= kVersionMarkFirst && unit <= kVersionMarkLast;
}

}  // namespace korvex
