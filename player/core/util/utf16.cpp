// Text conversion for the player. The VM's converter (vm/core/utf.h) validates UTF-8 strictly or keeps
// invalid bytes as units of their own value; content has always been read here differently: the lead
// byte's table length is taken on trust, continuation bits are shifted in unchecked and the standard
// offset subtracted, an encoded surrogate (ED A0 80) becomes U+FFFD and a cut sequence ends the text. The
// encoder differs too: a lone low surrogate is written as its own 3-byte form (the VM writes U+FFFD) and a
// full output gives "" instead of an error. Only the single code-point encoding is the VM's.
#include "player/core/util/utf16.h"

#include <cstring>

#include "player/core/util/c_string.h"
#include "player/core/util/code_page.h"
#include "vm/core/utf.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

namespace {

// Subtracted after shifting in 6 bits per byte: removes the lead and continuation marks of each length.
constexpr uint32_t kUtf8Offsets[7] = {0,           0x00000000u, 0x00003080u, 0x000E2080u,
                                      0x03C82080u, 0xFA082080u, 0x82082080u};

void* fixedAlloc(uint64_t bytes) {
  if (bytes >= (uint64_t{1} << 32)) QZgc::abortTooLargeAllocation();
  void* p = qzMalloc(static_cast<size_t>(bytes));
  return p;
}

bool isHighSurrogate(uint32_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool isLowSurrogate(uint32_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

}  // namespace

int utf8SequenceLength(uint8_t lead) {
  static constexpr auto kTable = [] {
    struct {
      uint8_t v[256];
    } t{};
    for (int b = 0; b < 256; b++) {
      t.v[b] = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF8 ? 4 : b < 0xFC ? 5 : 6;
    }
    return t;
  }();
  return kTable.v[lead];
}

char* fixedDuplicate(const char* text, size_t length) {
  char* r = static_cast<char*>(fixedAlloc(uint64_t{length} + 1));
  std::memcpy(r, text, length);
  r[length] = 0;
  return r;
}

char16_t* allocUnitsPlain(size_t n) {
  return static_cast<char16_t*>(fixedAlloc(uint64_t{n} * 2));
}

int encodeUtf8CodePoint(uint32_t codePoint, char* out) {
  if (codePoint > 0x10FFFF) codePoint = 0xFFFD;
  return korvex::utf8EncodeCodePoint(codePoint, reinterpret_cast<uint8_t*>(out));
}

int32_t utf16ToUtf8Into(const char16_t* units, int32_t count, char* out, int32_t outSize) {
  int64_t written = 0;
  for (int32_t i = 0; i < count; i++) {
    uint32_t cp = units[i];
    if (isHighSurrogate(cp)) {
      if (i + 1 < count && isLowSurrogate(units[i + 1])) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
        i++;
      } else {
        cp = 0xFFFD;
      }
    }
    char bytes[4];
    int n = encodeUtf8CodePoint(cp, bytes);
    if (out) {
      if (written + n >= outSize) {
        if (outSize > 0) out[0] = 0;
        return 0;
      }
      std::memcpy(out + written, bytes, static_cast<size_t>(n));
    }
    written += n;
    if (written > 0x7FFFFFFF) QZgc::abortTooLargeAllocation();
  }
  if (out && outSize > 0) out[written] = 0;
  return static_cast<int32_t>(written);
}

int32_t utf8ToUtf16Into(const char* text, int32_t length, char16_t* out, int32_t outCount) {
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  int32_t i = 0, count = 0;
  while (i < length) {
    int n = utf8SequenceLength(p[i]);
    if (n > length - i) {
      // The input ends inside a sequence.
      if (!out) return 0;
      if (count >= outCount) return count;
      out[count] = 0;
      return count + 1;
    }
    uint32_t value = 0;
    for (int k = 0; k < n; k++) value = (value << 6) + p[i + k];
    value -= kUtf8Offsets[n];
    i += n;
    char16_t pair[2];
    int units;
    if (value <= 0xFFFF) {
      pair[0] = static_cast<char16_t>(value >= 0xD800 && value <= 0xDFFF ? 0xFFFD : value);
      units = 1;
    } else if (value <= 0x10FFFF) {
      value -= 0x10000;
      pair[0] = static_cast<char16_t>(0xD800 + (value >> 10));
      pair[1] = static_cast<char16_t>(0xDC00 + (value & 0x3FF));
      units = 2;
    } else {
      break;
    }
    if (out) {
      if (count + units >= outCount) {
        if (outCount > 0) out[count < outCount ? count : outCount - 1] = 0;
        return count;
      }
      out[count] = pair[0];
      if (units == 2) out[count + 1] = pair[1];
    }
    count += units;
  }
  if (out && count < outCount) out[count] = 0;
  return count;
}

char16_t* utf8ToUtf16(const char* text) {
  if (!text) return nullptr;
  size_t length = std::strlen(text);
  if (length >= 0x7FFFFFFF) QZgc::abortTooLargeAllocation();
  // UTF-16 never needs more units than UTF-8 has bytes.
  char16_t* units = allocUnitsPlain(length + 1);
  size_t ascii = 0;
  while (ascii < length && static_cast<uint8_t>(text[ascii]) < 0xC0) {
    units[ascii] = static_cast<uint8_t>(text[ascii]);
    ascii++;
  }
  size_t produced = ascii;
  if (ascii < length) {
    int32_t n = utf8ToUtf16Into(text + ascii, static_cast<int32_t>(length - ascii), units + ascii,
                                static_cast<int32_t>(length - ascii + 1));
    produced = ascii + static_cast<size_t>(n);
    // A cut sequence counts its zero unit.
    if (produced > ascii && units[produced - 1] == 0) produced--;
  }
  units[produced] = 0;
  if (length > 0 && produced == 0) {
    qzFree(units);
    return nullptr;
  }
  if (length + 1 - produced > 128) {
    char16_t* fitted = allocUnitsPlain(produced + 1);
    std::memcpy(fitted, units, (produced + 1) * 2);
    qzFree(units);
    units = fitted;
  }
  return units;
}

char* utf16ToUtf8(const char16_t* units, bool swapBytes) {
  if (!units || !units[0]) return fixedDuplicate("", 0);
  size_t count = wideStringLength(units);
  if (count >= 0x7FFFFFFF / 3) QZgc::abortTooLargeAllocation();
  char16_t* swapped = nullptr;
  if (swapBytes) {
    swapped = allocUnitsPlain(count + 1);
    for (size_t i = 0; i <= count; i++) swapped[i] = static_cast<char16_t>((units[i] >> 8) | (units[i] << 8));
    units = swapped;
  }
  uint64_t size = 1;
  for (size_t i = 0; i < count; i++) size += units[i] < 0x80 ? 1 : units[i] < 0x800 ? 2 : 3;
  char* out = static_cast<char*>(fixedAlloc(size));
  utf16ToUtf8Into(units, static_cast<int32_t>(count), out, static_cast<int32_t>(size));
  if (swapped) qzFree(swapped);
  return out;
}

int detectEncoding(const uint8_t* bytes, size_t length) {
  if (!bytes || length < 2) return kTextSystemCodePage;
  if (bytes[0] == 0xFE && bytes[1] == 0xFF) return kTextUtf16Swapped;
  if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) return kTextUtf8;
  if (bytes[0] == 0xFF && bytes[1] == 0xFE) return kTextUtf16Host;
  return kTextSystemCodePage;
}

