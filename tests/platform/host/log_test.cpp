// The platform layer's log: every call writes one whole line to the log file, whether or not its format
// ends in a line feed, and a test's sink receives the text as formatted.
#include "platform/host/log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace host {
namespace {

TEST(HostLog, EachCallIsOneLineOfTheFileAndTheSinkGetsTheTextAsFormatted) {
  const std::string path = ::testing::TempDir() + "host_log_lines.txt";
  std::vector<std::string> seen;
  setLogSink([&](const std::string& line) { seen.push_back(line); });
  ASSERT_TRUE(setLogFile(path.c_str()));
  logf(1, "open URL: %s", "https://example.com/");
  logf(1, "with its own line feed %d\n", 2);
  logf(2, "above the threshold");
  setLogFile(nullptr);
  setLogSink({});
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "open URL: https://example.com/\nwith its own line feed 2\n");
  EXPECT_EQ(seen, (std::vector<std::string>{"open URL: https://example.com/", "with its own line feed 2\n"}));
  std::remove(path.c_str());
}

}  // namespace
}  // namespace host
