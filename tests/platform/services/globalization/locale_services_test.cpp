// The locale library: identifiers as the grammar normalises them, likely subtags, the status rules and text
// out, directions, and matching over a fixed available list and current locale (ties go to the earlier
// entry, so the tests pin both).
#include "platform/services/globalization/locale_services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/locale/locale_services.h"

namespace globalization {
namespace {

struct Id {
  explicit Id(const char* name) : id(createLocaleId(name, &status)) {}
  ~Id() { releaseLocaleId(id); }
  std::string component(int32_t c) {
    char buffer[256];
    LocaleStatus s = 0;
    getLocaleComponent(id, c, buffer, sizeof buffer, &s);
    return s > 0 ? "<failed>" : buffer;
  }
  LocaleStatus status = 0;
  LocaleId* id;
};

TEST(LocaleId, NamesAreNormalisedByTheGrammar) {
  struct Case {
    const char* name;
    const char* normalised;
    const char* language;
    const char* script;
    const char* region;
    const char* variant;
  };
  const Case cases[] = {
      {"EN_us", "en-US", "en", "", "US", ""},
      {"zh-hant-tw", "zh-Hant-TW", "zh", "Hant", "TW", ""},
      {"de-DE-1901", "de-de-1901", "de-de-1901", "", "de",
       ""},  // no row for four digits: all of it the language
      {"de-DE-1abc", "de-DE-1ABC", "de", "", "DE", "1ABC"},
      {"sl-IT-nedis-rozaj", "sl-IT-NEDIS-ROZAJ", "sl", "", "IT", "NEDIS-ROZAJ"},
      {"es-419", "es-419", "es", "", "419", ""},
      {"Abcdefghi-US", "abcdefghi-us", "abcdefghi-us", "", "", ""},  // nine letters: no row
      {nullptr, "i-default", "i-default", "", "", ""},
      {"en-US!x", "en-US!x", "en", "", "US", ""},  // parsing stops at the "!"
  };
  for (const Case& c : cases) {
    Id id(c.name);
    SCOPED_TRACE(c.name ? c.name : "(none)");
    EXPECT_EQ(id.component(kComponentName), c.normalised);
    EXPECT_EQ(id.component(kComponentLanguage), c.language);
    EXPECT_EQ(id.component(kComponentScript), c.script);
    EXPECT_EQ(id.component(kComponentRegion), c.region);
    EXPECT_EQ(id.component(kComponentVariant), c.variant);
  }
  // 199 characters are parsed; 200 are not kept.
  Id kept(std::string(199, 'a').c_str());
  EXPECT_EQ(kept.component(kComponentLanguage), std::string(199, 'a'));
  Id dropped(std::string(200, 'a').c_str());
  EXPECT_EQ(dropped.component(kComponentName), "");
  EXPECT_EQ(dropped.component(kComponentLanguage), "");
}

TEST(LocaleId, KeywordsTheirValuesAndErrors) {
  for (const char* name :
       {"en@collation=phonebook;calendar=gregorian", "en@collation=phonebook,calendar=gregorian"}) {
    Id id(name);
    SCOPED_TRACE(name);
    EXPECT_EQ(id.component(kComponentName), "en@collation=phonebook;calendar=gregorian");
    LocaleStatus s = 0;
    EXPECT_EQ(countKeywords(id.id, &s), 2);
    char buffer[32];
    EXPECT_EQ(getKeywordName(id.id, 1, buffer, sizeof buffer, &s), 9);
    EXPECT_STREQ(buffer, "calendar");
    EXPECT_EQ(getKeywordValue(id.id, "Collation", buffer, sizeof buffer, &s), 10);
    EXPECT_STREQ(buffer, "phonebook");
    getKeywordName(id.id, 2, buffer, sizeof buffer, &s);
    EXPECT_EQ(s, kIndexOutOfBoundsError);
    getKeywordValue(id.id, "currency", buffer, sizeof buffer, &s);
    EXPECT_EQ(s, kIndexOutOfBoundsError);
  }
  Id bare("en@collation");
  LocaleStatus s = 0;
  char buffer[32];
  getKeywordValue(bare.id, "collation", buffer, sizeof buffer, &s);
  EXPECT_EQ(s, kUnexpectedToken);
}

TEST(LocaleId, TextOutSizesOverflowsAndStatusRules) {
  Id id("fr-CA");
  LocaleStatus s = 0;
  EXPECT_EQ(getLocaleComponent(id.id, kComponentName, nullptr, 0, &s), 6) << "a size query";
  EXPECT_EQ(s, 0);
  char small[3];
  EXPECT_EQ(getLocaleComponent(id.id, kComponentName, small, sizeof small, &s), 0);
  EXPECT_EQ(s, kBufferOverflowError);
  EXPECT_EQ(getLocaleComponent(id.id, 7, small, sizeof small, &s), 0);
  EXPECT_EQ(s, kIllegalArgumentError);
  EXPECT_EQ(getLocaleComponent(id.id, kComponentName, small, sizeof small, nullptr), 0)
      << "no status: nothing";
  EXPECT_EQ(getCharacterDirection(id.id, nullptr), -1);

  LocaleStatus status = kUsingFallbackWarning;
  raiseStatus(&status, kUsingDefaultWarning);
  EXPECT_EQ(status, kUsingDefaultWarning);
  raiseStatus(&status, kParseError);
  EXPECT_EQ(status, kParseError) << "a failure replaces a warning";
  raiseStatus(&status, kUsingFallbackWarning);
  EXPECT_EQ(status, kParseError) << "a warning never replaces a failure";
  raiseStatus(&status, kIllegalArgumentError);
  EXPECT_EQ(status, kIllegalArgumentError);
  EXPECT_STREQ(statusString(kPlatformApiFailed), "platformAPIFailed");
  EXPECT_STREQ(statusString(kUsingDefaultWarning), "usingDefaultWarning");
  EXPECT_STREQ(statusString(99), "errorCodeUnknown");
}

TEST(LocaleId, LikelySubtagsAndDirection) {
  struct Case {
    const char* name;
    const char* likelyScript;
    const char* likelyRegion;
    int32_t direction;
  };
  for (const Case& c :
       {Case{"sr", "Cyrl", "RS", 1}, Case{"zh-TW", "Hant", "CN", 1}, Case{"zh-Hant", "Hans", "TW", 1},
        Case{"eo", "Latn", "", 1}, Case{"ar", "Arab", "SA", 2}, Case{"he", "Hebr", "IL", 2},
        Case{"ur-PK", "Arab", "PK", 2}, Case{"mn", "Cyrl", "MN", 1}, Case{"mn-Mong", "Cyrl", "CN", 4},
        Case{"xx", "", "", 1}}) {
    Id id(c.name);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(id.component(kComponentLikelyScript), c.likelyScript);
    EXPECT_EQ(id.component(kComponentLikelyRegion), c.likelyRegion);
    LocaleStatus s = 0;
    EXPECT_EQ(getCharacterDirection(id.id, &s), c.direction);
    EXPECT_EQ(s, 0);
  }
  char buffer[8];
  LocaleStatus s = 0;
  Id de("de"), deAt("de-AT");
  getRegion(de.id, buffer, sizeof buffer, &s);
  EXPECT_STREQ(buffer, "DE");
  EXPECT_EQ(s, kUsingFallbackWarning);
  getRegion(deAt.id, buffer, sizeof buffer, &s);
  EXPECT_STREQ(buffer, "AT");
  EXPECT_EQ(s, 0);
}

// The platform's offer and the device's locale, pinned for a test.
class LocaleMatching : public ::testing::Test {
 protected:
  void offer(std::vector<std::string> available, std::string current = "fr_FR") {
    releaseAvailableLocales();
    host::locale::setAvailableLocaleIdentifiers(std::move(available));
    host::locale::setCurrentLocaleIdentifier(std::move(current));
  }
  ~LocaleMatching() override {
    releaseAvailableLocales();
    host::locale::setAvailableLocaleIdentifiers(std::nullopt);
    host::locale::setCurrentLocaleIdentifier(std::nullopt);
  }
  // The actual locale's name for a request, and the status.
  std::string actual(const char* requested, const char* service, LocaleStatus* status) {
    Id id(requested);
    LocaleServicePair pair;
    EXPECT_TRUE(openServicePair(&pair, id.id, service, status));
    const std::string name = pair.actual ? pair.actual->name : "";
    closeServicePair(&pair);
    return name;
  }
  std::vector<std::string> listed(const char* service) {
    LocaleStatus s = 0;
    LocaleEnumerator* e = openLocaleEnumerator(service, &s);
    std::vector<std::string> out;
    while (nextAvailableLocale(e, &s)) {
      LocaleId* id = currentAvailableLocale(e, &s);
      out.push_back(id->name);
      releaseLocaleId(id);
    }
    EXPECT_EQ(s, kIndexOutOfBoundsError) << "the end of the list";
    closeLocaleEnumerator(e);
    return out;
  }
};

TEST_F(LocaleMatching, TheExplicitRegionWinsAndTheBareLanguageIsNotListed) {
  offer({"en", "en_US", "de"});
  LocaleStatus s = 0;
  EXPECT_EQ(actual("en", "numberformat", &s), "en-US");
  EXPECT_EQ(s, 0);
  EXPECT_EQ(listed("numberformat"), (std::vector<std::string>{"en-US", "de"}));
}

TEST_F(LocaleMatching, UnofferedLanguagesAndTheDefaultGiveTheCurrentLocale) {
  offer({"en_US", "de_DE"}, "de_DE");
  struct Case {
    const char* requested;
    const char* actual;
    LocaleStatus status;
  };
  for (const Case& c : {Case{"xx-YY", "de-DE", kUsingDefaultWarning}, Case{"i-default", "de-DE", 0},
                        Case{"de", "de-DE", 0}, Case{"de-CH", "de-DE", kUsingFallbackWarning}}) {
    LocaleStatus s = 0;
    EXPECT_EQ(actual(c.requested, "calendar", &s), c.actual) << c.requested;
    EXPECT_EQ(s, c.status) << c.requested;
  }
}

TEST_F(LocaleMatching, CalendarKeywordsAreMadeCurrentOrDropped) {
  offer({"th_TH", "en_US"});
  LocaleStatus s = 0;
  EXPECT_EQ(actual("th@calendar=thai-buddhist;collation=standard", "calendar", &s),
            "th-TH@calendar=buddhist;collation=standard");
  EXPECT_EQ(s, 0);
  EXPECT_EQ(actual("en@calendar=nonsense", "calendar", &s), "en-US");
  EXPECT_EQ(actual("en@collation=phonebook;calendar=nonsense", "calendar", &s), "en-US@collation=phonebook");
  EXPECT_EQ(actual("en@calendar=japanese", "calendar", &s), "en-US@calendar=japanese");
}

TEST(PreferredLocales, GroupsAndPassesPlaceTheBestFirst) {
  EXPECT_EQ(localeMatchScore("pt-BR", "pt-BR", "userinterface"), 0xED00);
  EXPECT_EQ(localeMatchScore("pt-BR", "pt-PT", "userinterface"), 0xCD00);
  EXPECT_EQ(localeMatchScore("pt", "de", "userinterface"), 0);
  EXPECT_EQ(localeMatchScore(nullptr, nullptr, nullptr), kExactScore);
  const char* want[] = {"pt-BR", "pt", "en", nullptr};
  const char* have[] = {"en-US", "pt-PT", "pt-BR", "de", nullptr};
  LocaleStatus s = 0;
  ASSERT_EQ(orderPreferredLocales(want, have, "userinterface", &s), 3);
  EXPECT_STREQ(have[0], "pt-BR");
  EXPECT_STREQ(have[1], "pt-PT");
  EXPECT_STREQ(have[2], "en-US");
  EXPECT_STREQ(have[3], "de");
  // With "userinterface" and no keywords nothing reaches the exact score.
  for (const char* a : {"pt-BR", "pt", "en"})
    for (const char* b : {"en-US", "pt-PT", "pt-BR", "de", "pt", "en"})
      EXPECT_LT(localeMatchScore(a, b, "userinterface"), kExactScore) << a << " " << b;
  const char* none[] = {nullptr};
  EXPECT_EQ(orderPreferredLocales(want, none, "userinterface", &s), 0);
}

}  // namespace
}  // namespace globalization
