// Numbers to text and back, as the language's ToString, toFixed, toPrecision, toExponential, radix text,
// ToNumber, parseInt and parseFloat give them.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "vm/core/number_conversion.h"

namespace korvex {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string format(double d, int32_t mode, int32_t precision, bool flag = true) {
  char buf[kDoubleTextCapacity];
  return std::string(buf, formatDouble(d, mode, precision, buf, flag));
}
std::string shortest(double d) {
  char buf[32];
  return std::string(buf, formatDoubleShortest(d, buf));
}
double toNumber(const std::string& s) {
  return stringToNumber(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int32_t>(s.size()));
}
double toNumber16(const std::u16string& s) {
  return stringToNumber(s.data(), static_cast<int32_t>(s.size()));
}
double parseFloatOf(const std::string& s) {
  double out;
  return parseDecimalNumber(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int32_t>(s.size()), &out,
                            false)
             ? out
             : kNaN;
}
double parseIntOf(const std::string& s, int32_t radix) {
  return parseIntegerRadix(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int32_t>(s.size()), radix,
                           false);
}
bool sameDouble(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

// The language's layout of std::to_chars' shortest digits, for magnitudes below 1e21.
std::string referenceShortest(double d) {
  int32_t i;
  if (doubleIsInt32Atom(d, &i)) return std::to_string(i);
  char sci[40];
  auto r = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific);
  std::string text(sci, r.ptr);
  std::string out;
  size_t p = 0;
  if (text[0] == '-') out += '-', p = 1;
  std::string digits;
  for (; text[p] != 'e'; p++)
    if (text[p] != '.') digits += text[p];
  int k = std::stoi(text.substr(p + 1)) + 1;
  int n = static_cast<int>(digits.size());
  if (k >= 1 && k <= 21) {
    out += digits.substr(0, std::min(n, k)) + std::string(k > n ? k - n : 0, '0');
    if (n > k) out += "." + digits.substr(k);
  } else if (k <= 0 && k >= -5) {
    out += "0." + std::string(-k, '0') + digits;
  } else {
    out += digits.substr(0, 1) + (n > 1 ? "." + digits.substr(1) : "") + "e" + (k - 1 < 0 ? "-" : "+") +
           std::to_string(std::abs(k - 1));
  }
  return out;
}

TEST(NumberToString, ShortestDigitsAgreeWithToCharsBelow1e21) {
  std::mt19937_64 random(20261216);
  for (int n = 0; n < 100000; n++) {
    uint64_t bits = random();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    // Magnitudes from the subnormals up to below 1e21, and a share of plain decimal fractions.
    if (!std::isfinite(d) || std::fabs(d) >= 1e21) d = std::fmod(std::fabs(d), 1e21) * (bits >> 63 ? -1 : 1);
    if (n % 4 == 0) d = static_cast<double>(static_cast<int64_t>(bits % 2000000001) - 1000000000) / 1000.0;
    if (std::isnan(d)) continue;
    std::string text = shortest(d);
    ASSERT_EQ(text, referenceShortest(d)) << std::hexfloat << d;
    ASSERT_TRUE(sameDouble(toNumber(text), d == 0 ? 0.0 : d)) << text;
  }
}

// The shortest text of d as written and as the big-integer generator alone writes it.
void shortestAgainstExact(double d) {
  char fast[32];
  char exact[32];
  std::string a(fast, formatDoubleShortest(d, fast));
  ASSERT_EQ(a, std::string(exact, formatDoubleShortestExact(d, exact))) << std::hexfloat << d;
}

// The fast digit path against the big-integer generator it stands in for, over every magnitude: random bit
// patterns, the powers of two (whose lower neighbour is nearer), the subnormals and short decimal fractions.
TEST(NumberToString, FastShortestDigitsEqualTheExactGenerator) {
  std::mt19937_64 random(20261218);
  auto check = shortestAgainstExact;
  for (int e = -1074; e <= 1023; e++) {
    double power = std::ldexp(1.0, e);
    check(power);
    check(std::nextafter(power, 0.0));
    check(-std::nextafter(power, kInf));
  }
  for (int n = 0; n < 200000; n++) {
    uint64_t bits = random();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    if (n % 5 == 0) d = static_cast<double>(static_cast<int64_t>(bits % 2000000001) - 1000000000) / 1e4;
    if (n % 5 == 1) d = std::ldexp(static_cast<double>(bits >> 12), -1074);  // subnormals
    if (!std::isfinite(d)) continue;
    check(d);
  }
  for (double d : {0.0, -0.0, 5e-324, 1.7976931348623157e308, 1e21, 1e22, 123456789012345680000.0, 0.1, 1e-7,
                   kInf, -kInf, kNaN})
    check(d);
}

// Decimals of few places (the integer path for them) against the big-integer generator: every count of places
// up to beyond the path's reach and every digit count, the doubles just beside each (whose shortest text is
// long), halves and other ties of the next place, and integers from 2^31 to 2^53 and just past it.
TEST(NumberToString, ShortDecimalsAndTheirNeighboursEqualTheExactGenerator) {
  std::mt19937_64 random(20261220);
  auto check = shortestAgainstExact;
  const double powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13};
  for (int places = 1; places <= 13; places++) {
    for (int digits = 1; digits <= 17; digits++) {
      for (int n = 0; n < 200; n++) {
        uint64_t limit = 1;
        for (int i = 0; i < digits; i++) limit *= 10;
        uint64_t m = random() % limit;
        double d = static_cast<double>(m) / powers[places];
        for (double x :
             {d, std::nextafter(d, 0.0), std::nextafter(d, kInf), -d, d + 5 / powers[places] / 10}) {
          check(x);
          if (HasFatalFailure()) return;
        }
      }
    }
  }
  // Binary fractions of the last few places of large magnitudes: two decimals of the next place can lie
  // equally near and both read back (n + 1/4 near 2^50: n.2 and n.3).
  for (int e = 20; e <= 52; e++) {
    for (int n = 0; n < 300; n++) {
      int k = 1 + static_cast<int>(random() % static_cast<uint64_t>(53 - e));
      double whole = std::ldexp(1.0, e - 1) + static_cast<double>(random() % (uint64_t{1} << (e - 1)));
      double d = whole + std::ldexp(static_cast<double>(2 * (random() % (uint64_t{1} << (k - 1))) + 1), -k);
      check(d);
      if (HasFatalFailure()) return;
    }
  }
  for (int n = 0; n < 20000; n++) {
    double d =
        static_cast<double>((uint64_t{1} << 31) + random() % ((uint64_t{1} << 53) - (uint64_t{1} << 31)));
    for (double x : {d, d + 0.5, d * 2, std::ldexp(1.0, 53) + static_cast<double>(2 * (n % 1000))}) {
      check(x);
      if (HasFatalFailure()) return;
    }
  }
}

