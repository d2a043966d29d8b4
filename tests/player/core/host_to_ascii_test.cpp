// Host names to their ASCII form: the cases of the conversion's own tables (only U+0041 case-mapped, ASCII
// labels untouched), the failure codes and limits, and, for all-lower-case labels, the same result as ICU's
// IDNA conversion with the STD3 rules.
#include "player/core/util/host_to_ascii.h"

#include <gtest/gtest.h>
#include <unicode/uidna.h>

#include <string>
#include <vector>

namespace coreplayer {
namespace {

struct Converted {
  int32_t result;
  int32_t error;
  std::string text;
};

Converted convert(const std::u16string& host, int32_t capacity = 1024) {
  std::vector<char> out(size_t(capacity), 'x');
  int32_t length = capacity, error = -1;
  const int32_t result = hostToAscii(host.data(), int32_t(host.size()), out.data(), &length, &error);
  return {result, error, result == kHostAsciiOk ? std::string(out.data(), size_t(length)) : std::string()};
}

TEST(HostToAscii, LabelsAndTheirCodes) {
  const struct {
    std::u16string host;
    int32_t error;
    const char* text;
  } cases[] = {
      {u"b\u00FCcher", 0, "xn--bcher-kva"},
      {u"B\u00FCcher", 0, "xn--Bcher-kva"},  // only U+0041 is case-mapped
      {u"A\u00FCb", 0, "xn--ab-xka"},
      {u"ABC", 0, "ABC"},  // ASCII labels stay as they are
      {u"www.b\u00FCcher.example.", 0, "www.xn--bcher-kva.example."},
      {u"a\u3002b\uFF0Ec\uFF61d", 0, "a.b.c.d"},
      {u"a..b", 0, "a..b"},
      {u"\uD55C\uAD6D", 0, "xn--3e0b707e"},  // Hangul syllables decomposed and composed again
      {u"\u1112\u1161\u11AB\u1100\u116E\u11A8", 0, "xn--3e0b707e"},  // the same syllables from their jamo
      {u"-abc", kHostAsciiHyphenAtEnd, nullptr},
      {u"b\u00FCcher-", kHostAsciiHyphenAtEnd, nullptr},
      {u"a_b", kHostAsciiBadCharacter, nullptr},
      {u"\u00E9 a", kHostAsciiBadCharacter, nullptr},
      {u"\u00E9\u00A0", kHostAsciiBadCharacter, nullptr},  // U+00A0 becomes a space
      {u"\u00E9\u0085", kHostAsciiProhibited, nullptr},
      {std::u16string(1, char16_t(0xDC00)), kHostAsciiBadSurrogate, nullptr},
      {u"a" + std::u16string(1, char16_t(0xD800)) + u"b\u00E9", kHostAsciiBadSurrogate, nullptr},
      {std::u16string(u"\u00E9\0", 2), kHostAsciiZeroCodePoint, nullptr},
      {u"xn--\u00E9", kHostAsciiAlreadyEncoded, nullptr},
      {u"\u05BE\u00E9", kHostAsciiRightToLeftEnds, nullptr},
      {u"\u05BEB\u00E9\u05BE", kHostAsciiMixedDirection, nullptr},
      {std::u16string(64, u'a'), kHostAsciiLabelLength, nullptr},
      {std::u16string(129, u'a'), kHostAsciiTooLong, nullptr},
      {std::u16string(62, u'\u00E9'), kHostAsciiLabelLength, nullptr},  // encodes to 68 bytes
  };
  for (const auto& c : cases) {
    const Converted got = convert(c.host);
    EXPECT_EQ(got.error, c.error) << got.text;
    EXPECT_EQ(got.result, c.error ? kHostAsciiFailed : kHostAsciiOk);
    if (c.text) EXPECT_EQ(got.text, c.text);
  }
}

TEST(HostToAscii, ArgumentsAndLimits) {
  std::vector<char> out(1024, 'x');
  int32_t length = 1024, error = -1;
  EXPECT_EQ(hostToAscii(u"a", 0, out.data(), &length, &error), kHostAsciiMissingArgument);
  EXPECT_EQ(hostToAscii(nullptr, 1, out.data(), &length, &error), kHostAsciiMissingArgument);
  length = 255;
  EXPECT_EQ(hostToAscii(u"a", 1, out.data(), &length, &error), kHostAsciiMissingArgument);
  EXPECT_EQ(error, -1) << "nothing touched";
  // An output of 256 to 1023 bytes, and a host above 1024 units, fail as too long.
  EXPECT_EQ(convert(u"a", 256).error, kHostAsciiTooLong);
  std::u16string host;
  while (host.size() <= 1024) host += u"abc.";
  EXPECT_EQ(convert(host).error, kHostAsciiTooLong);
  // 17 labels of 60 bytes and their dots pass 1024 output bytes.
  host.clear();
  for (int i = 0; i < 17; i++) host += std::u16string(60, u'a') + u".";
  EXPECT_EQ(convert(host).error, kHostAsciiTooLong);
  // A failure leaves the output cleared.
  out.assign(1024, 'x');
  length = 1024;
  EXPECT_EQ(hostToAscii(u"ok.a_b", 6, out.data(), &length, &error), kHostAsciiFailed);
  EXPECT_EQ(error, kHostAsciiBadCharacter);
  EXPECT_EQ(out[0], 0);
}

// ICU's conversion (non-transitional, STD3 rules) as the oracle for labels in lower case, where the reduced
// preparation and full IDNA agree.
TEST(HostToAscii, LowerCaseLabelsAgreeWithIcu) {
  UErrorCode status = U_ZERO_ERROR;
  UIDNA* idna = uidna_openUTS46(UIDNA_USE_STD3_RULES | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
  ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  const std::u16string hosts[] = {u"b\u00FCcher.example",
                                  u"m\u00FCnchen.de",
                                  u"\u043F\u0440\u0438\u043C\u0435\u0440.test",
                                  u"\u4F8B\u3048.jp",
                                  u"\uD55C\uAD6D.kr",
                                  u"\u03C0\u03B1\u03C1\u03AC\u03B4\u03B5\u03B9\u03B3\u03BC\u03B1",
                                  u"caf\u00E9-bar.fr",
                                  u"\u0645\u062B\u0627\u0644",
                                  u"\u0928\u092E\u0938\u094D\u0924\u0947",
                                  u"plain-ascii.example",
                                  u"\u00E0\u00E1\u00E2\u00E3\u00E4\u00E5.xyz"};
  for (const std::u16string& host : hosts) {
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    status = U_ZERO_ERROR;
    UChar icu[1024];
    const int32_t units = uidna_nameToASCII(idna, reinterpret_cast<const UChar*>(host.data()),
                                            int32_t(host.size()), icu, 1024, &info, &status);
    ASSERT_TRUE(U_SUCCESS(status) && info.errors == 0) << u_errorName(status);
    const std::string want(icu, icu + units);
    EXPECT_EQ(convert(host).text, want);
  }
  uidna_close(idna);
}

}  // namespace
}  // namespace coreplayer
