// The base of the host media player's controller and view tests: the files they play, written by ffmpeg
// once per suite in a scratch folder (a one-second 160 x 120 movie with a 440 Hz tone "clip.mp4", the tone
// alone "tone.m4a", and a text file named as a movie "text.mp4"), the virtual clock, and the main loop run
// until a condition holds.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/clock.h"
#include "platform/host/files/file_manager.h"
#include "platform/host/runloop/run_loop.h"
#include "tests/support/audio_fixtures.h"

namespace host_player_testing {

using Events = std::vector<std::string>;

inline constexpr int64_t kNanosPerMs = 1000000;

class HostPlayerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testaudio::ScratchDir;
    ASSERT_TRUE(testaudio::run(
        "ffmpeg -nostdin -y -f lavfi -i testsrc=size=160x120:rate=25:duration=1 -f lavfi "
        "-i sine=frequency=440:duration=1 -c:v libx264 -pix_fmt yuv420p -threads 1 -c:a aac -shortest " +
        dir_->file("clip.mp4")));
    ASSERT_TRUE(testaudio::run("ffmpeg -nostdin -y -f lavfi -i sine=frequency=440:duration=1 -c:a aac " +
                               dir_->file("tone.m4a")));
    ASSERT_TRUE(testaudio::run("echo 'no movie' > " + dir_->file("text.mp4")));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // Runs the main loop in 5 ms steps until `done`, for 10 s of clock time at most.
  template <class F>
  static bool runUntil(F done) {
    for (int i = 0; i < 2000 && !done(); ++i) host::RunLoop::current().runFor(5 * kNanosPerMs);
    return done();
  }
  static bool has(const Events& e, const std::string& s) {
    return std::find(e.begin(), e.end(), s) != e.end();
  }

  static inline testaudio::ScratchDir* dir_ = nullptr;
  host::ScopedVirtualClock clock_;
  host::CTFileManager files_{dir_->file("")};
};

}  // namespace host_player_testing
