// The bridge over a real core player: names go into the player's own name table, whose case rule follows
// the content version.
#include <gtest/gtest.h>

#include "player/core/legacy/legacy_bridge.h"
#include "player/movie/timeline/script_player.h"
#include "tests/player/test_player.h"

namespace {

using coreplayer::LegacyBridge;
using coreplayer::ScriptAtom;
using tarro::testing::TestPlayer;

class PlayerHost : public coreplayer::LegacyHost {
 public:
  explicit PlayerHost(TestPlayer* p) : player(p) {}
  bool isCaseSensitive() override { return player->contentVersion() >= 7; }
  bool hasActionContext() override { return false; }
  int32_t actionContextVersion() override { return 0; }
  bool actionContextIsVersion4() override { return false; }
  int32_t contentVersion() override { return player->contentVersion(); }
  QZgc::GC* collector() override { return player->gc; }
  coreplayer::String16Owner& strings() override { return *player; }
  ScriptAtom internString(coreplayer::StringRep16* text) override { return player->internString(text); }
  TestPlayer* player;
};

TEST(LegacyBridgeOverPlayer, NamesFoldCaseBelowVersion6) {
  tarro::testing::TestPlayerWorld world;
  TestPlayer* p = world.makePlayer();
  ASSERT_NE(p, nullptr);
  p->enter([&] {
    PlayerHost host(p);
    LegacyBridge bridge(host);
    p->rootMovie()->swfVersion = 5;
    EXPECT_EQ(bridge.cstringToNameAtom("Foo", 5), bridge.cstringToNameAtom("foo", 5));
    p->rootMovie()->swfVersion = 6;
    EXPECT_NE(bridge.cstringToNameAtom("Board", 6), bridge.cstringToNameAtom("board", 6));
    EXPECT_EQ(bridge.toStringAtom(coreplayer::kNullValue), p->constantName(coreplayer::kNameNull));
    EXPECT_EQ(bridge.intToNameAtom(12), p->internName("12"));
  });
  tarro::testing::TestPlayerWorld::destroyPlayer(p);
}

}  // namespace
