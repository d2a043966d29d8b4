// The NumberFormatter, CurrencyFormatter and parse result natives over the real locale library: settings
// with their refusals (a getter never changes the status), integers and doubles formatted as ICU formats
// them for the same locale, the two parsers with their results, and the currency texts.
#include <gtest/gtest.h>

#include <unicode/unum.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/platform/services/globalization/natives/globalization_natives_world.h"

namespace natives_testing {
namespace {

using korvex::kNullObjectAtom;

constexpr int32_t kNoIndex = std::numeric_limits<int32_t>::max();

std::u16string icuNumber(UNumberFormatStyle style, const char* locale, double value, bool integer) {
  UErrorCode e = U_ZERO_ERROR;
  UNumberFormat* f = unum_open(style, nullptr, 0, locale, nullptr, &e);
  UChar out[128];
  const int32_t n = integer ? unum_formatInt64(f, int64_t(value), out, 128, nullptr, &e)
                            : unum_formatDouble(f, value, out, 128, nullptr, &e);
  unum_close(f);
  return std::u16string(out, out + n);
}

class NumberNatives : public GlobalizationNatives {
 protected:
  // Equal numbers, NaN equal to NaN.
  static void expectNumber(double actual, double expected) {
    if (std::isnan(expected))
      EXPECT_TRUE(std::isnan(actual)) << actual;
    else
      EXPECT_EQ(actual, expected);
  }
  // The private member the script's format calls.
  std::u16string money(coreplayer::CurrencyFormatterObject* f, double value, bool withSymbol) {
    return unitsOf(natives::CurrencyFormatter_private_formatImplementation(f, value, withSymbol)->toAtom());
  }
  Atom u16(const std::u16string& t) { return core->newStringUTF16(t.data(), int32_t(t.size()))->toAtom(); }
};

TEST_F(NumberNatives, FormattingAsIcuFormatsTheLocale) {
  run([&] {
    auto* en = decimal("en-US");
    EXPECT_EQ(status(en), "noError");
    EXPECT_EQ(unitsOf(call(en->toAtom(), "formatInt", {integer(0)})), u"0");
    const Atom lowest = num(-2147483648.0);
    EXPECT_EQ(unitsOf(call(en->toAtom(), "formatInt", {lowest})),
              icuNumber(UNUM_DECIMAL, "en_US", -2147483648.0, true));
    EXPECT_EQ(unitsOf(call(en->toAtom(), "formatUint", {num(4294967295.0)})),
              icuNumber(UNUM_DECIMAL, "en_US", 4294967295.0, true));
    EXPECT_EQ(unitsOf(call(en->toAtom(), "formatInt", {lowest})), u"-2,147,483,648");

    auto* de = decimal("de-DE", 13);
    EXPECT_EQ(unitsOf(call(de->toAtom(), "formatNumber", {num(1234.5)})),
              icuNumber(UNUM_DECIMAL, "de_DE", 1234.5, false));
    EXPECT_EQ(text(get(de->toAtom(), "actualLocaleIDName")), "de-DE");

    // A refused setter's code stays through getters and through NaN, which answers the constant at once.
    set(en->toAtom(), "negativeNumberFormat", integer(5));
    EXPECT_EQ(status(en), "invalidAttrValue");
    EXPECT_EQ(number(get(en->toAtom(), "negativeNumberFormat")), 1) << "the old value stays";
    EXPECT_EQ(status(en), "invalidAttrValue");
    EXPECT_EQ(natives::NumberFormatter_formatNumber(en, std::nan("")), constant("NaN"));
    EXPECT_EQ(status(en), "invalidAttrValue");

    const struct {
      const char* setting;
      Atom value;
      const char* status;
      std::string readBack;
    } settings[] = {
        {"decimalSeparator", str(""), "illegalArgumentError", "."},
        {"groupingSeparator", str(""), "noError", ""},
        {"groupingSeparator", str(" "), "noError", " "},
        {"groupingPattern", str("3;2;*"), "noError", "3;2;*"},
        {"groupingPattern", str("33"), "illegalArgumentError", "3;2;*"},
        {"fractionalDigits", integer(2), "noError", "2"},
        {"useGrouping", korvex::kFalseAtom, "noError", "false"},
        {"useGrouping", korvex::kTrueAtom, "noError", "true"},
        {"negativeSymbol", str("~"), "noError", "~"},
    };
    auto* f = decimal("en-US", 14);
    for (const auto& c : settings) {
      set(f->toAtom(), c.setting, c.value);
      EXPECT_EQ(status(f), c.status) << c.setting << " " << text(c.value);
      EXPECT_EQ(text(get(f->toAtom(), c.setting)), c.readBack) << c.setting;
    }
    EXPECT_EQ(unitsOf(call(f->toAtom(), "formatNumber", {num(-1234567.891)})), u"~12 34 567.89");
    EXPECT_EQ(errorOf([&] { set(f->toAtom(), "negativeSymbol", kNullObjectAtom); }), 2007);
    EXPECT_EQ(message(), nullMessage("value"));

    // Texts longer than the library keeps are refused, the old one staying.
    set(f->toAtom(), "negativeSymbol", str("----"));
    EXPECT_EQ(status(f), "illegalArgumentError");
    EXPECT_EQ(text(get(f->toAtom(), "negativeSymbol")), "~");

    auto* arabic = decimal("en-US", 15);
    set(arabic->toAtom(), "digitsType", integer(0x0660));
    EXPECT_EQ(unitsOf(call(arabic->toAtom(), "formatInt", {integer(1234)})), u"\u0661,\u0662\u0663\u0664");
  });
}

TEST_F(NumberNatives, ParsersAndTheirResults) {
  run([&] {
    auto* en = decimal("en-US");
    const struct {
      std::u16string text;
      double value;
      const char* status;
    } whole[] = {
        {u"  12 ", 12, "noError"},          {u"-1,234.5", -1234.5, "noError"},
        {u"a12", NAN, "parseError"},        {u"12 apples", NAN, "parseError"},
        {u"", NAN, "illegalArgumentError"}, {u"\uFF11\uFF12", 12, "noError"},
    };
    for (const auto& c : whole) {
      const double v = number(call(en->toAtom(), "parseNumber", {u16(c.text)}));
      expectNumber(v, c.value);
      EXPECT_EQ(status(en), c.status) << std::string(c.text.begin(), c.text.end());
    }
    const struct {
      std::u16string text;
      double value;
      int32_t start, end;
      const char* status;
    } first[] = {
        {u"abc 42 def", 42, 4, 6, "noError"},
        {u"-1,234.5", -1234.5, 0, 8, "noError"},
        {u"no digits", NAN, kNoIndex, kNoIndex, "parseError"},
        {u"", NAN, kNoIndex, kNoIndex, "illegalArgumentError"},
    };
    for (const auto& c : first) {
      const Atom r = call(en->toAtom(), "parse", {u16(c.text)});
      keep[15] = object(r);
      const double v = number(get(r, "value"));
      expectNumber(v, c.value);
      EXPECT_EQ(number(get(r, "startIndex")), c.start);
      EXPECT_EQ(number(get(r, "endIndex")), c.end);
      EXPECT_EQ(status(en), c.status) << std::string(c.text.begin(), c.text.end());
    }
    for (const char* member : {"parse", "parseNumber"}) {
      EXPECT_EQ(errorOf([&] { call(en->toAtom(), member, {kNullObjectAtom}); }), 2007);
      EXPECT_EQ(message(), nullMessage("parseString"));
    }

    // The result classes' own constructors.
    auto* n =
        instance<coreplayer::NumberParseResultObject>(scripts_platform_ids::kClass_NumberParseResult,
                                                      &coreplayer::createNumberParseResultObjectInstance, 16);
    EXPECT_TRUE(std::isnan(number(get(n->toAtom(), "value"))));
    EXPECT_EQ(number(get(n->toAtom(), "startIndex")), kNoIndex);
    natives::NumberParseResult_private_ctor(n, 2.5, 1, 4);
    EXPECT_EQ(number(get(n->toAtom(), "value")), 2.5);
    EXPECT_EQ(number(get(n->toAtom(), "endIndex")), 4);
    auto* c = instance<coreplayer::CurrencyParseResultObject>(
        scripts_platform_ids::kClass_CurrencyParseResult,
        &coreplayer::createCurrencyParseResultObjectInstance, 17);
    EXPECT_TRUE(korvex::isNull(get(c->toAtom(), "currencyString")));
    EXPECT_EQ(errorOf([&] { natives::CurrencyParseResult_private_ctor(c, 1, nullptr); }), 2007);
    EXPECT_EQ(message(), nullMessage("symbol"));
    natives::CurrencyParseResult_private_ctor(c, 3, s("€"));
    EXPECT_EQ(text(get(c->toAtom(), "currencyString")), "€");
    EXPECT_EQ(number(get(c->toAtom(), "value")), 3);
  });
}

TEST_F(NumberNatives, CurrencyTextsCodesAndAmounts) {
  run([&] {
    auto* usd = currency("en-US");
    EXPECT_EQ(text(get(usd->toAtom(), "currencyISOCode")), "USD");
    EXPECT_EQ(text(get(usd->toAtom(), "currencySymbol")), "$");
    // The text mode follows each call: the symbol, then the code, then the symbol again.
    const std::u16string symbol = money(usd, 12, true);
    EXPECT_EQ(symbol, icuNumber(UNUM_CURRENCY, "en_US", 12, false));
    const std::u16string iso = money(usd, 12, false);
    EXPECT_NE(iso.find(u"USD"), std::u16string::npos);
    EXPECT_EQ(money(usd, 12, true), symbol);
    EXPECT_EQ(natives::CurrencyFormatter_private_formatImplementation(usd, std::nan(""), true),
              constant("NaN"));

    EXPECT_EQ(call(usd->toAtom(), "formattingWithCurrencySymbolIsSafe", {str("USD")}), korvex::kTrueAtom);
    EXPECT_EQ(status(usd), "noError");
    EXPECT_EQ(call(usd->toAtom(), "formattingWithCurrencySymbolIsSafe", {str("usd")}), korvex::kFalseAtom);

    call(usd->toAtom(), "setCurrency", {str("usd"), str("X")});
    EXPECT_EQ(status(usd), "illegalArgumentError");
    EXPECT_EQ(text(get(usd->toAtom(), "currencySymbol")), "$") << "the symbol is set only after the code";
    call(usd->toAtom(), "setCurrency", {str("EUR"), str("€")});
    EXPECT_EQ(status(usd), "noError");
    EXPECT_EQ(text(get(usd->toAtom(), "currencyISOCode")), "EUR");
    EXPECT_EQ(text(get(usd->toAtom(), "currencySymbol")), "€");
    // A symbol beyond the first buffer is read through a sized one.
    const std::u16string longSymbol(100, u'\u20AC');
    call(usd->toAtom(), "setCurrency", {str("EUR"), u16(longSymbol)});
    EXPECT_EQ(status(usd), "noError");
    EXPECT_EQ(unitsOf(get(usd->toAtom(), "currencySymbol")), longSymbol);
    EXPECT_EQ(errorOf([&] { call(usd->toAtom(), "setCurrency", {str("EUR"), kNullObjectAtom}); }), 2007);
    EXPECT_EQ(message(), nullMessage("currencySymbol"));

    auto* amounts = currency("en-US", 13);
    set(amounts->toAtom(), "negativeCurrencyFormat", integer(9));
    ASSERT_EQ(status(amounts), "noError");
    const struct {
      uint32_t negativeFormat;
      std::u16string text;
      double value;
      std::string currencyText;
      const char* status;
    } cases[] = {
        {9, u"-$ 12", -12, "$", "noError"},         {0, u"-$ 12", NAN, "", "parseError"},
        {0, u"  ($12.50) ", -12.5, "$", "noError"}, {0, u"no digits", NAN, "", "parseError"},
        {0, u"", NAN, "", "illegalArgumentError"},
    };
    for (const auto& c : cases) {
      set(amounts->toAtom(), "negativeCurrencyFormat", integer(int32_t(c.negativeFormat)));
      const Atom r = call(amounts->toAtom(), "parse", {u16(c.text)});
      keep[15] = object(r);
      const double v = number(get(r, "value"));
      expectNumber(v, c.value);
      EXPECT_EQ(text(get(r, "currencyString")), c.currencyText);
      EXPECT_EQ(status(amounts), c.status) << std::string(c.text.begin(), c.text.end());
    }
    EXPECT_EQ(errorOf([&] { call(amounts->toAtom(), "parse", {kNullObjectAtom}); }), 2007);
    EXPECT_EQ(message(), nullMessage("value"));

    // A locale without a currency of its own (the world region).
    auto* none = currency("en-001", 14);
    EXPECT_EQ(text(get(none->toAtom(), "currencySymbol")), "¤");
    EXPECT_EQ(text(get(none->toAtom(), "currencyISOCode")), "XXX");
  });
}

TEST_F(NumberNatives, ConstructorRefusals) {
  run([&] {
    auto* f = instance<coreplayer::NumberFormatterObject>(
        scripts_platform_ids::kClass_NumberFormatter, &coreplayer::createNumberFormatterObjectInstance, 12);
    EXPECT_EQ(errorOf([&] { natives::NumberFormatter_private_ctor(f, nullptr); }), 2007);
    EXPECT_EQ(message(), nullMessage("requestedLocaleIDName"));
    // Without a state the members answer through the status, never a crash.
    EXPECT_EQ(text(call(f->toAtom(), "formatNumber", {num(1)})), "");
    EXPECT_EQ(status(f), "illegalArgumentError");

    auto* unknown = currency("xx-YY", 13);
    EXPECT_EQ(status(unknown), "usingDefaultWarning");
    EXPECT_EQ(text(get(unknown->toAtom(), "requestedLocaleIDName")), "xx-YY");
    EXPECT_EQ(text(get(unknown->toAtom(), "actualLocaleIDName")), "en-US");
  });
}

}  // namespace
}  // namespace natives_testing
