// NetStream end to end: the probe program (the shell's probe program, which links the NetStream movie's
// block, tests/platform/ios/e2e/net_stream_movie/) runs a bare movie headless on the virtual clock; the
// movie plays the FLV file its invoke event names into a Video through a NetConnection connected to null,
// and traces each netStatus code and each onMetaData's size. The stream's threads (the reader, the feeder
// and the decoder's workers) hold the virtual clock while they work, so two runs trace the same statuses in
// the same order, draw the same frames and write the same sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "netstream_movie/netstream_movie_natives.h"
#include "tests/platform/ios/e2e/tarro_process.h"
#include "tests/support/document_movie.h"

namespace tarro::e2e {
namespace {

class NetStreamE2E : public ScratchTest {
 protected:
  NetStreamE2E() { program = TARRO_PROBE_EXE; }
  // The stream fixtures, written once for the suite by the stream tests' committed script.
  static void SetUpTestSuite() {
    fixtures_ =
        new fs::path(fs::temp_directory_path() / ("tarro_stream_fixtures_" + std::to_string(getpid())));
    fs::create_directories(*fixtures_);
    made_ = std::system(("sh " TARRO_STREAM_FIXTURE_SCRIPT " " + fixtures_->string()).c_str()) == 0;
  }
  static void TearDownTestSuite() {
    fs::remove_all(*fixtures_);
    delete fixtures_;
  }

  struct Played {
    std::vector<std::string> traced;
    std::string hashes;
    std::string sound;
  };
  // The movie run for `frames` frames playing the fixture, with the movie's commands ("name frame value"
  // each); its trace lines, frame hashes and sound.
  Played play(const std::string& fixture, int frames, const std::string& name,
              const std::vector<std::string>& commands = {}) {
    const std::vector<uint8_t> movie =
        support::documentMovie(netstream_movie::record, "netstreamtest.StreamMovie");
    std::ofstream(dir / "stream.swf", std::ios::binary)
        .write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));
    std::vector<std::string> args = {"--headless",
                                     "--frames",
                                     std::to_string(frames),
                                     "--frame-hashes",
                                     (dir / (name + ".txt")).string(),
                                     "--audio",
                                     "wav:" + (dir / (name + ".wav")).string(),
                                     (dir / "stream.swf").string(),
                                     "--",
                                     "file://" + (*fixtures_ / fixture).string()};
    args.insert(args.end(), commands.begin(), commands.end());
    TarroRun r = run(args);
    EXPECT_TRUE(r.exited && r.exitCode == 0) << r.out << r.err;
    Played played;
    for (const std::string& line : lines(r.out + r.err))
      if (line.rfind("status ", 0) == 0 || line.rfind("meta ", 0) == 0 || line.rfind("time ", 0) == 0)
        played.traced.push_back(line);
    played.hashes = readFile(dir / (name + ".txt"));
    played.sound = readFile(dir / (name + ".wav"));
    return played;
  }

  static inline fs::path* fixtures_ = nullptr;
  static inline bool made_ = false;
};

// Spark video with an MP3 tone, three seconds: the statuses come in the order the stream raises them (the
// start, the file's onMetaData, the first picture's size, which the decoder gives while the buffer fills,
// the buffer full with its two seconds, flushed at the reader's end, the stop), onMetaData once with the
// file's size; the Video's pictures change the frames as the file
// plays; and a second run repeats the first exactly.
TEST_F(NetStreamE2E, TarroPlaysAStreamIntoAVideoAndTwoRunsRepeatExactly) {
  ASSERT_TRUE(made_);
  const Played first = play("tone_mp3.flv", 150, "first");
  EXPECT_EQ(first.traced, (std::vector<std::string>{
                              "status NetStream.Play.Start", "meta 64 x 48",
                              "status NetStream.Video.DimensionChange", "status NetStream.Buffer.Full",
                              "status NetStream.Buffer.Flush", "status NetStream.Play.Stop"}));
  const std::vector<std::string> hashes = lines(first.hashes);
  EXPECT_EQ(hashes.size(), 150u);
  EXPECT_GT(std::set<std::string>(hashes.begin(), hashes.end()).size(), 20u)
      << "the pictures change the frames";
  EXPECT_GT(first.sound.size(), 44u + 44100u * 4u) << "more than a second of sound";
  const Played second = play("tone_mp3.flv", 150, "second");
  EXPECT_EQ(second.traced, first.traced);
  EXPECT_TRUE(second.hashes == first.hashes) << "the frames differ between runs";
  EXPECT_TRUE(second.sound == first.sound) << "the sound differs between runs";
}

