// The user's languages: locale identifiers with the script rules, and the list read from the user defaults
// (or the process's settings) once per runtime.
#include "platform/ios/view/languages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/settings/languages.h"
#include "platform/host/settings/user_defaults.h"
#include "platform/ios/runtime/application_runtime.h"

namespace ios {
namespace {

struct ParseCase {
  const char* text;
  bool parses;
  const char* language;
  const char* script;
  const char* region;
};

TEST(LocaleId, ParsesAndCompletesTheScript) {
  const ParseCase cases[] = {
      {"az", true, "az", "Cyrl", ""},
      {"iu", true, "iu", "Cans", ""},
      {"ha", true, "ha", "Latn", ""},
      {"ha-Arab-NE", true, "ha", "Latn", "NE"},
      {"ha-Arab", true, "ha", "Arab", ""},
      {"EN_us", true, "en", "", "US"},
      {"en-US-POSIX", false, "", "", ""},
      {"english", false, "", "", ""},
      {"e", false, "", "", ""},
      {"-en", false, "", "", ""},
      {"en--US", true, "en", "", ""},
      {"en-", true, "en", "", ""},
      {"es-419", true, "es", "", "419"},
      {"sr-latn-rs", true, "sr", "Latn", "RS"},
      {"zh-Hant-US", true, "zh", "Hant", ""},
      {"zh-US", true, "zh", "Hans", "US"},
      {"zh-Hans-TW", true, "zh", "Hant", "TW"},
      {"zh", true, "zh", "Hans", ""},
      {"mn-CN", true, "mn", "Mong", "CN"},
      {"mn-SG", true, "mn", "Cyrl", "SG"},
      {"pa-PK", true, "pa", "Arab", "PK"},
      {"pa-IN", true, "pa", "Guru", "IN"},
      {"en-Latn-Cyrl", false, "", "", ""},
      {"en-US-GB", false, "", "", ""},
  };
  for (const ParseCase& c : cases) {
    LocaleId id;
    EXPECT_EQ(id.parse(c.text), c.parses) << c.text;
    EXPECT_STREQ(id.language().c_str(), c.language) << c.text;
    EXPECT_STREQ(id.script().c_str(), c.script) << c.text;
    EXPECT_STREQ(id.region().c_str(), c.region) << c.text;
  }
  LocaleId none(nullptr);
  EXPECT_FALSE(none.parse(nullptr));
  EXPECT_STREQ(none.language().c_str(), "");
}

TEST(LocaleId, FullNameAndLanguageTag) {
  const struct {
    const char* text;
    const char* fullName;
    const char* tag;
  } cases[] = {
      {"sr-RS", "sr-Cyrl-RS", "sr-Cyrl"},      {"zh", "zh-Hans", "zh-Hans"}, {"zh-TW", "zh-TW", "zh-Hant"},
      {"zh-Hant-US", "zh-Hant", "zh-Hant"},    {"en-US", "en-US", "en"},     {"pa-IN", "pa-IN", "pa"},
      {"sr-Latn-RS", "sr-Latn-RS", "sr-Latn"},
  };
  for (const auto& c : cases) {
    const LocaleId id(c.text);
    EXPECT_STREQ(id.fullName('-').c_str(), c.fullName) << c.text;
    EXPECT_STREQ(id.languageTag('-').c_str(), c.tag) << c.text;
  }
  EXPECT_STREQ(LocaleId("sr-Latn-RS").languageTag('_').c_str(), "sr_Latn");
}

TEST(LocaleNames, EnvironmentLocalesBecomeTagsAndIdentifiersAreCanonical) {
  EXPECT_EQ(host::languageTagOfLocaleName("de_DE.UTF-8"), "de-DE");
  EXPECT_EQ(host::languageTagOfLocaleName("sr_RS.UTF-8@latin"), "sr-RS");
  EXPECT_EQ(host::languageTagOfLocaleName("C"), "en");
  EXPECT_EQ(host::languageTagOfLocaleName("POSIX"), "en");
  EXPECT_EQ(host::languageTagOfLocaleName("C.UTF-8"), "en");
  EXPECT_EQ(host::canonicalLocaleIdentifier("EN_us"), "en-US");
  EXPECT_EQ(host::canonicalLocaleIdentifier("zh-TW"), "zh-TW");
  EXPECT_EQ(host::canonicalLocaleIdentifier("sr_Latn_RS"), "sr-Latn-RS");
}

// The user defaults' list and the environment, restored after each case; each case starts without a
// cached list.
class PreferredLanguages : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"LANGUAGE", "LC_ALL", "LANG"}) {
      const char* value = std::getenv(v);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(v);
    }
    host::UserDefaults::standard().remove(host::kAppleLanguagesKey);
    runtime::deleteRegisteredDeleteables();
  }
  void TearDown() override {
    const char* names[] = {"LANGUAGE", "LC_ALL", "LANG"};
    for (size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i]) setenv(names[i], saved_[i]->c_str(), 1);
    }
    host::setCommandLineLanguage("");
    host::UserDefaults::standard().remove(host::kAppleLanguagesKey);
    runtime::deleteRegisteredDeleteables();
  }
  static void setLanguages(std::vector<host::PlistValue> items) {
    host::UserDefaults::standard().setObject(host::kAppleLanguagesKey,
                                             host::PlistValue::array(std::move(items)));
  }
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(PreferredLanguages, TheDefaultsListBecomesFullNames) {
  using host::PlistValue;
  const struct {
    std::vector<PlistValue> list;
    const char* expected;
  } cases[] = {
      {{PlistValue::string("en-GB"), PlistValue::string("sr-Latn-RS"), PlistValue::string("zh-TW")},
       "en-GB;sr-Latn-RS;zh-TW"},
      {{PlistValue::string("zh-Hans")}, "zh-Hans"},
      {{PlistValue::string("EN_us"), PlistValue::integer(3), PlistValue::string("english"),
        PlistValue::string("sr")},
       "en-US;sr-Cyrl"},
      {{}, "en"},
  };
  for (const auto& c : cases) {
    setLanguages(c.list);
    runtime::deleteRegisteredDeleteables();
    EXPECT_STREQ(preferredLanguages().c_str(), c.expected);
  }
}

