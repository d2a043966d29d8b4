// Where the player's VM core is made: a movie's first need for script makes it once, through the parts; a
// player whose core cannot be made plays on without one. The VM's parts play movies as the core player's own
// parts do: their frame pass advances the timelines.
#include "player/core/avm/player_avm_parts.h"

#include "scripts/core/builtin_library.h"

#include <gtest/gtest.h>

#include <memory>

#include "player/core/avm/player_avm_core.h"
#include "tests/player/core/playing_movie.h"
#include "tests/player/test_player.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

// Parts whose VM core cannot be made (its libraries fail to load), counting the attempts.
class RefusingParts : public PlayerParts {
 public:
  std::unique_ptr<PlayerVm> vmCore(CorePlayer*, bool) override {
    attempts++;
    return nullptr;
  }
  int attempts = 0;
};

// The parts of a player whose core runs the builtin library (and so the platform library over it).
struct BuiltinAvmParts : PlayerAvmParts {
  static ScriptLibraries builtins() {
    ScriptLibraries libraries;
    libraries.builtins = &scripts_core::builtinLibrary();
    return libraries;
  }
  BuiltinAvmParts() : PlayerAvmParts(builtins()) {}
};

// A world whose players are made with the given parts.
template <class Parts>
struct WorldWith {
  Parts parts;
  TestPlayerWorld world{parts};
};

TEST(PlayerAvmParts, AMoviesFirstScriptMakesThePlayersCoreOnce) {
  WorldWith<BuiltinAvmParts> w;
  TestPlayer* p = w.world.makePlayer();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->avmCore, nullptr) << "no core before script is needed";
  MovieHost* movies = p;
  ScriptVm* vm = nullptr;
  p->enter([&] { vm = movies->ensureScriptVm(); });
  auto* core = dynamic_cast<PlayerAvmCore*>(p->avmCore.get());
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(vm, core) << "the core takes the movies' script blocks";
  EXPECT_EQ(core->player(), p);
  EXPECT_TRUE(core->debuggerEnabled()) << "a movie asks with the debugger switch on";
  EXPECT_NE(core->platformPool(), nullptr);
  p->enter([&] { movies->ensureScriptVm(); });
  EXPECT_EQ(p->avmCore.get(), core);
  // Entries now open the core's scope, and the teardown lets the core go.
  EXPECT_TRUE(p->enter([] {}));
  TestPlayerWorld::destroyPlayer(p);
}

TEST(PlayerAvmParts, APlayerWithoutACorePlaysOn) {
  WorldWith<RefusingParts> w;
  TestPlayer* p = w.world.makePlayer();
  MovieHost* movies = p;
  p->enter([&] {
    EXPECT_EQ(movies->ensureScriptVm(), nullptr);
    EXPECT_EQ(movies->ensureScriptVm(), nullptr);
  });
  EXPECT_EQ(p->avmCore, nullptr);
  EXPECT_EQ(w.parts.attempts, 1) << "a refused core is not asked for again";
  EXPECT_TRUE(p->enter([] {}));
  TestPlayerWorld::destroyPlayer(p);
}

// A movie of two frames fed through the load road into a player over the VM's parts: the first frame starts
// the player, the frame clock's next frame advances the timeline and its move reaches the canvas.
TEST(PlayerAvmParts, TheirPlayerPlaysAMovieThroughTheFramePass) {
  using namespace movie_tags;
  PlayerAvmParts parts;
  PlayingMovie movie(PlayingMovie::kViewWidth, PlayingMovie::kViewHeight, &parts);
  ASSERT_TRUE(movie.start());
  SwfWriter w = header(10, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 30, 2);
  square(w, 1, 800, 0xE02020);
  place(w, 1, 1, 200, 400);
  showFrame(w);
  place(w, 0, 1, 2200, 400);
  showFrame(w);
  movie.load(finish(w));
  ASSERT_TRUE(movie.p->playing);
  movie.tick();
  EXPECT_EQ(movie.pixel(30, 40), 0xFFE02020u);
  movie.runFor(40);
  EXPECT_EQ(movie.root()->currentFrame, 1);
  EXPECT_EQ(movie.pixel(30, 40), 0xFFFFFFFFu);
  EXPECT_EQ(movie.pixel(130, 40), 0xFFE02020u);
}

}  // namespace
}  // namespace tarro::testing
