// Number rules behind atoms: the exact ToInt32 path and decimal text. The shortest round-trip digits of a
// double come from std::to_chars; the layout (where the point and the exponent go) is the language's.
#include "vm/core/number_conversion.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace korvex {

int32_t doubleToInt32Slow(double d) {
  if (!std::isfinite(d) || d == 0) return 0;
  double b = std::floor(std::fabs(d));
  b = std::fmod(b, 4294967296.0);
  uint32_t u = static_cast<uint32_t>(b);
  if (d < 0) u = 0u - u;
  return static_cast<int32_t>(u);
}

int32_t formatUnsigned(uint32_t value, char* out) {
  char tmp[10];
  int32_t n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value);
  for (int32_t i = 0; i < n; i++) out[i] = tmp[n - 1 - i];
  return n;
}

int32_t formatInteger(int64_t value, char* out) {
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char tmp[20];
  int32_t n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  int32_t len = 0;
  if (value < 0) out[len++] = '-';
  while (n) out[len++] = tmp[--n];
  return len;
}

int32_t formatDoubleShortest(double value, char* out) {
  if (std::isnan(value)) {
    std::memcpy(out, "NaN", 3);
    return 3;
  }
  if (std::isinf(value)) {
    if (value > 0) {
      std::memcpy(out, "Infinity", 8);
      return 8;
    }
    std::memcpy(out, "-Infinity", 9);
    return 9;
  }
  if (value == 0) {
    out[0] = '0';
    return 1;
  }
  // Shortest digits in scientific form: d[.ddd]e±x.
  char sci[32];
  auto r = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
  const char* p = sci;
  const char* end = r.ptr;
  int32_t len = 0;
  if (*p == '-') {
    out[len++] = '-';
    p++;
  }
  char digits[20];
  int32_t k = 0;
  for (; p < end && *p != 'e'; p++)
    if (*p != '.') digits[k++] = *p;
  int32_t exponent = 0;
  std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
  int32_t n = exponent + 1;  // position of the decimal point relative to the digits
  if (k <= n && n <= 21) {
    for (int32_t i = 0; i < k; i++) out[len++] = digits[i];
    for (int32_t i = k; i < n; i++) out[len++] = '0';
  } else if (0 < n && n <= 21) {
    for (int32_t i = 0; i < n; i++) out[len++] = digits[i];
    out[len++] = '.';
    for (int32_t i = n; i < k; i++) out[len++] = digits[i];
  } else if (-6 < n && n <= 0) {
    out[len++] = '0';
    out[len++] = '.';
    for (int32_t i = n; i < 0; i++) out[len++] = '0';
    for (int32_t i = 0; i < k; i++) out[len++] = digits[i];
  } else {
    out[len++] = digits[0];
    if (k > 1) {
      out[len++] = '.';
      for (int32_t i = 1; i < k; i++) out[len++] = digits[i];
    }
    out[len++] = 'e';
    int32_t e = n - 1;
    out[len++] = e < 0 ? '-' : '+';
    len += formatUnsigned(static_cast<uint32_t>(e < 0 ? -e : e), out + len);
  }
  return len;
}

namespace {

bool isSpace(uint32_t c) {
  return c == 9 || c == 10 || c == 11 || c == 12 || c == 13 || c == 32 || c == 0xA0 || c == 0x2028 ||
         c == 0x2029 || c == 0xFEFF;
}

template <class Unit>
double parseText(const Unit* units, int32_t length) {
  int32_t start = 0, end = length;
  while (start < end && isSpace(units[start])) start++;
  while (end > start && isSpace(units[end - 1])) end--;
  if (start == end) return 0;
  // Only ASCII can make a number; copy it for the library parsers.
  char text[400];
  int32_t n = end - start;
  if (n <= 0 || n >= static_cast<int32_t>(sizeof text)) return std::nan("");
  for (int32_t i = 0; i < n; i++) {
    uint32_t c = units[start + i];
    if (c > 127) return std::nan("");
    text[i] = static_cast<char>(c);
  }
  text[n] = 0;
  const char* p = text;
  if (n > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    double v = 0;
    for (const char* q = p + 2; *q; q++) {
      int d = *q >= '0' && *q <= '9'                     ? *q - '0'
              : (*q | 0x20) >= 'a' && (*q | 0x20) <= 'f' ? (*q | 0x20) - 'a' + 10
                                                         : -1;
      if (d < 0) return std::nan("");
      v = v * 16 + d;
    }
    return v;
  }
  const char* body = p + (*p == '+' || *p == '-');
  if (std::strcmp(body, "Infinity") == 0) return *p == '-' ? -HUGE_VAL : HUGE_VAL;
  // A decimal literal: digits, one point, an optional exponent; no hexadecimal floats, no "inf" or "nan".
  bool digits = false;
  const char* q = body;
  while (*q >= '0' && *q <= '9') q++, digits = true;
  if (*q == '.') {
    q++;
    while (*q >= '0' && *q <= '9') q++, digits = true;
  }
  if (!digits) return std::nan("");
  if (*q == 'e' || *q == 'E') {
    q++;
    if (*q == '+' || *q == '-') q++;
    if (!(*q >= '0' && *q <= '9')) return std::nan("");
    while (*q >= '0' && *q <= '9') q++;
  }
  if (*q) return std::nan("");
  return std::strtod(p, nullptr);
}

}  // namespace

double parseNumberText(const uint8_t* units, int32_t length) {
  return parseText(units, length);
}
double parseNumberText(const char16_t* units, int32_t length) {
  return parseText(units, length);
}

}  // namespace korvex
