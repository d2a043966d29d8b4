// The C-string and UTF-16 text helpers of the player core. Case folding is one table lookup and an XOR per
// byte; comparisons run until the folded bytes differ or both reach the NUL.
#include "player/core/util/c_string.h"

#include <cctype>
#include <cstring>

#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

char* allocCString(size_t n) {
  if (n > 0xFFFFFFFEu) QZgc::abortTooLargeAllocation();
  return static_cast<char*>(QZgc::systemAlloc(n, 0));
}

const char* skipWhitespace(const char* s) {
  if (!s) return nullptr;
  while (std::isspace(static_cast<unsigned char>(*s))) s++;
  return s;
}

const char* matchPrefixNoCase(const char* text, const char* prefix) {
  if (!text || !prefix) return nullptr;
  for (;; text++, prefix++) {
    uint8_t p = static_cast<uint8_t>(*prefix);
    if (p == 0) return text;
    uint8_t t = static_cast<uint8_t>(*text);
    if (t == 0 || foldLower(t) != foldLower(p)) return nullptr;
  }
}

const char* matchPrefixNoCaseSkipSpace(const char* text, const char* prefix) {
  return matchPrefixNoCase(skipWhitespace(text), prefix);
}

const char* matchPrefix(const char* text, const char* prefix) {
  if (!text || !prefix) return nullptr;
  for (; *prefix; text++, prefix++) {
    if (*text == 0 || *text != *prefix) return nullptr;
  }
  return text;
}

namespace {

char16_t foldUnitLower(char16_t u) {
  return u < 256 ? static_cast<char16_t>(foldLower(u)) : u;
}

template <bool kNoCase>
const char16_t* matchPrefix16Impl(const char16_t* text, const char* prefix) {
  if (!text || !prefix) return nullptr;
  for (; *prefix; text++, prefix++) {
    char16_t t = *text;
    char16_t p = static_cast<uint8_t>(*prefix);
    if (t == 0) return nullptr;
    if (kNoCase ? foldUnitLower(t) != foldUnitLower(p) : t != p) return nullptr;
  }
  return text;
}

}  // namespace

const char16_t* matchPrefixNoCase16(const char16_t* text, const char* prefix) {
  return matchPrefix16Impl<true>(text, prefix);
}
const char16_t* matchPrefix16(const char16_t* text, const char* prefix) {
  return matchPrefix16Impl<false>(text, prefix);
}

const char* skipLeadingSlashes(const char* s) {
  if (!s || *s != '/') return s;
  s++;
  if (*s == '/') s++;
  return s;
}

bool equalsNoCase(const char* a, const char* b) {
  if (!a || !b) return false;
  return compareNoCase(a, b) == 0;
}

int compareNoCase(const char* a, const char* b) {
  for (;; a++, b++) {
    int ca = foldLower(static_cast<uint8_t>(*a));
    int cb = foldLower(static_cast<uint8_t>(*b));
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
  }
}

int compareNoCaseN(const char* a, const char* b, size_t n) {
  for (; n > 0; n--, a++, b++) {
    int ca = foldLower(static_cast<uint8_t>(*a));
    int cb = foldLower(static_cast<uint8_t>(*b));
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
  }
  return 0;
}

bool equalsWithCase(const char* a, const char* b, uint32_t flags) {
  if (!a || !b) return false;
  return (flags & 1) ? std::strcmp(a, b) == 0 : compareNoCase(a, b) == 0;
}

namespace {

// Accumulates in unsigned 32 bits: the described wrap-around, without signed overflow.
template <typename Unit>
int32_t parseDecimal(const Unit* s, size_t n) {
  if (!s || n == 0) return 0;
  bool negative = false;
  if (*s == '-') {
    negative = true;
    s++;
    n--;
  }
  uint32_t value = 0;
  for (; n > 0 && *s >= '0' && *s <= '9'; s++, n--) value = value * 10 + static_cast<uint32_t>(*s - '0');
  return static_cast<int32_t>(negative ? 0u - value : value);
}

}  // namespace

int32_t parseDecimalInt(const char* s) {
  return parseDecimal(s, SIZE_MAX);
}
int32_t parseDecimalIntN(const char* s, size_t n) {
  return parseDecimal(s, n);
}
int32_t parseDecimalInt16(const char16_t* s) {
  return parseDecimal(s, SIZE_MAX);
}

char* concatStrings(const char* a, const char* b) {
  if (!a || !b) return nullptr;
  size_t la = std::strlen(a), lb = std::strlen(b);
  char* r = allocCString(la + lb + 1);
  std::memcpy(r, a, la);
  std::memcpy(r + la, b, lb + 1);
  return r;
}

char* duplicateString(const char* s) {
  if (!s) return nullptr;
  return duplicateBytes(s, std::strlen(s));
}

char* duplicateBytes(const void* p, size_t n) {
  if (!p) return nullptr;
  if (n >= 0xFFFFFFFFu) QZgc::abortTooLargeAllocation();
  char* r = allocCString(n + 1);
  std::memcpy(r, p, n);
  r[n] = 0;
  return r;
}

const char* findChar(const char* s, int c) {
  if (!s) return nullptr;
  char ch = static_cast<char>(c);
  if (ch == 0) return nullptr;
  for (; *s; s++) {
    if (*s == ch) return s;
  }
  return nullptr;
}

int32_t indexOfChar(const char* s, int c) {
  const char* p = findChar(s, c);
  return p ? static_cast<int32_t>(p - s) : -1;
}

const char* findLastChar(const char* s, int c) {
  if (!s) return nullptr;
  char ch = static_cast<char>(c);
  const char* found = nullptr;
  for (; *s; s++) {
    if (*s == ch) found = s;
  }
  return found;
}

namespace {

template <bool kNoCase>
const char* findSubstringImpl(const char* hay, const char* needle) {
  if (!hay) return nullptr;
  if (!needle || !*needle) return hay;
  for (; *hay; hay++) {
    const char* h = hay;
    const char* n = needle;
    while (
        *n && *h &&
        (kNoCase ? foldLower(static_cast<uint8_t>(*h)) == foldLower(static_cast<uint8_t>(*n)) : *h == *n)) {
      h++;
      n++;
    }
    if (!*n) return hay;
    if (!*h) return nullptr;
  }
  return nullptr;
}

}  // namespace

const char* findSubstring(const char* hay, const char* needle) {
  return findSubstringImpl<false>(hay, needle);
}
const char* findSubstringNoCase(const char* hay, const char* needle) {
  return findSubstringImpl<true>(hay, needle);
}

char hexDigitUpper(int n) {
  return "0123456789ABCDEF"[n & 15];
}

int hexDigitValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool isHexDigit(int c) {
  return hexDigitValue(c) >= 0;
}

int decodeHexPair(int c1, int c2, uint8_t* out) {
  int hi = hexDigitValue(c1);
  if (hi < 0) return 0;
  int lo = hexDigitValue(c2);
  if (lo < 0) return 1;
  *out = static_cast<uint8_t>(hi * 16 + lo);
  return 2;
}

}  // namespace coreplayer
