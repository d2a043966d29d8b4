// The game's bundle run by the main program, `tarro --headless`, as a subprocess: the shell installs the
// compiled library list before the root movie loads and links the natives the game's classes reach, so the
// movie loads and plays its frames without one error line on the console (with the script random generator
// seeded from the command line).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/ios/e2e/tarro_process.h"

namespace tarro::e2e {
namespace {

using GameShell = ScratchTest;

// The console's lines that report an error the script did not catch (of any error class).
std::vector<std::string> errorLines(const std::string& console) {
  std::vector<std::string> found;
  for (const std::string& line : lines(console)) {
    if (line.find("Error: Error #") != std::string::npos || line.find("Error #") == 0) found.push_back(line);
  }
  return found;
}

TEST_F(GameShell, TheBundlePlaysItsFramesWithoutAnErrorLine) {
  TarroRun r =
      run({"--headless", "--frames", "8", "--trace", "trace.txt", TARRO_GAME_BUNDLE_DIR "/Ketto.app"});
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.err;
  EXPECT_TRUE(linesInOrder(lines(readFile(dir / "trace.txt")),
                           {"root.load app:/Ketto.swf", "root.loaded", "run.end reason=frame limit"}));
  EXPECT_EQ(errorLines(r.out + r.err), std::vector<std::string>{}) << r.err;
}

// Past the splash the music plays on a script channel when the run ends: the shutdown lets the channel and
// its sound go after the mixer (the platform globals go first), without touching the mixer again. Two runs
// with one seed on fresh sandboxes show the same frames and play the same sound.
TEST_F(GameShell, TwoRunsWithOneSeedAreAlikeAndEndCleanlyWhileTheMusicPlays) {
  auto once = [&](const std::string& name) {
    TarroRun r =
        run({"--headless", "--frames", "600", "--random-seed", "7", "--data-dir",
             (dir / (name + "-data")).string(), "--frame-hashes", (dir / (name + ".hashes")).string(),
             "--audio", "wav:" + (dir / (name + ".wav")).string(), "--sound-record",
             (dir / (name + ".sounds")).string(), TARRO_GAME_BUNDLE_DIR "/Ketto.app"});
    EXPECT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(linesInOrder(lines(r.out + r.err), {"languageDetection", "sound play again"})) << r.err;
  };
  once("first");
  once("second");
  const std::string hashes = readFile(dir / "first.hashes");
  EXPECT_EQ(lines(hashes).size(), 600u);
  EXPECT_EQ(hashes, readFile(dir / "second.hashes"));
  const std::string sound = readFile(dir / "first.wav");
  EXPECT_GT(sound.size(), 44u);
  EXPECT_TRUE(sound == readFile(dir / "second.wav"));
  // The music starts from 0 at the splash's end, plays to its end and starts again from the start.
  std::vector<std::string> music;
  for (const std::string& line : lines(readFile(dir / "first.sounds")))
    if (line.find(" bgSound") != std::string::npos) music.push_back(line);
  ASSERT_GE(music.size(), 3u) << readFile(dir / "first.sounds");
  EXPECT_NE(music[0].find(" start bgSound 0"), std::string::npos) << music[0];
  EXPECT_NE(music[1].find(" end bgSound"), std::string::npos) << music[1];
  EXPECT_NE(music[2].find(" start bgSound 0"), std::string::npos) << music[2];
  const int startFrame = std::stoi(music[0]);
  EXPECT_GE(startFrame, 450);  // the splash lasts 7.5 to 8.5 s at 60 frames a second
  EXPECT_LE(startFrame, 510);
  EXPECT_EQ(readFile(dir / "first.sounds"), readFile(dir / "second.sounds"));
}

}  // namespace
}  // namespace tarro::e2e
