// The arithmetic of the VM's open-addressing atom tables (InlineHashtable): sizes, the probe sequence, the
// growth limit and the enumeration order, over a bare array of key/value words. Scripts observe the
// enumeration order, so these rules are fixed; the table object with its collected block and barriers is
// inline_hashtable.h.
#pragma once

#include <cstdint>
#include <cstring>

#include "vm/core/script_rc_object.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvex::hashtable {

// A key word of 0 marks an empty pair, a key of 4 (undefined) with value 4 a deleted pair.
inline constexpr uint64_t kEmptyKey = 0;
inline constexpr uint64_t kDeletedKey = 4;
// Keys of don't-enum tables carry the don't-enumerate mark in bit 0 (such tables hold only integer and
// string keys, whose bit 0 is otherwise clear).
inline constexpr uint64_t kDontEnumBit = 1;
// Enumeration positions of integer keys (pass 1) carry bit 31.
inline constexpr uint32_t kIntegerPass = 0x80000000u;

// Pairs for a requested capacity: the smallest power of two not below it, at least 2.
constexpr uint32_t pairsFor(uint32_t capacity) {
  uint32_t p = 2;
  while (p < capacity) p <<= 1;
  return p;
}
constexpr int32_t log2Of(uint64_t powerOfTwo) {
  int32_t e = 0;
  while ((uint64_t{1} << e) < powerOfTwo) e++;
  return e;
}
// The table keeps count (tombstones included) below 80 percent of its pairs: a new entry that would reach it
// grows the table.
constexpr bool reachesGrowthLimit(int32_t count, uint32_t pairs) {
  return 5 * (static_cast<uint64_t>(count) + 1) >= 4 * static_cast<uint64_t>(pairs);
}

// The 32 bits a key's probe starts from (key without its mark). Scripts see a table's slot order, and a run
// must enumerate it the same way every time, wherever the system put memory: a string, object or namespace
// key gives its table hash (ScriptRCObject::tableHash: a hash of a name's text, an object's number), a boxed
// number its value's bits, mixed (equal keys are one atom, so one box); integers and the other keys their
// own bits. Names with a count at their end, objects made one after another and consecutive integers take
// consecutive pairs, as memory order gave them before.
inline uint32_t keyHash(uint64_t key) {
  const uint64_t tag = key & 7;
  if (tag == 6) return static_cast<uint32_t>(key) >> 3;  // integer keys, the most common, first
  const uint64_t pointer = key & ~uint64_t{7};
  if (tag - 1 < 3 && pointer) return reinterpret_cast<const ScriptRCObject*>(pointer)->tableHash();
  if (tag == 7 && pointer) {
    uint64_t bits;
    std::memcpy(&bits, reinterpret_cast<const void*>(pointer), sizeof bits);
    const uint32_t h = static_cast<uint32_t>(bits ^ (bits >> 32)) * 0x9E3779B1u;
    return h ^ (h >> 16);
  }
  return static_cast<uint32_t>(key) >> 3;
}

// Word index of the pair where key lives or would be inserted. The first pair comes from the key's hash
// (keyHash, of the key without its mark); the step starts at 8 pairs and grows by one per move. Tombstones
// never stop the probe; the growth limit guarantees an empty pair on every path. probe answers the first
// pair itself when it settles the question and leaves the walk to probeWalk.
inline uint32_t firstPair(uint64_t key, uint32_t pairs) {
  return keyHash(key) & (pairs - 1);
}
[[gnu::noinline]] inline uint32_t probeWalk(const uint64_t* words, uint32_t pairs, uint64_t key,
                                            uint64_t mask) {
  uint64_t target = key & mask;
  uint32_t p = firstPair(target, pairs);
  uint32_t step = 8;
  // The growing step need not reach every pair of a power-of-two table; after one round of probes a
  // linear pass answers instead, so that keys chosen to collide cannot make the probe spin.
  for (uint32_t n = 0; n < pairs; n++) {
    uint64_t w = words[2 * p] & mask;
    if (w == kEmptyKey || w == target) return 2 * p;
    p = (p + step) & (pairs - 1);
    step++;
  }
  uint32_t empty = UINT32_MAX;
  for (uint32_t i = 0; i < pairs; i++) {
    uint64_t w = words[2 * i] & mask;
    if (w == target) return 2 * i;
    if (w == kEmptyKey && empty == UINT32_MAX) empty = 2 * i;
  }
  return empty;
}

inline uint32_t probe(const uint64_t* words, uint32_t pairs, uint64_t key, uint64_t mask) {
  const uint64_t target = key & mask;
  uint32_t p = firstPair(target, pairs);
  uint64_t w = words[2 * p] & mask;
  if (w == kEmptyKey || w == target) return 2 * p;
  return probeWalk(words, pairs, key, mask);
}