// Decimals of p places where the binary unit is about as long as 10^-p (where one decimal of p places or two
// can lie within a unit), with their neighbours and the halves of their next place: the guess of the places
// is taken alone only where a unit holds at most one decimal of p places.
TEST(NumberToString, DecimalsWhosePlaceIsNearTheBinaryUnitEqualTheExactGenerator) {
  std::mt19937_64 random(20261221);
  auto check = shortestAgainstExact;
  for (int places = 1; places <= 10; places++) {
    double power = std::pow(10.0, places);
    // The unit is 2^(e - 52) for a value in [2^e, 2^(e + 1)); it equals 10^-places near e = 52 - places
    // log2 10.
    int middle = 52 - static_cast<int>(std::ceil(places * std::log2(10.0)));
    for (int e = middle - 2; e <= middle + 2; e++) {
      for (int n = 0; n < 400; n++) {
        double whole = std::ldexp(1.0, e) + static_cast<double>(random() % (uint64_t{1} << std::min(e, 40)));
        double d = std::floor(whole) + static_cast<double>(random() % static_cast<uint64_t>(power)) / power;
        for (double x : {d, std::nextafter(d, 0.0), std::nextafter(d, kInf), -d, d + 5 / power / 10}) {
          check(x);
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

// The 128-bit digit generator of the fixed, precision and exponential forms (several digits per division)
// against the big-integer generator, at every precision of each form and with both readings of the fixed
// form's places: short decimal fractions, halfway cases whose rounding digit lies far beyond the places
// (n + 0.xx5), random magnitudes of the usual range, random bit patterns and the powers of two.
TEST(NumberToString, FastPlacedDigitsEqualTheExactGenerator) {
  std::mt19937_64 random(20261220);
  auto check = [](double d, int32_t mode, int32_t precision, bool flag) {
    char fast[kDoubleTextCapacity];
    char exact[kDoubleTextCapacity];
    std::string a(fast, formatDouble(d, mode, precision, fast, flag));
    ASSERT_EQ(a, std::string(exact, formatDoubleExact(d, mode, precision, exact, flag)))
        << std::hexfloat << d << " mode " << mode << " precision " << precision;
  };
  std::vector<double> values = {0.5,        1.005, 2.675, 99.995, 0.1,  1e-7,
                                123456.789, 9.5,   1e15,  4.35,   1e21, 5e-324};
  for (int e = -30; e <= 80; e += 3) values.push_back(std::ldexp(1.0, e));
  for (int n = 0; n < 200; n++) {
    uint64_t bits = random();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    if (n % 4 == 1) d = std::pow(10.0, static_cast<double>(bits % 3100) / 100 - 9);
    if (n % 4 == 2) d = static_cast<double>(static_cast<int64_t>(bits % 2000000001) - 1000000000) / 1e6;
    if (n % 4 == 3)
      d = static_cast<double>(bits % 100000) + (static_cast<double>(bits >> 40 & 0xFFF) * 10 + 5) / 1e5;
    if (std::isfinite(d)) values.push_back(d);
  }
  for (double d : values)
    for (int32_t precision = 0; precision <= 21; precision++)
      for (bool flag : {true, false}) {
        if (precision <= 20) check(d, DTOSTR_FIXED, precision, flag);
        if (precision >= 1) check(-d, DTOSTR_PRECISION, precision, flag);
        if (precision <= 20) check(d, DTOSTR_EXPONENTIAL, precision, flag);
      }
}

// The fixed form written from one 128-bit product against the big-integer generator, at every place count
// and with both readings of the places: the halfway points N + 1/2 of the last place and their two
// neighbouring doubles, one unit of the last place and half of it (where the direct writer hands over to
// the generator), carries through 9s into a new first digit, the neighbours of 2^52 (where it stops),
// subnormals, huge values and the zeros.
TEST(NumberToString, DirectFixedTextEqualsTheExactGenerator) {
  std::mt19937_64 random(20261220);
  auto check = [](double d, int32_t places) {
    for (bool flag : {true, false})
      for (double v : {d, -d}) {
        char fast[kDoubleTextCapacity];
        char exact[kDoubleTextCapacity];
        std::string a(fast, formatDouble(v, DTOSTR_FIXED, places, fast, flag));
        ASSERT_EQ(a, std::string(exact, formatDoubleExact(v, DTOSTR_FIXED, places, exact, flag)))
            << std::hexfloat << v << " places " << places << " flag " << flag;
      }
  };
  auto checkAround = [&](double d, int32_t places) {
    check(d, places);
    check(std::nextafter(d, 0.0), places);
    check(std::nextafter(d, kInf), places);
  };
  for (int32_t places = 0; places <= 20; places++) {
    double unit = std::pow(10.0, -places);
    for (double n : {0.0, 1.0, 2.0, 7.0, 99.0, 12345.0, 4503599627370495.0})
      checkAround((n + 0.5) * unit, places);
    for (int n = 0; n < 200; n++) checkAround((static_cast<double>(random() % 1000000) + 0.5) * unit, places);
    checkAround(unit, places);
    checkAround(9.5 * unit, places);
    checkAround(999.9995, places);
    checkAround(0.9999999999999999, places);
    for (double d : {std::ldexp(1.0, 52), std::ldexp(1.0, 53), std::ldexp(1.0, 70), 1e21, 1e300,
                     std::ldexp(1.0, -1022), 5e-324, 1e-300, 0.0})
      checkAround(d, places);
  }
}

TEST(NumberToString, LanguageLayout) {
  struct Case {
    double in;
    const char* out;
  } cases[] = {
      {kNaN, "NaN"},
      {kInf, "Infinity"},
      {-kInf, "-Infinity"},
      {-0.0, "0"},
      {0.1, "0.1"},
      {-1.5, "-1.5"},
      {1e21, "1e+21"},
      {1e20, "100000000000000000000"},
      {1.5e-7, "1.5e-7"},
      {0.000001, "0.000001"},
      {1.2345678901234567e+300, "1.23456789012345e+300"},  // 15 digits, cut, not rounded
      {1.2345678901234598e+25, "1.23456789012345e+25"},
      {-1553188237187311.25, "-1553188237187311.2"},  // two shortest candidates: the even digit
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.79769313486231e+308"},
      {-2147483648.0, "-2147483648"},
      {4294967296.0, "4294967296"},
      {123e-20, "1.23e-18"},
  };
  for (const Case& c : cases) EXPECT_EQ(shortest(c.in), c.out) << c.out;
}

TEST(NumberToString, FixedPrecisionExponentialForms) {
  struct Case {
    double in;
    int32_t mode, precision;
    const char* out;
  } cases[] = {
      {0.0, DTOSTR_PRECISION, 3, "0.00"},
      {0.0, DTOSTR_EXPONENTIAL, 2, "0.00e+0"},
      {0.0, DTOSTR_EXPONENTIAL, 0, "0e+0"},
      {0.0, DTOSTR_PRECISION, 1, "0"},
      {0.0, DTOSTR_FIXED, 2, "0.00"},
      {-0.0, DTOSTR_FIXED, 2, "0.00"},
      {1.26, DTOSTR_PRECISION, 2, "1.3"},  // half up on the exact next digit (1.2599999...)
      {1.25, DTOSTR_PRECISION, 2, "1.3"},
      {1.5, DTOSTR_EXPONENTIAL, 1, "1.5"},  // no suffix for the exponent 0
      {1e-10, DTOSTR_PRECISION, 3, "0.000000000100"},
      {123456, DTOSTR_PRECISION, 2, "1.2e+5"},
      {9.96e5, DTOSTR_PRECISION, 2, "1.0e+6"},
      {123.456, DTOSTR_FIXED, 2, "123.46"},
      {99.995, DTOSTR_FIXED, 1, "100.0"},
      {-1.005, DTOSTR_FIXED, 2, "-1.00"},  // the double is 1.00499999...
      {1e21, DTOSTR_FIXED, 2, "1000000000000000000000.00"},
      {12345.6789, DTOSTR_EXPONENTIAL, 2, "1.23e+4"},
      {0.00015, DTOSTR_EXPONENTIAL, 1, "1.5e-4"},
      {9.99, DTOSTR_EXPONENTIAL, 0, "1e+1"},
      {255, DTOSTR_PRECISION, 3, "255"},
      {255, DTOSTR_PRECISION, 5, "255.00"},
      {0.5, DTOSTR_FIXED, 0, "0"},  // zero places taken by k <= 0: no rounding digit with bit 5
      {2.5, DTOSTR_FIXED, 0, "3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format(c.in, c.mode, c.precision), c.out) << c.in << " mode " << c.mode << " p " << c.precision;
  }
  // The longest text: 0., 323 zeros, 21 digits.
  std::string tiny = format(5e-324, DTOSTR_PRECISION, 21);
  EXPECT_EQ(tiny.size(), 2u + 323 + 21);
  EXPECT_EQ(tiny.substr(325), "494065645841246544177");
  // The generator's 36 digits, then zeros to the point and the places.
  EXPECT_EQ(
      format(-1.7976931348623157e308, DTOSTR_FIXED, 20),
      "-179769313486231570814527423731704356800" + std::string(309 - 39, '0') + "." + std::string(20, '0'));
}

TEST(NumberToString, FixedFormByCompatibilityBit5) {
  struct Case {
    double in;
    int32_t places;
    const char* without;
    const char* with;
  } cases[] = {
      {0.7, 0, "1.", "0"}, {0.3, 0, "0.", "0"},       {0.009, 2, "0.01", "0.00"}, {0.0009, 2, "0.01", "0.00"},
      {0.0, 0, "0.", "0"}, {0.05, 2, "0.05", "0.05"}, {7.5, 0, "8", "8"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format(c.in, DTOSTR_FIXED, c.places, false), c.without) << c.in;
    EXPECT_EQ(format(c.in, DTOSTR_FIXED, c.places, true), c.with) << c.in;
  }
}

TEST(NumberToString, RadixText) {
  char buf[kRadixTextCapacity];
  auto radix = [&](double d, int32_t r) { return std::string(buf, doubleToStringRadix(d, r, buf)); };
  EXPECT_EQ(radix(255, 16), "ff");
  EXPECT_EQ(radix(-3.7, 2), "-11");
  EXPECT_EQ(radix(0.5, 2), "0");
  EXPECT_EQ(radix(-0.5, 2), "0");
  EXPECT_EQ(radix(35, 36), "z");
  EXPECT_EQ(radix(1e21, 10), "1000000000000000000000");  // exact beyond 2^53
  EXPECT_EQ(radix(std::ldexp(1.0, 1023), 2), "1" + std::string(1023, '0'));
  EXPECT_EQ(radix(-1.7976931348623157e308, 2).size(), 1025u);
  EXPECT_EQ(doubleToStringRadix(10, 37, buf), -1);
  EXPECT_EQ(doubleToStringRadix(10, 1, buf), -1);

  char digits[kIntegerDigitsCapacity];
  int32_t length = 0;
  char* p = integerToDigits(INT64_MIN, digits, sizeof digits, &length, 2, false);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(p, length), "-1" + std::string(63, '0'));
  p = integerToDigits(-1, digits, sizeof digits, &length, 16, true);
  EXPECT_EQ(std::string(p, length), "ffffffffffffffff");
  p = integerToDigits(0, digits, sizeof digits, &length, 10, false);
  EXPECT_EQ(std::string(p, length), "0");
  EXPECT_EQ(integerToDigits(5, digits, sizeof digits, &length, 37, false), nullptr);
  EXPECT_EQ(integerToDigits(-100, digits, 4, &length, 10, false), nullptr);  // the sign does not fit
}

TEST(StringToNumber, LanguageRules) {
  struct Case {
    const char* in;
    double out;
  } cases[] = {
      {"", 0},
      {"  ", 0},
      {" 12 ", 12},
      {"0x1A", 26},
      {"-0x1A", -26},
      {".5", 0.5},
      {"5.", 5},
      {".", kNaN},
      {"Infinity", kInf},
      {"-Infinity", -kInf},
      {"- Infinity", -kInf},
      {"infinity", kNaN},
      {"Infinity x", kInf},
      {"Infinityx", kNaN},
      {"1e", 1},
      {"1e+", 1},
      {"1e-", kNaN},
      {"1e3", 1000},
      {"-0", -0.0},
      {"12abc", kNaN},
      {"\xA0"
       "1",
       kNaN},  // U+00A0 is no white space here
      {"0x", kNaN},
      {"1e400", kInf},
      {"1e-400", 0},
      {"2.2250738585072011e-308", 2.225073858507201e-308},
      {"4.9406564584124654e-324", 5e-324},
      {"2.4703282292062327e-324", 0},  // just below half the smallest subnormal
      {"2.4703282292062328e-324", 5e-324},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"1.7976931348623158e308", 1.7976931348623157e308},
      {"1.7976931348623159e308", kInf},
      {"9007199254740993", 9007199254740992.0},  // a tie goes to the even mantissa
      {"9007199254740995", 9007199254740996.0},
      {"0.1", 0.1},
      {"123456789012345678901234567890", 1.2345678901234568e29},
  };
  for (const Case& c : cases) EXPECT_TRUE(sameDouble(toNumber(c.in), c.out)) << '"' << c.in << '"';
  EXPECT_EQ(toNumber16(u"\u3000 42\u2028"), 42);
  EXPECT_TRUE(std::isnan(toNumber16(u"\uFEFF42")));
  EXPECT_EQ(toNumber16(std::u16string(u"7\0x", 3)), 7);  // a NUL ends the text
}

TEST(StringToNumber, LongDigitStringsRoundCorrectlyWithinBounds) {
  // 2^53 + 1 followed by many zeros and then a 1: just above the tie, so it rounds up.
  std::string above = "9007199254740993" + std::string(5000, '0') + "1e-5001";
  EXPECT_EQ(toNumber(above), 9007199254740994.0);
  std::string tie = "9007199254740993" + std::string(5000, '0');
  EXPECT_EQ(toNumber(tie + "e-5000"), 9007199254740992.0);
  EXPECT_EQ(toNumber(std::string(100000, '9')), kInf);
  EXPECT_EQ(toNumber("0." + std::string(100000, '0') + "1"), 0);
  EXPECT_EQ(toNumber("1e999999999999999999"), kInf);
  EXPECT_EQ(toNumber(std::string(400, '1') + "e-400"), 0.1111111111111111);
}

// Sixteen or more written digits with a positive exponent: the exact product of the digits and 10^E must fit
// 130 words of 32 bits (below 2^4160 = 1.92655744088562186...e1252), else the text is no number.
TEST(StringToNumber, SixteenDigitsTimesAPowerOfTenMustFit130Words) {
  struct Case {
    const char* in;
    double out;
  } cases[] = {
      {"1926557440885621e1237", kInf},  // below 2^4160
      {"1926557440885622e1237", kNaN},  // above it
      {"1234567890123456e5000", kNaN},
      {"123456789012345e5000", kInf},   // fifteen digits scale a double
      {"0000000000000001e1252", kInf},  // leading zeros count as digits: 10^1252 fits
      {"0000000000000001e1253", kNaN},
      {"19265574408856.22e1239", kNaN},  // E is the written exponent minus the fraction digits
      {"1926557440885622e-1", 192655744088562.2},
      {"1234567890123456e5", 123456789012345600000.0},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(sameDouble(toNumber(c.in), c.out)) << '"' << c.in << '"';
    EXPECT_TRUE(sameDouble(parseFloatOf(c.in), c.out)) << '"' << c.in << '"';
  }
  // Without a written exponent a long integer is no product: it reads as Infinity.
  EXPECT_EQ(toNumber(std::string(1300, '9')), kInf);
}

TEST(ParseFloat, LongestNumberAtTheStart) {
  struct Case {
    const char* in;
    double out;
  } cases[] = {
      {"3.14abc", 3.14}, {"  -2e3x", -2000}, {"", kNaN},          {"   ", kNaN}, {"abc", kNaN},
      {"1e-", kNaN},     {".5.5", 0.5},      {"Infinity1", kNaN}, {"+.7", 0.7},
  };
  for (const Case& c : cases) EXPECT_TRUE(sameDouble(parseFloatOf(c.in), c.out)) << '"' << c.in << '"';
}

TEST(ParseInt, RadixPrefixAndExactPowersOfTwo) {
  struct Case {
    const char* in;
    int32_t radix;
    double out;
  } cases[] = {
      {"42px", 0, 42},
      {"0x1f", 0, 31},
      {"0x1f", 16, 31},
      {"0x1f", 10, 0},
      {"-0", 10, -0.0},
      {"ff", 16, 255},
      {"z", 36, 35},
      {"12", 37, kNaN},
      {"12", 1, kNaN},
      {"", 0, kNaN},
      {"  -7", 0, -7},
      {"0x", 16, 0},
      {"g", 16, kNaN},
      // 2^53 + 1 rounds to even (down), 2^53 + 3 up, in radix 16 and 2.
      {"20000000000001", 16, 9007199254740992.0},
      {"20000000000003", 16, 9007199254740996.0},
      {"100000000000000000000000000000000000000000000000000001", 2, 9007199254740992.0},
      {"0000000000000000000000000000000000020000000000001", 16, 9007199254740992.0},
      {"200000000000010000000000000000000001", 16, std::ldexp(9007199254740994.0, 88)},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(sameDouble(parseIntOf(c.in, c.radix), c.out)) << '"' << c.in << "\" radix " << c.radix;
  EXPECT_TRUE(std::isnan(
      parseIntegerRadix(reinterpret_cast<const uint8_t*>("12 x"), 4, 10, true)));  // strict: only white space
}

TEST(NumberPredicates, NaNInfinityAndToInteger) {
  EXPECT_TRUE(isNaN(kNaN));
  EXPECT_FALSE(isNaN(kInf));
  EXPECT_EQ(infinitySign(kInf), 1);
  EXPECT_EQ(infinitySign(-kInf), -1);
  EXPECT_EQ(infinitySign(1e308), 0);
  EXPECT_TRUE(sameDouble(doubleToInteger(kNaN), 0.0));
  EXPECT_TRUE(sameDouble(doubleToInteger(-0.0), -0.0));
  EXPECT_TRUE(sameDouble(doubleToInteger(-2.7), -2.0));
  EXPECT_TRUE(sameDouble(doubleToInteger(-0.5), -0.0));
  EXPECT_EQ(doubleToInteger(-kInf), -kInf);
  EXPECT_EQ(doubleToInteger(1e300), 1e300);
  EXPECT_EQ(doubleToInteger(-2147483648.5), -2147483648.0);
}

}  // namespace
}  // namespace korvex
