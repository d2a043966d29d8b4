// Numbers and currencies: the parser's cases (signs by the negative format, grouping given back, national
// digits), the settings' refusals, grouping patterns and national digits in formatting, and the currency
// amounts' shapes.
#include "platform/services/globalization/number_services.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/host/locale/locale_services.h"

namespace globalization {
namespace {

class Numbers : public ::testing::Test {
 protected:
  Numbers() {
    releaseAvailableLocales();
    host::locale::setAvailableLocaleIdentifiers(std::vector<std::string>{"en_US", "de_DE", "en_IN"});
    host::locale::setCurrentLocaleIdentifier("en_US");
  }
  ~Numbers() override {
    for (NumberFormatterState* s : opened_) closeNumberFormatter(s);
    releaseAvailableLocales();
    host::locale::setAvailableLocaleIdentifiers(std::nullopt);
    host::locale::setCurrentLocaleIdentifier(std::nullopt);
  }
  NumberFormatterState* open(int32_t kind, const char* locale = "en-US") {
    LocaleStatus s = 0;
    LocaleId* id = createLocaleId(locale, &s);
    NumberFormatterState* state = openNumberFormatter(kind, id, &s);
    releaseLocaleId(id);
    EXPECT_NE(state, nullptr);
    opened_.push_back(state);
    return state;
  }
  std::u16string format(NumberFormatterState* s, double v, int32_t mode = 0) {
    char16_t buffer[128];
    LocaleStatus st = 0;
    return formatDouble(s, v, mode, buffer, 128, &st) > 0 ? std::u16string(buffer) : u"<failed>";
  }