inline bool isIntegerKey(uint64_t keyWord) {
  return (keyWord & 7) == 6;
}
inline bool countsInPass2(uint64_t keyWord, bool dontEnumTable) {
  if (keyWord == kEmptyKey || keyWord == kDeletedKey || isIntegerKey(keyWord)) return false;
  return !(dontEnumTable && (keyWord & kDontEnumBit));
}

// The n-th (1-based) entry of the enumeration: every integer key in slot order (position: word index with
// bit 31), then every other enumerable key in slot order (position: word index); W + 1 when there is none.
inline uint32_t findNth(const uint64_t* words, uint32_t wordCount, uint32_t n, bool dontEnumTable) {
  for (uint32_t i = 0; i < wordCount; i += 2)
    if (isIntegerKey(words[i]) && --n == 0) return i | kIntegerPass;
  for (uint32_t i = 0; i < wordCount; i += 2)
    if (countsInPass2(words[i], dontEnumTable) && --n == 0) return i;
  return wordCount + 1;
}

inline bool positionInRange(uint32_t position, uint32_t wordCount) {
  return (position & ~kIntegerPass) < wordCount;
}

// The enumeration position that follows `position` (a findNth answer in range), or W + 1 when none.
inline uint32_t nextPosition(const uint64_t* words, uint32_t wordCount, uint32_t position,
                             bool dontEnumTable) {
  uint32_t start = 0;
  if (position & kIntegerPass) {
    for (uint32_t i = (position & ~kIntegerPass) + 2; i < wordCount; i += 2)
      if (isIntegerKey(words[i])) return i | kIntegerPass;
  } else {
    start = position + 2;
  }
  for (uint32_t i = start; i < wordCount; i += 2)
    if (countsInPass2(words[i], dontEnumTable)) return i;
  return wordCount + 1;
}

// The enumeration order of a table of at most kOrderBitsPairs pairs, read from its slots at once, one bit a
// pair: the integer keys (pass 1) and the other enumerable keys (pass 2). While the table does not change,
// take() answers findNth(.., 1, ..) first and then nextPosition of each answer before it.
inline constexpr uint32_t kOrderBitsPairs = 64;
class OrderBits {
 public:
  OrderBits() = default;
  OrderBits(const uint64_t* words, uint32_t wordCount, bool dontEnumTable) {
    const uint32_t hidden = dontEnumTable ? uint32_t{kDontEnumBit} : 0;
    uint32_t p = 0;
#if defined(__SSE2__)
    // Four pairs at a time: the low and high halves of their keys side by side.
    const __m128i seven = _mm_set1_epi32(7), six = _mm_set1_epi32(6), zero = _mm_setzero_si128();
    const __m128i notDeleted = _mm_set1_epi32(~int32_t{kDeletedKey}), hide = _mm_set1_epi32(int32_t(hidden));
    for (; p + 4 <= wordCount / 2; p += 4) {
      const auto* at = reinterpret_cast<const __m128*>(words + 2 * p);
      const __m128 ab = _mm_shuffle_ps(_mm_loadu_ps(reinterpret_cast<const float*>(at)),
                                       _mm_loadu_ps(reinterpret_cast<const float*>(at + 1)), 0x44);
      const __m128 cd = _mm_shuffle_ps(_mm_loadu_ps(reinterpret_cast<const float*>(at + 2)),
                                       _mm_loadu_ps(reinterpret_cast<const float*>(at + 3)), 0x44);
      const __m128i low = _mm_castps_si128(_mm_shuffle_ps(ab, cd, 0x88));
      const __m128i high = _mm_castps_si128(_mm_shuffle_ps(ab, cd, 0xDD));
      const __m128i integer = _mm_cmpeq_epi32(_mm_and_si128(low, seven), six);
      const __m128i unused =
          _mm_and_si128(_mm_cmpeq_epi32(_mm_and_si128(low, notDeleted), zero), _mm_cmpeq_epi32(high, zero));
      const __m128i shown = _mm_cmpeq_epi32(_mm_and_si128(low, hide), zero);
      const __m128i other = _mm_andnot_si128(_mm_or_si128(integer, unused), shown);
      integers_ |= uint64_t(_mm_movemask_ps(_mm_castsi128_ps(integer))) << p;
      others_ |= uint64_t(_mm_movemask_ps(_mm_castsi128_ps(other))) << p;
    }
#endif
    for (; p < wordCount / 2; p++) {
      const uint64_t k = words[2 * p];
      integers_ |= uint64_t{isIntegerKey(k)} << p;
      others_ |= uint64_t{countsInPass2(k, hidden != 0)} << p;
    }
  }
  uint32_t take(uint32_t wordCount) {
    if (integers_) return 2 * popLowest(integers_) | kIntegerPass;
    if (others_) return 2 * popLowest(others_);
    return wordCount + 1;
  }

 private:
  static uint32_t popLowest(uint64_t& bits) {
    const auto p = static_cast<uint32_t>(__builtin_ctzll(bits));
    bits &= bits - 1;
    return p;
  }
  uint64_t integers_ = 0;
  uint64_t others_ = 0;
};

}  // namespace korvex::hashtable
