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
      {"pt-BR", "pt"},         {"eo", "xu"},         {"", "xu"},      {"zh", "xu"},
      {"nb-NO", "xu"},         {"no", "no"},         {"nl-BE", "nl"},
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
  EXPECT_EQ(CapabilityProfile::current(9).screenDPI, 326) << "a phone at scale 2";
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

// The density rule over the idiom, both scales, the system version and the machine.
TEST(CapabilityProfile, TheScreenDensityFollowsTheIdiomTheScalesAndTheMachine) {
  const struct {
    UserInterfaceIdiom idiom;
    const char* machine;
    const char* version;
    double stageScale, screenScale;
    int32_t dpi;
  } cases[] = {
      {UserInterfaceIdiom::pad, "iPad2,1", "12.0", 1, 1, 132},
      {UserInterfaceIdiom::phone, "iPhone3,1", "12.0", 1, 1, 163},
      {UserInterfaceIdiom::pad, "iPad4,4", "12.0", 2, 2, 326},
      {UserInterfaceIdiom::pad, "iPad3,4", "12.0", 2, 2, 264},
      {UserInterfaceIdiom::pad, "iPad4,4", "12.0", 1, 2, 132},  // the stage drawn at scale 1
      {UserInterfaceIdiom::pad, "iPad4,4", "3.2", 2, 2, 132},   // before system 4
      {UserInterfaceIdiom::phone, "iPhone7,2", "12.0", 2, 2, 326},
      {UserInterfaceIdiom::phone, "iPhone10,6", "12.0", 1, 1, 458},
      {UserInterfaceIdiom::phone, "iPhone10,3", "12.0", 3, 3, 458},
      {UserInterfaceIdiom::phone, "iPhone9,2", "8.0", 3, 3, 401},
      {UserInterfaceIdiom::phone, "iPhone9,2", "7.1", 3, 3, 163},
  };
  for (const auto& c : cases) {
    DeviceProfile device;
    device.idiom = c.idiom;
    device.machine = c.machine;
    device.systemVersion = c.version;
    EXPECT_EQ(screenDpiOf(device, c.stageScale, c.screenScale), c.dpi)
        << c.machine << " " << c.version << " at " << c.stageScale << "/" << c.screenScale;
  }
}

}  // namespace
}  // namespace host::ui
