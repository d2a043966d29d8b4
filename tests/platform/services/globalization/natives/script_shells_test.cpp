// The globalization classes made by `new` as scripts make them: each constructor hands its arguments, with
// the declared defaults, to the private native, and the `format` members pass their fixed flag, all over the
// real natives (the device's zone is Europe/Berlin for this program, date_natives_test.cpp).
#include <cmath>

#include "scripts_core/scripts_core_ids.h"
#include "tests/platform/services/globalization/natives/globalization_natives_world.h"

namespace natives_testing {
namespace {

namespace ids = scripts_platform_ids;

class ScriptShells : public GlobalizationNatives {
 protected:
  Atom make(int32_t classIndex, std::initializer_list<Atom> args) {
    return construct(platformClass(classIndex), args);
  }
  Atom date(double time) {
    return construct(toplevel->builtinClass(scripts_core_ids::kClass_Date), {num(time)});
  }
};

TEST_F(ScriptShells, ConstructorsPassTheirArgumentsWithTheDeclaredDefaults) {
  run([&] {
    // A collator made with a locale alone sorts: nothing is ignored, unlike in a "matching" one (the modes
    // are the interned constants that scripts pass).
    Atom sorting = make(ids::kClass_Collator, {str("de_DE")});
    keep[10] = object(sorting);
    EXPECT_EQ(text(get(sorting, "requestedLocaleIDName")), "de-DE");
    EXPECT_EQ(get(sorting, "ignoreCase"), korvex::kFalseAtom);
    EXPECT_EQ(get(sorting, "ignoreDiacritics"), korvex::kFalseAtom);
    Atom matching = make(ids::kClass_Collator, {str("de_DE"), constant("matching")->toAtom()});
    EXPECT_EQ(get(matching, "ignoreCase"), korvex::kTrueAtom);
    EXPECT_EQ(errorOf([&] { make(ids::kClass_Collator, {str("de_DE"), str("other")}); }), 1508);
    EXPECT_EQ(errorOf([&] { make(ids::kClass_Collator, {korvex::kNullObjectAtom}); }), 2007);
    EXPECT_EQ(message(), nullMessage("requestedLocaleIDName"));

    Atom dates = make(ids::kClass_DateTimeFormatter, {str("en-US")});
    keep[11] = object(dates);
    EXPECT_EQ(text(call(dates, "getDateStyle")), "long");
    EXPECT_EQ(text(call(dates, "getTimeStyle")), "long");
    Atom shortDates = make(ids::kClass_DateTimeFormatter, {str("en-US"), constant("short")->toAtom()});
    EXPECT_EQ(text(call(shortDates, "getDateStyle")), "short");
    EXPECT_EQ(text(call(shortDates, "getTimeStyle")), "long");

    Atom parsed = make(ids::kClass_NumberParseResult, {});
    EXPECT_TRUE(std::isnan(number(get(parsed, "value"))));
    EXPECT_EQ(number(get(parsed, "startIndex")), 2147483647);
    EXPECT_EQ(number(get(parsed, "endIndex")), 2147483647);
    Atom given = make(ids::kClass_NumberParseResult, {num(1.5), integer(2), integer(4)});
    EXPECT_EQ(number(get(given, "value")), 1.5);
    EXPECT_EQ(number(get(given, "endIndex")), 4);
    Atom currency = make(ids::kClass_CurrencyParseResult, {});
    EXPECT_TRUE(std::isnan(number(get(currency, "value"))));
    EXPECT_EQ(text(get(currency, "currencyString")), "");

    EXPECT_EQ(text(get(make(ids::kClass_LocaleID, {str("pt_BR")}), "name")), "pt-BR");
    EXPECT_EQ(text(call(make(ids::kClass_StringTools, {str("tr_TR")}), "toUpperCase", {str("i")})),
              "\xc4\xb0");
    EXPECT_EQ(text(get(make(ids::kClass_NumberFormatter, {str("de_DE")}), "decimalSeparator")), ",");
  });
}

TEST_F(ScriptShells, FormatPassesItsFlag) {
  run([&] {
    Atom dates = make(ids::kClass_DateTimeFormatter, {str("en-US")});
    keep[10] = object(dates);
    call(dates, "setDateTimePattern", {str("HH:mm")});
    Atom summer = date(1719835629123.0);  // 12:07 UTC, 14:07 in Berlin
    keep[11] = object(summer);
    EXPECT_EQ(text(call(dates, "format", {summer})), "14:07");
    EXPECT_EQ(text(call(dates, "formatUTC", {summer})), "12:07");

    Atom money = make(ids::kClass_CurrencyFormatter, {str("en-US")});
    keep[12] = object(money);
    call(money, "setCurrency", {str("EUR"), str("\xe2\x82\xac")});
    const std::string plain = text(call(money, "format", {num(3.5)}));
    const std::string symbol = text(call(money, "format", {num(3.5), korvex::kTrueAtom}));
    EXPECT_EQ(plain.find("\xe2\x82\xac"), std::string::npos) << plain;
    EXPECT_NE(plain.find("EUR"), std::string::npos) << plain;
    EXPECT_NE(symbol.find("\xe2\x82\xac"), std::string::npos) << symbol;
  });
}

}  // namespace
}  // namespace natives_testing
