#include "player/core/util/code_page.h"

#include <gtest/gtest.h>

#include "vm/gc/fixed_malloc.h"

namespace coreplayer {
namespace {

TEST(SystemCodePage, FromUtf8) {
  const struct {
    const char* input;
    const char* expected;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xE9"},  // Latin-1 characters keep their byte
      {"\xE2\x82\xAC", "\x80"},    // the euro sign sits in the 0x80..0x9F range
      {"\xE4\xB8\xAD!", "?!"},     // no byte for it
      {"\xC3", "?"},               // a cut sequence
      {"\x80x", "?x"},             // a stray continuation byte
      {"", ""},
  };
  for (const auto& c : cases) {
    char* out = utf8ToSystemCodePage(c.input);
    EXPECT_STREQ(out, c.expected) << c.input;
    QZgc::systemFree(out);
  }
  char* out = utf8ToSystemCodePage(nullptr);
  EXPECT_STREQ(out, "");
  QZgc::systemFree(out);
}

TEST(SystemCodePage, ToUtf8ReadsMacRoman) {
  char* out = textEncodingToUtf8("a\x8E", 6);
  EXPECT_STREQ(out, "a\xC3\xA9");
  QZgc::systemFree(out);
  out = textEncodingToUtf8(nullptr, 4);
  EXPECT_STREQ(out, "");
  QZgc::systemFree(out);
}

TEST(SystemCodePage, DoubleByteLeadBytes) {
  EXPECT_FALSE(systemCodePageIsDoubleByte());
  EXPECT_FALSE(isDoubleByteLeadByte(0x81));
  const struct {
    int32_t encoding;
    uint8_t byte;
    bool lead;
  } cases[] = {{kEncodingMacJapanese, 0x81, true},     {kEncodingMacJapanese, 0xA0, false},
               {kEncodingMacJapanese, 0xFC, true},     {kEncodingMacChineseTrad, 0xF9, true},
               {kEncodingMacChineseTrad, 0xFA, false}, {kEncodingMacKorean, 0xFE, true},
               {kEncodingMacChineseSimp, 0xA0, false}, {kEncodingMacRoman, 0xA1, false}};
  for (const auto& c : cases) EXPECT_EQ(isDoubleByteLeadByteFor(c.encoding, c.byte), c.lead) << c.encoding;
}

}  // namespace
}  // namespace coreplayer