// The movie pauses the stream at its frame 20, resumes it at 40 and seeks to 1.5 s at 50, from its frame
// script: the statuses say so, the time and the frames stand still while it is paused, the time after the
// seek is past its target, and a second run repeats the first exactly (the calls hand the stream's threads
// their work at the same points of the run).
TEST_F(NetStreamE2E, PauseResumeAndSeekFromAFrameScriptRepeatExactly) {
  ASSERT_TRUE(made_);
  // Movie frames: the movie plays 24 of them a second, the run draws 60 (two and a half a movie frame).
  const std::vector<std::string> commands = {"pause",  "20", "0", "time", "22", "0",   "time", "40", "0",
                                             "resume", "40", "0", "seek", "50", "1.5", "time", "70", "0"};
  const Played first = play("tone_mp3.flv", 220, "first", commands);
  const auto has = [&](const char* line) {
    return std::find(first.traced.begin(), first.traced.end(), line) != first.traced.end();
  };
  for (const char* status : {"status NetStream.Pause.Notify", "status NetStream.Unpause.Notify",
                             "status NetStream.SeekStart.Notify", "status NetStream.Seek.Notify"})
    EXPECT_TRUE(has(status)) << status << " in " << ::testing::PrintToString(first.traced);
  std::vector<double> times;
  for (const std::string& line : first.traced)
    if (line.rfind("time ", 0) == 0) times.push_back(std::atof(line.c_str() + 5));
  ASSERT_EQ(times.size(), 3u) << ::testing::PrintToString(first.traced);
  EXPECT_GT(times[0], 0);
  EXPECT_EQ(times[1], times[0]) << "the time stands while paused";
  EXPECT_GE(times[2], 1.5) << "after the seek";
  const std::vector<std::string> hashes = lines(first.hashes);
  ASSERT_EQ(hashes.size(), 220u);
  EXPECT_EQ(std::set<std::string>(hashes.begin() + 55, hashes.begin() + 95).size(), 1u)
      << "the picture stands while paused";
  EXPECT_GT(std::set<std::string>(hashes.begin() + 102, hashes.begin() + 124).size(), 1u)
      << "and moves again";
  const Played second = play("tone_mp3.flv", 220, "second", commands);
  EXPECT_EQ(second.traced, first.traced);
  EXPECT_TRUE(second.hashes == first.hashes) << "the frames differ between runs";
  EXPECT_TRUE(second.sound == first.sound) << "the sound differs between runs";
}

// A file of random bytes is no stream: the run traces StreamNotFound and goes on to its last frame and a
// clean exit.
TEST_F(NetStreamE2E, AFileOfRandomBytesIsNotFoundAndTheRunGoesOn) {
  ASSERT_TRUE(made_);
  std::vector<char> noise(20000);
  uint32_t x = 12345;
  for (char& c : noise) c = char((x = x * 1103515245u + 12345u) >> 24);
  std::ofstream(*fixtures_ / "noise.flv", std::ios::binary)
      .write(noise.data(), std::streamsize(noise.size()));
  const Played played = play("noise.flv", 60, "noise");
  EXPECT_EQ(played.traced, (std::vector<std::string>{"status NetStream.Play.StreamNotFound"}));
  EXPECT_EQ(lines(played.hashes).size(), 60u) << "the run went on";
}

}  // namespace
}  // namespace tarro::e2e
