// The platform player's two operations for the player debugger: the host prompt, whose answer becomes the
// configured machine, and the wait for the tool's connection, with the modal-alert mark around it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/host/clock.h"
#include "platform/host/ui/alert.h"
#include "platform/ios/app/swf_player.h"
#include "platform/ios/player/ct_player.h"
#include "player/core/player/settings_manager.h"
#include "tests/support/loopback_listener.h"
#include "vm/gc/fixed_malloc.h"

namespace ios {
namespace {

using host::ui::AlertPolicy;

class DebuggerServices : public ::testing::Test {
 protected:
  void SetUp() override {
    AlertPolicy::reset();
    host_ = SWFPlayer::instance(false);
    ASSERT_NE(host_, nullptr);
    player = host_->player();
    ASSERT_NE(player, nullptr);
  }
  void TearDown() override {
    SWFPlayer::destroyInstance();
    AlertPolicy::reset();
  }
  std::string machine() {
    std::string text;
    player->enter([&] {
      char* utf8 = player->settings->getString16("debuggerMachine").duplicateUtf8();
      text = utf8 ? utf8 : "";
      qzFree(utf8);
    });
    return text;
  }
  bool localhost() {
    bool on = false;
    player->enter([&] { on = player->settings->getBool("debuggerLocalhost"); });
    return on;
  }
  SWFPlayer* host_ = nullptr;
  CTPlayer* player = nullptr;
};

TEST_F(DebuggerServices, APromptedHostBecomesTheConfiguredMachine) {
  host::ScopedVirtualClock clock(0);
  player->enter([&] {
    player->settings->setBool("debuggerLocalhost", true);
    player->settings->setString("debuggerMachine", "");
  });
  struct Case {
    int button;
    const char* text;
    std::optional<std::string> host;
    const char* machine;
    bool localhost;
  };
  const Case cases[] = {
      {0, "10.0.0.9", std::nullopt, "", true},  // cancelled: nothing changes
      {1, "", std::nullopt, "", true},          // an empty answer is no host
      {1, "127.0.0.1", "127.0.0.1", "127.0.0.1", false},
  };
  for (const Case& c : cases) {
    AlertPolicy::scriptButtons({c.button});
    AlertPolicy::scriptTexts({c.text});
    std::optional<std::string> host;
    player->enter([&] { host = player->promptForDebuggerHost(); });
    EXPECT_EQ(host, c.host) << c.text;
    EXPECT_EQ(machine(), c.machine) << c.text;
    EXPECT_EQ(localhost(), c.localhost) << c.text;
  }
}

TEST_F(DebuggerServices, TheWaitForTheToolIsModalAndAnswersMinusOneWhenNothingListens) {
  host::ScopedVirtualClock clock(0);
  tarro::support::LoopbackListener taken;
  EXPECT_EQ(player->acceptDebuggerConnection("127.0.0.1", taken.port()), -1);
  EXPECT_FALSE(player->debuggingAlertShown);
  EXPECT_EQ(AlertPolicy::shownCount(), 1) << "the listen error";
}

}  // namespace
}  // namespace ios
