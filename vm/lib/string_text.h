// Rules on bare code units that the VM string and the core's intern table share: the string hash, array
// indexes and integer names, and range comparison. Every rule works on code unit values, so 8-bit and 16-bit
// text with the same units hash and compare alike; nothing here allocates.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvex::text {

// h := (h >> 28, arithmetic) ^ (h << 4) ^ unit, in 32-bit arithmetic; the empty text hashes to 0.
template <class Unit>
int32_t hashUnits(const Unit* units, int32_t length) {
  int32_t h = 0;
  for (int32_t i = 0; i < length; i++)
    h = (h >> 28) ^ static_cast<int32_t>(static_cast<uint32_t>(h) << 4) ^ static_cast<int32_t>(units[i]);
  return h;
}

// The hash of the decimal digits of v ("0" for zero), without making the text.
inline int32_t hashUint(uint32_t v) {
  char digits[10];
  int32_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  int32_t h = 0;
  while (n) h = (h >> 28) ^ static_cast<int32_t>(static_cast<uint32_t>(h) << 4) ^ digits[--n];
  return h;
}

// 1 to 10 decimal digits without a leading zero (the text "0" excepted), value at most `limit`. Answers
// whether the text is such a number.
template <class Unit>
bool parseDecimal(const Unit* units, int32_t length, uint64_t limit, uint64_t* out) {
  if (length < 1 || length > 10) return false;
  if (units[0] == '0' && length > 1) return false;
  uint64_t v = 0;
  for (int32_t i = 0; i < length; i++) {
    uint32_t c = units[i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > limit) return false;
  *out = v;
  return true;
}

// Array indexes go up to 2^32 - 2; integer names (stored as integer atoms) stay below 2^28.
inline constexpr uint64_t kMaxArrayIndex = 4294967294u;
inline constexpr uint64_t kMaxIntegerName = (1u << 28) - 1;

template <class Unit>
bool parseArrayIndex(const Unit* units, int32_t length, uint32_t* out) {
  uint64_t v;
  if (!parseDecimal(units, length, kMaxArrayIndex, &v)) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

template <class Unit>
bool parseIntegerName(const Unit* units, int32_t length, int32_t* out) {
  uint64_t v;
  if (!parseDecimal(units, length, kMaxIntegerName, &v)) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// Compares `a` with `b` unit by unit over min(lengths): at the first difference, b's unit minus a's; else 0
// for equal lengths, 1 when b is longer, -1 when it is shorter.
template <class A, class B>
int32_t compareUnits(const A* a, int32_t aLength, const B* b, int32_t bLength) {
  int32_t n = aLength < bLength ? aLength : bLength;
  for (int32_t i = 0; i < n; i++) {
    int32_t d = static_cast<int32_t>(b[i]) - static_cast<int32_t>(a[i]);
    if (d) return d;
  }
  return aLength == bLength ? 0 : (bLength > aLength ? 1 : -1);
}

template <class A, class B>
bool equalUnits(const A* a, const B* b, int32_t length) {
  if constexpr (std::is_same_v<A, B>) {
    return length <= 0 || std::memcmp(a, b, static_cast<size_t>(length) * sizeof(A)) == 0;
  } else {
    int32_t i = 0;
#if defined(__SSE2__)
    // Unsigned 8-bit units against 16-bit ones, eight at a time: the narrow units widened (zero-extended, as
    // their values are) and compared lane by lane with the wide ones.
    using Narrow = std::conditional_t<sizeof(A) == 1, A, B>;
    using Wide = std::conditional_t<sizeof(A) == 1, B, A>;
    if constexpr (sizeof(Narrow) == 1 && sizeof(Wide) == 2 && std::is_unsigned_v<Narrow> &&
                  std::is_unsigned_v<Wide>) {
      const void* narrow = sizeof(A) == 1 ? static_cast<const void*>(a) : static_cast<const void*>(b);
      const void* wide = sizeof(A) == 1 ? static_cast<const void*>(b) : static_cast<const void*>(a);
      for (; i + 8 <= length; i += 8) {
        const __m128i n = _mm_unpacklo_epi8(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(static_cast<const Narrow*>(narrow) + i)),
            _mm_setzero_si128());
        const __m128i w =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(static_cast<const Wide*>(wide) + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(n, w)) != 0xFFFF) return false;
      }
    }
#endif
    for (; i < length; i++)
      if (static_cast<uint32_t>(a[i]) != static_cast<uint32_t>(b[i])) return false;
    return true;
  }
}

#if defined(__SSE2__)
// The 16-byte block at p compared with `wanted` (the unit in every lane): one bit per byte that holds the
// unit; a 16-bit unit keeps the low bit of its two.
template <class H>
uint32_t unitLanes(const H* p, __m128i wanted) {
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i hit = sizeof(H) == 1 ? _mm_cmpeq_epi8(x, wanted) : _mm_cmpeq_epi16(x, wanted);
  uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(hit));
  return sizeof(H) == 2 ? mask & 0x5555u : mask;
}

