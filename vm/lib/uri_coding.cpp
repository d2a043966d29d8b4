// The package-level text and number functions (see the header).
#include "vm/lib/uri_coding.h"

#include <cmath>
#include <limits>

#include "vm/core/avm_core.h"
#include "vm/core/constant_strings.h"
#include "vm/core/exceptions.h"
#include "vm/core/number_conversion.h"
#include "vm/core/toplevel.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {

constexpr int32_t kInvalidURIError = 1052;
constexpr char kHex[] = "0123456789ABCDEF";

bool isAsciiAlnum(uint32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
bool inSet(uint32_t c, const char* members) {
  for (; *members; members++)
    if (c == static_cast<unsigned char>(*members)) return true;
  return false;
}
bool isUnreserved(uint32_t c) {
  return c < 128 && (isAsciiAlnum(c) || inSet(c, "-_.!~*'()"));
}
bool isReserved(uint32_t c) {
  return c < 128 && inSet(c, "#$&+,/:;=?@");
}
bool isEscapeSafe(uint32_t c) {
  return c < 128 && (isAsciiAlnum(c) || inSet(c, "@*_+-./"));
}
int32_t hexValue(uint32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int32_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<int32_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<int32_t>(c - 'a' + 10);
  return -1;
}
// The byte of the escape at position j ("%" and two hexadecimal digits), or -1.
int32_t escapedByte(const char16_t* s, int32_t length, int32_t j) {
  if (j + 2 >= length || s[j] != '%') return -1;
  int32_t high = hexValue(s[j + 1]), low = hexValue(s[j + 2]);
  return high < 0 || low < 0 ? -1 : high << 4 | low;
}
void putEscape(std::string* out, uint32_t byte) {
  out->push_back('%');
  out->push_back(kHex[byte >> 4 & 15]);
  out->push_back(kHex[byte & 15]);
}

}  // namespace

bool decodeUriUnits(const char16_t* s, int32_t length, bool component, bool supplementary,
                    std::u16string* out) {
  out->clear();
  out->reserve(static_cast<size_t>(length));
  for (int32_t j = 0; j < length; j++) {
    if (s[j] != '%') {
      out->push_back(s[j]);
      continue;
    }
    int32_t b = escapedByte(s, length, j);
    if (b < 0) return false;
    if (b < 0x80) {
      if (!component && isReserved(static_cast<uint32_t>(b)))
        out->append(s + j, 3);
      else
        out->push_back(static_cast<char16_t>(b));
      j += 2;
      continue;
    }
    int32_t n = 0;
    while (n < 8 && (b << n & 0x80)) n++;
    if (n < 2 || n > 4 || (n == 4 && !supplementary)) return false;
    uint32_t v = static_cast<uint32_t>(b) & (0x7Fu >> n);
    for (int32_t i = 1; i < n; i++) {
      int32_t next = escapedByte(s, length, j + 3 * i);
      if (next < 0 || (next & 0xC0) != 0x80) return false;
      v = v << 6 | static_cast<uint32_t>(next & 0x3F);
    }
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < kSmallest[n] || v > 0x10FFFF) return false;
    if (v > 0xFFFF) {
      out->push_back(static_cast<char16_t>(0xD800 + ((v - 0x10000) >> 10)));
      out->push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      out->push_back(static_cast<char16_t>(v));
    }
    j += 3 * n - 1;
  }
  return true;
}

bool encodeUriUnits(const char16_t* s, int32_t length, bool component, bool supplementary, std::string* out) {
  out->clear();
  for (int32_t k = 0; k < length; k++) {
    uint32_t c = s[k];
    if (isUnreserved(c) || (!component && isReserved(c))) {
      out->push_back(static_cast<char>(c));
      continue;
    }
    if (c >= 0xDC00 && c <= 0xDFFF) return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (k + 1 >= length || s[k + 1] < 0xDC00 || s[k + 1] > 0xDFFF) return false;
      // Without the bit the pair is not combined: the low unit then fails on its own.
      if (supplementary) c = 0x10000 + ((c - 0xD800) << 10) + (s[++k] - 0xDC00u);
    }
    if (c < 0x80) {
      putEscape(out, c);
    } else if (c < 0x800) {
      putEscape(out, 0xC0 | c >> 6);
      putEscape(out, 0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      putEscape(out, 0xE0 | c >> 12);
      putEscape(out, 0x80 | (c >> 6 & 0x3F));
      putEscape(out, 0x80 | (c & 0x3F));
    } else {
      putEscape(out, 0xF0 | c >> 18);
      putEscape(out, 0x80 | (c >> 12 & 0x3F));
      putEscape(out, 0x80 | (c >> 6 & 0x3F));
      putEscape(out, 0x80 | (c & 0x3F));
    }
  }
  return true;
}

