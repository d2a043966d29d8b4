#include "player/core/util/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "vm/gc/fixed_malloc.h"

namespace coreplayer {
namespace {

std::string text(double v) {
  char* s = numberToText(v);
  std::string r = s;
  QZgc::systemFree(s);
  return r;
}

TEST(NumberToText, LayoutAndRoundingTable) {
  const struct {
    double value;
    const char* expected;
  } cases[] = {
      {0.1, "0.1"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {2147483648.0, "2147483648"},
      {-2147483648.0, "-2147483648"},
      {2147483647.0, "2147483647"},
      {-7, "-7"},
      {0, "0"},
      {-0.0, "0"},
      {1e15, "1e+15"},
      {1e14, "100000000000000"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {std::numeric_limits<double>::max(), "1.79769313486231e+308"},
      {0.1 + 0.2, "0.3"},
      {1e14 + 0.5, "100000000000001"},
      {1e100, "1e+100"},
      {-2.5, "-2.5"},
      {123456.789, "123456.789"},
      {4.9406564584124654e-324, "4.94065645841247e-324"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
      {std::nan(""), "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(text(c.value), c.expected) << c.value;
}

TEST(NumberToText, Utf16FormGivesTheSameCharacters) {
  char16_t buffer[32];
  numberToText16(buffer, -1.5e-7);
  EXPECT_EQ(std::u16string(buffer), u"-1.5e-7");
}

TEST(TextToNumber, ParsesAndFails) {
  const struct {
    const char* input;
    bool strict;
    bool ok;
    double value;
  } cases[] = {
      {".5", true, true, 0.5},
      {"1e3", true, true, 1000},
      {"1.5e-3", true, true, 0.0015},
      {".", true, false, 0},
      {"12abc", true, false, 0},
      {"12abc", false, true, 12},
      {" \t-4.25", true, true, -4.25},
      {"+7", true, true, 7},
      {"1e", true, true, 1},
      {"", false, false, 0},
      {"0e999999999999", true, true, 0},
      {"1e999999999999", true, true, std::numeric_limits<double>::infinity()},
      {"1e-999999999999", true, true, 0},
  };
  for (const auto& c : cases) {
    double out = -99;
    EXPECT_EQ(textToNumber(c.input, &out, c.strict), c.ok) << c.input;
    EXPECT_EQ(out, c.ok ? c.value : -99) << c.input;
  }
}

TEST(IntegerParsing, RadixSignsAndStrictness) {
  const struct {
    const char* input;
    int radix;
    bool strict;
    bool ok;
    int32_t value;
  } cases[] = {
      {"ff", 16, true, true, 255},
      {"FF", 16, true, true, 255},
      {"1A", 16, true, true, 26},
      {"12z", 10, true, false, -1},
      {"12z", 10, false, true, 12},
      {"-", 10, false, false, -1},
      {"  -12", 10, true, true, -12},
      {"+ 5", 10, false, false, 0},
      {"7", 1, false, false, -1},
      {"7", 37, false, false, -1},
      {"z", 36, true, true, 35},
      // Wraps in 32 bits.
      {"4294967297", 10, true, true, 1},
      {"-2147483648", 10, true, true, INT32_MIN},
  };
  for (const auto& c : cases) {
    int32_t out = -1;
    EXPECT_EQ(parseIntegerRadix(c.input, &out, c.radix, c.strict), c.ok) << c.input;
    EXPECT_EQ(out, c.value) << c.input;
  }
  int32_t out = 0;
  EXPECT_FALSE(parseIntegerRadix16(nullptr, &out, 10, false));
  EXPECT_TRUE(parseIntegerRadix16(u" 1a", &out, 16, true));
  EXPECT_EQ(out, 26);
}

TEST(IntegerFormatting, RadixAndSign) {
  char* s = integerToStringRadix(-255, 16);
  EXPECT_STREQ(s, "-ff");
  QZgc::systemFree(s);
  s = integerToStringRadix(INT64_MIN, 2);
  EXPECT_EQ(std::string(s), "-1" + std::string(63, '0'));
  QZgc::systemFree(s);
  EXPECT_EQ(integerToStringRadix(5, 1), nullptr);
  EXPECT_EQ(integerToStringRadix(5, 37), nullptr);
  char16_t buffer[34];
  EXPECT_TRUE(integerToText16(0, buffer, 10));
  EXPECT_EQ(std::u16string(buffer), u"0");
  EXPECT_TRUE(integerToText16(INT32_MIN, buffer, 36));
  EXPECT_EQ(std::u16string(buffer), u"-zik0zk");
  EXPECT_FALSE(integerToText16(1, buffer, 37));
}

TEST(ScaleByPowerOfTen, SquareAndMultiply) {
  EXPECT_EQ(scaleByPowerOfTen(0, 3.0), 3.0);
  EXPECT_EQ(scaleByPowerOfTen(3, 2.0), 2000.0);
  EXPECT_EQ(scaleByPowerOfTen(-2, 5.0), 0.05);
  EXPECT_EQ(scaleByPowerOfTen(INT32_MIN, 1.0), 0.0);
}

}  // namespace
}  // namespace coreplayer
