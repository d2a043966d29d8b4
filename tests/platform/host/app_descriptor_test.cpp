// Application settings: Info.plist keys with their defaults and refusals, the render-mode rule, descriptor
// namespaces and the player configuration.
#include "platform/host/settings/app_descriptor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "platform/host/settings/descriptor_namespaces.h"
#include "platform/host/settings/player_configuration.h"
#include "platform/host/settings/user_defaults.h"

namespace host {
namespace {

const std::string kData = TARRO_TEST_DATA "/data";

CTAppDescriptor descriptorWith(PlistValue info, std::string machine = "iPhone10,1",
                               std::string model = "iPhone") {
  return CTAppDescriptor(Bundle::withInfo("/apps/Game.app", std::move(info)), DeviceInfo{machine, model});
}

PlistValue one(const char* key, PlistValue value) {
  PlistValue info = PlistValue::dict();
  info.set(key, std::move(value));
  return info;
}

TEST(DescriptorDefaults, AnEmptyInfoPlistGivesEveryDefault) {
  CTAppDescriptor d = descriptorWith(PlistValue::dict());
  EXPECT_EQ(d.initialWindowContent(), "Game.app/Game.swf");
  EXPECT_EQ(d.initialWindowTitle(), "TestApp");
  EXPECT_EQ(d.version(), "1.0");
  EXPECT_EQ(d.namespaceURI(), "http://ns.quarnel.com/tarro/application/2.7");
  EXPECT_EQ(d.appID(), "com.quarnel.tarro.TestApp");
  EXPECT_EQ(d.renderMode(), "auto");
  EXPECT_EQ(d.softKeyboardBehavior(), "pan");
  EXPECT_EQ(d.displayMode(), "standard");
  EXPECT_FALSE(d.debugHost().has_value());
  EXPECT_FALSE(d.forceRenderModeCPUDevices().has_value());
  EXPECT_FALSE(d.displayModeExcludedDevices().has_value());
  EXPECT_TRUE(d.extensions().empty());
  EXPECT_FALSE(d.debugMode());
  EXPECT_FALSE(d.enablePingback());
  EXPECT_FALSE(d.pushNotificationEnabled());
  EXPECT_FALSE(d.autoOrients());
  EXPECT_TRUE(d.wantsFullScreen());
  EXPECT_FALSE(d.exitsOnSuspend());
  EXPECT_FALSE(d.resolveURLAgainstRootSWF());
  EXPECT_FALSE(d.wantsTextureUploadTracking());
  EXPECT_EQ(d.incomingDebugPort(), -1);
  EXPECT_EQ(d.maxSWFMajorVersion(), 44);
  EXPECT_FALSE(d.wantsLandscape());
  EXPECT_FALSE(d.wantsPortrait());
  EXPECT_FALSE(d.hasDefaultOrientation());
  EXPECT_FALSE(d.isPadDevice());
  EXPECT_FALSE(d.initialWindowVisible());
}

TEST(DescriptorDefaults, ContentNameComesFromTheExecutableWhenNamed) {
  CTAppDescriptor d = descriptorWith(one("CFBundleExecutable", PlistValue::string("Puzzle")));
  EXPECT_EQ(d.initialWindowContent(), "Game.app/Puzzle.swf");
}

// One key per row: the value Info.plist holds and what the accessor answers. Values of a type the setting
// cannot use fall back to the default.
TEST(DescriptorKeys, TableOfKeysAndValues) {
  using S = PlistValue;
  struct Case {
    const char* key;
    PlistValue value;
    std::function<std::string(const CTAppDescriptor&)> read;
    std::string expected;
  };
  auto b = [](bool (CTAppDescriptor::*f)() const) {
    return [f](const CTAppDescriptor& d) { return std::string((d.*f)() ? "YES" : "NO"); };
  };
  auto i = [](int (CTAppDescriptor::*f)() const) {
    return [f](const CTAppDescriptor& d) { return std::to_string((d.*f)()); };
  };
  auto s = [](const std::string& (CTAppDescriptor::*f)() const) {
    return [f](const CTAppDescriptor& d) { return (d.*f)(); };
  };
  const Case cases[] = {
      {"CTInitialWindowContent", S::string("main.swf"), s(&CTAppDescriptor::initialWindowContent),
       "main.swf"},
      {"CTInitialWindowContent", S::integer(3), s(&CTAppDescriptor::initialWindowContent),
       "Game.app/Game.swf"},
      {"CTInitialWindowTitle", S::string("Plinth"), s(&CTAppDescriptor::initialWindowTitle), "Plinth"},
      {"CFBundleShortVersionString", S::string("2.1"), s(&CTAppDescriptor::version), "2.1"},
      {"CFBundleIdentifier", S::array(), s(&CTAppDescriptor::appID), "com.quarnel.tarro.TestApp"},
      {"CTSoftKeyboardBehavior", S::string("none"), s(&CTAppDescriptor::softKeyboardBehavior), "none"},
      {"CTRequestedDisplayResolution", S::string("high"), s(&CTAppDescriptor::displayMode), "high"},
      {"DebugMode", S::boolean(true), b(&CTAppDescriptor::debugMode), "YES"},
      {"DebugMode", S::string("YES"), b(&CTAppDescriptor::debugMode), "YES"},
      {"DebugMode", S::string("no"), b(&CTAppDescriptor::debugMode), "NO"},
      {"DebugMode", S::integer(2), b(&CTAppDescriptor::debugMode), "YES"},
      {"DebugMode", S::dict(), b(&CTAppDescriptor::debugMode), "NO"},
      {"UIStatusBarHidden", S::boolean(false), b(&CTAppDescriptor::wantsFullScreen), "NO"},
      {"UIStatusBarHidden", S::array(), b(&CTAppDescriptor::wantsFullScreen), "YES"},
      {"CTAutoOrients", S::string("true"), b(&CTAppDescriptor::autoOrients), "YES"},
      {"UIApplicationExitsOnSuspend", S::boolean(true), b(&CTAppDescriptor::exitsOnSuspend), "YES"},
      {"CTPushNotificationEnabled", S::boolean(true), b(&CTAppDescriptor::pushNotificationEnabled), "YES"},
      {"EnablePingback", S::boolean(true), b(&CTAppDescriptor::enablePingback), "YES"},
      {"CTResolveURLAgainstRootSWF", S::integer(1), b(&CTAppDescriptor::resolveURLAgainstRootSWF), "YES"},
      {"CTTextureUploadTracking", S::boolean(true), b(&CTAppDescriptor::wantsTextureUploadTracking), "YES"},
      {"incomingDebugPort", S::integer(7936), i(&CTAppDescriptor::incomingDebugPort), "7936"},
      {"incomingDebugPort", S::string("7936"), i(&CTAppDescriptor::incomingDebugPort), "7936"},
      {"incomingDebugPort", S::string("port"), i(&CTAppDescriptor::incomingDebugPort), "0"},
      {"incomingDebugPort", S::data({1, 2}), i(&CTAppDescriptor::incomingDebugPort), "-1"},
      {"CTMaxSWFMajorVersion", S::integer(30), i(&CTAppDescriptor::maxSWFMajorVersion), "30"},
      {"CTMaxSWFMajorVersion", S::real(31.7), i(&CTAppDescriptor::maxSWFMajorVersion), "31"},
      {"CTMaxSWFMajorVersion", S::dict(), i(&CTAppDescriptor::maxSWFMajorVersion), "44"},
      {"CTAspectRatio", S::string("landscape"), b(&CTAppDescriptor::wantsLandscape), "YES"},
      {"CTAspectRatio", S::string("landscape"), b(&CTAppDescriptor::wantsPortrait), "NO"},
      {"CTAspectRatio", S::string("portrait"), b(&CTAppDescriptor::wantsPortrait), "YES"},
      {"CTAspectRatio", S::string("Portrait"), b(&CTAppDescriptor::wantsPortrait), "NO"},
      {"UIInterfaceOrientation", S::string("UIInterfaceOrientationPortrait"),
       b(&CTAppDescriptor::hasDefaultOrientation), "YES"},
      {"UIInterfaceOrientation", S::boolean(false), b(&CTAppDescriptor::hasDefaultOrientation), "YES"},
      {"renderMode", S::string("direct"), s(&CTAppDescriptor::renderMode), "direct"},
      {"renderMode", S::integer(3), s(&CTAppDescriptor::renderMode), "auto"},
  };
  for (const Case& c : cases) {
    CTAppDescriptor d = descriptorWith(one(c.key, c.value));
    EXPECT_EQ(c.read(d), c.expected) << c.key << " = " << writeXmlPropertyList(c.value);
    EXPECT_EQ(c.read(d), c.expected) << "cached: " << c.key;
  }
}

TEST(DescriptorKeys, OptionalStringsAndExtensions) {
  PlistValue info = PlistValue::dict();
  info.set("DebugHost", PlistValue::string("10.0.0.2"));
  info.set("CTDisplayResolutionExcludedDevices", PlistValue::string("iPad3"));
  info.set("Extensions",
           PlistValue::array({PlistValue::string("a.b"), PlistValue::integer(1), PlistValue::string("c")}));
  CTAppDescriptor d = descriptorWith(info);
  EXPECT_EQ(d.debugHost(), std::optional<std::string>("10.0.0.2"));
  EXPECT_EQ(d.displayModeExcludedDevices(), std::optional<std::string>("iPad3"));
  EXPECT_EQ(d.extensions(), (std::vector<std::string>{"a.b", "c"}));
  EXPECT_TRUE(descriptorWith(one("Extensions", PlistValue::string("a.b"))).extensions().empty());
  EXPECT_FALSE(descriptorWith(one("DebugHost", PlistValue::integer(1))).debugHost().has_value());
}

TEST(DescriptorRenderMode, CpuDeviceListForcesCpuByPrefixOrExactName) {
  struct Case {
    const char* mode;  // null: no "renderMode" key
    const char* list;  // null: no list
    const char* machine;
    const char* expected;
  };
  const Case cases[] = {
      {"gpu", "iPhone5 iPad2,1", "iPhone5,2", "cpu"}, {"gpu", "iPhone5 iPad2,1", "iPad2,1", "cpu"},
      {"gpu", "iPhone5 iPad2,1", "iPad2,10", "gpu"},  {"gpu", "  iPhone5   ", "iPhone5,1", "cpu"},
      {"gpu", nullptr, "iPhone5,1", "gpu"},           {"direct", "iPhone6", "iPhone5,1", "direct"},
      {nullptr, "iPhone", "iPhone5,1", "cpu"},        {"cpu", "", "iPhone5,1", "cpu"},
  };
  for (const Case& c : cases) {
    PlistValue info = PlistValue::dict();
    if (c.mode) info.set("renderMode", PlistValue::string(c.mode));
    if (c.list) info.set("CTForceRenderModeCPUDevices", PlistValue::string(c.list));
    CTAppDescriptor d = descriptorWith(info, c.machine);
    EXPECT_EQ(d.renderMode(), c.expected)
        << (c.mode ? c.mode : "-") << " / " << (c.list ? c.list : "-") << " on " << c.machine;
  }
}

TEST(DescriptorDevice, PadModelOnly) {
  EXPECT_TRUE(descriptorWith(PlistValue::dict(), "iPad2,1", "iPad").isPadDevice());
  EXPECT_FALSE(descriptorWith(PlistValue::dict(), "iPad2,1", "iPad mini").isPadDevice());
}

TEST(DescriptorFiles, BundleFromDiskReadsItsInfoPlist) {
  for (const char* folder : {"/Game.app", "/Binary.app"}) {
    PlistStatus status;
    Bundle bundle = Bundle::load(kData + folder, &status);
    ASSERT_EQ(status, PlistStatus::kOk) << folder;
    CTAppDescriptor d(bundle, DeviceInfo{"iPhone5,2", "iPhone"});
    EXPECT_EQ(d.appID(), "com.example.puzzle");
    EXPECT_EQ(d.version(), "2.3");
    EXPECT_TRUE(d.wantsPortrait());
    EXPECT_TRUE(d.autoOrients());
    EXPECT_EQ(d.maxSWFMajorVersion(), 30);
    EXPECT_EQ(d.incomingDebugPort(), 7936);
    EXPECT_EQ(d.renderMode(), "cpu");
    EXPECT_EQ(d.extensions(), (std::vector<std::string>{"com.example.gamecenter", "com.example.other"}));
  }
}

TEST(DescriptorFiles, MissingOrMalformedInfoPlistMeansDefaults) {
  PlistStatus status;
  Bundle missing = Bundle::load(kData + "/Nothing.app", &status);
  EXPECT_EQ(status, PlistStatus::kNotFound);
  EXPECT_EQ(CTAppDescriptor(missing, {}).initialWindowContent(), "Nothing.app/Nothing.swf");
  std::string dir = ::testing::TempDir() + "/Broken.app";
  std::string mkdir = "mkdir -p '" + dir + "'";
  ASSERT_EQ(std::system(mkdir.c_str()), 0);
  FILE* f = std::fopen((dir + "/Info.plist").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("<plist><dict><key>renderMode</key><string>gpu", f);
  std::fclose(f);
  Bundle broken = Bundle::load(dir, &status);
  EXPECT_EQ(status, PlistStatus::kMalformed);
  EXPECT_EQ(CTAppDescriptor(broken, {}).renderMode(), "auto");
}

TEST(DescriptorNamespaces, TableOfVersions) {
  EXPECT_EQ(descriptorNamespaces().size(), 42u);
  struct Case {
    std::string uri;
    int api;
  };
  const Case cases[] = {
      {descriptorNamespaceURI("1.0"), 1},       {descriptorNamespaceURI("1.5"), 3},
      {descriptorNamespaceURI("1.5.1"), 4},     {descriptorNamespaceURI("1.5.3"), 6},
      {descriptorNamespaceURI("2.7"), 13},      {descriptorNamespaceURI("3.0"), 15},
      {descriptorNamespaceURI("4.0"), 35},      {descriptorNamespaceURI("13.0"), 37},
      {descriptorNamespaceURI("32.0"), 75},     {descriptorNamespaceURI(kRuntimeDescriptorVersion), 77},
      {descriptorNamespaceURI("5.0"), 1},  // no namespace between 4.0 and 13.0
      {descriptorNamespaceURI("2.7") + "/", 1}, {"", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(descriptorApiVersion(c.uri), c.api) << c.uri;
}

TEST(PlayerConfiguration, RenderingEngineByExactRenderMode) {
  struct Case {
    const char* mode;
    int engine;
  };
  const Case cases[] = {{"direct", 4}, {"gpu", 3}, {"GPU", 1}, {"auto", 1}, {"cpu", 1}};
  for (const Case& c : cases) {
    CTAppDescriptor d = descriptorWith(one("renderMode", PlistValue::string(c.mode)));
    EXPECT_EQ(CTPlayerConfiguration::renderingEngineType(d), c.engine) << c.mode;
  }
  EXPECT_EQ(CTPlayerConfiguration::displayQuality(), 1);
  EXPECT_EQ(CTPlayerConfiguration::pixelFormat(), 2);
  EXPECT_TRUE(CTPlayerConfiguration::textureUploadTracking(
      descriptorWith(one("CTTextureUploadTracking", PlistValue::boolean(true)))));
}

TEST(PlayerConfiguration, SensorSwitchesComeFromUserDefaults) {
  UserDefaults defaults;
  EXPECT_FALSE(CTPlayerConfiguration::isAccelerometerMuted(defaults));
  EXPECT_FALSE(CTPlayerConfiguration::isDeviceRotationMuted(defaults));
  EXPECT_FALSE(CTPlayerConfiguration::isCoreSurfaceEnabled(defaults));
  defaults.setBool("KPIsAccelerometerMuted", true);
  defaults.setObject("KPIsDeviceRotationMuted", PlistValue::string("YES"));
  defaults.setObject("KPIsCoreSurfaceEnabled", PlistValue::array());
  EXPECT_TRUE(CTPlayerConfiguration::isAccelerometerMuted(defaults));
  EXPECT_TRUE(CTPlayerConfiguration::isDeviceRotationMuted(defaults));
  EXPECT_FALSE(CTPlayerConfiguration::isCoreSurfaceEnabled(defaults));
}

TEST(UserDefaultsFile, ValuesSurviveASaveAndABrokenFileIsReplaced) {
  std::string path = ::testing::TempDir() + "/user_defaults_test.plist";
  std::remove(path.c_str());
  {
    UserDefaults defaults;
    EXPECT_EQ(defaults.bindFile(path), PlistStatus::kNotFound);
    defaults.setBool("KPIsCoreSurfaceEnabled", true);
    EXPECT_EQ(defaults.save(), PlistStatus::kOk);
  }
  UserDefaults again;
  EXPECT_EQ(again.bindFile(path), PlistStatus::kOk);
  EXPECT_TRUE(again.boolForKey("KPIsCoreSurfaceEnabled"));
  FILE* f = std::fopen(path.c_str(), "w");
  std::fputs("garbage", f);
  std::fclose(f);
  UserDefaults broken;
  EXPECT_EQ(broken.bindFile(path), PlistStatus::kMalformed);
  EXPECT_FALSE(broken.boolForKey("KPIsCoreSurfaceEnabled"));
  broken.setBool("KPIsAccelerometerMuted", true);
  EXPECT_EQ(broken.save(), PlistStatus::kOk);
  UserDefaults repaired;
  EXPECT_EQ(repaired.bindFile(path), PlistStatus::kOk);
  EXPECT_TRUE(repaired.boolForKey("KPIsAccelerometerMuted"));
  std::remove(path.c_str());
}

}  // namespace
}  // namespace host
