// The player's text converters between UTF-8, UTF-16 and the system code page, the byte-order-mark
// detector, zero-terminated UTF-16 helpers and a growable UTF-16 buffer. The player decodes UTF-8 by a
// lead-byte length table without checking continuation bytes (as content has always been read); see
// utf16.cpp for where that differs from the VM's converter. New buffers come from the fixed allocator
// (qzMalloc, freed with qzFree); sizes that overflow 32 bits end the process.
#pragma once

#include <cstddef>
#include <cstdint>

namespace coreplayer {

// The UTF-8 sequence length announced by a lead byte: 1 for 0x00..0xBF (a stray continuation byte counts
// as a sequence of its own), 2 for 0xC0..0xDF, 3 for 0xE0..0xEF, 4 for 0xF0..0xF7, 5 for 0xF8..0xFB,
// 6 for 0xFC..0xFF.
int utf8SequenceLength(uint8_t lead);

// Encodes one code point (U+FFFD for values above 0x10FFFF) into out (room for 4 bytes); answers the bytes.
int encodeUtf8CodePoint(uint32_t codePoint, char* out);
// `count` units to UTF-8 into out (outSize bytes, always zero-terminated when outSize > 0); answers the
// bytes written, or the bytes needed when out is null. When the next code point does not fit (with the
// terminator), out becomes "" and 0 is answered. Pairs give one code point; a high surrogate without its
// low one gives U+FFFD.
int32_t utf16ToUtf8Into(const char16_t* units, int32_t count, char* out, int32_t outSize);
// `length` bytes to UTF-16 into out (outCount units, zero-terminated); answers the units written, or the
// units needed when out is null (0 when the input ends inside a sequence). Surrogate values become U+FFFD,
// values above 0x10FFFF stop the conversion; a sequence cut by the end of the input ends it with the zero
// unit counted. A full output is cut with a zero unit.
int32_t utf8ToUtf16Into(const char* text, int32_t length, char16_t* out, int32_t outCount);

// A new zero-terminated unit buffer; null for null, or when a non-empty input produced nothing.
char16_t* utf8ToUtf16(const char* text);
// A new UTF-8 C string ("" for null or empty input); swapBytes first exchanges the bytes of every unit.
char* utf16ToUtf8(const char16_t* units, bool swapBytes);

// Text encodings of convertTextToUtf8.
enum TextEncoding : int {
  kTextUtf8 = 0,
  kTextUtf16Swapped = 1,  // UTF-16 in the other byte order than the host's
  kTextUtf16Host = 2,
  kTextSystemCodePage = 6,  // 3 to 6 go through the platform's code-page converter
};
// FE FF gives 1, EF BB BF gives 0, FF FE gives 2, anything else (or too few bytes) 6.
int detectEncoding(const uint8_t* bytes, size_t length);
// A new UTF-8 C string; for the UTF-16 encodings `text` is zero-terminated units. "" for null or empty.
char* convertTextToUtf8(const void* text, int encoding, int flag);
// Text with a byte of 0x80 or above is read as the system code page for version 6 and later when convert
// is set; otherwise copied. Null gives "".
char* toUtf8ForVersion(const char* text, int contentVersion, bool convert);
bool isAscii(const char* text);
// Whether the first `length` bytes are all below 0x80 (such bytes read the same as UTF-8 and as Latin-1).
bool isAscii(const uint8_t* bytes, size_t length);
bool isUtf16CodePage(int codePage);
// A new copy, with the bytes of every unit exchanged for code page 1201.
char16_t* copyUtf16(const char16_t* units, int codePage);

size_t wideStringLength(const char16_t* units);
// Copies through the terminator; answers dst.
char16_t* wideStringCopy(char16_t* dst, const char16_t* src);
int wideCompare(const char16_t* a, const char16_t* b);
int wideCompareN(const char16_t* a, const char16_t* b, size_t n);
// Only ASCII letters fold.
int wideCompareNoCaseN(const char16_t* a, const char16_t* b, size_t n);

// A C string copy on the fixed allocator (the memory of every converter result).
char* fixedDuplicate(const char* text, size_t length);
char16_t* allocUnitsPlain(size_t n);

class VexilString16;

// A growable UTF-16 buffer on the fixed allocator.
class Utf16Buffer {
 public:
  explicit Utf16Buffer(int32_t capacity);
  ~Utf16Buffer();
  Utf16Buffer(const Utf16Buffer&) = delete;
  Utf16Buffer& operator=(const Utf16Buffer&) = delete;

  void push(char16_t unit);
  void appendUnits(const char16_t* units, int32_t count);
  void appendString16(const VexilString16& s);

  const char16_t* items() const { return items_; }
  int32_t count() const { return count_; }
  int32_t capacity() const { return capacity_; }

 private:
  void growTo(int64_t capacity);
  char16_t* items_ = nullptr;
  int32_t capacity_ = 0;
  int32_t count_ = 0;
};

}  // namespace coreplayer
