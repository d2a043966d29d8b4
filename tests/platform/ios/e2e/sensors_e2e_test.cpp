// The sensors end to end: the probe program (which links the sensors movie's block,
// tests/platform/ios/e2e/sensors_movie/) runs a movie headless on the virtual clock. Its script listens to an
// Accelerometer and a Geolocation. With the input script's `sensors` verb the replay file is the device's
// motion and location: the updates come at the replay's spacing and the location's authorisation line
// unmutes the Geolocation; without the verb nothing is supported and no update comes.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "sensors_movie/sensors_movie_natives.h"
#include "tests/platform/ios/e2e/tarro_process.h"
#include "tests/support/document_movie.h"

namespace tarro::e2e {
namespace {

class SensorsE2E : public ScratchTest {
 protected:
  SensorsE2E() { program = TARRO_PROBE_EXE; }

  // The movie's trace lines of a run with the input script's text (none when empty).
  std::vector<std::string> play(const std::string& input) {
    const std::vector<uint8_t> movie =
        support::documentMovie(sensors_movie::record, "sensorstest.SensorsMovie");
    std::ofstream(dir / "sensors.swf", std::ios::binary)
        .write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));
    std::vector<std::string> args = {"--headless", "--frames", "30"};
    if (!input.empty()) {
      std::ofstream(dir / "input.txt") << input;
      args.insert(args.end(), {"--input", (dir / "input.txt").string()});
    }
    args.push_back((dir / "sensors.swf").string());
    TarroRun r = run(args);
    EXPECT_TRUE(r.exited && r.exitCode == 0) << r.out << r.err;
    EXPECT_EQ((r.out + r.err).find("Error #"), std::string::npos) << r.out << r.err;
    std::vector<std::string> traced;
    for (const std::string& line : lines(r.out + r.err))
      for (const char* prefix : {"supported ", "update ", "status ", "permission "})
        if (line.rfind(prefix, 0) == 0) traced.push_back(line);
    return traced;
  }
};

TEST_F(SensorsE2E, TheReplayIsTheDevicesMotionAndLocation) {
  std::ofstream(dir / "motion.txt") << "# two accelerations 100 ms apart, then the user's answer\n"
                                       "200 accel 0 0 1\n"
                                       "300 accel 0.5 0 0\n"
                                       "400 authorize when-in-use\n";
  const std::vector<std::string> traced = play("@0 sensors " + (dir / "motion.txt").string() + "\n");
  ASSERT_EQ(traced.size(), 5u) << ::testing::PrintToString(traced);
  EXPECT_EQ(traced[0], "supported true");
  // The first update is on the script clock of its tick; the second 100 ms of the replay later.
  ASSERT_EQ(traced[1].rfind("update ", 0), 0u);
  const double first = std::stod(traced[1].substr(7));
  EXPECT_EQ(traced[1], "update " + std::to_string(int(first)) + " 0,0");
  EXPECT_EQ(traced[2], "update " + std::to_string(int(first) + 100) + " -0.5,0");
  EXPECT_EQ(traced[3], "status Geolocation.Unmuted");
  EXPECT_EQ(traced[4], "permission onlyWhenInUse");
}

TEST_F(SensorsE2E, WithoutAReplayNothingIsSupported) {
  EXPECT_EQ(play(""), std::vector<std::string>{"supported false"});
}

}  // namespace
}  // namespace tarro::e2e
