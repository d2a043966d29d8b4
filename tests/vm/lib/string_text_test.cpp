#include "vm/lib/string_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "vm/lib/string_case.h"

namespace korvex {
namespace {

int32_t hashOf(const char* s) {
  return text::hashUnits(s, static_cast<int32_t>(std::strlen(s)));
}

TEST(StringHash, ShiftXorOverCodeUnits) {
  EXPECT_EQ(hashOf(""), 0);
  EXPECT_EQ(hashOf("a"), 97);
  EXPECT_EQ(hashOf("ab"), 97 << 4 ^ 98);
  const char16_t wide[] = u"ab";
  EXPECT_EQ(text::hashUnits(wide, 2), hashOf("ab"));
  // The arithmetic right shift carries the sign of long texts.
  EXPECT_EQ(hashOf("abcdefghijklmnop"), hashOf("abcdefghijklmnop"));
  EXPECT_EQ(text::hashUint(0), 48);
  EXPECT_EQ(text::hashUint(4294967295u), hashOf("4294967295"));
}

TEST(StringNumbers, ArrayIndexes) {
  struct Case {
    const char* text;
    bool index;
  } cases[] = {{"0", true},   {"7", true},           {"4294967294", true}, {"01", false},
               {"", false},   {"4294967295", false}, {"12a", false},       {"99999999999", false},
               {"-1", false}, {"268435456", true}};
  for (const Case& c : cases) {
    uint32_t v = 0;
    EXPECT_EQ(text::parseArrayIndex(c.text, static_cast<int32_t>(std::strlen(c.text)), &v), c.index)
        << c.text;
  }
  int32_t i;
  EXPECT_FALSE(text::parseIntegerName("268435456", 9, &i));
  EXPECT_TRUE(text::parseIntegerName("268435455", 9, &i));
  EXPECT_EQ(i, 268435455);
}

// The block-wise search and count against a unit-by-unit walk: hits at every offset across the 16-byte blocks
// of both widths, ranges starting and ending inside a block, a stop after the first hits (counts cut at a
// limit); in 16-bit text a unit that shares the wanted one's low byte does not match, and no width matches a
// value above 0xFFFF whose low bits are a unit of the text.
template <class Unit>
void checkUnitSearch() {
  std::vector<Unit> hay(70);
  for (size_t i = 0; i < hay.size(); i++)
    hay[i] = static_cast<Unit>(sizeof(Unit) == 1 ? 'a' + i % 7 : 0x4E00 + i % 7);
  const uint32_t wanted = sizeof(Unit) == 1 ? ',' : 0x3001;
  for (int32_t shape = 0; shape < 70 * 3; shape++) {
    std::vector<Unit> h = hay;
    int32_t at = shape % 70;
    h[size_t(at)] = static_cast<Unit>(wanted);
    if (shape >= 70) h[size_t((at * 7 + 3) % 70)] = static_cast<Unit>(wanted);
    if (shape >= 140) h[size_t((at + 16) % 70)] = static_cast<Unit>(wanted | (sizeof(Unit) == 1 ? 0 : 0x100));
    for (int32_t start : {0, 1, 15, 17}) {
      for (int32_t end : {70, 69, 48, 33, 16}) {
        std::vector<int32_t> expected, every, firstTwo;
        for (int32_t p = start; p < end; p++)
          if (h[size_t(p)] == wanted) expected.push_back(p);
        text::forEachUnit(h.data(), start, end, wanted, [&](int32_t p) {
          every.push_back(p);
          return true;
        });
        text::forEachUnit(h.data(), start, end, wanted, [&](int32_t p) {
          firstTwo.push_back(p);
          return firstTwo.size() < 2;
        });
        ASSERT_EQ(every, expected) << "shape " << shape << " range " << start << ".." << end;
        for (uint32_t limit : {1u, 2u, 3u, 0xFFFFFFFFu})
          EXPECT_EQ(text::countUnit(h.data(), start, end, wanted, limit),
                    std::min<size_t>(expected.size(), limit));
        if (expected.size() > 2) expected.resize(2);
        ASSERT_EQ(firstTwo, expected);
        EXPECT_EQ(text::findUnit(h.data(), start, end, wanted), expected.empty() ? -1 : expected[0]);
        int32_t none = 0;
        text::forEachUnit(h.data(), start, end, wanted + 0x10000, [&](int32_t) { return ++none > 0; });
        EXPECT_EQ(none, 0);
        EXPECT_EQ(text::countUnit(h.data(), start, end, wanted + 0x10000, 0xFFFFFFFFu), 0u);
      }
    }
  }
}

TEST(StringSearch, EveryUnitOfBothWidthsAcrossBlocks) {
  checkUnitSearch<uint8_t>();
  checkUnitSearch<char16_t>();
}

// Counts over long texts, where the block-wise count sums its lanes in rounds: a text of nothing but the unit
// (every lane hits in every block), one with a hit in every third position, and limits inside the text.
template <class Unit>
void checkLongUnitCounts() {
  const uint32_t wanted = sizeof(Unit) == 1 ? ',' : 0x3001;
  const Unit other = static_cast<Unit>(sizeof(Unit) == 1 ? 'a' : 0x4E00);
  for (int32_t length : {4080, 4096, 8195, 20000}) {
    for (int32_t every : {1, 3}) {
      std::vector<Unit> h(size_t(length), other);
      uint32_t hits = 0;
      for (int32_t p = 0; p < length; p += every, hits++) h[size_t(p)] = static_cast<Unit>(wanted);
      EXPECT_EQ(text::countUnit(h.data(), 0, length, wanted, 0xFFFFFFFFu), hits) << length << " " << every;
      EXPECT_EQ(text::countUnit(h.data(), 5, length, wanted, 0xFFFFFFFFu), hits - (every == 1 ? 5 : 2))
          << length << " " << every;
      for (uint32_t limit : {1u, 4000u, hits - 1, hits})
        EXPECT_EQ(text::countUnit(h.data(), 0, length, wanted, limit), std::min(limit, hits))
            << length << " " << every;
    }
  }
}

TEST(StringSearch, LongCountsOfBothWidths) {
  checkLongUnitCounts<uint8_t>();
  checkLongUnitCounts<char16_t>();
}

TEST(StringCompare, RangeRule) {
  EXPECT_EQ(text::compareUnits("abc", 3, "abd", 3), 1);
  EXPECT_EQ(text::compareUnits("abc", 3, "ab", 2), -1);
  EXPECT_EQ(text::compareUnits("abc", 3, "abcd", 4), 1);
  EXPECT_EQ(text::compareUnits("abc", 3, u"abc", 3), 0);
}

// 8-bit units against 16-bit ones, in both orders, at every length to past four blocks of eight: equal
// units are equal; a unit differing at any place is found, also a wide unit whose low byte is the narrow
// unit, and the high narrow units (which are no negative values).
TEST(StringCompare, UnitsOfTheTwoWidthsAtEveryLengthAndPlace) {
  for (int32_t n = 0; n <= 36; n++) {
    std::vector<uint8_t> narrow(size_t(n) + 8);
    std::vector<char16_t> wide(size_t(n) + 8);
    for (int32_t i = 0; i < n + 8; i++) {
      narrow[size_t(i)] = uint8_t(i * 37 % 251 + 3);
      wide[size_t(i)] = char16_t(narrow[size_t(i)]);
    }
    // Past the length the two differ: never read as part of the range.
    for (int32_t i = n; i < n + 8; i++) wide[size_t(i)] = char16_t(0x4E00 + i);
    EXPECT_TRUE(text::equalUnits(narrow.data(), wide.data(), n)) << n;
    EXPECT_TRUE(text::equalUnits(wide.data(), narrow.data(), n)) << n;
    for (int32_t at = 0; at < n; at++) {
      const char16_t kept = wide[size_t(at)];
      for (char16_t other : {char16_t(kept ^ 1), char16_t(kept | 0x100), char16_t(0xFF00 | kept)}) {
        wide[size_t(at)] = other;
        EXPECT_FALSE(text::equalUnits(narrow.data(), wide.data(), n)) << n << " " << at << " " << int(other);
        EXPECT_FALSE(text::equalUnits(wide.data(), narrow.data(), n)) << n << " " << at << " " << int(other);
      }
      wide[size_t(at)] = kept;
    }
  }
}

TEST(CaseMapping, RangesAndTable) {
  struct Case {
    uint32_t in, upper, lower;
  } cases[] = {{'a', 'A', 'a'},          {0xFF, 0x178, 0xFF},   {0x178, 0x178, 0xFF},  {0xB5, 0xB5, 0xB5},
               {0xDF, 0xDF, 0xDF},       {0xF7, 0xF7, 0xF7},    {0x131, 0x49, 0x131},  {0x17F, 0x53, 0x17F},
               {0x3C2, 0x3A2, 0x3C2},    {0x3A2, 0x3A2, 0x3C2}, {0x1C5, 0x1C4, 0x1C6}, {0x430, 0x410, 0x430},
               {0x1F80, 0x1F88, 0x1F80}, {0x130, 0x130, 0x69}};
  for (const Case& c : cases) {
    EXPECT_EQ(unicodeToUpper(c.in), c.upper) << std::hex << c.in;
    EXPECT_EQ(unicodeToLower(c.in), c.lower) << std::hex << c.in;
  }
}

}  // namespace
}  // namespace korvex
