// Free functions over NUL-terminated byte strings (C strings) and zero-terminated UTF-16 text: the player's
// ASCII case folding, prefix matching, comparison, decimal parsing, searching, duplication and hexadecimal
// digits. Only 'A'..'Z' and 'a'..'z' ever fold, through two 256-byte XOR tables that every case-insensitive
// operation of the player shares (the string hash of the hash table too). New strings come from
// QZgc::systemAlloc and are released by the caller with QZgc::systemFree.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace coreplayer {

// 0x20 at 'A'..'Z' (resp. 'a'..'z'), 0 elsewhere: a byte c folds to c ^ table[c]. A byte equals its own
// table entry only when it is NUL, which is how the comparison loops find the end of a string.
namespace detail {
constexpr std::array<uint8_t, 256> makeXorTable(uint8_t first) {
  std::array<uint8_t, 256> t{};
  for (int c = first; c < first + 26; c++) t[c] = 0x20;
  return t;
}
}  // namespace detail
inline constexpr std::array<uint8_t, 256> toLowerXorTable = detail::makeXorTable('A');
inline constexpr std::array<uint8_t, 256> toUpperXorTable = detail::makeXorTable('a');

inline uint8_t foldLower(uint8_t c) {
  return c ^ toLowerXorTable[c];
}
inline uint8_t foldUpper(uint8_t c) {
  return c ^ toUpperXorTable[c];
}

// Null for null; else the first byte for which isspace is false.
const char* skipWhitespace(const char* s);
// When the prefix runs out, the position in text just after it; null on a difference, when text ends first
// or when either argument is null.
const char* matchPrefixNoCase(const char* text, const char* prefix);
const char* matchPrefixNoCaseSkipSpace(const char* text, const char* prefix);
const char* matchPrefix(const char* text, const char* prefix);
// UTF-16 text against an ASCII prefix: one unit per prefix byte; only units 'a'..'z' (and the prefix's
// letters) fold.
const char16_t* matchPrefixNoCase16(const char16_t* text, const char* prefix);
const char16_t* matchPrefix16(const char16_t* text, const char* prefix);
// Skips one leading '/' and a second one if it follows, never more.
const char* skipLeadingSlashes(const char* s);

// False when either is null.
bool equalsNoCase(const char* a, const char* b);
// Difference of the first lower-case-folded bytes that differ (as 0..255); both must be non-null.
int compareNoCase(const char* a, const char* b);
int compareNoCaseN(const char* a, const char* b, size_t n);
// Bit 0 of flags: exact comparison; clear: as equalsNoCase. False when either is null.
bool equalsWithCase(const char* a, const char* b, uint32_t flags);

// Optional '-', then decimal digits up to the first non-digit, in 32 bits with wrap-around. 0 for null.
int32_t parseDecimalInt(const char* s);
// The same over at most n bytes (a leading '-' counts as one).
int32_t parseDecimalIntN(const char* s, size_t n);
int32_t parseDecimalInt16(const char16_t* s);

// New strings (QZgc::systemAlloc); null for null inputs.
char* concatStrings(const char* a, const char* b);
char* duplicateString(const char* s);
// n + 1 bytes: the n bytes and a NUL. Sizes that do not fit 32 bits end the process.
char* duplicateBytes(const void* p, size_t n);

// The first byte equal to c (a NUL is never found), or null.
const char* findChar(const char* s, int c);
int32_t indexOfChar(const char* s, int c);
// The last byte equal to c, or null (also for an empty string).
const char* findLastChar(const char* s, int c);
// hay when needle is null or empty; null when hay is null; else the first occurrence or null.
const char* findSubstring(const char* hay, const char* needle);
const char* findSubstringNoCase(const char* hay, const char* needle);

// Upper-case digit of the low 4 bits of n.
char hexDigitUpper(int n);
// 0..15 for '0'..'9', 'A'..'F', 'a'..'f'; -1 otherwise.
int hexDigitValue(int c);
bool isHexDigit(int c);
// 0 when c1 is not a hexadecimal digit, 1 when only c1 is, 2 when both are (then *out = c1 * 16 + c2).
int decodeHexPair(int c1, int c2, uint8_t* out);

// The allocation every new C string of the player goes through: n bytes from QZgc::systemAlloc, ending
// the process for sizes that do not fit the allocator's 32-bit limit.
char* allocCString(size_t n);

}  // namespace coreplayer
