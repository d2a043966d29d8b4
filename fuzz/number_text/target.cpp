// Fuzzes the player's number and text conversions with arbitrary bytes: the integer parsers in every radix
// (8-bit and UTF-16), text to number in both modes, and number to text of the parsed value and of the raw
// bytes read as a double. Checks that nothing reads out of bounds, that failures leave the output alone,
// that the text fits the fixed buffers, that the player's UTF-8 decoder agrees with its own count, and runs
// the code-page conversion and the percent-encoders over the same text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "player/core/util/code_page.h"
#include "player/core/util/number_text.h"
#include "player/core/util/utf16.h"
#include "player/core/util/vexil_string.h"
#include "vm/gc/fixed_malloc.h"

using namespace coreplayer;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void checkNumberText(double value) {
  char buffer[32];
  int len = numberToTextInto(buffer, value);
  check(len > 0 && len < 24 && std::strlen(buffer) == static_cast<size_t>(len));
  char16_t wide[32];
  numberToText16(wide, value);
  for (int i = 0; i <= len; i++) check(wide[i] == static_cast<uint8_t>(buffer[i]));
  // Every finite text parses back (to a nearby value: 15 digits are not enough for a round trip).
  if (std::isfinite(value)) {
    double back = 0;
    check(textToNumber(buffer, &back, true));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  const char* s = text.c_str();
  std::vector<char16_t> units(size / 2 + 1, 0);
  for (size_t i = 0; i + 1 < size; i += 2) units[i / 2] = static_cast<char16_t>(data[i] | (data[i + 1] << 8));

  int radix = size ? data[0] % 40 : 10;
  for (bool strict : {false, true}) {
    int32_t out = 0x5A5A5A5A;
    bool ok = parseIntegerRadix(s, &out, radix, strict);
    if (radix < 2 || radix > 36) check(!ok && out == 0x5A5A5A5A);
    parseIntegerRadix16(units.data(), &out, radix, strict);

    double number = 1234.5;
    if (textToNumber(s, &number, strict)) {
      checkNumberText(number);
    } else {
      check(number == 1234.5);
    }
  }
  if (size >= 8) {
    double raw;
    std::memcpy(&raw, data, 8);
    checkNumberText(raw);
    int64_t whole;
    std::memcpy(&whole, data, 8);
    if (char* digits = integerToStringRadix(whole, 2 + data[0] % 35)) {
      check(std::strlen(digits) <= 65);
      QZgc::systemFree(digits);
    }
  }

  // The player's UTF-8 decoder: the count agrees with the conversion, and a short buffer stays in bounds.
  int32_t length = static_cast<int32_t>(size);
  int32_t needed = utf8ToUtf16Into(s, length, nullptr, 0);
  std::vector<char16_t> decoded(static_cast<size_t>(length) + 2, 0xEEEE);
  int32_t got = utf8ToUtf16Into(s, length, decoded.data(), length + 1);
  check(got >= 0 && got <= length + 1);
  if (needed > 0) check(got == needed);
  int32_t small = length / 3;
  std::vector<char16_t> shortBuffer(static_cast<size_t>(small) + 1, 0xEEEE);
  check(utf8ToUtf16Into(s, length, shortBuffer.data(), small) <= small);
  check(shortBuffer[small] == 0xEEEE);

  // And the encoder on the same bytes read as units.
  int32_t count = static_cast<int32_t>(size / 2);
  int32_t bytes = utf16ToUtf8Into(units.data(), count, nullptr, 0);
  std::vector<char> encoded(static_cast<size_t>(bytes) + 1);
  check(utf16ToUtf8Into(units.data(), count, encoded.data(), bytes + 1) == bytes);
  if (bytes > 0) check(utf16ToUtf8Into(units.data(), count, encoded.data(), bytes) == 0 && encoded[0] == 0);

  // The percent-encoders and the code-page conversion on the same text.
  char* codePage = utf8ToSystemCodePage(s);
  check(std::strlen(codePage) <= std::strlen(s));
  QZgc::systemFree(codePage);
  VexilString encoded8;
  encoded8.appendUrlEncoded(s, 6, 1, size & 1);
  check(encoded8.length() <= 3 * static_cast<int32_t>(std::strlen(s)));
  if (char* escaped = escapeUtf8Text(VexilString(s), size & 2)) {
    check(std::strlen(escaped) <= 3 * std::strlen(s));
    QZgc::systemFree(escaped);
  }
  return 0;
}
