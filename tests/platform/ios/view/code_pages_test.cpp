// The platform's code-page conversions: UTF-16 code pages, the built-in Windows-1252 table of kind 3 in both
// directions (with cut sequences), Mac Roman and Windows Latin-1 through ICU, code pages by their Windows
// number with the Mac Roman fallback, and the allocator of every result.
#include "platform/ios/view/code_pages.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "player/core/util/code_page.h"
#include "vm/gc/fixed_malloc.h"

namespace ios {
namespace {

// A result of the converters, freed as their callers free it.
template <class T>
using Owned = std::unique_ptr<T, decltype(&QZgc::systemFree)>;

std::string eightBitToUtf8(const std::string& text, int kind, uint32_t flags = 0) {
  Owned<char> out(convertEightBitToUtf8(text.c_str(), kind, flags), &QZgc::systemFree);
  return out.get();
}
std::string utf8ToEightBit(const std::string& text, int kind, uint32_t flags = 0) {
  Owned<char> out(convertUtf8ToEightBit(text.c_str(), kind, flags), &QZgc::systemFree);
  return out.get();
}
std::string toCodePage(const std::u16string& text, int32_t codePage) {
  Owned<char> out(convertUtf16ToCodePage(text.c_str(), codePage), &QZgc::systemFree);
  return out.get();
}
std::u16string fromCodePage(const std::string& bytes, int32_t codePage) {
  Owned<char16_t> out(convertCodePageToUtf16(bytes.c_str(), codePage), &QZgc::systemFree);
  return out.get();
}

TEST(Utf16CodePages, Code1201SwapsEveryUnitAgainst1200InBothDirections) {
  const std::u16string text = u"A\u20AC\u00E9z";
  Owned<char> host(convertUtf16ToCodePage(text.c_str(), 1200), &QZgc::systemFree);
  Owned<char> swapped(convertUtf16ToCodePage(text.c_str(), 1201), &QZgc::systemFree);
  const auto* h = reinterpret_cast<const char16_t*>(host.get());
  const auto* s = reinterpret_cast<const char16_t*>(swapped.get());
  for (size_t i = 0; i <= text.size(); i++) {
    EXPECT_EQ(h[i], text[i]) << i;
    EXPECT_EQ(s[i], char16_t(text[i] >> 8 | text[i] << 8)) << i;
  }
  Owned<char16_t> back(convertCodePageToUtf16(swapped.get(), 1201), &QZgc::systemFree);
  EXPECT_EQ(std::u16string(back.get()), text);
  Owned<char16_t> same(convertCodePageToUtf16(host.get(), 1200), &QZgc::systemFree);
  EXPECT_EQ(std::u16string(same.get()), text);
}

TEST(Windows1252Table, EightBitToUtf8) {
  const struct {
    std::string input;
    std::string expected;
  } cases[] = {
      {"plain", "plain"},
      {"\x80", "\xE2\x82\xAC"},  // the euro sign
      {"\x81", "\xC2\x81"},      // an unassigned byte stands for its control character
      {"\x8D\x8F\x90\x9D", "\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {"\x99\x9F", "\xE2\x84\xA2\xC5\xB8"},          // the last two-byte and three-byte entries
      {"\xA0\xE9\xFF", "\xC2\xA0\xC3\xA9\xC3\xBF"},  // Latin-1 above the table
  };
  for (const auto& c : cases) EXPECT_EQ(eightBitToUtf8(c.input, kKindWindows1252), c.expected) << c.input;
}

TEST(Windows1252Table, Utf8ToEightBit) {
  const struct {
    std::string input;
    std::string expected;
  } cases[] = {
      {"plain", "plain"},
      {"\xE2\x82\xAC", "\x80"},
      {"\xC2\x81", "\x81"},
      {"caf\xC3\xA9", "caf\xE9"},
      {"\xE4\xB8\xAD!", "?!"},      // a three-byte character outside the table
      {"\xF0\x9F\x98\x80x", "?x"},  // four bytes, one "?"
      {"\xC3", "?"},                // sequences cut by the end of the text
      {"a\xE2\x82", "a?"},
      {"\xF0\x9F", "?"},
      {"\x80x", "\x80x"},  // bytes below 0xC1 are copied
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8ToEightBit(c.input, kKindWindows1252), c.expected) << c.input;
    // Kind 5 and the Windows flag take the same table.
    EXPECT_EQ(utf8ToEightBit(c.input, kKindWindowsLatin1), c.expected) << c.input;
    EXPECT_EQ(utf8ToEightBit(c.input, kKindMacRoman, kWindowsFlag), c.expected) << c.input;
  }
}

TEST(Windows1252Table, EveryByteComesBack) {
  std::string all;
  for (int b = 1; b < 256; b++) all.push_back(char(b));
  EXPECT_EQ(utf8ToEightBit(eightBitToUtf8(all, kKindWindows1252), kKindWindows1252), all);
}

TEST(EightBitKinds, MacRomanAndWindowsLatin1ByKindAndFlag) {
  const struct {
    int kind;
    uint32_t flags;
    std::string expected;  // the byte 0x80
  } cases[] = {
      {kKindMacRoman, 0, "\xC3\x84"},             // Ä
      {kKindMacRoman, kWindowsFlag, "\xC3\x84"},  // the flag only chooses for the native kind
      {kKindWindowsLatin1, 0, "\xE2\x82\xAC"},
      {kKindNative, 0, "\xC3\x84"},
      {kKindNative, kWindowsFlag, "\xE2\x82\xAC"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(eightBitToUtf8("x\x80", c.kind, c.flags), "x" + c.expected) << c.kind << " " << c.flags;
  }
  EXPECT_EQ(eightBitToUtf8("seven bit", kKindMacRoman), "seven bit");
  for (int kind : {0, 2, 7}) EXPECT_EQ(eightBitToUtf8("x\x80", kind), "") << kind;
  EXPECT_EQ(eightBitToUtf8("", kKindMacRoman), "");
  Owned<char> none(convertEightBitToUtf8(nullptr, kKindMacRoman, 0), &QZgc::systemFree);
  EXPECT_STREQ(none.get(), "");
}

TEST(EightBitKinds, Utf8ToMacRomanFailsWholeOnACharacterWithoutAByte) {
  EXPECT_EQ(utf8ToEightBit("\xC3\x84pfel", kKindMacRoman), "\x80pfel");
  EXPECT_EQ(utf8ToEightBit("\xC3\x84pfel", kKindNative), "\x80pfel");
  EXPECT_EQ(utf8ToEightBit("\xE2\x82\xAC", kKindNative, kWindowsFlag), "\x80");
  EXPECT_EQ(utf8ToEightBit("a\xE4\xB8\xAD", kKindMacRoman), "");
  EXPECT_EQ(utf8ToEightBit("a\xC3", kKindMacRoman), "a") << "a sequence cut by the end of the text";
  Owned<char> none(convertUtf8ToEightBit(nullptr, kKindMacRoman, 0), &QZgc::systemFree);
  EXPECT_STREQ(none.get(), "");

  Owned<char> ascii(convertUtf8ToNative("just ascii", 0), &QZgc::systemFree);
  EXPECT_STREQ(ascii.get(), "just ascii");
  Owned<char> native(convertUtf8ToNative("\xC3\x84", 0), &QZgc::systemFree);
  EXPECT_STREQ(native.get(), "\x80");
}

TEST(CodePages, ByWindowsNumber) {
  const struct {
    int32_t codePage;
    std::u16string text;
    std::string bytes;
  } cases[] = {
      {1252, u"\u20AC\u00E9", "\x80\xE9"},
      {1251, u"\u0416", "\xC6"},
      {932, u"\u3042", "\x82\xA0"},
      {437, u"\u00C7", "\x80"},
      {65001, u"\u00E9", "\xC3\xA9"},
      {10000, u"\u00C4", "\x80"},
      // Numbers ICU does not know convert as Mac Roman.
      {12345, u"\u00C4", "\x80"},
      {-1, u"\u00C4", "\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toCodePage(c.text, c.codePage), c.bytes) << c.codePage;
    EXPECT_EQ(fromCodePage(c.bytes, c.codePage), c.text) << c.codePage;
  }
}

TEST(CodePages, FallbacksOfThePlatform) {
  // A character without a byte becomes "?".
  EXPECT_EQ(toCodePage(u"a\u4E2Db", 1252), "a?b");
  // Bytes that do not decode in the code page are read as UTF-8.
  EXPECT_EQ(fromCodePage("caf\xC3\xA9", 20127), u"caf\u00E9");
  EXPECT_EQ(fromCodePage("caf\xC3", 20127), u"caf") << "a sequence cut by the end of the text";
  // An empty text converts to nothing.
  EXPECT_EQ(toCodePage(u"", 1252), "");
  EXPECT_EQ(fromCodePage("", 1252), u"");
  EXPECT_EQ(convertUtf16ToCodePage(nullptr, 1252), nullptr);
  EXPECT_EQ(convertCodePageToUtf16(nullptr, 1252), nullptr);
  EXPECT_EQ(systemCodePage(), 10000);
}

// Installed, the conversions are the player's: a named code page (Shift-JIS) decodes and encodes through ICU.
TEST(CodePageConverters, InstallingMakesThemThePlayersConversions) {
  installCodePageConverters();
  const coreplayer::CodePageConverters* installed = coreplayer::codePageConverters();
  ASSERT_NE(installed, nullptr);
  Owned<char16_t> units(installed->toUtf16("\x82\xa0", 932), &QZgc::systemFree);
  EXPECT_EQ(std::u16string(units.get()), u"\u3042");
  Owned<char> bytes(installed->fromUtf16(u"\u3042", 932), &QZgc::systemFree);
  EXPECT_EQ(std::string(bytes.get()), "\x82\xa0");
  coreplayer::setCodePageConverters(nullptr);
}

}  // namespace
}  // namespace ios
