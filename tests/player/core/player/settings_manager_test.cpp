// The player settings: defaults installed once and only where missing, domain entries by their key, the
// provider of a domain answering first, the debugger keys only with the debugging switch, the tree dropped
// by clearing the player, and the device query that never grants what the platform did not.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "legacy/object/script_object.h"
#include "player/core/player/settings_manager.h"
#include "player/core/player/url_access.h"
#include "tests/player/test_player.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

class Context : public UrlSecurityContext {
 public:
  Context(std::string url, int32_t sandbox, bool exact = false)
      : url_(std::move(url)), sandbox_(sandbox), exact_(exact) {}
  int32_t sandboxType() const override { return sandbox_; }
  std::string url() const override { return url_; }
  bool usesExactDomains() const override { return exact_; }
  SettingsProvider* settingsProvider() const override { return provider; }
  SettingsProvider* provider = nullptr;

 private:
  std::string url_;
  int32_t sandbox_;
  bool exact_;
};

// Keeps "gain" itself; everything else is left to the player.
class GainProvider : public SettingsProvider {
 public:
  bool readSetting(const char* name, ScriptAtom* out) override {
    if (std::string(name) != "gain") return false;
    *out = intAtom(value);
    return true;
  }
  bool writeSetting(const char* name, ScriptAtom v) override {
    if (std::string(name) != "gain") return false;
    value = atomInt(v);
    return true;
  }
  int32_t value = 7;
};

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { p = world.makePlayer(); }
  void TearDown() override { p->closeProtected(); }
  SettingsManager& s() { return *p->settings; }

  TestPlayerWorld world;
  TestPlayer* p = nullptr;
};

TEST_F(SettingsTest, DefaultsAreInstalledOnceAndNeverOverwriteAValue) {
  p->enter([&] {
    EXPECT_FALSE(s().hasTree());
    EXPECT_EQ(s().getValue(nullptr, "gain"), kUndefinedValue);
    EXPECT_EQ(s().getInt("gain"), 50);
    EXPECT_EQ(s().getInt("defaultklimit"), 100);
    EXPECT_EQ(s().getInt("secureCrossDomainCacheSize"), -1);
    EXPECT_TRUE(s().getBool("allowThirdPartyLSOAccess"));
    EXPECT_FALSE(s().getBool("echosuppression"));
    EXPECT_EQ(s().getString16("defaultcamera").length(), 0u);
    ScriptObject* paths = atomObject(s().getValue(nullptr, "trustedPaths"));
    ASSERT_NE(paths, nullptr);

    s().setInt("gain", 80);
    s().setBool("allowThirdPartyLSOAccess", false);
    s().installDefaults();
    EXPECT_EQ(s().getInt("gain"), 80);
    EXPECT_FALSE(s().getBool("allowThirdPartyLSOAccess"));
    EXPECT_EQ(atomObject(s().getValue(nullptr, "trustedPaths")), paths);

    // Without force only a missing name is stored.
    s().setValue(nullptr, "gain", intAtom(10), false);
    EXPECT_EQ(s().getInt("gain"), 80);
    s().setNumber("gain", 12.5);
    EXPECT_EQ(atomDouble(s().getValue(nullptr, "gain")), 12.5);
  });
}

TEST_F(SettingsTest, DebuggerKeysExistOnlyWithTheDebuggingSwitch) {
  p->enter([&] {
    EXPECT_FALSE(s().getBool("debuggerLocalhost"));
    EXPECT_EQ(s().getValue(nullptr, "debuggerLocalhost"), kUndefinedValue);
    EXPECT_EQ(s().getValue(nullptr, "debuggerMachine"), kUndefinedValue);
    SettingsManager debugging(p, true);
    EXPECT_TRUE(debugging.getBool("debuggerLocalhost"));
    EXPECT_TRUE(debugging.getBool("debuggerDontShow"));
    EXPECT_EQ(atomString(debugging.getValue(nullptr, "debuggerMachine")), p->emptyText);
  });
}