TEST_F(PreferredLanguages, WithoutTheKeyTheCommandLineThenTheEnvironment) {
  const struct {
    const char* commandLine;
    const char* language;
    const char* all;
    const char* lang;
    const char* expected;
  } cases[] = {
      {"", nullptr, nullptr, "C", "en"},
      {"", nullptr, nullptr, "de_DE.UTF-8", "de-DE"},
      {"", nullptr, "fr_CA.UTF-8", "de_DE.UTF-8", "fr-CA"},
      {"", "pt_BR:es", "fr_CA.UTF-8", "de_DE.UTF-8", "pt-BR;es"},
      {"", "", "", "", "en"},
      {"ja", "pt_BR", nullptr, "de_DE.UTF-8", "ja"},
      {"", nullptr, nullptr, nullptr, "en"},
  };
  for (const auto& c : cases) {
    host::setCommandLineLanguage(c.commandLine);
    const std::pair<const char*, const char*> vars[] = {
        {"LANGUAGE", c.language}, {"LC_ALL", c.all}, {"LANG", c.lang}};
    for (auto [name, value] : vars) {
      if (value) {
        setenv(name, value, 1);
      } else {
        unsetenv(name);
      }
    }
    runtime::deleteRegisteredDeleteables();
    EXPECT_STREQ(preferredLanguages().c_str(), c.expected) << c.lang;
  }
}

TEST_F(PreferredLanguages, ComputedOncePerRuntime) {
  setLanguages({host::PlistValue::string("fr-FR")});
  EXPECT_STREQ(preferredLanguages().c_str(), "fr-FR");
  setLanguages({host::PlistValue::string("de")});
  EXPECT_STREQ(preferredLanguages().c_str(), "fr-FR");
  // The runtime's teardown deletes the cache: the next query reads the defaults again.
  runtime::deleteRegisteredDeleteables();
  EXPECT_STREQ(preferredLanguages().c_str(), "de");
}

}  // namespace
}  // namespace ios
