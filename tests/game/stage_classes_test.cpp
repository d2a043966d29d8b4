// The stage's symbol classes as the game's code makes them: each clip with a frame script constructs and
// registers it, and the script stops the clip.
#include "game_block/game_block_ids.h"
#include "tests/game/support/game_world.h"

namespace tarro::testing {
namespace {

class StageClasses : public GameWorld {
 protected:
  void SetUp() override {
    GameWorld::SetUp();
    loadGame();
  }
};

TEST_F(StageClasses, ClipsConstructAndTheirFrameScriptStopsThem) {
  run([&] {
    for (const char* name : {"index_vxl.bg_1", "index_vxl.soundBtn_122", "index_vxl.levelBtn_104",
                             "index_vxl.lockAnimation_102", "warningMovieClip", "bgSound"}) {
      SCOPED_TRACE(name);
      korvex::ClassClosure* cls = gameClass(name);
      ASSERT_NE(cls, nullptr);
      korvex::Atom clip = 0;
      EXPECT_EQ(errorOf([&] { clip = construct(cls); }), -1) << text(thrown);
    }
    korvex::Atom clip = construct(gameClass("index_vxl.bg_1"));
    EXPECT_EQ(errorOf([&] { call(clip, "play"); }), -1) << text(thrown);
    EXPECT_EQ(errorOf([&] { call(clip, "frame1", {}, packageInternal()); }), -1) << text(thrown);
    EXPECT_EQ(get(clip, "isPlaying"), korvex::kFalseAtom);
  });
}

}  // namespace
}  // namespace tarro::testing
