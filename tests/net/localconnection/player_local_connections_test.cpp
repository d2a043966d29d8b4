// The player's local connections through its idle step: two players of one process, each with the real
// parts, meet on the global scope's shared segment; the sender's idle step posts, the listener's idle step
// delivers, and a player's teardown takes its names out of the table.
#include "net/localconnection/player_local_connections.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "player/core/player/player_parts.h"
#include "tests/net/localconnection/local_connection_fakes.h"
#include "tests/player/test_player.h"

namespace coreplayer {
namespace {

using localconnection_testing::FakeObjects;
using localconnection_testing::messageTo;
using localconnection_testing::Sender;

TEST(LocalConnectionScopes, EachScopeHasItsOwnSegmentName) {
  EXPECT_EQ(perUserLocalConnectionKey(0), 3071522579u);
  EXPECT_EQ(perUserLocalConnectionKey(1000), 3418588408u);
  EXPECT_EQ(localConnectionSegmentName(false, 1000), "vexil-localconnection-1396788804");
  EXPECT_EQ(localConnectionSegmentName(true, 1000), "vexil-localconnection-3418588408");
}

TEST(PlayerLocalConnections, TwoPlayersExchangeAMessageThroughTheirIdleSteps) {
  PlayerParts parts;
  tarro::testing::TestPlayerWorld world(parts);
  tarro::testing::TestPlayer* listening = world.makePlayer();
  tarro::testing::TestPlayer* sending = world.makePlayer();
  // Both play, as a loaded movie makes them, so their ticks run the idle step.
  listening->playing = sending->playing = true;
  const std::string name = "_lc" + std::to_string(getpid());
  std::vector<std::string> heard;
  std::unique_ptr<FakeObjects> objects;

  EXPECT_EQ(PlayerLocalConnections::manager(listening, false, false), nullptr) << "none before first use";
  listening->enter([&] {
    objects = std::make_unique<FakeObjects>(world.gc.get());
    ScriptObject* owner = objects->make(0);
    LocalConnectionManager* m = PlayerLocalConnections::manager(listening, false, true);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(PlayerLocalConnections::manager(listening, false, false), m) << "made once";
    EXPECT_NE(PlayerLocalConnections::manager(listening, true, true), m) << "the per-user scope is another";
    void* at = world.gc->alloc(sizeof(LegacyLocalConnectionReceiver), QZgc::kZero | QZgc::kContainsPointers);
    ASSERT_TRUE(
        m->connect(new (at) LegacyLocalConnectionReceiver(objects.get(), owner, VexilString(name.c_str()))));
  });
  sending->enter([&] {
    LocalConnectionManager* m = PlayerLocalConnections::manager(sending, false, true);
    EXPECT_EQ(m->listenerVersion(name.c_str(), 0), 3);
    const std::vector<uint8_t> message = messageTo(name);
    ASSERT_TRUE(
        m->queueMessage(std::make_unique<Sender>(&heard), 3, message.data(), uint32_t(message.size())));
  });
  sending->doPlayTick(false);
  EXPECT_EQ(heard, std::vector<std::string>{"status"});
  listening->doPlayTick(false);
  EXPECT_EQ(objects->delivered.size(), 1u);

  tarro::testing::TestPlayerWorld::destroyPlayer(listening);
  sending->enter([&] {
    EXPECT_EQ(PlayerLocalConnections::manager(sending, false, false)->listenerVersion(name.c_str(), 0), 0)
        << "the listener's teardown closed its name";
  });
  tarro::testing::TestPlayerWorld::destroyPlayer(sending);
}

}  // namespace
}  // namespace coreplayer
