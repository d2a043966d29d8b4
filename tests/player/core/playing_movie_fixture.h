// The test fixture of a movie playing in the real player (`playing_movie.h`): each test starts with a fresh
// player over the real parts, its display list drawing into a 200 x 150 pixel memory canvas.
#pragma once

#include <gtest/gtest.h>

#include "tests/player/core/playing_movie.h"

namespace tarro::testing {

class PlayingMovieFixture : public ::testing::Test, public PlayingMovie {
 protected:
  void SetUp() override { ASSERT_TRUE(start()) << "the real parts make the player and its own display list"; }
  void TearDown() override { stop(); }
};

}  // namespace tarro::testing
