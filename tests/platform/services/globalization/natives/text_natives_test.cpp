// The Collator, StringTools and LocaleID natives over the real locale library, called as the movie's code
// calls them: the public members through their thunks. Collation and casing answers are ICU's own for the
// same locale, so they do not depend on its data version.
#include <gtest/gtest.h>

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/platform/services/globalization/natives/globalization_natives_world.h"

namespace natives_testing {
namespace {

using korvex::kNullObjectAtom;

// ICU's order of two strings for a locale at a strength (-1, 0 or 1).
int icuOrder(const char* locale, UColAttributeValue strength, const std::u16string& a,
             const std::u16string& b) {
  UErrorCode e = U_ZERO_ERROR;
  UCollator* c = ucol_open(locale, &e);
  ucol_setStrength(c, strength);
  const UCollationResult r = ucol_strcoll(c, reinterpret_cast<const UChar*>(a.data()), int32_t(a.size()),
                                          reinterpret_cast<const UChar*>(b.data()), int32_t(b.size()));
  ucol_close(c);
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

std::u16string icuCase(bool upper, const char* locale, const std::u16string& in) {
  std::u16string out(in.size() * 3 + 1, u'\0');
  UErrorCode e = U_ZERO_ERROR;
  auto* convert = upper ? &u_strToUpper : &u_strToLower;
  const int32_t n = convert(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                            reinterpret_cast<const UChar*>(in.data()), int32_t(in.size()), locale, &e);
  out.resize(size_t(n));
  return out;
}

TEST_F(GlobalizationNatives, CollatorLocalesModesAndOrderAsIcuHasThem) {
  run([&] {
    // A language the platform lacks works on the current locale.
    auto* unknown = collator("xx-YY", "sorting");
    EXPECT_EQ(status(unknown), "usingDefaultWarning");
    EXPECT_EQ(text(get(unknown->toAtom(), "actualLocaleIDName")), "en-US");
    EXPECT_EQ(text(get(unknown->toAtom(), "requestedLocaleIDName")), "xx-YY");
    EXPECT_EQ(status(unknown), "usingDefaultWarning") << "the name getters leave the status";

    auto* sorting = collator("en-US", "sorting", 13);
    auto* matching = collator("en-US", "matching", 14);
    EXPECT_EQ(status(sorting), "noError");
    EXPECT_EQ(text(get(sorting->toAtom(), "actualLocaleIDName")), "en-US");
    const struct {
      const char16_t* a;
      const char16_t* b;
    } pairs[] = {{u"a", u"A"},    {u"A", u"a"},        {u"b", u"a"},      {u"côte", u"coté"},
                 {u"a10", u"a2"}, {u"Ärger", u"Zahl"}, {u"same", u"same"}};
    for (const auto& p : pairs) {
      const Atom a = core->newStringUTF16(p.a, -1)->toAtom();
      const Atom b = core->newStringUTF16(p.b, -1)->toAtom();
      const std::string label = text(a) + " / " + text(b);
      EXPECT_EQ(number(call(sorting->toAtom(), "compare", {a, b})),
                icuOrder("en_US", UCOL_TERTIARY, p.a, p.b))
          << label;
      EXPECT_EQ(number(call(matching->toAtom(), "compare", {a, b})),
                icuOrder("en_US", UCOL_PRIMARY, p.a, p.b))
          << label;
      EXPECT_EQ(call(matching->toAtom(), "equals", {a, b}) == korvex::kTrueAtom,
                icuOrder("en_US", UCOL_PRIMARY, p.a, p.b) == 0)
          << label;
    }
    EXPECT_EQ(call(sorting->toAtom(), "equals", {str("a"), str("A")}), korvex::kFalseAtom);
    EXPECT_EQ(call(matching->toAtom(), "equals", {str("a"), str("A")}), korvex::kTrueAtom);
    // The empty string orders first.
    EXPECT_EQ(number(call(sorting->toAtom(), "compare", {str(""), str("b")})), -1);
    EXPECT_EQ(number(call(sorting->toAtom(), "compare", {str("b"), str("")})), 1);

    // The status strings are the interned constants themselves.
    EXPECT_EQ(natives::Collator_get_lastOperationStatus(sorting), constant("noError"));
    EXPECT_EQ(natives::Collator_get_lastOperationStatus(unknown), constant("usingDefaultWarning"));
  });
}

TEST_F(GlobalizationNatives, CollatorRefusalsAndOptions) {
  run([&] {
    auto* c = instance<coreplayer::CollatorObject>(scripts_platform_ids::kClass_Collator,
                                                   &coreplayer::createCollatorObjectInstance, 10);
    const struct {
      korvex::String* name;
      korvex::String* mode;
      int32_t error;
      std::string message;
    } refused[] = {
        {nullptr, constant("sorting"), 2007, nullMessage("requestedLocaleIDName")},
        {s("en-US"), nullptr, 2007, nullMessage("initialMode")},
        // The same characters made at run time are not the constant.
        {s("en-US"), s("sorting"), 1508,
         "Error #1508: The value specified for argument initialMode is invalid."},
        {s("en-US"), constant("Sorting"), 1508,
         "Error #1508: The value specified for argument initialMode is invalid."},
    };
    for (const auto& r : refused) {
      EXPECT_EQ(errorOf([&] { natives::Collator_private_ctor(c, r.name, r.mode); }), r.error) << r.message;
      EXPECT_EQ(message(), r.message);
      EXPECT_EQ(c->state, nullptr) << "a refused constructor leaves no state";
    }
    // Members of an object without state answer as the library does for no state.
    EXPECT_TRUE(korvex::isNull(get(c->toAtom(), "actualLocaleIDName")));
    EXPECT_EQ(get(c->toAtom(), "ignoreCase"), korvex::kFalseAtom);

    auto* en = collator("en-US", "sorting", 13);
    EXPECT_EQ(errorOf([&] { call(en->toAtom(), "compare", {kNullObjectAtom, str("b")}); }), 2007);
    EXPECT_EQ(message(), nullMessage("string1"));
    EXPECT_EQ(errorOf([&] { call(en->toAtom(), "equals", {str("a"), kNullObjectAtom}); }), 2007);
    EXPECT_EQ(message(), nullMessage("string2"));

    // ignoreSymbols and ignoreKanaType are kept but unsupported; the next successful setter clears that.
    for (const char* option : {"ignoreSymbols", "ignoreKanaType"}) {
      set(en->toAtom(), option, korvex::kTrueAtom);
      EXPECT_EQ(status(en), "unsupportedError") << option;
      EXPECT_EQ(get(en->toAtom(), option), korvex::kTrueAtom) << option;
    }
    set(en->toAtom(), "ignoreCase", korvex::kTrueAtom);
    EXPECT_EQ(status(en), "noError");
    EXPECT_EQ(get(en->toAtom(), "ignoreCase"), korvex::kTrueAtom);
    EXPECT_EQ(call(en->toAtom(), "equals", {str("a"), str("A")}), korvex::kTrueAtom);
    set(en->toAtom(), "numericComparison", korvex::kTrueAtom);
    EXPECT_EQ(number(call(en->toAtom(), "compare", {str("a10"), str("a2")})), 1);
    EXPECT_EQ(get(en->toAtom(), "ignoreDiacritics"), korvex::kFalseAtom);
  });
}

TEST_F(GlobalizationNatives, AvailableNamesAreTheEnumeratorsInItsOrder) {
  run([&] {
    namespace ids = scripts_platform_ids;
    const struct {
      int32_t cls;
      const char* service;
    } classes[] = {{ids::kClass_Collator, "collation"},
                   {ids::kClass_StringTools, "collation"},
                   {ids::kClass_DateTimeFormatter, "calendar"},
                   {ids::kClass_NumberFormatter, "numberformat"},
                   {ids::kClass_CurrencyFormatter, "numberformat"}};
    for (const auto& c : classes) {
      const std::vector<std::string> expected = enumerated(c.service);
      ASSERT_FALSE(expected.empty()) << c.service;
      const Atom names = call(platformClass(c.cls)->toAtom(), "getAvailableLocaleIDNames");
      keep[15] = object(names);
      const std::vector<std::string> listed = strings(names);
      EXPECT_EQ(listed, expected) << c.service;
      if (std::string(c.service) == "numberformat")
        EXPECT_EQ(std::count(listed.begin(), listed.end(), "en"), 0) << "no region, no numbers";
    }
  });
}

TEST_F(GlobalizationNatives, AnAvailableNameTooLongForTheListIsOutOfMemory) {
  globalization::releaseAvailableLocales();
  host::locale::setAvailableLocaleIdentifiers(
      std::vector<std::string>{"en_US", "sl_IT_ROZAJ_BISKE_NJIVA_OSOJS_SOLBA"});
  run([&] {
    ASSERT_GT(enumerated("collation").back().size(), 31u) << enumerated("collation").back();
    const Atom cls = platformClass(scripts_platform_ids::kClass_Collator)->toAtom();
    EXPECT_EQ(errorOf([&] { call(cls, "getAvailableLocaleIDNames"); }), 1000);
    EXPECT_EQ(message(), "Error #1000: The system is out of memory.");
  });
}

TEST_F(GlobalizationNatives, StringToolsCasesAsIcuForTheLocale) {
  run([&] {
    const std::u16string longText(5000, u'ß');  // each becomes two letters upper-cased
    const struct {
      const char* locale;
      const char* icuLocale;
      std::u16string text;
    } cases[] = {
        {"tr-TR", "tr_TR", u"i"},      {"en-US", "en_US", u"i"}, {"tr-TR", "tr_TR", u"İI"},
        {"de-DE", "de_DE", u"Straße"}, {"en-US", "en_US", u""},  {"en-US", "en_US", longText},
    };
    for (const auto& c : cases) {
      auto* t = tools(c.locale);
      const Atom in = core->newStringUTF16(c.text.data(), int32_t(c.text.size()))->toAtom();
      EXPECT_EQ(unitsOf(call(t->toAtom(), "toUpperCase", {in})), icuCase(true, c.icuLocale, c.text))
          << c.locale;
      EXPECT_EQ(status(t), "noError");
      EXPECT_EQ(unitsOf(call(t->toAtom(), "toLowerCase", {in})), icuCase(false, c.icuLocale, c.text))
          << c.locale;
    }
    EXPECT_EQ(unitsOf(call(tools("tr-TR")->toAtom(), "toUpperCase", {str("i")})), u"İ");
    EXPECT_EQ(unitsOf(call(tools("en-US")->toAtom(), "toUpperCase", {str("i")})), u"I");

    auto* unknown = tools("xx-YY");
    EXPECT_EQ(status(unknown), "usingDefaultWarning");
    EXPECT_EQ(text(get(unknown->toAtom(), "requestedLocaleIDName")), "xx-YY");
    EXPECT_EQ(text(get(unknown->toAtom(), "actualLocaleIDName")), "en-US");

    EXPECT_EQ(errorOf([&] { call(unknown->toAtom(), "toUpperCase", {kNullObjectAtom}); }), 2007);
    EXPECT_EQ(message(), nullMessage("s"));
    auto* fresh = instance<coreplayer::StringToolsObject>(scripts_platform_ids::kClass_StringTools,
                                                          &coreplayer::createStringToolsObjectInstance, 13);
    EXPECT_EQ(errorOf([&] { natives::StringTools_private_ctor(fresh, nullptr); }), 2007);
    EXPECT_EQ(message(), nullMessage("requestedLocaleIDName"));
    // Without a state (a refused constructor) the casing fails through the status, never a crash.
    EXPECT_EQ(text(call(fresh->toAtom(), "toUpperCase", {str("a")})), "");
    EXPECT_EQ(status(fresh), "illegalArgumentError");
  });
}

TEST_F(GlobalizationNatives, LocaleIdComponentsKeywordsAndDirection) {
  run([&] {
    const struct {
      const char* name;
      const char* member;
      const char* answer;
      const char* status;
    } components[] = {
        {"EN_us", "name", "en-US", "noError"},
        {"zh-hant-tw", "name", "zh-Hant-TW", "noError"},
        {"de", "getRegion", "DE", "usingFallbackWarning"},
        {"de-AT", "getRegion", "AT", "noError"},
        {"sr", "getScript", "Cyrl", "usingFallbackWarning"},
        {"zh-Hant", "getRegion", "TW", "usingFallbackWarning"},
        // No likely region: empty, still from the likely table.
        {"eo", "getRegion", "", "usingFallbackWarning"},
        {"de-DE-1abc", "getVariant", "1ABC", "noError"},
        {"de-DE-1abc", "getLanguage", "de", "noError"},
        {"en-US", "getVariant", "", "noError"},
    };
    for (const auto& c : components) {
      auto* l = localeId(c.name);
      const Atom answer =
          std::string(c.member) == "name" ? get(l->toAtom(), c.member) : call(l->toAtom(), c.member);
      EXPECT_EQ(text(answer), c.answer) << c.name << " " << c.member;
      EXPECT_EQ(status(l), c.status) << c.name << " " << c.member;
    }
    const struct {
      const char* name;
      bool rightToLeft;
    } directions[] = {{"ar", true},  {"he", true},       {"ur-PK", true},
                      {"mn", false}, {"mn-Mong", false}, {"en", false}};
    for (const auto& d : directions) {
      auto* l = localeId(d.name);
      EXPECT_EQ(call(l->toAtom(), "isRightToLeft") == korvex::kTrueAtom, d.rightToLeft) << d.name;
      EXPECT_EQ(status(l), "noError") << d.name;
    }

    auto* phonebook = localeId("de@collation=phonebook");
    const Atom keys = call(phonebook->toAtom(), "getKeysAndValues");
    keep[13] = object(keys);
    EXPECT_EQ(text(get(keys, "collation")), "phonebook");
    auto* two = localeId("en@collation=phonebook,calendar=gregorian");
    const Atom both = call(two->toAtom(), "getKeysAndValues");
    keep[13] = object(both);
    EXPECT_EQ(text(get(both, "collation")), "phonebook");
    EXPECT_EQ(text(get(both, "calendar")), "gregorian");
    auto* none = localeId("en-US");
    const Atom empty = call(none->toAtom(), "getKeysAndValues");
    EXPECT_EQ(get(empty, "collation"), korvex::kUndefinedAtom);

    auto* fresh = instance<coreplayer::LocaleIDObject>(scripts_platform_ids::kClass_LocaleID,
                                                       &coreplayer::createLocaleIDObjectInstance, 14);
    EXPECT_EQ(errorOf([&] { natives::LocaleID_private_ctor(fresh, nullptr); }), 2007);
    EXPECT_EQ(message(), nullMessage("name"));
  });
}

TEST_F(GlobalizationNatives, PreferredLocalesInTheLibrarysOrder) {
  run([&] {
    const Atom cls = platformClass(scripts_platform_ids::kClass_LocaleID)->toAtom();
    korvex::ScriptObject* any = object(cls);
    const struct {
      std::vector<const char*> want, have;
      std::vector<std::string> answer;
    } cases[] = {
        {{"pt-BR", "pt", "en"}, {"en-US", "pt-PT", "pt-BR", "de"}, {"pt-BR", "pt-PT", "en-US"}},
        {{"pt-BR", "pt", "en"}, {}, {}},
        // A null element ends the want list: en is not wanted any more.
        {{"pt-BR", nullptr, "en"}, {"en-US", "pt-BR"}, {"pt-BR"}},
        {{}, {"en-US"}, {}},
    };
    for (const auto& c : cases) {
      const Atom want = vectorOf(any, c.want, 13)->toAtom();
      const Atom have = vectorOf(any, c.have, 14)->toAtom();
      // The keyword's default ("userinterface") comes from the thunk.
      const Atom answer = call(cls, "determinePreferredLocales", {want, have});
      keep[15] = object(answer);
      EXPECT_EQ(strings(answer), c.answer) << c.want.size() << " " << c.have.size();
    }
    const Atom list = vectorOf(any, {"en"}, 13)->toAtom();
    const struct {
      Atom want, have, keyword;
      const char* name;
    } nulls[] = {{kNullObjectAtom, list, str("userinterface"), "want"},
                 {list, kNullObjectAtom, str("userinterface"), "have"},
                 {list, list, kNullObjectAtom, "keyword"}};
    for (const auto& n : nulls) {
      EXPECT_EQ(errorOf([&] {
                  call(cls, "determinePreferredLocales", {n.want, n.have, n.keyword});
                }),
                2007)
          << n.name;
      EXPECT_EQ(message(), nullMessage(n.name));
    }
  });
}

}  // namespace
}  // namespace natives_testing
