// The player host and the shell utilities: one host per process whose platform player lives until the host
// goes, the high-resolution rule with its excluded devices, and the touch order.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/host/plist/property_list.h"
#include "platform/host/settings/app_descriptor.h"
#include "platform/host/settings/bundle.h"
#include "platform/host/ui/screen.h"
#include "platform/host/ui/touch.h"
#include "platform/ios/app/ct_utilities.h"
#include "platform/ios/app/swf_player.h"
#include "platform/ios/player/ct_player.h"

namespace ios {
namespace {

TEST(SWFPlayerHost, IsMadeOnceWithTheFirstDebugFlagAndDestroysItsPlayer) {
  SWFPlayer* host = SWFPlayer::instance(true);
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(SWFPlayer::current(), host);
  EXPECT_EQ(SWFPlayer::instance(false), host);  // later calls ignore their flag
  EXPECT_TRUE(host->debug());
  EXPECT_TRUE(host->hostGlobals().debugging());
  CTPlayer* player = host->player();
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->globals, host->globals());
  EXPECT_TRUE(coreplayer::PlatformGlobals::isLivePlayer(player));
  SWFPlayer::destroyInstance();
  EXPECT_EQ(SWFPlayer::current(), nullptr);
  EXPECT_FALSE(coreplayer::PlatformGlobals::isLivePlayer(player));
  // A new host after the teardown starts afresh.
  host = SWFPlayer::instance(false);
  ASSERT_NE(host, nullptr);
  EXPECT_FALSE(host->debug());
  SWFPlayer::destroyInstance();
}

TEST(SWFPlayerHost, ClosesAPlayerWhoseCloseIsPendingOnce) {
  SWFPlayer* host = SWFPlayer::instance(false);
  ASSERT_NE(host, nullptr);
  CTPlayer* player = host->player();
  player->requestClose();
  host->closePlayer();
  EXPECT_FALSE(coreplayer::PlatformGlobals::isLivePlayer(player));
  EXPECT_EQ(host->player(), nullptr);
  host->closePlayer();  // nothing left to close
  SWFPlayer::destroyInstance();
}

// Parts whose player asks for its own close while it is made: the platform player cannot be created.
class FailingParts : public coreplayer::PlayerParts {
 public:
  std::unique_ptr<coreplayer::GameInput> gameInput(coreplayer::CorePlayer* p) override {
    p->requestClose();
    return PlayerParts::gameInput(p);
  }
};

TEST(SWFPlayerHost, APlayerThatCannotBeMadeLeavesNoHostBehind) {
  FailingParts parts;
  SWFPlayerSetup setup;
  setup.parts = &parts;
  EXPECT_EQ(SWFPlayer::instance(true, std::move(setup)), nullptr);
  EXPECT_EQ(SWFPlayer::current(), nullptr);
  EXPECT_EQ(host::CTGlobals::registeredPlayers(), 0u);
  // The globals went with the failed host: a later host is made afresh, with its own flag.
  SWFPlayer* host = SWFPlayer::instance(false);
  ASSERT_NE(host, nullptr);
  EXPECT_FALSE(host->hostGlobals().debugging());
  EXPECT_NE(host->player(), nullptr);
  SWFPlayer::destroyInstance();
}

host::CTAppDescriptor descriptor(const char* displayMode, const char* excluded) {
  host::PlistValue info = host::PlistValue::dict();
  if (displayMode) info.set("CTRequestedDisplayResolution", host::PlistValue::string(displayMode));
  if (excluded) info.set("CTDisplayResolutionExcludedDevices", host::PlistValue::string(excluded));
  return host::CTAppDescriptor(host::Bundle::withInfo("/apps/Game.app", std::move(info)),
                               host::DeviceInfo{"iPad3,4", "iPad"});
}

TEST(CTUtilitiesHighRes, FollowsTheDisplayModeAndTheExcludedDevices) {
  struct Case {
    const char* mode;
    const char* excluded;
    double scale;
    const char* machine;
    bool highRes;
  };
  const Case cases[] = {
      {"high", nullptr, 2, "iPad3,4", true},
      {"standard", nullptr, 2, "iPad3,4", false},
      {nullptr, nullptr, 2, "iPad3,4", false},               // the default is "standard"
      {"high", "iPad3,4", 2, "iPad3,4", false},              // listed: inverted
      {"standard", "iPad3,4", 2, "iPad3,4", true},           //
      {"high", "iPad3", 2, "iPad3,4", false},                // without a comma: a prefix
      {"high", "iPad3,1", 2, "iPad3,4", true},               // with a comma: the whole name
      {"high", "iPad", 2, "iPhone5,1", true},                // a prefix of another machine
      {"high", "  iPhone5  iPad3,4 ", 2, "iPad3,4", false},  // empty entries are skipped
      {"high", "iPad3,4", 1, "iPad3,4", true},               // scale 1: the list is not read
  };
  for (const Case& c : cases) {
    host::CTAppDescriptor d = descriptor(c.mode, c.excluded);
    EXPECT_EQ(CTUtilities::highResSupported(&d, c.scale, c.machine), c.highRes)
        << (c.mode ? c.mode : "-") << " / " << (c.excluded ? c.excluded : "-") << " / " << c.scale;
  }
  EXPECT_FALSE(CTUtilities::highResSupported(nullptr, 2, "iPad3,4"));
}

TEST(CTUtilitiesHighRes, TheScaleIsComputedOnce) {
  CTUtilities::resetCaches();
  const bool highRes = CTUtilities::isHighResSupported();
  const double scale = CTUtilities::scale();
  EXPECT_EQ(scale, highRes ? host::ui::Screen::mainScreen().scale() : 1.0);
  EXPECT_EQ(CTUtilities::scale(), scale);
  CTUtilities::resetCaches();
}

TEST(TouchTimestampOrder, ComparesTheTimestamps) {
  const host::ui::CGPoint at{0, 0};
  host::ui::Touch early(nullptr, at, 1.0), late(nullptr, at, 2.5), same(nullptr, at, 1.0);
  EXPECT_EQ(touchTimestampOrder(late, early), 1);
  EXPECT_EQ(touchTimestampOrder(early, late), -1);
  EXPECT_EQ(touchTimestampOrder(early, same), 0);
}

}  // namespace
}  // namespace ios
