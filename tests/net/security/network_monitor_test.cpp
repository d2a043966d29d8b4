// Network changes reach the application object and then the connections through the entry guard; a
// player whose close was requested is closed and nobody hears of the change; a call from a thread that is
// already inside the player is dropped.
#include "net/security/network_monitor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/url/ip_address.h"
#include "tests/player/test_player.h"

namespace coreplayer {
namespace {

using tarro::testing::TestPlayer;
using tarro::testing::TestPlayerWorld;

class NetworkMonitorTest : public ::testing::Test {
 protected:
  NetworkMonitor& monitor(TestPlayer* player) {
    monitor_ = std::make_unique<NetworkMonitor>(player);
    monitor_->setListeners({[this](CorePlayer&) {
                              told.push_back(std::string("application") +
                                             (QZgc::EnterFrame::current() ? " inside" : ""));
                            },
                            [this](CorePlayer&) { told.push_back("connections"); }});
    return *monitor_;
  }
  TestPlayerWorld world;
  std::unique_ptr<NetworkMonitor> monitor_;
  std::vector<std::string> told;
};

TEST_F(NetworkMonitorTest, AChangeTellsTheApplicationThenTheConnectionsInsideTheGuard) {
  TestPlayer* player = world.makePlayer();
  NetworkMonitor& m = monitor(player);
  EXPECT_FALSE(m.isLocalAddress(IpAddress()));
  m.onNetworkChange();
  EXPECT_EQ(told, (std::vector<std::string>{"application inside", "connections"}));
  // From inside the player: dropped.
  told.clear();
  player->enter([&] { m.onNetworkChange(); });
  EXPECT_TRUE(told.empty());
  TestPlayerWorld::destroyPlayer(player);
}

TEST_F(NetworkMonitorTest, AChangeWhileACloseIsRequestedClosesThePlayerAndTellsNobody) {
  int destroyed = 0;
  TestPlayer* player = world.makePlayer();
  player->destroyedCounter = &destroyed;
  NetworkMonitor& m = monitor(player);
  player->requestClose();
  m.onNetworkChange();
  EXPECT_TRUE(told.empty());
  EXPECT_EQ(destroyed, 1);
  // A detached monitor does nothing.
  NetworkMonitor detached(nullptr);
  detached.onNetworkChange();
}

}  // namespace
}  // namespace coreplayer
