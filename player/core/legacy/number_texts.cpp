#include "player/core/legacy/number_texts.h"

#include <limits>

#include "player/core/util/number_text.h"

namespace coreplayer {

namespace {

const char* afterSign(const char* text) {
  return *text == '-' || *text == '+' ? text + 1 : text;
}

}  // namespace

bool isHexPrefixed(const char* text) {
  const char* p = afterSign(text);
  return p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
}

bool isOctalText(const char* text) {
  const char* p = afterSign(text);
  if (*p++ != '0') return false;
  for (; *p; p++) {
    if (*p < '0' || *p > '7') return false;
  }
  return true;
}

double parseRadixInteger(const char* text, int radix) {
  if (radix < 2 || radix > 36) return std::numeric_limits<double>::quiet_NaN();
  const bool negative = *text == '-';
  const char* p = afterSign(text);
  double sum = 0;
  bool digit = false;
  for (int d; (d = digitValue36(static_cast<unsigned char>(*p))) >= 0 && d < radix; p++) {
    sum = sum * radix + d;
    digit = true;
  }
  if (!digit) return std::numeric_limits<double>::quiet_NaN();
  return negative ? -sum : sum;
}

const char* findLastOfTwo(char a, char b, const char* text) {
  const char* last = nullptr;
  for (const char* p = text; *p; p++) {
    if (*p == a || *p == b) last = p;
  }
  return last;
}

const char16_t* findLastOfTwo16(char16_t a, char16_t b, const char16_t* text) {
  const char16_t* last = nullptr;
  for (const char16_t* p = text; *p; p++) {
    if (*p == a || *p == b) last = p;
  }
  return last;
}

}  // namespace coreplayer
