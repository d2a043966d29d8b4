// Collation, dates and casing over ICU: the empty-string rule, the option and mode rules, the pattern's
// checks and repairs, the year range, the name lists and the locale-dependent casing. Expected texts come
// from ICU itself for the same locale and settings, so that they do not depend on its data version.
#include "platform/services/globalization/text_services.h"

#include <gtest/gtest.h>

#include <unicode/udat.h>
#include <unicode/ustring.h>

#include <string>
#include <vector>

#include "platform/host/locale/locale_services.h"

namespace globalization {
namespace {

class TextServices : public ::testing::Test {
 protected:
  TextServices() {
    releaseAvailableLocales();
    host::locale::setAvailableLocaleIdentifiers(std::vector<std::string>{"en_US", "de_DE", "tr_TR"});
    host::locale::setCurrentLocaleIdentifier("en_US");
  }
  ~TextServices() override {
    releaseAvailableLocales();
    host::locale::setAvailableLocaleIdentifiers(std::nullopt);
    host::locale::setCurrentLocaleIdentifier(std::nullopt);
  }
  static LocaleId* id(const char* name) {
    LocaleStatus s = 0;
    return createLocaleId(name, &s);
  }
};

TEST_F(TextServices, CollatorEmptyStringsOptionsAndModes) {
  LocaleId* en = id("en-US");
  LocaleStatus s = 0;
  CollatorState* c = openCollator(en, &s);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(compareStrings(c, u"", 0, u"b", 1, &s), -1);
  EXPECT_EQ(compareStrings(c, u"b", -1, u"", -1, &s), 1);
  EXPECT_EQ(compareStrings(c, u"", -1, u"", -1, &s), 0);
  EXPECT_EQ(compareStrings(c, u"ab\0zz", 5, u"ab", 2, &s), 0) << "counts clip at the terminator";
  EXPECT_EQ(compareStrings(c, u"a", -1, u"A", -1, &s), -1);
  EXPECT_EQ(compareStrings(c, u"a10", -1, u"a2", -1, &s), -1);

  for (const int32_t bit : {kIgnoreSymbols, kIgnoreKanaType}) {
    setCollatorOption(c, bit, true, &s);
    EXPECT_EQ(s, kUnsupportedError) << bit;
    EXPECT_TRUE(getCollatorOption(c, bit, &s)) << bit;
  }
  setCollatorOption(c, 3, true, &s);
  EXPECT_EQ(s, kIllegalArgumentError);
  setCollatorOption(c, kNumericComparison, true, &s);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(compareStrings(c, u"a10", -1, u"a2", -1, &s), 1) << "numeric";

  setCollatorMode(c, 1, &s);
  EXPECT_TRUE(stringsEqual(c, u"a", -1, u"A", -1, &s)) << "matching ignores case";
  EXPECT_TRUE(stringsEqual(c, u"e", -1, u"\u00e9", -1, &s)) << "and diacritics";
  EXPECT_FALSE(getCollatorOption(c, kNumericComparison, &s));
  setCollatorMode(c, 0, &s);
  EXPECT_FALSE(stringsEqual(c, u"a", -1, u"A", -1, &s)) << "sorting does not";
  setCollatorMode(c, 2, &s);
  EXPECT_EQ(s, kIllegalArgumentError);
  closeCollator(c);
  releaseLocaleId(en);
}

TEST_F(TextServices, DatePatternsAreCheckedAndRepaired) {
  LocaleStatus s = 0;
  DateFormatterState* f = openDateFormatter(kStyleLong, kStyleShort, nullptr, &s);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(openDateFormatter(kStyleCustom, kStyleLong, nullptr, &s), nullptr);
  EXPECT_EQ(s, kIllegalArgumentError) << "custom is not a style to open with";
  struct Case {
    std::u16string pattern;
    LocaleStatus status;
    std::u16string stored;
  };
  const Case cases[] = {
      {u"yyyy-MM-dd", 0, u"yyyy-MM-dd"},
      {u"EEEEEE", kUsingFallbackWarning, u"EEEE"},
      {u"EEEEEE'EEEEEE'd", kUsingFallbackWarning, u"EEEE'EEEEEE'd"},
      {u"HH 'o''clock", kUsingFallbackWarning, u"HH 'o''clock'"},
      {u"ddd MMMMMMM", kUsingFallbackWarning, u"dd MMMM"},
  };
  for (const Case& c : cases) {
    setDatePattern(f, c.pattern.c_str(), -1, &s);
    EXPECT_EQ(s, c.status);
    char16_t buffer[256];
    getDatePattern(f, buffer, 256, &s);
    EXPECT_EQ(std::u16string(buffer), c.stored);
    EXPECT_EQ(getDateTimeValue(f, 1, &s), kStyleCustom);
    EXPECT_EQ(getDateTimeValue(f, 2, &s), kStyleCustom);
  }
  // Refused: the last pattern stays.
  setDatePattern(f, std::u16string(256, u'y').c_str(), -1, &s);
  EXPECT_EQ(s, kPatternSyntaxError);
  setDatePattern(f, u"HH xx", -1, &s);
  EXPECT_EQ(s, kPatternSyntaxError);
  char16_t buffer[256];
  getDatePattern(f, buffer, 256, &s);
  EXPECT_EQ(std::u16string(buffer), u"dd MMMM");
  // A closing quote that would land at unit 255: the pattern is cleared, the styles custom.
  std::u16string open = u"'" + std::u16string(254, u'x');
  setDatePattern(f, open.c_str(), -1, &s);
  EXPECT_EQ(s, kBufferOverflowError);
  getDatePattern(f, buffer, 256, &s);
  EXPECT_EQ(std::u16string(buffer), u"");
  closeDateFormatter(f);
}

TEST_F(TextServices, DatesFormatInTheirYearRangeWithTheirNames) {
  LocaleId* en = id("en-US");
  LocaleStatus s = 0;
  DateFormatterState* f = openDateFormatter(kStyleLong, kStyleNone, en, &s);
  ASSERT_NE(f, nullptr);
  char16_t text[256];
  for (const int32_t year : {1600, 30828}) {
    formatDateTime(f, DateFields{year, 1, 1, 0, 0, 0, true}, text, 256, &s);
    EXPECT_EQ(s, kIllegalArgumentError) << year;
  }
  ASSERT_GT(formatDateTime(f, DateFields{2024, 3, 5, 12, 0, 0, true}, text, 256, &s), 1);
  EXPECT_EQ(s, 0);
  // ICU's own text for the same instant, style and locale.
  {
    UErrorCode e = U_ZERO_ERROR;
    UDateFormat* icu = udat_open(UDAT_NONE, UDAT_LONG, "en_US", u"UTC", 3, nullptr, 0, &e);
    UChar expected[256];
    const int32_t n = udat_format(icu, 1709640000000.0, expected, 256, nullptr, &e);
    udat_close(icu);
    EXPECT_EQ(std::u16string(text), std::u16string(expected, expected + n));
  }
  EXPECT_EQ(countDateNames(f, 2, &s), 12);
  EXPECT_EQ(countDateNames(f, 5, &s), 7);
  getDateName(f, 4, 0, text, 256, &s);
  EXPECT_EQ(std::u16string(text), u"Sunday");
  getDateName(f, 4, 7, text, 256, &s);
  EXPECT_EQ(s, kIndexOutOfBoundsError);
  countDateNames(f, 7, &s);
  EXPECT_EQ(s, kIllegalArgumentError);
  EXPECT_EQ(getDateTimeValue(f, 0, &s), 0) << "Sunday first in the US";
  closeDateFormatter(f);
  LocaleId* de = id("de-DE");
  f = openDateFormatter(kStyleShort, kStyleShort, de, &s);
  EXPECT_EQ(getDateTimeValue(f, 0, &s), 1) << "Monday first in Germany";
  closeDateFormatter(f);
  releaseLocaleId(de);
  releaseLocaleId(en);
}

TEST_F(TextServices, CasingFollowsTheLocale) {
  struct Case {
    const char* locale;
    std::u16string in, upper;
  };
  for (const Case& c : {Case{"tr-TR", u"i", u"\u0130"}, Case{"en-US", u"i", u"I"},
                        Case{"de-DE", u"stra\u00dfe", u"STRASSE"}, Case{"en-US", u"", u""}}) {
    LocaleId* locale = id(c.locale);
    LocaleStatus s = 0;
    CaseConverterState* conv = openCaseConverter(locale, &s);
    ASSERT_NE(conv, nullptr);
    char16_t out[32];
    EXPECT_EQ(convertToUpper(conv, out, 32, c.in.c_str(), -1, &s), int32_t(c.upper.size() + 1)) << c.locale;
    EXPECT_EQ(s, 0);
    EXPECT_EQ(std::u16string(out), c.upper) << c.locale;
    convertToUpper(conv, out, -1, c.in.c_str(), -1, &s);
    EXPECT_EQ(s, kNumberOverflowError);
    closeCaseConverter(conv);
    releaseLocaleId(locale);
  }
}

}  // namespace
}  // namespace globalization