char* convertTextToUtf8(const void* text, int encoding, int flag) {
  if (!text) return fixedDuplicate("", 0);
  switch (encoding) {
    case kTextUtf8: {
      const char* s = static_cast<const char*>(text);
      return fixedDuplicate(s, std::strlen(s));
    }
    case kTextUtf16Swapped:
      return utf16ToUtf8(static_cast<const char16_t*>(text), true);
    case kTextUtf16Host:
      return utf16ToUtf8(static_cast<const char16_t*>(text), false);
    default: {
      const char* s = static_cast<const char*>(text);
      if (!*s) return fixedDuplicate("", 0);
      char* converted = textEncodingToUtf8(s, encoding);
      char* r = fixedDuplicate(converted, std::strlen(converted));
      QZgc::systemFree(converted);
      return r;
    }
  }
}

bool isAscii(const char* text) {
  if (!text) return true;
  for (; *text; text++) {
    if (static_cast<uint8_t>(*text) >= 0x80) return false;
  }
  return true;
}

bool isAscii(const uint8_t* bytes, size_t length) {
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    if (word & 0x8080808080808080u) return false;
  }
  for (; i < length; i++) {
    if (bytes[i] >= 0x80) return false;
  }
  return true;
}

char* toUtf8ForVersion(const char* text, int contentVersion, bool convert) {
  if (!text) return fixedDuplicate("", 0);
  if (contentVersion >= 6 && convert && !isAscii(text))
    return convertTextToUtf8(text, kTextSystemCodePage, 0);
  return fixedDuplicate(text, std::strlen(text));
}

