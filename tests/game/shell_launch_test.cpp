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

}  // namespace
}  // namespace tarro::e2e
