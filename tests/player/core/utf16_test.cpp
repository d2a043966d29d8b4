#include "player/core/util/utf16.h"

#include <gtest/gtest.h>

#include <string>

#include "string_heap_fixture.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {
namespace {

using Utf16Conversion = testing::PageHeapTest;

std::u16string decode(const std::string& bytes) {
  char16_t out[64];
  int32_t n = utf8ToUtf16Into(bytes.data(), static_cast<int32_t>(bytes.size()), out, 64);
  return std::u16string(out, static_cast<size_t>(n));
}

TEST(Utf8Decoding, PlayerRules) {
  const struct {
    std::string bytes;
    std::u16string units;
  } cases[] = {
      {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
      {"\xED\xA0\x80", u"\xFFFD"},  // an encoded surrogate
      {"a\xC3\xA9", u"a\u00E9"},
      {"\x80z", u"\x80z"},                 // a stray continuation byte is a sequence of its own
      {"\xC3\x41", u"\x81"},               // continuation bits are taken unchecked
      {"ab\xF8\x88\x80\x80\x80z", u"ab"},  // above U+10FFFF: the conversion stops
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.bytes), c.units) << c.bytes;
}

TEST(Utf8Decoding, CutSequencesAndShortOutput) {
  char16_t out[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  // The input ends inside a sequence: a zero unit, counted.
  EXPECT_EQ(utf8ToUtf16Into("ab\xE2\x82", 4, out, 8), 3);
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(utf8ToUtf16Into("ab\xE2\x82", 4, nullptr, 0), 0);
  EXPECT_EQ(utf8ToUtf16Into("ab\xE2\x82\xAC", 5, nullptr, 0), 3);
  // Room for two units and the terminator.
  EXPECT_EQ(utf8ToUtf16Into("abcdef", 6, out, 3), 2);
  EXPECT_EQ(out[2], 0);
}

TEST(Utf16Encoding, PairsLoneSurrogatesAndRoom) {
  char out[16];
  const char16_t pair[] = {0xD83D, 0xDE00};
  EXPECT_EQ(utf16ToUtf8Into(pair, 2, out, 16), 4);
  EXPECT_STREQ(out, "\xF0\x9F\x98\x80");
  const char16_t loneHigh[] = {0xD83D, 'a'};
  EXPECT_EQ(utf16ToUtf8Into(loneHigh, 2, out, 16), 4);
  EXPECT_STREQ(out,
               "\xEF\xBF\xBD"
               "a");
  const char16_t loneLow[] = {0xDC00};
  EXPECT_EQ(utf16ToUtf8Into(loneLow, 1, out, 16), 3);
  EXPECT_STREQ(out, "\xED\xB0\x80");
  EXPECT_EQ(utf16ToUtf8Into(pair, 2, nullptr, 0), 4);
  EXPECT_EQ(utf16ToUtf8Into(pair, 2, out, 4), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(encodeUtf8CodePoint(0x110000, out), 3);
}

TEST_F(Utf16Conversion, AllocatingFormsAndEncodings) {
  char16_t* units = utf8ToUtf16("x\xE2\x82\xAC");
  EXPECT_EQ(std::u16string(units), u"x\u20AC");
  qzFree(units);
  EXPECT_EQ(utf8ToUtf16("\xE2\x82"), nullptr);
  units = utf8ToUtf16("");
  ASSERT_NE(units, nullptr);
  EXPECT_EQ(units[0], 0);
  qzFree(units);

  const char16_t swapped[] = {0x6100, 0xAC20, 0};
  char* text = utf16ToUtf8(swapped, true);
  EXPECT_STREQ(text, "a\xE2\x82\xAC");
  qzFree(text);
  text = utf16ToUtf8(nullptr, false);
  EXPECT_STREQ(text, "");
  qzFree(text);

  const uint8_t be[] = {0xFE, 0xFF}, utf8Bom[] = {0xEF, 0xBB, 0xBF}, le[] = {0xFF, 0xFE}, none[] = {'a'};
  EXPECT_EQ(detectEncoding(be, 2), 1);
  EXPECT_EQ(detectEncoding(utf8Bom, 3), 0);
  EXPECT_EQ(detectEncoding(le, 2), 2);
  EXPECT_EQ(detectEncoding(none, 1), 6);

  text = convertTextToUtf8("caf\x8E", kTextSystemCodePage, 0);  // Mac Roman e-acute
  EXPECT_STREQ(text, "caf\xC3\xA9");
  qzFree(text);
  text = toUtf8ForVersion("caf\x8E", 5, true);
  EXPECT_STREQ(text, "caf\x8E");
  qzFree(text);
  text = toUtf8ForVersion(nullptr, 9, true);
  EXPECT_STREQ(text, "");
  qzFree(text);
  EXPECT_TRUE(isUtf16CodePage(1201));
  EXPECT_FALSE(isUtf16CodePage(65001));
  char16_t* copy = copyUtf16(u"\x0102", 1201);
  EXPECT_EQ(copy[0], 0x0201);
  qzFree(copy);
}

TEST(WideStrings, LengthCopyAndCompare) {
  char16_t buffer[8];
  EXPECT_EQ(wideStringLength(wideStringCopy(buffer, u"abc")), 3u);
  EXPECT_EQ(wideCompare(u"abc", u"abc"), 0);
  EXPECT_LT(wideCompare(u"abc", u"abd"), 0);
  EXPECT_EQ(wideCompareN(u"abc", u"abd", 2), 0);
  EXPECT_EQ(wideCompareNoCaseN(u"ABC", u"abc", 3), 0);
  EXPECT_NE(wideCompareNoCaseN(u"\u00C9", u"\u00E9", 1), 0);
}

TEST_F(Utf16Conversion, BufferGrowth) {
  Utf16Buffer buffer(2);
  buffer.push('a');
  EXPECT_EQ(buffer.capacity(), 2);
  buffer.push('b');
  EXPECT_EQ(buffer.capacity(), 4);
  buffer.appendUnits(u"cdef", 4);  // 2 + 4 reaches 4: grows to 4 + 2 * 4
  EXPECT_EQ(buffer.capacity(), 12);
  EXPECT_EQ(std::u16string(buffer.items(), static_cast<size_t>(buffer.count())), u"abcdef");
}

}  // namespace
}  // namespace coreplayer
