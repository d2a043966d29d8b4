// Trace output, the trace and policy-file logs, the category logs and the leak report.
#include "platform/host/globals/log_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/host/globals/ct_globals.h"
#include "platform/host/globals/player_config_files.h"

namespace host {
namespace {

class LogFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = ::testing::TempDir() + "/log_files_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string clean = "rm -rf '" + root_ + "'";
    ASSERT_EQ(std::system(clean.c_str()), 0);
    CTFileManager().createDirectories(root_ + "/bundle");
  }
  std::string logs() const { return root_ + "/Documents/Logs"; }
  std::string read(const std::string& path) {
    std::vector<uint8_t> bytes;
    uint32_t length = 0;
    if (!files_.readEntireFile(path, &bytes, &length)) return "<missing>";
    return std::string(bytes.begin(), bytes.begin() + length);
  }
  void writeConfig(const char* name, const std::string& text) {
    FILE* f = std::fopen((root_ + "/bundle/" + name).c_str(), "w");
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  GlobalsOptions options() {
    GlobalsOptions o;
    o.configurationDirectory = root_ + "/bundle";
    o.debug = true;
    std::string documents = root_ + "/Documents";
    o.makeFileManager = [documents] { return std::make_unique<CTFileManager>(documents); };
    return o;
  }
  std::string root_;
  CTFileManager files_{""};
};

TEST_F(LogFiles, TraceGoesToStderrUntilTheTraceLogIsOpenedAndEachRunStartsItAfresh) {
  writeConfig("qz.cfg", "TraceOutputFileEnable=1\n");
  for (int run = 0; run < 2; ++run) {
    CTGlobals globals(options());
    globals.acquire();
    EXPECT_EQ(globals.traceOutput().redirectedPath(), logs() + "/vexillog.txt");
    globals.traceOutput().write("%s", run == 0 ? "first run\n" : "second run\n");
    globals.release();
  }
  EXPECT_EQ(read(logs() + "/vexillog.txt"), "second run\n");
}

TEST_F(LogFiles, AnEscapingTraceFileNameKeepsTheDefault) {
  writeConfig("qz.cfg", "ErrorReportingEnable=1\nTraceOutputFileName=../../escape.txt\n");
  CTGlobals globals(options());
  globals.acquire();
  EXPECT_EQ(globals.traceOutput().redirectedPath(), logs() + "/vexillog.txt");
  globals.release();
}

TEST_F(LogFiles, OverrideAppendsToItsOwnPath) {
  PlayerSettings settings;
  settings.traceOutputFileEnable = 1;
  TraceOverride trace;
  trace.traceOutput = true;
  trace.traceLogPath = root_ + "/custom/dir/trace.log";
  CTFileManager files(root_ + "/Documents");
  ASSERT_TRUE(files.createParentDirectory(trace.traceLogPath));
  files.writeFileBytes(trace.traceLogPath, "old\n", 4, 1);
  TraceOutput output;
  openTraceLog(settings, trace, files, output);
  EXPECT_TRUE(output.enabled());
  output.write("new\n");
  EXPECT_EQ(read(trace.traceLogPath), "old\nnew\n");
}

TEST_F(LogFiles, PolicyFileLogIsEmptiedUnlessAppending) {
  CTFileManager files(root_ + "/Documents");
  for (bool append : {true, false}) {
    ASSERT_TRUE(appendToLogFile(files, kPolicyFileLogName, "earlier run\n", 0));
    PlayerSettings settings;
    settings.policyFileLog = true;
    settings.policyFileLogAppend = append;
    TraceOutput output;
    openTraceLog(settings, TraceOverride{}, files, output);
    EXPECT_EQ(read(logs() + "/" + kPolicyFileLogName), append ? "earlier run\n" : "") << append;
  }
}

TEST_F(LogFiles, CategoryMaskSelectsFilesAndLongMessagesAreCut) {
  writeConfig("qzs.cfg", "EnableFileLogging=260\n");
  CTGlobals globals(options());
  globals.acquire();
  EXPECT_EQ(categoryLogMask(), 4u);
  EXPECT_EQ(logToCategoryFile(2, "Player paused [%s]\r\n", "Unknown"), 2);
  logToCategoryFile(8, "never\n");
  logToCategoryFile(0, "never\n");
  logToCategoryFile(2, "%s", std::string(3000, 'x').c_str());
  EXPECT_EQ(read(logs() + "/playerlifeevents.txt"), "Player paused [Unknown]\r\n" + std::string(2047, 'x'));
  EXPECT_EQ(read(logs() + "/instaback.txt"), "<missing>");
  EXPECT_EQ(read(logs() + "/playerstats.txt"), "<missing>");
  globals.release();
  EXPECT_EQ(categoryLogMask(), 0u);
  EXPECT_EQ(categoryLogFileName(9), nullptr);
}

TEST_F(LogFiles, LeakReportReadsLeakedBytesZero) {
  writeConfig("qz.cfg", "EnableLeakFile=1\n");
  CTGlobals globals(options());
  globals.acquire();
  globals.release();
  EXPECT_TRUE(globals.shutdown([] { return uint64_t{0}; }));
  EXPECT_EQ(read(logs() + "/leaks.txt"), "Leaked bytes: 0");
}

class FullDisk : public CTFileManager {
 public:
  using CTFileManager::CTFileManager;
  double freeSpace(const std::string&) override { return kMinimumFreeBytesForWrites; }
};

TEST_F(LogFiles, ExactlyOneHundredMebibytesFreeWritesNothing) {
  FullDisk files(root_ + "/Documents");
  EXPECT_FALSE(appendToLogFile(files, "playerstats.txt", "line\n", 0));
  EXPECT_EQ(read(logs() + "/playerstats.txt"), "");  // created, but nothing written
}

TEST_F(LogFiles, TraceSinkKeepsOutputForTests) {
  TraceOutput output;
  std::string seen;
  output.setSink([&](const std::string& text) { seen += text; });
  output.write("Parameters of type Object are no longer coerced into the required type - %s.\n", "String");
  EXPECT_EQ(seen, "Parameters of type Object are no longer coerced into the required type - String.\n");
}

}  // namespace
}  // namespace host
