// The JSON reader's and writer's shared test on string units: where the next unit is that a JSON string
// cannot carry as it is (a control character, a quotation mark, a backslash, a surrogate of 16-bit text),
// and the writer's copy of the units before it.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvex::json {

// Whether a unit is one a JSON string cannot carry as it is.
template <class Unit>
bool isSpecialUnit(uint32_t c) {
  return c < 0x20 || c == '"' || c == '\\' || (sizeof(Unit) > 1 && c >= 0xD800 && c <= 0xDFFF);
}

#if defined(__SSE2__)
// The lanes of sixteen 8-bit units holding such a unit, one bit a byte.
inline __m128i specialLanes8(__m128i x) {
  __m128i control = _mm_cmpeq_epi8(_mm_subs_epu8(x, _mm_set1_epi8(0x1F)), _mm_setzero_si128());
  return _mm_or_si128(
      control, _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('"')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'))));
}
// The same for eight 16-bit units, surrogates included.
inline __m128i specialLanes16(__m128i x) {
  __m128i control = _mm_cmpeq_epi16(_mm_subs_epu16(x, _mm_set1_epi16(0x1F)), _mm_setzero_si128());
  __m128i surrogate =
      _mm_cmpeq_epi16(_mm_and_si128(x, _mm_set1_epi16(int16_t(0xF800))), _mm_set1_epi16(int16_t(0xD800)));
  return _mm_or_si128(
      _mm_or_si128(control, surrogate),
      _mm_or_si128(_mm_cmpeq_epi16(x, _mm_set1_epi16('"')), _mm_cmpeq_epi16(x, _mm_set1_epi16('\\'))));
}
#endif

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
    __m128i hit = sizeof(Unit) == 1 ? specialLanes8(x) : specialLanes16(x);
    if (int mask = _mm_movemask_epi8(hit)) return i + uint32_t(__builtin_ctz(uint32_t(mask))) / sizeof(Unit);
  }
#endif
  for (; i < n; i++)
    if (isSpecialUnit<Unit>(units[i])) return i;
  return n;
}

#if defined(__SSE2__)
// The union of the bits of the 16-bit lanes of x (of its 8-bit lanes when bytes).
template <bool bytes>
uint32_t laneUnion(__m128i x) {
  x = _mm_or_si128(x, _mm_srli_si128(x, 8));
  x = _mm_or_si128(x, _mm_srli_si128(x, 4));
  x = _mm_or_si128(x, _mm_srli_si128(x, 2));
  uint32_t u = uint32_t(_mm_cvtsi128_si32(x)) & 0xFFFF;
  return bytes ? (u | (u >> 8)) & 0xFF : u;
}
#endif

// Copies the units from the first on (8-bit ones widened) into to, up to the first that nextSpecialUnit
// would find, at most count; answers how many. to has room for count units; past the answer some may be
// overwritten. bits gets the union of the bits of the units read: the copied ones and, where they went in
// blocks, the rest of the last block.
template <class Unit>
[[gnu::always_inline]] inline uint32_t copyPlainUnits(const Unit* units, uint32_t count, char16_t* to,
                                                      uint32_t& bits) {
  static_assert(sizeof(Unit) == 1 || sizeof(Unit) == 2);
  uint32_t i = 0;
  uint32_t b = 0;
#if defined(__SSE2__)
  constexpr uint32_t kLanes = 16 / sizeof(Unit);
  if (count >= kLanes) {
    __m128i seen = _mm_setzero_si128();
    int mask = 0;
    for (; i + kLanes <= count; i += kLanes) {
      __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
      seen = _mm_or_si128(seen, x);
      if constexpr (sizeof(Unit) == 1) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_unpacklo_epi8(x, _mm_setzero_si128()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 8), _mm_unpackhi_epi8(x, _mm_setzero_si128()));
        mask = _mm_movemask_epi8(specialLanes8(x));
      } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), x);
        mask = _mm_movemask_epi8(specialLanes16(x));
      }
      if (mask) break;
    }
    bits |= laneUnion<sizeof(Unit) == 1>(seen);
    if (mask) return i + uint32_t(__builtin_ctz(uint32_t(mask))) / sizeof(Unit);
  }
#endif
  for (; i < count; i++) {
    uint32_t c = units[i];
    if (isSpecialUnit<Unit>(c)) break;
    to[i] = char16_t(c);
    b |= c;
  }
  bits |= b;
  return i;
}

}  // namespace korvex::json