bool isUtf16CodePage(int codePage) {
  return codePage == 1200 || codePage == 1201;
}

char16_t* copyUtf16(const char16_t* units, int codePage) {
  if (!units) return nullptr;
  size_t n = wideStringLength(units);
  char16_t* copy = allocUnitsPlain(n + 1);
  for (size_t i = 0; i <= n; i++) {
    copy[i] = codePage == 1201 ? static_cast<char16_t>((units[i] >> 8) | (units[i] << 8)) : units[i];
  }
  return copy;
}

size_t wideStringLength(const char16_t* units) {
  size_t n = 0;
  while (units[n]) n++;
  return n;
}

char16_t* wideStringCopy(char16_t* dst, const char16_t* src) {
  size_t i = 0;
  do {
    dst[i] = src[i];
  } while (src[i++]);
  return dst;
}

namespace {

char16_t foldAsciiLower(char16_t u) {
  return u >= 'A' && u <= 'Z' ? static_cast<char16_t>(u + 32) : u;
}

template <bool kNoCase>
int wideCompareImpl(const char16_t* a, const char16_t* b, size_t n) {
  for (; n > 0; n--, a++, b++) {
    int ca = kNoCase ? foldAsciiLower(*a) : *a;
    int cb = kNoCase ? foldAsciiLower(*b) : *b;
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
  }
  return 0;
}

}  // namespace

int wideCompare(const char16_t* a, const char16_t* b) {
  return wideCompareImpl<false>(a, b, SIZE_MAX);
}
int wideCompareN(const char16_t* a, const char16_t* b, size_t n) {
  return wideCompareImpl<false>(a, b, n);
}
int wideCompareNoCaseN(const char16_t* a, const char16_t* b, size_t n) {
  return wideCompareImpl<true>(a, b, n);
}

Utf16Buffer::Utf16Buffer(int32_t capacity) {
  if (capacity > 0) growTo(capacity);
}

Utf16Buffer::~Utf16Buffer() {
  qzFree(items_);
}

void Utf16Buffer::growTo(int64_t capacity) {
  if (capacity > 0x7FFFFFFF) QZgc::abortTooLargeAllocation();
  char16_t* fresh = allocUnitsPlain(static_cast<size_t>(capacity));
  std::memset(fresh, 0, static_cast<size_t>(capacity) * 2);
  if (items_) {
    std::memcpy(fresh, items_, static_cast<size_t>(count_) * 2);
    qzFree(items_);
  }
  items_ = fresh;
  capacity_ = static_cast<int32_t>(capacity);
}

void Utf16Buffer::push(char16_t unit) {
  if (count_ + 1 >= capacity_) growTo(capacity_ > 0 ? int64_t{capacity_} * 2 : 2);
  items_[count_++] = unit;
}

void Utf16Buffer::appendUnits(const char16_t* units, int32_t count) {
  if (count <= 0) return;
  if (int64_t{count_} + count >= capacity_) growTo(int64_t{count} + int64_t{capacity_} * 2);
  std::memcpy(items_ + count_, units, static_cast<size_t>(count) * 2);
  count_ += count;
}

}  // namespace coreplayer
