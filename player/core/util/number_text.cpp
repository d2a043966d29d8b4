// Number <-> text conversions of the player core. The digit generation multiplies the mantissa by ten and
// takes integer parts, rounding on a sixteenth digit; text to number sums digit * 10^p terms from the most
// significant digit. Both use scaleByPowerOfTen, never pow or the C library's conversions, so results do
// not depend on the library or the locale.
#include "player/core/util/number_text.h"

#include <cmath>
#include <cstring>

#include "player/core/util/c_string.h"

namespace coreplayer {

namespace {

bool isSpaceUnit(uint32_t c) {
  return c == 9 || c == 10 || c == 13 || c == 32;
}

template <typename Unit>
const Unit* skipSpaceImpl(const Unit* text) {
  while (isSpaceUnit(static_cast<uint32_t>(*text))) text++;
  return text;
}

// Digits accumulate in unsigned 32 bits so that the wrap-around of long inputs is defined.
template <typename Unit>
bool parseIntegerImpl(const Unit* text, int32_t* out, int radix, bool strict) {
  if (radix < 2 || radix > 36 || !text) return false;
  text = skipSpaceImpl(text);
  bool negative = false;
  if (*text == '-' || *text == '+') negative = *text++ == '-';
  if (*text == 0) return false;
  uint32_t value = 0;
  bool sawDigit = false;
  for (; *text; text++) {
    uint32_t c = static_cast<uint32_t>(*text);
    int d = c < 128 ? digitValue36(static_cast<int>(c)) : -1;
    if (d < 0 || d >= radix) {
      if (strict) return false;
      *out = static_cast<int32_t>(negative ? 0u - value : value);
      return sawDigit;
    }
    value = value * static_cast<uint32_t>(radix) + static_cast<uint32_t>(d);
    sawDigit = true;
  }
  *out = static_cast<int32_t>(negative ? 0u - value : value);
  return true;
}

// Digits of |value|, least significant first, then reversed in place; answers the length.
template <typename Unit>
int formatInteger(int64_t value, int radix, Unit* out) {
  if (value == 0) {
    out[0] = '0';
    out[1] = 0;
    return 1;
  }
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char scratch[72];
  int n = 0;
  while (magnitude) {
    scratch[n++] = "0123456789abcdefghijklmnopqrstuvwxyz"[magnitude % static_cast<uint64_t>(radix)];
    magnitude /= static_cast<uint64_t>(radix);
  }
  int len = 0;
  if (value < 0) out[len++] = '-';
  while (n > 0) out[len++] = static_cast<Unit>(scratch[--n]);
  out[len] = 0;
  return len;
}

constexpr int kDigits = 15;

}  // namespace

const char* skipSpace(const char* text) {
  return skipSpaceImpl(text);
}
const char16_t* skipSpace16(const char16_t* text) {
  return skipSpaceImpl(text);
}

const char* parseSign(const char* text, bool* negative) {
  *negative = false;
  if (*text == '-' || *text == '+') *negative = *text++ == '-';
  return text;
}

int digitValue36(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return -1;
}

bool parseIntegerRadix(const char* text, int32_t* out, int radix, bool strict) {
  return parseIntegerImpl(text, out, radix, strict);
}
bool parseIntegerRadix16(const char16_t* text, int32_t* out, int radix, bool strict) {
  return parseIntegerImpl(text, out, radix, strict);
}

char* integerToStringRadix(int64_t value, int radix) {
  if (radix < 2 || radix > 36) return nullptr;
  char buffer[72];
  int len = formatInteger(value, radix, buffer);
  return duplicateBytes(buffer, static_cast<size_t>(len));
}

bool integerToText16(int32_t value, char16_t* buffer, int radix) {
  if (radix < 2 || radix > 36) return false;
  formatInteger(value, radix, buffer);
  return true;
}

double scaleByPowerOfTen(int32_t n, double x) {
  bool divide = n < 0;
  uint32_t bits = divide ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  double factor = 10;
  for (; bits; bits >>= 1, factor *= factor) {
    if (bits & 1) x = divide ? x / factor : x * factor;
  }
  return x;
}

int numberToTextInto(char* out, double value) {
  if (std::isnan(value)) return static_cast<int>(std::strlen(std::strcpy(out, "NaN")));
  if (std::isinf(value))
    return static_cast<int>(std::strlen(std::strcpy(out, value > 0 ? "Infinity" : "-Infinity")));
  if (value > -2147483648.0 && value <= 2147483647.0 && value == std::floor(value)) {
    return formatInteger(static_cast<int64_t>(value), 10, out);
  }
  int len = 0;
  double x = value;
  if (x < 0) {
    out[len++] = '-';
    x = -x;
  }
  int k;
  std::frexp(x, &k);
  int n = static_cast<int>(std::round((k - 1) * 0.301029995663981));
  double e = scaleByPowerOfTen(-n, x);
  if (static_cast<int>(e) == 0) {
    e = scaleByPowerOfTen(1 - n, x);
    n--;
  } else if (e >= 10) {
    e = scaleByPowerOfTen(-n - 1, x);
    n++;
  }

  char digits[kDigits];
  for (int i = 0; i < kDigits; i++) {
    int d = static_cast<int>(e);
    // A mantissa a rounding error away from 10 (or below 0) must still give a decimal digit.
    d = d < 0 ? 0 : d > 9 ? 9 : d;
    digits[i] = static_cast<char>('0' + d);
    e = (e - d) * 10;
  }
  if (static_cast<int>(e) >= 5) {
    int i = kDigits - 1;
    for (; i >= 0 && digits[i] == '9'; i--) digits[i] = '0';
    if (i >= 0) {
      digits[i]++;
    } else {
      // Carried out of the first digit: the text is a 1 followed by zeros, one decade up.
      digits[0] = '1';
      n++;
    }
  }
  int significant = kDigits;
  while (significant > 1 && digits[significant - 1] == '0') significant--;

  if (n >= 0 && n <= 14) {
    int whole = n + 1;
    for (int i = 0; i < whole; i++) out[len++] = digits[i];
    if (significant > whole) {
      out[len++] = '.';
      for (int i = whole; i < significant; i++) out[len++] = digits[i];
    }
  } else if (n >= -5 && n <= -1) {
    out[len++] = '0';
    out[len++] = '.';
    for (int i = 0; i < -n - 1; i++) out[len++] = '0';
    for (int i = 0; i < significant; i++) out[len++] = digits[i];
  } else {
    out[len++] = digits[0];
    if (significant > 1) {
      out[len++] = '.';
      for (int i = 1; i < significant; i++) out[len++] = digits[i];
    }
    out[len++] = 'e';
    if (n > 0) out[len++] = '+';
    len += formatInteger(n, 10, out + len);
  }
  out[len] = 0;
  return len;
}

char* numberToText(double value) {
  char buffer[32];
  int len = numberToTextInto(buffer, value);
  return duplicateBytes(buffer, static_cast<size_t>(len));
}

void numberToText16(char16_t* buffer, double value) {
  char text[32];
  int len = numberToTextInto(text, value);
  for (int i = 0; i <= len; i++) buffer[i] = static_cast<uint8_t>(text[i]);
}

bool textToNumber(const char* text, double* out, bool strict) {
  const char* p = skipSpace(text);
  bool negative = false;
  p = parseSign(p, &negative);
  const char* mantissa = p;
  int64_t before = 0, after = 0;
  while (*p >= '0' && *p <= '9') p++, before++;
  if (*p == '.') {
    p++;
    while (*p >= '0' && *p <= '9') p++, after++;
  }
  if (before == 0 && after == 0) return false;
  // The exponent saturates: beyond +-100000 every non-zero term is already infinite or zero.
  int64_t exponent = 0;
  if (*p == 'e' || *p == 'E') {
    p++;
    bool expNegative = false;
    p = parseSign(p, &expNegative);
    while (*p >= '0' && *p <= '9') {
      if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
      p++;
    }
    if (expNegative) exponent = -exponent;
  }
  if (strict && *p != 0) return false;

  int64_t power = before - 1 + exponent;
  double sum = 0;
  for (const char* d = mantissa;; d++) {
    if (*d == '.') continue;
    if (*d < '0' || *d > '9') break;
    // A zero digit adds nothing; scaling it by an infinite factor would give NaN instead.
    if (*d != '0') {
      int32_t clamped = power > 400000 ? 400000 : power < -400000 ? -400000 : static_cast<int32_t>(power);
      sum += scaleByPowerOfTen(clamped, static_cast<double>(*d - '0'));
    }
    power--;
  }
  *out = negative ? -sum : sum;
  return true;
}

}  // namespace coreplayer
