// VexilString: the player's owned, growable, NUL-terminated 8-bit string with value semantics. It is unset
// (no data), the empty value (the shared static "" with capacity 1) or owned (a buffer from
// QZgc::systemAlloc). Copies copy the bytes; two strings never share a buffer. URLs, names, headers, file
// names and diagnostic lines of the player core are kept in it. The formatter lives in string_format.cpp,
// URL encoding in url_encoding.cpp.
#pragma once

#include <cstdarg>
#include <cstdint>

namespace coreplayer {

class VexilString {
 public:
  // Unset.
  VexilString() = default;
  // constructFromCString: assign with length -1.
  explicit VexilString(const char* s) { assign(s, -1); }
  // constructCopy.
  VexilString(const VexilString& other) { assignString(other); }
  VexilString(VexilString&& other) noexcept;
  ~VexilString() { clear(); }
  VexilString& operator=(const VexilString& other) { return assignString(other); }
  VexilString& operator=(VexilString&& other) noexcept;

  // Unset with `capacity` n and n zeroed bytes when n > 0; a negative n ends the process.
  static VexilString constructWithCapacity(int32_t n);

  // Copies the bytes before the first NUL among the first n (all of strlen for n < 0). A count of 0 gives
  // the empty value; the buffer is reused when the text fits, else replaced by one of exactly count + 1.
  VexilString& assign(const char* bytes, int32_t n);
  VexilString& assignCString(const char* s) { return assign(s, -1); }
  VexilString& assignString(const VexilString& other);
  // Frees an owned buffer (never the shared empty string) and gives the unset state.
  void clear();
  // As clear, after overwriting the whole buffer with zeros (for secrets such as passwords).
  void clearWiped();

  void appendChar(int c);
  // min(n, strlen(s)) bytes of s; nothing for a null s.
  void appendBytes(const char* s, int32_t n);
  void appendCString(const char* s);
  // Radix 2..36 (else nothing); a negative value is signed only in radix 10, else taken as unsigned 64-bit.
  void appendInteger(int64_t value, int radix);
  // Decimal text preceded by '0' characters (before the sign) up to width characters; never cut.
  void appendZeroPadded(int32_t value, int width);
  // The player's number text ("NaN", "Infinity", 15 significant digits).
  void appendNumber(double d);
  void appendThreeChars(const char* p) { appendRaw(p, 3); }
  void appendHexByte(uint8_t b);
  // Letters and digits unchanged, a space '+' when bit 0 of spaceToPlus is set, every other byte %XX.
  // Content of version 6 and later with useCodePage is first converted to the system code page.
  void appendUrlEncoded(const char* s, int version, int spaceToPlus, bool useCodePage);
  // The formatter: %% %2 %3 %b %c %d %f %p %s %x; any other directive is dropped with its '%'.
  void appendFormatV(const char* fmt, va_list args);
  void appendFormat(const char* fmt, ...);
  // clear, then the formatter: a format that produces nothing leaves the string unset.
  void format(const char* fmt, ...);

  // Cuts to n bytes when n, compared unsigned, is below the length.
  void truncate(int32_t n);
  // Bytes first..last inclusive (last -1: the last byte), unset when out of range; stops at a NUL.
  VexilString substring(int32_t first, int32_t last) const;
  // The byte at i as a signed 8-bit value; NaN out of range.
  double charCodeAt(int32_t i) const;
  void toUpperCase();
  void toLowerCase();

  // Byte-wise equality; an unset string equals only strings without data (not the empty value).
  static bool equals(const VexilString& a, const VexilString& b);
  static bool equalsCString(const VexilString& a, const char* s);
  // An unset string orders as "" (but is not less than the empty value).
  static bool lessThan(const VexilString& a, const VexilString& b);

  const char* data() const { return data_; }
  const char* c_str() const { return data_ ? data_ : ""; }
  int32_t length() const { return length_; }
  int32_t capacity() const { return capacity_; }
  bool isUnset() const { return data_ == nullptr; }
  bool isSharedEmpty() const { return data_ == sharedEmpty(); }
  static const char* sharedEmpty();

 private:
  // Appends n bytes that may include NULs (appendThreeChars), growth rule B.
  void appendRaw(const char* s, int32_t n);
  void grow(int64_t newCapacity);

  char* data_ = nullptr;
  int32_t length_ = 0;
  int32_t capacity_ = 0;
};

// A new C string (QZgc::systemAlloc) with every multi-byte UTF-8 sequence of str written as %XX per byte;
// single bytes pass, or with escapeAll only letters, digits, '-' and '.' pass. Null for a string of length 0.
char* escapeUtf8Text(const VexilString& str, bool escapeAll);

}  // namespace coreplayer