void escapeUnits(const char16_t* s, int32_t length, std::string* out) {
  out->clear();
  for (int32_t k = 0; k < length; k++) {
    uint32_t u = s[k];
    if (isEscapeSafe(u)) {
      out->push_back(static_cast<char>(u));
    } else if (u > 0xFF) {
      out->push_back('%');
      out->push_back('u');
      for (int shift = 12; shift >= 0; shift -= 4) out->push_back(kHex[u >> shift & 15]);
    } else {
      putEscape(out, u);
    }
  }
}

void unescapeUnits(const char16_t* s, int32_t length, std::u16string* out) {
  out->clear();
  for (int32_t i = 0; i < length; i++) {
    if (s[i] != '%') {
      out->push_back(s[i]);
      continue;
    }
    bool wide = i < length - 5 && s[i + 1] == 'u';
    int32_t first = wide ? i + 2 : i + 1, digits = wide ? 4 : 2;
    uint32_t v = 0;
    bool ok = first + digits <= length;
    for (int32_t d = 0; ok && d < digits; d++) {
      int32_t h = hexValue(s[first + d]);
      ok = h >= 0;
      v = v << 4 | static_cast<uint32_t>(h < 0 ? 0 : h);
    }
    if (!ok) {
      out->push_back('%');
      continue;
    }
    out->push_back(static_cast<char16_t>(v));
    i = first + digits - 1;
  }
}

// ---- the package-level functions

namespace {

String* orNullText(Toplevel* toplevel, String* s) {
  return s ? s : toplevel->core()->constant(ConstantString::null);
}

bool supplementaryCharacters(Toplevel* toplevel) {
  return (toplevel->compatibilityBits() & kUriSupplementaryBit) != 0;
}

String* decode(Toplevel* toplevel, String* uri, bool component, const char* name) {
  StringUtf16Buffer units(orNullText(toplevel, uri));
  std::u16string out;
  if (!decodeUriUnits(units.c_str(), units.length(), component, supplementaryCharacters(toplevel), &out))
    toplevel->throwError(kURIErrorClass, kInvalidURIError, toplevel->core()->newStringLatin1(name));
  return toplevel->core()->newStringUTF16(out.data(), static_cast<int32_t>(out.size()));
}

String* encode(Toplevel* toplevel, String* uri, bool component, const char* name) {
  StringUtf16Buffer units(orNullText(toplevel, uri));
  std::string out;
  if (!encodeUriUnits(units.c_str(), units.length(), component, supplementaryCharacters(toplevel), &out))
    toplevel->throwError(kURIErrorClass, kInvalidURIError, toplevel->core()->newStringLatin1(name));
  return toplevel->core()->newStringLatin1(out.data(), static_cast<int32_t>(out.size()));
}

}  // namespace

String* globalDecodeURI(Toplevel* toplevel, String* uri) {
  return decode(toplevel, uri, false, "decodeURI");
}
String* globalDecodeURIComponent(Toplevel* toplevel, String* uri) {
  return decode(toplevel, uri, true, "decodeURIComponent");
}
String* globalEncodeURI(Toplevel* toplevel, String* uri) {
  return encode(toplevel, uri, false, "encodeURI");
}
String* globalEncodeURIComponent(Toplevel* toplevel, String* uri) {
  return encode(toplevel, uri, true, "encodeURIComponent");
}

String* globalEscape(Toplevel* toplevel, String* s) {
  StringUtf16Buffer units(orNullText(toplevel, s));
  std::string out;
  escapeUnits(units.c_str(), units.length(), &out);
  return toplevel->core()->newStringLatin1(out.data(), static_cast<int32_t>(out.size()));
}

String* globalUnescape(Toplevel* toplevel, String* s) {
  StringUtf16Buffer units(orNullText(toplevel, s));
  std::u16string out;
  unescapeUnits(units.c_str(), units.length(), &out);
  return toplevel->core()->newStringUTF16(out.data(), static_cast<int32_t>(out.size()));
}

bool globalIsNaN(Toplevel*, double n) {
  return std::isnan(n);
}
bool globalIsFinite(Toplevel*, double n) {
  return std::isfinite(n);
}

double globalParseInt(Toplevel* toplevel, String* s, int32_t radix) {
  StringUtf16Buffer units(orNullText(toplevel, s));
  return parseIntegerRadix(units.c_str(), units.length(), radix, false);
}

double globalParseFloat(Toplevel* toplevel, String* s) {
  StringUtf16Buffer units(orNullText(toplevel, s));
  double out;
  if (!parseDecimalNumber(units.c_str(), units.length(), &out, false))
    return std::numeric_limits<double>::quiet_NaN();
  return out;
}

bool globalBugzilla(Toplevel* toplevel, int32_t n) {
  int bit = n == 504525 ? 3 : n == 574600 ? 12 : n == 661330 ? 17 : -1;
  return bit >= 0 && (toplevel->compatibilityBits() >> bit & 1);
}

}  // namespace korvex
