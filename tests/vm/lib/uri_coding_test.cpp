// URI coding, escape and unescape on code units.
#include "vm/lib/uri_coding.h"

#include <gtest/gtest.h>

#include <string>

namespace korvex {
namespace {

struct Decoded {
  bool ok;
  std::u16string text;
};
Decoded decode(const std::u16string& in, bool component, bool supplementary = true) {
  Decoded d;
  d.ok = decodeUriUnits(in.data(), static_cast<int32_t>(in.size()), component, supplementary, &d.text);
  return d;
}
bool encode(const std::u16string& in, bool component, bool supplementary, std::string* out) {
  return encodeUriUnits(in.data(), static_cast<int32_t>(in.size()), component, supplementary, out);
}

TEST(UriDecode, ReservedEscapesAndMalformedInput) {
  EXPECT_EQ(decode(u"a%3Bb", false).text, u"a%3Bb");  // decodeURI leaves a reserved escape
  EXPECT_EQ(decode(u"a%3Bb", true).text, u"a;b");     // decodeURIComponent decodes it
  EXPECT_EQ(decode(u"%41%42", false).text, u"AB");
  EXPECT_EQ(decode(u"%c3%A9", true).text, u"\u00E9");
  EXPECT_EQ(decode(u"%E2%82%AC", true).text, u"\u20AC");
  EXPECT_EQ(decode(u"%ED%A0%80", true).text,
            std::u16string(1, char16_t(0xD800)));  // one unit, surrogate kept
  for (const char16_t* bad : {u"%", u"%4", u"%G1", u"abc%", u"%C0%80", u"%E0%80%80", u"%C3", u"%C3%41",
                              u"%C3%", u"%80", u"%FF%80", u"%F4%90%80%80"})
    EXPECT_FALSE(decode(bad, true).ok) << std::string(bad, bad + std::char_traits<char16_t>::length(bad));
}

TEST(UriDecode, FourByteSequencesByCompatibilityBit) {
  Decoded with = decode(u"%F0%9F%98%80", true, true);
  ASSERT_TRUE(with.ok);
  EXPECT_EQ(with.text, u"\U0001F600");
  EXPECT_FALSE(decode(u"%F0%9F%98%80", true, false).ok);
}

TEST(UriEncode, SetsSurrogatesAndBytes) {
  std::string out;
  ASSERT_TRUE(encode(u"a b;/?#\u00E9\u20AC", false, true, &out));
  EXPECT_EQ(out, "a%20b;/?#%C3%A9%E2%82%AC");
  ASSERT_TRUE(encode(u"a b;/?#", true, true, &out));
  EXPECT_EQ(out, "a%20b%3B%2F%3F%23");
  ASSERT_TRUE(encode(u"-_.!~*'()", true, true, &out));
  EXPECT_EQ(out, "-_.!~*'()");
  ASSERT_TRUE(encode(u"\U0001F600", true, true, &out));
  EXPECT_EQ(out, "%F0%9F%98%80");
  EXPECT_FALSE(encode(u"\U0001F600", true, false, &out));                       // pairs need the bit
  EXPECT_FALSE(encode(std::u16string(1, char16_t(0xDC00)), true, true, &out));  // a lone low surrogate
  EXPECT_FALSE(encode(std::u16string(1, char16_t(0xD800)) + u"x", true, true, &out));
}

TEST(Escape, SafeSetWideAndNarrowEscapes) {
  auto esc = [](const std::u16string& in) {
    std::string out;
    escapeUnits(in.data(), static_cast<int32_t>(in.size()), &out);
    return out;
  };
  EXPECT_EQ(esc(u"\u0100"), "%u0100");
  EXPECT_EQ(esc(u" "), "%20");
  EXPECT_EQ(esc(u"@*_+-./Az9"), "@*_+-./Az9");
  EXPECT_EQ(esc(u"\u00E9~"), "%E9%7E");

  auto unesc = [](const std::u16string& in) {
    std::u16string out;
    unescapeUnits(in.data(), static_cast<int32_t>(in.size()), &out);
    return out;
  };
  EXPECT_EQ(unesc(u"%u0041"), u"A");
  EXPECT_EQ(unesc(u"x%u00"), u"x%u00");  // too short for four digits: the percent sign stays
  EXPECT_EQ(unesc(u"%zz1"), u"%zz1");
  EXPECT_EQ(unesc(u"%41%u20AC%"), u"A\u20AC%");
  EXPECT_EQ(unesc(u"%4"), u"%4");
}

}  // namespace
}  // namespace korvex
