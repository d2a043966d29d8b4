#include "player/core/util/c_string.h"

#include <gtest/gtest.h>

#include "vm/gc/fixed_malloc.h"

namespace coreplayer {
namespace {

TEST(CaseFolding, OnlyAsciiLettersFold) {
  for (int c = 0; c < 256; c++) {
    bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z';
    EXPECT_EQ(foldLower(static_cast<uint8_t>(c)), upper ? c + 32 : c);
    EXPECT_EQ(foldUpper(static_cast<uint8_t>(c)), lower ? c - 32 : c);
  }
}

TEST(PrefixMatching, CaseSpaceAndUtf16) {
  const char* text = "  HTTP://x";
  EXPECT_STREQ(matchPrefixNoCaseSkipSpace(text, "http:"), "//x");
  EXPECT_EQ(matchPrefixNoCase(text, "http:"), nullptr);
  EXPECT_STREQ(matchPrefix("abc", "ab"), "c");
  EXPECT_EQ(matchPrefix("abc", "aB"), nullptr);
  EXPECT_EQ(matchPrefix("ab", "abc"), nullptr);
  EXPECT_EQ(matchPrefix(nullptr, "a"), nullptr);
  const char16_t* t16 = u"FiLe:rest";
  EXPECT_EQ(matchPrefixNoCase16(t16, "file:"), t16 + 5);
  EXPECT_EQ(matchPrefix16(t16, "file:"), nullptr);
  EXPECT_EQ(matchPrefix16(t16, "FiLe"), t16 + 4);
  // A unit above 255 whose low byte is a letter does not fold to it.
  EXPECT_EQ(matchPrefixNoCase16(u"\u0161", "a"), nullptr);
  EXPECT_STREQ(skipLeadingSlashes("///x"), "/x");
  EXPECT_STREQ(skipLeadingSlashes("x/"), "x/");
  EXPECT_EQ(skipWhitespace(nullptr), nullptr);
}

TEST(Comparison, NoCaseAndFlags) {
  EXPECT_EQ(compareNoCaseN("abc", "ABD", 2), 0);
  EXPECT_LT(compareNoCaseN("abc", "ABD", 3), 0);
  EXPECT_EQ(compareNoCaseN("a", "b", 0), 0);
  EXPECT_EQ(compareNoCase("Name", "nAME"), 0);
  EXPECT_GT(compareNoCase("\xE9", "a"), 0);
  EXPECT_TRUE(equalsNoCase("Name", "NAME"));
  EXPECT_FALSE(equalsNoCase(nullptr, "a"));
  EXPECT_TRUE(equalsWithCase("Name", "NAME", 0));
  EXPECT_FALSE(equalsWithCase("Name", "NAME", 1));
  EXPECT_TRUE(equalsWithCase("Name", "Name", 1));
}

TEST(DecimalParsing, SignDigitsAndWrap) {
  const struct {
    const char* input;
    int32_t value;
  } cases[] = {{"42x", 42}, {"-17", -17},      {" 5", 0},
               {"+5", 0},   {"4294967301", 5}, {"-2147483648", INT32_MIN}};
  for (const auto& c : cases) EXPECT_EQ(parseDecimalInt(c.input), c.value) << c.input;
  EXPECT_EQ(parseDecimalInt(nullptr), 0);
  EXPECT_EQ(parseDecimalIntN("-123", 3), -12);
  EXPECT_EQ(parseDecimalIntN("123", 0), 0);
  EXPECT_EQ(parseDecimalInt16(u"-99z"), -99);
}

TEST(Searching, CharsAndSubstrings) {
  EXPECT_STREQ(findChar("a/b/c", '/'), "/b/c");
  EXPECT_EQ(findChar("abc", 0), nullptr);
  EXPECT_EQ(indexOfChar("abc", 'c'), 2);
  EXPECT_EQ(indexOfChar("abc", 'z'), -1);
  EXPECT_STREQ(findLastChar("a/b/c", '/'), "/c");
  EXPECT_EQ(findLastChar("", 'a'), nullptr);
  const char* hay = "xxabab";
  EXPECT_EQ(findSubstring(hay, ""), hay);
  EXPECT_EQ(findSubstring(hay, nullptr), hay);
  EXPECT_EQ(findSubstring(hay, "ab"), hay + 2);
  EXPECT_EQ(findSubstring(hay, "abc"), nullptr);
  EXPECT_EQ(findSubstring(nullptr, "a"), nullptr);
  EXPECT_EQ(findSubstringNoCase(hay, "BaB"), hay + 3);
}

TEST(Duplication, NewStringsOnTheSystemAllocator) {
  char* c = concatStrings("ab", "cd");
  EXPECT_STREQ(c, "abcd");
  QZgc::systemFree(c);
  EXPECT_EQ(concatStrings(nullptr, "x"), nullptr);
  char* d = duplicateBytes("xyz", 2);
  EXPECT_STREQ(d, "xy");
  QZgc::systemFree(d);
  EXPECT_EQ(duplicateString(nullptr), nullptr);
}

TEST(HexDigits, ValuesAndPairs) {
  EXPECT_EQ(hexDigitUpper(0x1B), 'B');
  EXPECT_EQ(hexDigitValue('f'), 15);
  EXPECT_EQ(hexDigitValue('G'), -1);
  EXPECT_TRUE(isHexDigit('A'));
  uint8_t out = 7;
  EXPECT_EQ(decodeHexPair('4', 'g', &out), 1);
  EXPECT_EQ(out, 7);
  EXPECT_EQ(decodeHexPair('x', '1', &out), 0);
  EXPECT_EQ(decodeHexPair('4', 'f', &out), 2);
  EXPECT_EQ(out, 0x4F);
}

}  // namespace
}  // namespace coreplayer
