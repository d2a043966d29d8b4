// UTF-16 <-> UTF-8 conversion: the conversion table, counting mode, capacity, strict and lenient decoding.
#include "vm/core/utf.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvex {
namespace {

using Bytes = std::vector<uint8_t>;
using Units = std::vector<char16_t>;

// Converts with exactly the room counting asked for; -1 stands for "refused".
Bytes toUtf8(const Units& in) {
  int32_t n = utf16ToUtf8(in.data(), int32_t(in.size()), nullptr, 0);
  if (n < 0) return {};
  Bytes out(size_t(n) + 1, 0xEE);
  EXPECT_EQ(utf16ToUtf8(in.data(), int32_t(in.size()), out.data(), n), n);
  EXPECT_EQ(out[size_t(n)], 0xEE) << "wrote past the answer";
  out.resize(size_t(n));
  return out;
}

int32_t utf8Result(const Bytes& in, bool strict, Units* out) {
  int32_t n = utf8ToUtf16(in.data(), int32_t(in.size()), nullptr, 0, strict);
  if (n < 0) return n;
  out->assign(size_t(n), 0);
  EXPECT_EQ(utf8ToUtf16(in.data(), int32_t(in.size()), out->data(), n, strict), n);
  return n;
}

TEST(Utf16ToUtf8, ConversionTable) {
  struct Case {
    const char* what;
    Units in;
    Bytes out;
  } cases[] = {
      {"ASCII", {u'A', u'z'}, {0x41, 0x7A}},
      {"two bytes", {0xE9, 0x7FF}, {0xC3, 0xA9, 0xDF, 0xBF}},
      {"three bytes", {0x20AC, 0xFFFF}, {0xE2, 0x82, 0xAC, 0xEF, 0xBF, 0xBF}},
      {"surrogate pair", {0xD83D, 0xDE00}, {0xF0, 0x9F, 0x98, 0x80}},
      {"lone high surrogate", {0xD800}, {0xEF, 0xBF, 0xBD}},
      {"high surrogate then a letter", {0xD800, u'A'}, {0xEF, 0xBF, 0xBD, 0x41}},
      {"lone low surrogate", {0xDC00, u'A'}, {0xEF, 0xBF, 0xBD, 0x41}},
      {"text ending in a high surrogate", {u'A', 0xD800}, {0x41, 0xEF, 0xBF, 0xBD}},
      {"two high surrogates then a low one",
       {0xD83D, 0xD83D, 0xDE00},
       {0xEF, 0xBF, 0xBD, 0xF0, 0x9F, 0x98, 0x80}},
  };
  for (const Case& c : cases) EXPECT_EQ(toUtf8(c.in), c.out) << c.what;
}

TEST(Utf16ToUtf8, CountsEmptyAndRefusesABufferOneByteShort) {
  const char16_t pair[] = {u'x', 0xD83D, 0xDE00};
  uint8_t out[8];
  EXPECT_EQ(utf16ToUtf8(pair, 0, out, 8), 0);
  EXPECT_EQ(utf16ToUtf8(pair, -5, nullptr, 0), 0);
  EXPECT_EQ(utf16ToUtf8(pair, 3, nullptr, 0), 5);
  EXPECT_EQ(utf16ToUtf8(pair, 3, out, 5), 5);
  EXPECT_EQ(utf16ToUtf8(pair, 3, out, 4), -1);
  const char16_t euro[] = {0x20AC};
  EXPECT_EQ(utf16ToUtf8(euro, 1, out, 2), -1);
}

TEST(Utf8ToUtf16, LenientAndStrictDecoding) {
  constexpr int32_t kRefused = -1;
  struct Case {
    const char* what;
    Bytes in;
    Units lenient;
    int32_t strictResult;  // the unit count, or -1
  } cases[] = {
      {"ASCII", {0x41, 0x7A}, {u'A', u'z'}, 2},
      {"two and three bytes", {0xC3, 0xA9, 0xE2, 0x82, 0xAC}, {0xE9, 0x20AC}, 2},
      {"four bytes to a surrogate pair", {0xF0, 0x9F, 0x98, 0x80}, {0xD83D, 0xDE00}, 2},
      {"U+10FFFF", {0xF4, 0x8F, 0xBF, 0xBF}, {0xDBFF, 0xDFFF}, 2},
      {"encoded surrogate passes", {0xED, 0xA0, 0x80}, {0xD800}, 1},
      {"overlong zero", {0xC0, 0x80}, {0xC0, 0x80}, kRefused},
      {"overlong three bytes", {0xE0, 0x80, 0xAF}, {0xE0, 0x80, 0xAF}, kRefused},
      {"overlong four bytes", {0xF0, 0x8F, 0xBF, 0xBF}, {0xF0, 0x8F, 0xBF, 0xBF}, kRefused},
      {"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, {0xF4, 0x90, 0x80, 0x80}, kRefused},
      {"stray continuation", {0x80, 0x41}, {0x80, 0x41}, kRefused},
      {"truncated", {0xE2, 0x82}, {0xE2, 0x82}, kRefused},
      {"bad continuation", {0xC3, 0x41}, {0xC3, 0x41}, kRefused},
      {"five-byte lead", {0xF8, 0x88, 0x80, 0x80, 0x80}, {0xF8, 0x88, 0x80, 0x80, 0x80}, kRefused},
  };
  for (const Case& c : cases) {
    Units lenient;
    EXPECT_EQ(utf8Result(c.in, false, &lenient), int32_t(c.lenient.size())) << c.what;
    EXPECT_EQ(lenient, c.lenient) << c.what;
    Units strict;
    const int32_t s = utf8Result(c.in, true, &strict);
    EXPECT_EQ(s, c.strictResult) << c.what;
    if (s >= 0) {
      EXPECT_EQ(strict, c.lenient) << c.what;
    }
  }
}

TEST(Utf8ToUtf16, RefusesTooLittleRoom) {
  const uint8_t emoji[] = {0x41, 0xF0, 0x9F, 0x98, 0x80};
  char16_t out[3];
  EXPECT_EQ(utf8ToUtf16(emoji, 5, out, 3, true), 3);
  EXPECT_EQ(utf8ToUtf16(emoji, 5, out, 2, true), -1) << "the pair needs two units";
  EXPECT_EQ(utf8ToUtf16(emoji, 0, out, 3, true), 0);
}

TEST(Utf8DecodeSequence, LengthsValuesAndInvalidSequences) {
  struct Case {
    const char* what;
    Bytes in;
    bool allowLong;
    int32_t length;
    uint32_t codePoint;
  } cases[] = {
      {"one byte", {0x41}, false, 1, 0x41},
      {"two bytes", {0xC3, 0xA9}, false, 2, 0xE9},
      {"three bytes", {0xE2, 0x82, 0xAC}, false, 3, 0x20AC},
      {"four bytes need allowLong", {0xF0, 0x9F, 0x98, 0x80}, false, 0, 0},
      {"four bytes", {0xF0, 0x9F, 0x98, 0x80}, true, 4, 0x1F600},
      {"five bytes", {0xF8, 0x88, 0x80, 0x80, 0x80}, true, 5, 0x200000},
      {"six bytes", {0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}, true, 6, 0x4000000},
      {"largest six bytes", {0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}, true, 6, 0x7FFFFFFF},
      {"continuation lead", {0x80}, true, 0, 0},
      {"overlong two bytes", {0xC1, 0xBF}, true, 0, 0},
      {"overlong five bytes", {0xF8, 0x87, 0xBF, 0xBF, 0xBF}, true, 0, 0},
      {"truncated", {0xE2, 0x82}, true, 0, 0},
      {"bad continuation", {0xE2, 0x41, 0xAC}, true, 0, 0},
      {"nothing available", {}, true, 0, 0},
  };
  for (const Case& c : cases) {
    uint32_t cp = 0xDEADBEEF;
    EXPECT_EQ(utf8DecodeSequence(c.in.data(), int32_t(c.in.size()), &cp, c.allowLong), c.length) << c.what;
    if (c.length > 0) {
      EXPECT_EQ(cp, c.codePoint) << c.what;
    }
  }
}

TEST(Utf8EncodeCodePoint, LengthsAtEveryBoundaryAndBackAgain) {
  struct Case {
    uint32_t codePoint;
    int32_t length;
  } cases[] = {
      {0, 1},         {0x7F, 1},       {0x80, 2},        {0x7FF, 2},       {0x800, 3},
      {0xFFFF, 3},    {0x10000, 4},    {0x1FFFFF, 4},    {0x200000, 5},    {0x3FFFFFF, 5},
      {0x4000000, 6}, {0x7FFFFFFF, 6}, {0x80000000u, 0}, {0xFFFFFFFFu, 0},
  };
  for (const Case& c : cases) {
    uint8_t out[6];
    ASSERT_EQ(utf8EncodeCodePoint(c.codePoint, out), c.length) << std::hex << c.codePoint;
    if (c.length == 0) continue;
    uint32_t back = 0;
    EXPECT_EQ(utf8DecodeSequence(out, c.length, &back, true), c.length) << std::hex << c.codePoint;
    EXPECT_EQ(back, c.codePoint);
  }
  uint8_t out[6];
  ASSERT_EQ(utf8EncodeCodePoint(0x1F600, out), 4);
  EXPECT_EQ(Bytes(out, out + 4), (Bytes{0xF0, 0x9F, 0x98, 0x80}));
}

}  // namespace
}  // namespace korvex
