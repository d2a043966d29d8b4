// The capability profile: the player's language codes of language tags, and what the profile answers for
// the selected device, the content's version and the user's languages.
#include "platform/host/ui/capability_profile.h"

#include <gtest/gtest.h>

#include "platform/host/settings/languages.h"
#include "platform/host/ui/device_profile.h"

namespace host::ui {
namespace {

TEST(CapabilityProfile, LanguageTagsBecomeThePlayersCodes) {
  const struct {
    const char* tag;
    const char* code;
  } cases[] = {
      {"zh-Hant-TW", "zh-TW"}, {"zh-Hans", "zh-CN"}, {"en-US", "en"}, {"ja", "ja"},
      {"pt-BR", "pt"},         {"eo", "xu"},         {"", "xu"},      {"zh", "zh"},
  };
  for (const auto& c : cases) EXPECT_EQ(playerLanguageCode(c.tag), c.code) << c.tag;
}

TEST(CapabilityProfile, TheSelectedDeviceAndTheContentVersionDecideTheAnswers) {
  setCommandLineLanguage("ja-JP");
  ASSERT_TRUE(DeviceProfile::select("iphone-os9"));
  CapabilityProfile p = CapabilityProfile::current(8);
  EXPECT_EQ(p.manufacturer, "Halvorn iOS");
  EXPECT_EQ(p.os, "iPhone OS 9.3 iPhone7,2");
  EXPECT_EQ(p.screenWidth, 750);
  EXPECT_EQ(p.screenHeight, 1334);
  EXPECT_EQ(p.screenDPI, 326);
  EXPECT_TRUE(p.supports32BitProcesses);
  EXPECT_EQ(p.language, "ja");
  EXPECT_EQ(p.languages, (std::vector<std::string>{"ja-JP"}));
  EXPECT_EQ(CapabilityProfile::current(9).manufacturer, "Quarnel iOS");
  ASSERT_TRUE(DeviceProfile::select("ipad"));
  EXPECT_FALSE(CapabilityProfile::current(9).supports32BitProcesses);
  DeviceProfile::reset();
  EXPECT_EQ(CapabilityProfile::current(9).screenDPI, 0) << "a machine the table does not list";
  setCommandLineLanguage("");
}

// The system text: the device's system name ("iOS" reads "iPhone OS"), its version and the machine, each
// empty part left out with its blank.
TEST(CapabilityProfile, TheSystemTextJoinsTheDevicesNameVersionAndMachine) {
  const struct {
    const char* name;
    const char* version;
    const char* text;
  } cases[] = {{"iOS", "9.3", "iPhone OS 9.3 iPhone7,2"},
               {"iPadOS", "13.1", "iPadOS 13.1 iPhone7,2"},
               {"", "9.3", "9.3 iPhone7,2"},
               {"iOS", "", "iPhone OS iPhone7,2"}};
  for (const auto& c : cases) {
    DeviceProfile profile = *DeviceProfile::named("iphone-os9");
    profile.systemName = c.name;
    profile.systemVersion = c.version;
    DeviceProfile::setCurrent(profile);
    EXPECT_EQ(CapabilityProfile::current(9).os, c.text) << c.name << " " << c.version;
  }
  DeviceProfile::reset();
}

}  // namespace
}  // namespace host::ui
