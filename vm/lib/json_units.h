// The JSON reader's and writer's shared test on string units: where the next unit is that a JSON string
// cannot carry as it is (a control character, a quotation mark, a backslash, a surrogate of 16-bit text).
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvex::json {

// The index of the first unit from i on below n that is below 0x20, a quotation mark, a backslash or (for
// 16-bit units) in 0xD800-0xDFFF; n when there is none. Sixteen bytes at a time where the machine has the
// instructions.
template <class Unit>
uint32_t nextSpecialUnit(const Unit* units, uint32_t i, uint32_t n) {
  static_assert(sizeof(Unit) == 1 || sizeof(Unit) == 2);
#if defined(__SSE2__)
  constexpr uint32_t kLanes = 16 / sizeof(Unit);
  for (; i + kLanes <= n; i += kLanes) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
    __m128i hit;
    if constexpr (sizeof(Unit) == 1) {
      __m128i control = _mm_cmpeq_epi8(_mm_subs_epu8(x, _mm_set1_epi8(0x1F)), _mm_setzero_si128());
      hit = _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('"')),
                                               _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'))));
    } else {
      __m128i control = _mm_cmpeq_epi16(_mm_subs_epu16(x, _mm_set1_epi16(0x1F)), _mm_setzero_si128());
      __m128i surrogate =
          _mm_cmpeq_epi16(_mm_and_si128(x, _mm_set1_epi16(int16_t(0xF800))), _mm_set1_epi16(int16_t(0xD800)));
      hit = _mm_or_si128(
          _mm_or_si128(control, surrogate),
          _mm_or_si128(_mm_cmpeq_epi16(x, _mm_set1_epi16('"')), _mm_cmpeq_epi16(x, _mm_set1_epi16('\\'))));
    }
    if (int mask = _mm_movemask_epi8(hit)) return i + uint32_t(__builtin_ctz(uint32_t(mask))) / sizeof(Unit);
  }
#endif
  for (; i < n; i++) {
    uint32_t c = units[i];
    if (c < 0x20 || c == '"' || c == '\\' || (sizeof(Unit) > 1 && c >= 0xD800 && c <= 0xDFFF)) return i;
  }
  return n;
}

}  // namespace korvex::json