TEST_F(SettingsTest, EachDomainKeepsItsOwnValues) {
  struct Case {
    const char* url;
    int32_t sandbox;
    bool exact;
    const char* key;
  };
  const Case cases[] = {
      {"http://www.example.org/game.swf", 0, false, "example.org"},
      {"http://www.example.org/game.swf", 0, true, "www.example.org"},
      {"file:///home/user/game.swf", 1, false, "local"},
      {"file:///home/user/game.swf", 3, false, "local"},
  };
  for (const Case& c : cases) {
    Context context(c.url, c.sandbox, c.exact);
    EXPECT_EQ(settingsDomainKey(&context), c.key) << c.url;
  }
  EXPECT_EQ(settingsDomainKey(nullptr), "*");

  p->enter([&] {
    Context a("http://www.example.org/a.swf", 0), b("http://cdn.example.org/b.swf", 0),
        other("http://other.net/c.swf", 0);
    s().setValue(&a, "defaultklimit", intAtom(10), false);
    EXPECT_EQ(atomInt(s().getValue(&b, "defaultklimit")), 10);  // the same superdomain entry
    EXPECT_EQ(s().getValue(&other, "defaultklimit"), kUndefinedValue);
    EXPECT_EQ(s().getValue(nullptr, "defaultklimit"), kUndefinedValue);
    s().setValue(&a, "defaultklimit", intAtom(20), false);
    EXPECT_EQ(atomInt(s().getValue(&a, "defaultklimit")), 10);
    s().setValue(&a, "defaultklimit", intAtom(20), true);
    EXPECT_EQ(atomInt(s().getValue(&a, "defaultklimit")), 20);

    // The domain's provider answers first; what it does not keep stays in the tree.
    GainProvider provider;
    a.provider = &provider;
    EXPECT_EQ(atomInt(s().getValue(&a, "gain")), 7);
    s().setValue(&a, "gain", intAtom(9), true);
    EXPECT_EQ(provider.value, 9);
    EXPECT_EQ(s().getValue(&b, "gain"), kUndefinedValue);
    EXPECT_EQ(atomInt(s().getValue(&a, "defaultklimit")), 20);
  });
}

TEST_F(SettingsTest, ClearingThePlayerDropsTheTree) {
  p->enter([&] {
    s().setInt("gain", 80);
    ASSERT_TRUE(s().hasTree());
    p->gc->collect();
    EXPECT_EQ(s().getInt("gain"), 80);  // the tree survives a collection
    p->clearPlayer(false);
    EXPECT_FALSE(s().hasTree());
    EXPECT_EQ(s().getInt("gain"), 50);
  });
}

TEST_F(SettingsTest, TheConstantAnswersAndTheDeviceQuery) {
  EXPECT_EQ(s().reservedStageChildren(), 0);
  EXPECT_FALSE(s().settingsDialogShowing());
  EXPECT_EQ(s().storageLimit(nullptr), -2);
  EXPECT_EQ(s().domainPermission(nullptr), 0);
  EXPECT_EQ(s().peerToPeerRefusal(), 0);
  // The camera and microphone code takes the inverse: without the platform's permission it gets none.
  EXPECT_EQ(s().deviceAccessRefused(0), 1);
  EXPECT_EQ(s().deviceAccessRefused(1), 1);
}

// A platform whose operating system granted the camera (device 0) only.
class CameraPlayer : public TestPlayer {
 public:
  using TestPlayer::TestPlayer;
  bool platformDeviceAccess(int32_t device) override { return device == 0; }
};

TEST(SettingsDeviceTest, ThePlatformsPermissionDecidesDeviceAccess) {
  TestPlayerWorld world;
  CameraPlayer* p = CorePlayer::make<CameraPlayer>(world.globals.get(), world.gc.get(), nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->settings->deviceAccessRefused(0), 0);
  EXPECT_EQ(p->settings->deviceAccessRefused(1), 1);
  p->closeProtected();
}

}  // namespace
}  // namespace tarro::testing