template <class H>
__m128i unitInEveryLane(uint32_t unit) {
  return sizeof(H) == 1 ? _mm_set1_epi8(static_cast<char>(unit)) : _mm_set1_epi16(static_cast<int16_t>(unit));
}
#endif

// Calls found(p) for every position p in [start, end) where `unit` stands, in order, while found answers
// true. Sixteen bytes are compared at a time where the machine has the instructions; a value above what the
// width holds never matches.
template <class H, class Found>
void forEachUnit(const H* hay, int32_t start, int32_t end, uint32_t unit, Found found) {
  static_assert(sizeof(H) == 1 || sizeof(H) == 2);
  if (unit > (sizeof(H) == 1 ? 0xFFu : 0xFFFFu)) return;
  int32_t p = start;
#if defined(__SSE2__)
  constexpr int32_t kLanes = 16 / sizeof(H);
  const __m128i wanted = unitInEveryLane<H>(unit);
  for (; p + kLanes <= end; p += kLanes) {
    for (uint32_t mask = unitLanes(hay + p, wanted); mask; mask &= mask - 1)
      if (!found(p + static_cast<int32_t>(static_cast<uint32_t>(__builtin_ctz(mask)) / sizeof(H)))) return;
  }
#endif
  for (; p < end; p++)
    if (hay[p] == unit && !found(p)) return;
}

// How many positions in [start, end) hold `unit`, at most `limit`: the count forEachUnit would give with a
// `found` that stops at the limit-th one.
template <class H>
uint32_t countUnit(const H* hay, int32_t start, int32_t end, uint32_t unit, uint32_t limit) {
  static_assert(sizeof(H) == 1 || sizeof(H) == 2);
  if (unit > (sizeof(H) == 1 ? 0xFFu : 0xFFFFu)) return 0;
  uint32_t n = 0;
  int32_t p = start;
#if defined(__SSE2__)
  constexpr int32_t kLanes = 16 / sizeof(H);
  // Each byte lane counts its hits for at most 255 blocks (it cannot wrap); the lanes are then summed. A
  // 16-bit hit sets both bytes of its lane, so it is counted twice.
  constexpr int32_t kBlocksPerSum = 255;
  const __m128i wanted = unitInEveryLane<H>(unit);
  while (p + kLanes <= end && n < limit) {
    const int32_t blocks = std::min<int32_t>((end - p) / kLanes, kBlocksPerSum);
    __m128i lanes = _mm_setzero_si128();
    for (int32_t b = 0; b < blocks; b++, p += kLanes) {
      __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + p));
      lanes = _mm_sub_epi8(lanes, sizeof(H) == 1 ? _mm_cmpeq_epi8(x, wanted) : _mm_cmpeq_epi16(x, wanted));
    }
    __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    n += static_cast<uint32_t>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4)) / sizeof(H);
  }
#endif
  for (; p < end && n < limit; p++) n += hay[p] == unit;
  return n < limit ? n : limit;
}

// The first position p in [start, end) where `unit` stands, or -1.
template <class H>
int32_t findUnit(const H* hay, int32_t start, int32_t end, uint32_t unit) {
  if (start >= end) return -1;
  if constexpr (sizeof(H) == 1) {
    if (unit > 0xFF) return -1;
    const void* at = std::memchr(hay + start, static_cast<int>(unit), static_cast<size_t>(end - start));
    return at ? static_cast<int32_t>(static_cast<const H*>(at) - hay) : -1;
  } else {
    int32_t at = -1;
    forEachUnit(hay, start, end, unit, [&](int32_t p) {
      at = p;
      return false;
    });
    return at;
  }
}

// The first position p >= start where the n units of `needle` (n >= 1) stand whole within [start, end),
// or -1: each occurrence of the needle's first unit is found, then the rest compared.
template <class H, class N>
int32_t findUnits(const H* hay, int32_t start, int32_t end, const N* needle, int32_t n) {
  const uint32_t first = static_cast<uint32_t>(needle[0]);
  const int32_t last = end - n;  // the last position where the needle fits
  for (int32_t p = start; p <= last; p++) {
    p = findUnit(hay, p, last + 1, first);
    if (p < 0) return -1;
    if (equalUnits(hay + p + 1, needle + 1, n - 1)) return p;
  }
  return -1;
}

}  // namespace korvex::text
