// The global local-connection scope's resource limit: while the platform part's two state words say the limit
// is reached, script-VM content asking for the global manager gets TypeError 3691; the per-user scope, legacy
// root movies and cleared words are not refused.
#include "net/localconnection/player_local_connections.h"
#include "player/movie/timeline/script_player.h"
#include "tests/natives/net/net_natives_world.h"

namespace natives_testing {
namespace {

class LocalConnectionScopeTest : public NetNativesWorld {};

TEST_F(LocalConnectionScopeTest, TheGlobalScopeIsRefusedToScriptContentAtTheResourceLimit) {
  using coreplayer::PlayerLocalConnections;
  run([&] {
    coreplayer::LocalConnectionManager* global = PlayerLocalConnections::manager(player, false, true);
    ASSERT_NE(global, nullptr);
    ASSERT_EQ(player->rootMovie(), movie);
    const bool wasScript = movie->actionScript3;
    struct Case {
      uint32_t words[2];
      bool scriptRoot;
      bool perUser;
      int32_t error;
    };
    for (const Case& c :
         {Case{{1, 1}, true, false, 3691}, Case{{1, 1}, true, true, -1}, Case{{1, 1}, false, false, -1},
          Case{{1, 2}, true, false, -1}, Case{{0, 1}, true, false, -1}}) {
      global->stateWords[0] = c.words[0];
      global->stateWords[1] = c.words[1];
      movie->actionScript3 = c.scriptRoot;
      coreplayer::LocalConnectionManager* got = nullptr;
      EXPECT_EQ(errorOf([&] { got = PlayerLocalConnections::manager(player, c.perUser, true, toplevel); }),
                c.error)
          << c.words[0] << c.words[1] << c.scriptRoot << c.perUser;
      if (c.error == -1) EXPECT_NE(got, nullptr);
    }
    global->stateWords[0] = global->stateWords[1] = 0;
    movie->actionScript3 = wasScript;
    global->closeAll();
  });
}

}  // namespace
}  // namespace natives_testing
