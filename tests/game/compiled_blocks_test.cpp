// The game's block and the extension's blocks as the application carries them: the compiled library list
// installed, a root movie that carries only the game block's stub fed through the load road into the real
// player, which loads the game pool and, through the records' dependents, the extension blocks it needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/compiled_libraries.h"
#include "game_block/game_block_ids.h"
#include "game_block/game_block_natives.h"
#include "gamecenter/gamecenter_achievement_event_natives.h"
#include "gamecenter/gamecenter_achievement_natives.h"
#include "gamecenter/gamecenter_authentication_event_natives.h"
#include "gamecenter/gamecenter_controller_natives.h"
#include "gamecenter/gamecenter_error_natives.h"
#include "gamecenter/gamecenter_event_natives.h"
#include "gamecenter/gamecenter_friend_event_natives.h"
#include "gamecenter/gamecenter_leaderboard_event_natives.h"
#include "gamecenter/gamecenter_leaderboard_player_scope_natives.h"
#include "gamecenter/gamecenter_leaderboard_time_scope_natives.h"
#include "gamecenter/gamecenter_match_event_natives.h"
#include "gamecenter/gamecenter_match_invite_natives.h"
#include "gamecenter/gamecenter_native_events_natives.h"
#include "gamecenter/gamecenter_native_methods_natives.h"
#include "gamecenter/gamecenter_player_natives.h"
#include "gamecenter/gamecenter_score_natives.h"
#include "platform/host/digest.h"
#include "tests/game/support/game_world.h"
#include "tests/support/library_layout.h"
#include "vm/exec/abc_decoder.h"

namespace tarro::testing {
namespace {

struct NamedRecord {
  const char* name;
  korvex::CompiledLibraryRecord* record;
};

// The blocks a game movie loads: the game's, then what its dependents reach (the whole extension), each once.
const NamedRecord kLoaded[] = {
    {"game", &game_block::record},
    {"controller", &gamecenter_controller::record},
    {"authentication event", &gamecenter_authentication_event::record},
    {"friend event", &gamecenter_friend_event::record},
    {"leaderboard event", &gamecenter_leaderboard_event::record},
    {"achievement event", &gamecenter_achievement_event::record},
    {"match event", &gamecenter_match_event::record},
    {"error", &gamecenter_error::record},
    {"base event", &gamecenter_event::record},
    // The blocks the controller's traits name (the game names them, so that the controller resolves).
    {"native methods", &gamecenter_native_methods::record},
    {"native events", &gamecenter_native_events::record},
    {"player", &gamecenter_player::record},
    {"score", &gamecenter_score::record},
    {"match invite", &gamecenter_match_invite::record},
    {"achievement", &gamecenter_achievement::record},
    {"player scope", &gamecenter_leaderboard_player_scope::record},
    {"time scope", &gamecenter_leaderboard_time_scope::record},
};

class GameBlocks : public ::testing::Test {
 protected:
  void SetUp() override {
    game::installCompiledLibraryList();
    ASSERT_TRUE(movie.start());
  }
  void TearDown() override {
    movie.stop();
    korvex::setCompiledLibraryList(nullptr, 0);
  }

  coreplayer::PlayerAvmCore* core() {
    return dynamic_cast<coreplayer::PlayerAvmCore*>(movie.p->avmCore.get());
  }

  GameParts parts;
  PlayingMovie movie{PlayingMovie::kViewWidth, PlayingMovie::kViewHeight, &parts};
};

TEST_F(GameBlocks, TheListHoldsTheGameRecordFirstAndEveryExtensionRecordOnce) {
  ASSERT_EQ(game::compiledLibraryCount(), 17u);
  korvex::CompiledLibraryRecord* const* list = game::compiledLibraries();
  EXPECT_EQ(list[0], &game_block::record);
  std::vector<korvex::CompiledLibraryRecord*> extension(list + 1, list + 17);
  for (const auto& r : kLoaded) {
    if (r.record != &game_block::record) {
      EXPECT_EQ(std::count(extension.begin(), extension.end(), r.record), 1) << r.name;
    }
  }
}

TEST_F(GameBlocks, TheStubLoadsTheGamePoolAndTheBlocksItsDependentsNameEachOnce) {
  std::vector<size_t> before;
  for (const auto& r : kLoaded) before.push_back(korvex::parsedPoolCount(r.record));
  movie.load(gameMovie(support::stubOf(game_block::record)));
  movie.tick(40);
  EXPECT_EQ(movie.p->logLines, std::vector<std::string>{});
  movie.p->enter([&] {
    ASSERT_NE(core(), nullptr);
    for (size_t i = 0; i < std::size(kLoaded); i++) {
      EXPECT_NE(korvex::findParsedPool(kLoaded[i].record, core()), nullptr) << kLoaded[i].name;
      EXPECT_EQ(korvex::parsedPoolCount(kLoaded[i].record), before[i] + 1) << kLoaded[i].name;
    }
  });
}

TEST_F(GameBlocks, AStubWithOneDigestByteChangedIsRefused) {
  std::vector<uint8_t> stub = support::stubOf(game_block::record);
  stub[13] ^= 0x01;
  movie.load(gameMovie(stub));
  movie.tick(40);
  EXPECT_EQ(movie.p->logLines, std::vector<std::string>{"VerifyError: Error #1107"});
  movie.p->enter([&] { EXPECT_EQ(korvex::findParsedPool(&game_block::record, core()), nullptr); });
}

TEST_F(GameBlocks, TheStubsDigestIsTheSha1OfTheGeneratedBlockFile) {
  std::ifstream in(TARRO_GAME_BLOCK_FILE, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(file.empty());
  ASSERT_EQ(file.size(), game_block::record.blockLength);
  EXPECT_TRUE(std::equal(file.begin(), file.end(), game_block::record.block));
  std::array<uint8_t, 20> digest = host::sha1(file.data(), file.size());
  std::vector<uint8_t> stub = support::stubOf(game_block::record);
  EXPECT_TRUE(std::equal(digest.begin(), digest.end(), stub.begin() + 4));
  EXPECT_EQ(stub.size(), 24u);
  EXPECT_EQ(stub[0] | stub[1] | stub[2] | stub[3], 0);
}

// The Overview's count: 52 classes, one per script (the tween engine, the scroll, sprite and monitor
// libraries, the stage's symbol and sound classes, and the main timeline).
TEST_F(GameBlocks, TheGameBlockHoldsFiftyTwoClassesOnePerScript) {
  EXPECT_EQ(game_block_ids::kClassCount, 52u);
  EXPECT_EQ(game_block_ids::kScriptCount, 52u);
}

TEST_F(GameBlocks, TheGeneratorsLayoutIsTheVmsOwn) {
  movie.load(gameMovie(support::stubOf(game_block::record)));
  movie.tick(40);
  movie.p->enter([&] {
    korvex::PoolObject* pool = korvex::findParsedPool(&game_block::record, core());
    ASSERT_NE(pool, nullptr);
    korvex::Toplevel* toplevel = core()->toplevel();
    EXPECT_GT(support::checkTraitLayout(pool, toplevel, game_block_ids::kLayout), 0);
    support::checkClassLayout(pool, toplevel, game_block_ids::kClassLayout, game_block_ids::kClassCount);
  });
}

}  // namespace
}  // namespace tarro::testing
