// The strict-mode scope: both movies switched and put back on every way out (a throw included), a movie
// that went away replaced by the root movie, enterForCode finding the movie that holds the code and
// keeping the first saved state when entered twice, and exit without enter changing nothing.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "player/core/player/strict_mode.h"
#include "player/movie/swf/swf_data_ref.h"
#include "player/movie/timeline/action_list.h"
#include "player/movie/timeline/script_player.h"
#include "player/movie/timeline/script_thread.h"
#include "tests/player/test_player.h"
#include "vm/gc/gc.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

// A version-6 movie of one empty frame, padded so that its data has an inside.
std::vector<uint8_t> tinyMovie() {
  std::vector<uint8_t> m = {'F', 'W', 'S', 6, 0, 0, 0, 0, 0x00, 0, 12, 1, 0};
  for (int i = 0; i < 8; i++) m.insert(m.end(), {0x40, 0x00});  // ShowFrame
  m.insert(m.end(), {0x00, 0x00});
  m[4] = static_cast<uint8_t>(m.size());
  return m;
}

class StrictModeTest : public ::testing::Test {
 protected:
  void SetUp() override { p = world.makePlayer(); }
  void TearDown() override { p->closeProtected(); }
  ScriptPlayer* movie() {
    ScriptPlayer* m = ScriptPlayer::create(p->gc, p);
    movies.push_back(m);
    return m;
  }

  TestPlayerWorld world;
  TestPlayer* p = nullptr;
  std::vector<ScriptPlayer*> movies;  // kept by the test's stack frame (conservative scan)
};

TEST_F(StrictModeTest, TheScopePutsBothMoviesBackAfterAThrow) {
  p->enter([&] {
    ScriptPlayer *a = movie(), *b = movie(), *c = movie();
    p->versionMovie = a;
    p->strictModeMovie = b;
    p->scriptVersionIndex = 4;
    try {
      StrictModeScope scope(*p->strictMode, c);
      EXPECT_EQ(p->versionMovie, c);
      EXPECT_EQ(p->strictModeMovie, c);
      EXPECT_TRUE(p->strictMode->entered());
      throw std::runtime_error("script error");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(p->strictMode->entered());
    EXPECT_EQ(p->versionMovie, a);
    EXPECT_EQ(p->strictModeMovie, b);
    EXPECT_EQ(p->scriptVersionIndex, -1);

    // exit without enter changes nothing.
    p->scriptVersionIndex = 3;
    p->strictMode->exit();
    EXPECT_EQ(p->versionMovie, a);
    EXPECT_EQ(p->scriptVersionIndex, 3);
  });
}

TEST_F(StrictModeTest, AMovieThatWentAwayComesBackAsTheRootMovie) {
  p->enter([&] {
    ScriptPlayer *a = movie(), *b = movie(), *c = movie();
    p->versionMovie = a;
    p->strictModeMovie = b;
    p->strictMode->enter(c);
    a->teardown();
    b->teardown();
    p->strictMode->exit();
    EXPECT_EQ(p->versionMovie, p->rootMovie());
    EXPECT_EQ(p->strictModeMovie, nullptr);
  });
}

TEST_F(StrictModeTest, EnterForCodeFindsTheMovieHoldingTheCode) {
  p->enter([&] {
    const std::vector<uint8_t> file = tinyMovie();
    ScriptPlayer* level = movie();
    level->pushStreamData(file.data(), int32_t(file.size()), nullptr, true);
    ASSERT_NE(level->bufferData(), nullptr);
    ASSERT_GT(level->buffer()->length, 12);
    p->rootMovie()->nextLevel = level;
    ScriptPlayer* target = movie();
    ScriptPlayer* before = p->versionMovie = movie();

    auto* action = ActionList::create(p->gc);
    action->queue(p, level->buffer(), 10, nullptr, -1, p->rootMovie(), nullptr, 4, nullptr);
    ActionEntry* entry = action->first.get();
    ASSERT_NE(entry, nullptr);
    struct Case {
      int32_t position;
      bool found;
    };
    // Strictly inside the loaded data: its first byte is not.
    for (const Case& c : {Case{10, true}, Case{0, false}}) {
      entry->position = c.position;
      p->strictMode->enterForCode(target, entry);
      EXPECT_EQ(p->versionMovie, target);
      EXPECT_EQ(p->strictModeMovie, c.found ? level : nullptr) << c.position;
      // Entered already: the first saved state stays.
      p->strictMode->enterForCode(movie(), entry);
      EXPECT_EQ(p->versionMovie, target);
      p->strictMode->exit();
      EXPECT_EQ(p->versionMovie, before);
    }

    p->codeMovieLookupDisabled = true;
    entry->position = 10;
    EXPECT_EQ(findMovieContaining(p, entry), nullptr);
    p->rootMovie()->nextLevel = nullptr;
  });
}

}  // namespace
}  // namespace tarro::testing