 private:
  std::vector<NumberFormatterState*> opened_;
};

TEST_F(Numbers, ParsingFindsNumbersWithTheirSignsAndBounds) {
  NumberFormatterState* s = open(kDecimalKind);
  struct Case {
    std::u16string text;
    int32_t mode, format;  // format -1: the locale's
    double value;
    int32_t start, end;
    LocaleStatus status;
  };
  const Case cases[] = {
      {u"-1,234.5", kParseFirst, -1, -1234.5, 0, 8, 0},
      {u"abc 42 def", kParseFirst, -1, 42, 4, 6, 0},
      {u"1,,2", kParseFirst, -1, 1, 0, 1, 0},
      {u".5", kParseFirst, -1, 0.5, 0, 2, 0},
      {u".", kParseFirst, -1, 0, -1, -1, kParseError},
      {u"(12)", kParseFirst, 0, -12, 0, 4, 0},
      {u"(12", kParseFirst, 0, 12, 1, 3, 0},
      {u"12)", kParseFirst, 0, 12, 0, 2, 0},
      {u"12-", kParseFirst, 3, -12, 0, 3, 0},
      {u"\uff11\uff12", kParseFirst, -1, 12, 0, 2, 0},
      {u"\u0661\u0662\u0663", kParseFirst, -1, 123, 0, 3, 0},
      {u"  12 ", kParseWhole, -1, 12, 0, 5, 0},
      {u"a12", kParseWhole, -1, 0, -1, -1, kParseError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    if (c.format >= 0) {
      LocaleStatus st = 0;
      setNumberAttribute(s, kNegativeNumberFormat, c.format, &st);
      ASSERT_EQ(st, 0);
    }
    int32_t start = 0, end = int32_t(c.text.size());
    LocaleStatus st = 0;
    const double v = parseNumberText(s, c.text.c_str(), &start, &end, c.mode, &st);
    EXPECT_EQ(st, c.status);
    if (c.status > 0) continue;
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
  }
  int32_t start = 0, end = 0;
  LocaleStatus st = 0;
  parseNumberText(s, u"", &start, &end, kParseFirst, &st);
  EXPECT_EQ(st, kIllegalArgumentError) << "an empty text";
}

TEST_F(Numbers, SettingsAreValidatedAndReadThroughToTheLocale) {
  NumberFormatterState* s = open(kCurrencyKind);
  LocaleStatus st = 0;
  EXPECT_EQ(getNumberAttribute(s, kNegativeNumberFormat, &st), 1) << "en-US: -#";
  setNumberAttribute(s, kNegativeNumberFormat, 5, &st);
  EXPECT_EQ(st, kInvalidAttrValue);
  EXPECT_EQ(getNumberAttribute(s, kNegativeNumberFormat, &st), 1) << "the old value stays";
  setNumberAttribute(s, kFractionalDigits, -1, &st);
  EXPECT_EQ(st, kIllegalArgumentError);
  getNumberAttribute(s, 8, &st);
  EXPECT_EQ(st, kIllegalArgumentError);
  for (const std::u16string code : {u"usd", u"US", u"USDX"}) {
    setNumberText(s, kCurrencyIsoCode, code.c_str(), -1, &st);
    EXPECT_EQ(st, kIllegalArgumentError);
  }
  char16_t buffer[32];
  getNumberText(s, kCurrencyIsoCode, buffer, 32, &st);
  EXPECT_EQ(std::u16string(buffer), u"USD");
  setNumberText(s, kDecimalSeparator, u"", -1, &st);
  EXPECT_EQ(st, kIllegalArgumentError);
  setNumberText(s, kGroupingSeparator, u"", -1, &st);
  EXPECT_EQ(st, 0) << "an empty grouping separator is accepted";

  NumberFormatterState* india = open(kDecimalKind, "en-IN");
  for (const int32_t index : {kNegativeNumberFormat, kNegativeCurrencyFormat, kPositiveCurrencyFormat}) {
    setNumberAttribute(india, index, 0, &st);
    EXPECT_EQ(st, kUnsupportedError) << index;
  }
}

TEST_F(Numbers, GroupingPatternsAndNationalDigits) {
  NumberFormatterState* s = open(kDecimalKind);
  LocaleStatus st = 0;
  setNumberAttribute(s, kFractionalDigits, 0, &st);
  struct Case {
    std::u16string pattern;
    LocaleStatus status;
    std::u16string formatted;
  };
  for (const Case& c :
       {Case{u"3;2;*", 0, u"12,34,567"}, Case{u"3", 0, u"1234,567"}, Case{u"3;", kIllegalArgumentError, u""},
        Case{u"33", kIllegalArgumentError, u""}, Case{u"3;*", 0, u"1,234,567"}}) {
    setGroupingPattern(s, c.pattern.c_str(), -1, &st);
    EXPECT_EQ(st, c.status) << std::string(c.pattern.begin(), c.pattern.end());
    if (c.status == 0) EXPECT_EQ(format(s, 1234567), c.formatted);
  }
  setNumberAttribute(s, kDigitsType, 0x0660, &st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(format(s, 1234), u"\u0661,\u0662\u0663\u0664");
  setNumberAttribute(s, kDigitsType, 0x1D7CE, &st);  // mathematical bold digits: two units each
  const std::u16string wide = format(s, 12);
  EXPECT_EQ(wide, u"\U0001D7CF\U0001D7D0");
  setNumberAttribute(s, kDigitsType, 0xD800, &st);
  EXPECT_EQ(st, kInvalidAttrValue);
}

TEST_F(Numbers, CurrencyTextAndAmounts) {
  NumberFormatterState* s = open(kCurrencyKind);
  LocaleStatus st = 0;
  const std::u16string symbol = format(s, 12, 0), iso = format(s, 12, 1);
  EXPECT_NE(symbol.find(u"$"), std::u16string::npos);
  EXPECT_NE(iso.find(u"USD"), std::u16string::npos);
  EXPECT_EQ(format(s, 12, 0), symbol) << "and the symbol again";

  setNumberAttribute(s, kNegativeCurrencyFormat, 9, &st);
  ASSERT_EQ(st, 0);
  char16_t currency[16];
  EXPECT_EQ(parseCurrency(s, u"-$ 12", -1, currency, 16, &st), -12);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(std::u16string(currency), u"$");
  setNumberAttribute(s, kNegativeCurrencyFormat, 0, &st);
  parseCurrency(s, u"-$ 12", -1, currency, 16, &st);
  EXPECT_EQ(st, kParseError);
  EXPECT_EQ(parseCurrency(s, u"  ($12.50) ", -1, currency, 16, &st), -12.5);
  EXPECT_EQ(std::u16string(currency), u"$");
  EXPECT_EQ(parseCurrency(s, u"EUR 3", -1, currency, 16, &st), 3) << "a positive amount, format 2";
  parseCurrency(s, u"no digits", -1, currency, 16, &st);
  EXPECT_EQ(st, kParseError);
}

}  // namespace
}  // namespace globalization
