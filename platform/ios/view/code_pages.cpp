// Code-page conversions over ICU's converters, and the built-in Windows-1252 table of kind 3. ICU stands in
// for the platform's string encodings: a conversion the platform would refuse (bytes that do not decode, a
// character Mac Roman has no byte for) stops ICU's converter too, so the fallbacks are the platform's.
// Every read is bounded by the text's own length: a sequence cut by the end of the text is one "?".
#include "platform/ios/view/code_pages.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

#include "player/core/util/c_string.h"
#include "player/core/util/code_page.h"
#include "player/core/util/utf16.h"
#include "vm/gc/fixed_malloc.h"

namespace ios {

namespace {

using coreplayer::allocCString;
using coreplayer::duplicateBytes;
using coreplayer::duplicateString;

// ICU takes 32-bit lengths; longer texts are not converted (the fallbacks answer for them).
constexpr size_t kMaxConvertible = size_t{INT32_MAX} / 4;

// The UTF-8 forms of the bytes 0x80..0x9F of Windows-1252; the five unassigned bytes stand for the C1
// control characters of the same value.
struct HighEntry {
  uint8_t length;
  uint8_t bytes[3];
};
using HighTable = std::array<HighEntry, 32>;

const HighTable& highTable() {
  static const HighTable table = [] {
    HighTable t{};
    for (int i = 0; i < 32; i++) {
      const char16_t c =
          coreplayer::kWindowsHighRange[i] ? coreplayer::kWindowsHighRange[i] : char16_t(0x80 + i);
      char encoded[4];
      t[i].length = uint8_t(coreplayer::encodeUtf8CodePoint(c, encoded));
      std::memcpy(t[i].bytes, encoded, t[i].length);
    }
    return t;
  }();
  return table;
}

struct ConverterClose {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterClose>;

Converter openNamed(const char* name) {
  UErrorCode error = U_ZERO_ERROR;
  UConverter* c = ucnv_open(name, &error);
  if (U_FAILURE(error)) return nullptr;
  return Converter(c);
}

// The converter of a Windows code page number; Mac Roman for a number ICU does not know.
Converter openCodePage(int32_t codePage) {
  for (const char* prefix : {"windows-", "ibm-"}) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%d", prefix, codePage);
    if (Converter c = openNamed(name)) return c;
  }
  return openNamed("macintosh");
}

// Makes the converter stop at the first byte that does not decode and at the first character without a
// byte, as the platform's conversions fail there.
void stopOnErrors(UConverter* c) {
  UErrorCode error = U_ZERO_ERROR;
  ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
  error = U_ZERO_ERROR;
  ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
}

char16_t* allocUnits(size_t count) {
  return static_cast<char16_t*>(QZgc::systemAlloc(count * sizeof(char16_t)));
}

// Zero-terminated units, with the bytes of each swapped when asked.
char16_t* copyUnits(const char16_t* units, size_t count, bool swap) {
  char16_t* out = allocUnits(count + 1);
  for (size_t i = 0; i < count; i++) out[i] = swap ? char16_t(units[i] >> 8 | units[i] << 8) : units[i];
  out[count] = 0;
  return out;
}

// UTF-8 bytes to a new zero-terminated unit buffer (the player's decoder, on the system allocator). UTF-16
// never needs more units than UTF-8 has bytes; a sequence cut by the end of the text counts the zero unit
// the decoder writes for it, so the buffer has room for one more.
char16_t* utf8ToUnits(const char* text, size_t length) {
  if (length > kMaxConvertible) length = 0;
  const int32_t capacity = int32_t(length) + 2;
  char16_t* out = allocUnits(size_t(capacity));
  const int32_t n = coreplayer::utf8ToUtf16Into(text, int32_t(length), out, capacity);
  out[n < capacity ? n : capacity - 1] = 0;
  return out;
}

// Units to a new UTF-8 C string of the system allocator.
char* unitsToUtf8(const char16_t* units, size_t count) {
  if (count > kMaxConvertible) count = 0;
  const int32_t needed = coreplayer::utf16ToUtf8Into(units, int32_t(count), nullptr, 0);
  char* out = allocCString(size_t(needed) + 1);
  coreplayer::utf16ToUtf8Into(units, int32_t(count), out, needed + 1);
  return out;
}

// Bytes of an 8-bit or multi-byte converter to units; false when a byte does not decode. One unit per
// byte is room enough for nearly every code page; the rare text that needs more is measured first.
bool decodeWith(UConverter* c, const char* bytes, size_t length, char16_t** out, int32_t* count) {
  if (length > kMaxConvertible) return false;
  stopOnErrors(c);
  int32_t capacity = int32_t(length) + 1;
  for (int attempt = 0; attempt < 2; attempt++) {
    char16_t* units = allocUnits(size_t(capacity));
    UErrorCode error = U_ZERO_ERROR;
    const int32_t n =
        ucnv_toUChars(c, reinterpret_cast<UChar*>(units), capacity, bytes, int32_t(length), &error);
    if (U_SUCCESS(error) && n < capacity) {
      units[n] = 0;
      *out = units;
      *count = n;
      return true;
    }
    QZgc::systemFree(units);
    if (error != U_BUFFER_OVERFLOW_ERROR && error != U_STRING_NOT_TERMINATED_WARNING) return false;
    capacity = n + 1;
  }
  return false;
}

bool isAllAscii(const char* text, size_t length) {
  for (size_t i = 0; i < length; i++) {
    if (uint8_t(text[i]) >= 0x80) return false;
  }
  return true;
}

char* windows1252ToUtf8(const uint8_t* text, size_t length) {
  // At most three bytes per input byte, and the NUL.
  char* out = allocCString(length * 3 + 1);
  size_t n = 0;
  for (size_t i = 0; i < length; i++) {
    const uint8_t b = text[i];
    if (b < 0x80) {
      out[n++] = char(b);
    } else if (b < 0xA0) {
      const HighEntry& e = highTable()[b - 0x80];
      std::memcpy(out + n, e.bytes, e.length);
      n += e.length;
    } else {
      out[n++] = char(0xC0 | b >> 6);
      out[n++] = char(0x80 | (b & 0x3F));
    }
  }
  out[n] = 0;
  return out;
}

char* utf8ToWindows1252(const uint8_t* text, size_t length) {
  char* out = allocCString(length + 1);
  size_t n = 0;
  size_t i = 0;
  while (i < length) {
    const uint8_t c = text[i];
    if (c < 0xC1) {
      out[n++] = char(c);
      i++;
    } else if (c <= 0xC3) {
      if (i + 1 >= length) {
        out[n++] = '?';
        break;
      }
      out[n++] = char(uint8_t(c << 6 | (text[i + 1] & 0x3F)));
      i += 2;
    } else {
      const HighTable& table = highTable();
      int match = -1;
      for (int k = 0; k < 32 && match < 0; k++) {
        const HighEntry& e = table[k];
        if (e.bytes[0] == c && i + e.length <= length && std::memcmp(text + i, e.bytes, e.length) == 0)
          match = k;
      }
      if (match >= 0) {
        out[n++] = char(0x80 + match);
        i += table[match].length;
      } else {
        // A sequence the table does not hold, or one that the end of the text cuts: one "?".
        out[n++] = '?';
        i += size_t(coreplayer::utf8SequenceLength(c));
      }
    }
  }
  out[n] = 0;
  return out;
}

char* utf8ToMacRoman(const char* text, size_t length) {
  if (length > kMaxConvertible) return duplicateString("");
  Converter mac = openNamed("macintosh");
  if (!mac) return duplicateString("");
  stopOnErrors(mac.get());
  std::unique_ptr<char16_t, decltype(&QZgc::systemFree)> units(utf8ToUnits(text, length), &QZgc::systemFree);
  const size_t count = coreplayer::wideStringLength(units.get());
  // Mac Roman is one byte per unit, so the input length bounds the output.
  char* out = allocCString(length + 1);
  UErrorCode error = U_ZERO_ERROR;
  const int32_t n = ucnv_fromUChars(mac.get(), out, int32_t(length + 1),
                                    reinterpret_cast<const UChar*>(units.get()), int32_t(count), &error);
  if (U_FAILURE(error)) {
    QZgc::systemFree(out);
    return duplicateString("");
  }
  out[n] = 0;
  return out;
}

}  // namespace

char* convertUtf16ToCodePage(const char16_t* text, int32_t codePage) {
  if (!text) return nullptr;
  const size_t count = coreplayer::wideStringLength(text);
  if (coreplayer::isUtf16CodePage(codePage))
    return reinterpret_cast<char*>(copyUnits(text, count, codePage == 1201));
  if (count > 0 && count <= kMaxConvertible) {
    if (Converter c = openCodePage(codePage)) {
      UErrorCode error = U_ZERO_ERROR;
      // Characters without a byte become "?" (converters that cannot take it keep their own substitute).
      ucnv_setSubstChars(c.get(), "?", 1, &error);
      // The converter's longest form of every unit is room enough, so one pass converts.
      const size_t capacity = size_t(UCNV_GET_MAX_BYTES_FOR_STRING(count, ucnv_getMaxCharSize(c.get()))) + 1;
      if (capacity <= size_t{INT32_MAX}) {
        char* out = allocCString(capacity);
        error = U_ZERO_ERROR;
        const int32_t n = ucnv_fromUChars(c.get(), out, int32_t(capacity),
                                          reinterpret_cast<const UChar*>(text), int32_t(count), &error);
        if (U_SUCCESS(error) && n > 0 && size_t(n) < capacity) {
          out[n] = 0;
          return out;
        }
        QZgc::systemFree(out);
      }
    }
  }
  return unitsToUtf8(text, count);
}

char16_t* convertCodePageToUtf16(const char* bytes, int32_t codePage) {
  if (!bytes) return nullptr;
  if (coreplayer::isUtf16CodePage(codePage)) {
    // The units may sit at any byte address: each is read through a copy.
    size_t count = 0;
    for (char16_t u = 1;; count++) {
      std::memcpy(&u, bytes + 2 * count, sizeof u);
      if (u == 0) break;
    }
    char16_t* out = allocUnits(count + 1);
    std::memcpy(out, bytes, count * sizeof(char16_t));
    out[count] = 0;
    if (codePage == 1201) {
      for (size_t i = 0; i < count; i++) out[i] = char16_t(out[i] >> 8 | out[i] << 8);
    }
    return out;
  }
  const size_t length = std::strlen(bytes);
  char16_t* units = nullptr;
  int32_t count = 0;
  if (Converter c = openCodePage(codePage)) {
    if (decodeWith(c.get(), bytes, length, &units, &count)) return units;
  }
  return utf8ToUnits(bytes, length);
}

int32_t systemCodePage() {
  return kMacRomanCodePage;
}

char* convertEightBitToUtf8(const char* text, int kind, uint32_t flags) {
  if (!text || !*text || kind < kKindWindows1252 || kind > kKindNative) return duplicateString("");
  const size_t length = std::strlen(text);
  if (kind == kKindWindows1252) return windows1252ToUtf8(reinterpret_cast<const uint8_t*>(text), length);
  if (isAllAscii(text, length)) return duplicateBytes(text, length);
  const bool latin1 = kind == kKindWindowsLatin1 || (kind == kKindNative && (flags & kWindowsFlag));
  Converter c = openNamed(latin1 ? "windows-1252" : "macintosh");
  char16_t* units = nullptr;
  int32_t count = 0;
  if (!c || !decodeWith(c.get(), text, length, &units, &count)) return duplicateString("");
  char* out = unitsToUtf8(units, size_t(count));
  QZgc::systemFree(units);
  return out;
}

char* convertUtf8ToEightBit(const char* text, int kind, uint32_t flags) {
  if (!text) return duplicateString("");
  const size_t length = std::strlen(text);
  if ((flags & kWindowsFlag) || kind == kKindWindows1252 || kind == kKindWindowsLatin1)
    return utf8ToWindows1252(reinterpret_cast<const uint8_t*>(text), length);
  return utf8ToMacRoman(text, length);
}

char* convertUtf8ToNative(const char* text, uint32_t flags) {
  if (!text || !*text) return duplicateString("");
  const size_t length = std::strlen(text);
  if (isAllAscii(text, length)) return duplicateBytes(text, length);
  return convertUtf8ToEightBit(text, kKindNative, flags);
}

void installCodePageConverters() {
  static const coreplayer::CodePageConverters converters = {&convertCodePageToUtf16, &convertUtf16ToCodePage};
  coreplayer::setCodePageConverters(&converters);
}

}  // namespace ios
