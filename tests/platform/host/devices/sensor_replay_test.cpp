// The sensor replay: every line checked (a bad one fails the whole file with its line number), and each
// sample delivered at its time on the run loop's clock to the source that runs, the location's only while
// updating.
#include "platform/host/devices/sensor_replay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/clock.h"
#include "platform/host/runloop/run_loop.h"

namespace host {
namespace {

TEST(SensorReplay, BadLinesFailTheWholeFile) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"10 accel 0 0", "sensors line 1: accel needs 3 values"},
      {"# a comment\n\nx accel 0 0 1", "sensors line 3: bad time 'x' (0 to 86400000 ms)"},
      {"20 accel 0 0 1\n10 accel 0 0 1", "sensors line 2: time 10 comes after 20"},
      {"5 tilt 1", "sensors line 1: unknown kind 'tilt'"},
      {"5 authorize maybe", "sensors line 1: bad authorization 'maybe'"},
      {"5 error -1", "sensors line 1: bad error code '-1'"},
      {"5 accel 0 nan 1", "sensors line 1: bad value 'nan'"},
      {"5 accel 0 1e400 1", "sensors line 1: bad value '1e400'"},
      {"5", "sensors line 1: missing kind after the time"},
      {"86400001 heading 3", "sensors line 1: bad time '86400001' (0 to 86400000 ms)"},
  };
  for (const Case& c : cases) {
    SensorReplay replay;
    std::string error;
    EXPECT_FALSE(replay.parse(c.text, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_TRUE(replay.lines().empty());
  }
  SensorReplay replay;
  std::string error;
  EXPECT_FALSE(replay.parse(std::string(300, 'a'), &error));
  EXPECT_EQ(error, "sensors line 1: longer than 256 bytes");
  EXPECT_FALSE(replay.load("/nonexistent/replay.txt", &error));
  EXPECT_EQ(error, "sensors: cannot read /nonexistent/replay.txt");
}

struct Heard : LocationDelegate {
  void locationUpdated(const LocationSample& s) override {
    log.push_back("location " + std::to_string(int(s.latitude)));
  }
  void headingUpdated(const HeadingSample& s) override {
    log.push_back("heading " + std::to_string(int(s.trueHeading)));
  }
  void locationFailed(int32_t code) override { log.push_back("error " + std::to_string(code)); }
  void authorizationChanged(LocationAuthorization status) override {
    log.push_back("authorize " + std::to_string(int(status)));
  }
  std::vector<std::string> log;
};

TEST(SensorReplay, SamplesArriveAtTheirTimesWhileTheirSourceRuns) {
  ScopedVirtualClock clock;
  RunLoop& loop = RunLoop::current();
  SensorReplay replay;
  ASSERT_TRUE(
      replay.parse("0 accel 1 0 0\n"
                   "100 authorize when-in-use\n"
                   "150 location 12 3 0 5 5 0\n"
                   "200 accel 0 1 0\n"
                   "250 location 48 2 0 5 5 0\n"
                   "300 heading 90\n"
                   "300 error 1\n",
                   nullptr));
  std::vector<std::string> motion;
  replay.startAccelerometer([&](const AccelerationSample& s) {
    motion.push_back(std::to_string(int(s.timestamp * 1000)) + " " + std::to_string(int(s.x)) + "," +
                     std::to_string(int(s.y)));
  });
  Heard heard;
  replay.setDelegate(&heard);
  replay.start(loop);
  loop.runFor(120000000);
  EXPECT_EQ(motion, std::vector<std::string>{"0 1,0"});
  EXPECT_EQ(replay.authorization(), LocationAuthorization::kWhenInUse);
  loop.runFor(60000000);
  EXPECT_EQ(heard.log, std::vector<std::string>{"authorize 4"}) << "no location before updating starts";
  replay.startUpdating();
  loop.runFor(200000000);
  EXPECT_EQ(motion, (std::vector<std::string>{"0 1,0", "200 0,1"}));
  EXPECT_EQ(heard.log, (std::vector<std::string>{"authorize 4", "location 48", "heading 90", "error 1"}));
  replay.stop();
  EXPECT_EQ(loop.timerCount(), 0u);
}

}  // namespace
}  // namespace host
