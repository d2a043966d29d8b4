// The JSON reader's and writer's shared test on string units: where the next unit is that a JSON string
// cannot carry as it is (a control character, a quotation mark, a backslash, a surrogate of 16-bit text),
// and the writer's copy of the units before it.
#pragma once

#include <cstdint>
#include <cstring>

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

#if defined(__SSE2__)
// copyPlainUnits for count units that are at least one piece of kBytes bytes (8 or 4) and less than two:
// the first and the last piece (they overlap), so that every unit is read and none past count.
template <class Unit, int kBytes>
[[gnu::always_inline]] inline uint32_t copyOverlappingUnits(const Unit* units, uint32_t count, char16_t* to,
                                                            uint32_t& bits) {
  constexpr uint32_t kPiece = kBytes / sizeof(Unit);
  auto load = [](const Unit* from) {
    if constexpr (kBytes == 8) return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from));
    int32_t word;
    std::memcpy(&word, from, 4);
    return _mm_cvtsi32_si128(word);
  };
  // The piece's units as 16-bit units: 16 or 8 bytes (8-bit units), 8 or 4 bytes.
  auto store = [](__m128i x, char16_t* at) {
    if constexpr (sizeof(Unit) == 1) x = _mm_unpacklo_epi8(x, _mm_setzero_si128());
    constexpr int kOut = kBytes * 2 / int(sizeof(Unit));
    if constexpr (kOut == 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at), x);
    } else if constexpr (kOut == 8) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(at), x);
    } else {
      int32_t word = _mm_cvtsi128_si32(x);
      std::memcpy(at, &word, 4);
    }
  };
  auto special = [](__m128i x) {
    // The lanes past the piece are zero, which reads as control units: only the piece's bytes count.
    return _mm_movemask_epi8(sizeof(Unit) == 1 ? specialLanes8(x) : specialLanes16(x)) & ((1 << kBytes) - 1);
  };
  __m128i x = load(units);
  __m128i y = load(units + count - kPiece);
  store(x, to);
  store(y, to + count - kPiece);
  bits |= laneUnion<sizeof(Unit) == 1>(_mm_or_si128(x, y));
  if (int first = special(x)) return uint32_t(__builtin_ctz(uint32_t(first))) / sizeof(Unit);
  if (int last = special(y)) return count - kPiece + uint32_t(__builtin_ctz(uint32_t(last))) / sizeof(Unit);
  return count;
}
#endif

// Copies the units from the first on (8-bit ones widened) into to, up to the first that nextSpecialUnit
// would find, at most count; answers how many. to has room for count units; past the answer some may be
// overwritten. bits gets the union of the bits of the units read: the copied ones and, where they went in
// blocks, the rest of the last block (with fewer than a block, every unit up to count).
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
    // The block at from copied; answers its lanes holding a unit to escape.
    auto block = [&](uint32_t from) {
      __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + from));
      seen = _mm_or_si128(seen, x);
      if constexpr (sizeof(Unit) == 1) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + from), _mm_unpacklo_epi8(x, _mm_setzero_si128()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + from + 8),
                         _mm_unpackhi_epi8(x, _mm_setzero_si128()));
        return _mm_movemask_epi8(specialLanes8(x));
      } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + from), x);
        return _mm_movemask_epi8(specialLanes16(x));
      }
    };
    int mask = 0;
    for (; i + kLanes <= count; i += kLanes)
      if ((mask = block(i))) break;
    if (!mask && i < count) {
      // The last block, overlapping the one before: its units before i are known plain.
      i = count - kLanes;
      if (!(mask = block(i))) i = count;
    }
    bits |= laneUnion<sizeof(Unit) == 1>(seen);
    if (mask) return i + uint32_t(__builtin_ctz(uint32_t(mask))) / sizeof(Unit);
    return i;
  } else if (count >= kLanes / 2) {
    return copyOverlappingUnits<Unit, 8>(units, count, to, bits);
  } else if (count >= kLanes / 4) {
    return copyOverlappingUnits<Unit, 4>(units, count, to, bits);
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
