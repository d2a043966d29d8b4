// The telemetry settings: every key and value form, the files of the bundle with their precedence and the
// ownership rule, and the process-wide record.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "diag/telemetry/telemetry_config.h"
#include "platform/host/log.h"
#include "platform/host/settings/bundle.h"

namespace {

using diag::TelemetrySettings;

TEST(TelemetryConfig, Defaults) {
  TelemetrySettings s;
  s.cpuCapture = 1;
  s.port = 1;
  diag::initTelemetrySettings(&s);
  EXPECT_EQ(s.cpuCapture, 0);
  EXPECT_EQ(s.port, 7934);
  EXPECT_EQ(s.gcAllocationTracesThreshold, 1024);
  EXPECT_EQ(s.host.length(), 0);
}

TEST(TelemetryConfig, AddressValues) {
  struct Case {
    const char* value;
    const char* host;
    int32_t port;
  };
  const Case cases[] = {
      {"host:8000", "host", 8000},
      {"profiler.local", "profiler.local", 7934},
      {":8000", "", 7934},
      {"host:0", "", 7934},
      {"host:70000", "", 7934},
      {"::1", "", 7934},
      {"fe80::1:2", "", 7934},
      {"", "", 7934},
      {"127.0.0.1:65535", "127.0.0.1", 65535},
  };
  for (const Case& c : cases) {
    TelemetrySettings s;
    diag::setTelemetryConfigValue(&s, "TelemetryAddress", c.value);
    EXPECT_STREQ(s.host.c_str(), c.host) << c.value;
    EXPECT_EQ(s.port, c.port) << c.value;
  }
}

TEST(TelemetryConfig, BooleanWordsAndStandby) {
  struct Case {
    const char* key;
    const char* value;
    uint8_t TelemetrySettings::*field;
    uint8_t expected;
  };
  const Case cases[] = {
      {"SamplerEnabled", "standby", &TelemetrySettings::samplerEnabled, 1},
      {"SamplerEnabled", "on", &TelemetrySettings::samplerEnabled, 1},
      {"SamplerEnabled", "On", &TelemetrySettings::samplerEnabled, 0},
      {"Stage3DCapture", "standby", &TelemetrySettings::stage3DCapture, 1},
      {"DisplayObjectCapture", "standby", &TelemetrySettings::displayObjectCapture, 0},
      {"DisplayObjectCapture", "yes", &TelemetrySettings::displayObjectCapture, 1},
      {"CPUCapture", "1", &TelemetrySettings::cpuCapture, 1},
      {"CPUCapture", "True", &TelemetrySettings::cpuCapture, 0},
      {"CPUCapture", "", &TelemetrySettings::cpuCapture, 0},
      {"cpucapture", "1", &TelemetrySettings::cpuCapture, 0},
      {"ScriptObjectAllocationTraces", "true", &TelemetrySettings::scriptObjectAllocationTraces, 1},
      {"AllGCAllocationTraces", "yes", &TelemetrySettings::allGCAllocationTraces, 1},
  };
  for (const Case& c : cases) {
    TelemetrySettings s;
    diag::setTelemetryConfigValue(&s, c.key, c.value);
    EXPECT_EQ(s.*c.field, c.expected) << c.key << " = " << c.value;
  }
  TelemetrySettings s;
  diag::setTelemetryConfigValue(&s, "GCAllocationTracesThreshold", "-12x");
  EXPECT_EQ(s.gcAllocationTracesThreshold, -12);
  diag::setTelemetryConfigValue(&s, nullptr, "1");
  diag::setTelemetryConfigValue(&s, "CPUCapture", nullptr);
  EXPECT_EQ(s.cpuCapture, 0);
}

// A bundle directory of its own, made the main bundle for the test.
class TelemetryConfigFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("tlm_config_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    saved_ = host::Bundle::main();
    host::Bundle::setMain(host::Bundle::withInfo(dir_.string(), host::PlistValue::dict()));
  }
  void TearDown() override {
    host::Bundle::setMain(saved_);
    diag::releaseTelemetryConfig();
    std::filesystem::remove_all(dir_);
  }
  void writeFile(const char* name, const std::string& text, mode_t mode = 0600) {
    std::string path = (dir_ / name).string();
    std::ofstream(path) << text;
    ::chmod(path.c_str(), mode);
  }
  TelemetrySettings read() {
    TelemetrySettings s;
    host::CTFileManager files("");
    diag::readTelemetryConfig(&s, files);
    return s;
  }

  std::filesystem::path dir_;
  host::Bundle saved_;
};

TEST_F(TelemetryConfigFiles, KeysOfTheFile) {
  writeFile("telemetry.cfg",
            "# profiling\ncpucapture=1\nTelemetryAddress = localhost:9000\nTelemetryPassword = a b  c   \n"
            "GCAllocationTracesThreshold = 5\nSamplerEnabled=standby\n");
  TelemetrySettings s = read();
  EXPECT_EQ(s.cpuCapture, 1);
  EXPECT_STREQ(s.host.c_str(), "localhost");
  EXPECT_EQ(s.port, 9000);
  EXPECT_STREQ(s.password.c_str(), "a b  c");
  EXPECT_EQ(s.gcAllocationTracesThreshold, 1024);
  EXPECT_EQ(s.samplerEnabled, 1);
}

TEST_F(TelemetryConfigFiles, DotFileHidesThePlainFileAndTheProcessRecord) {
  writeFile(".telemetry.cfg", "TelemetryAddress=first\n");
  writeFile("telemetry.cfg", "TelemetryAddress=second\nCPUCapture=1\n");
  diag::setTelemetryConfigValue(diag::getTelemetryConfig(), "TelemetryAddress", "third");
  TelemetrySettings s = read();
  EXPECT_STREQ(s.host.c_str(), "first");
  EXPECT_EQ(s.cpuCapture, 0);
}

TEST_F(TelemetryConfigFiles, WithoutFilesTheProcessRecordIsCopied) {
  EXPECT_STREQ(read().host.c_str(), "") << "no record yet: the defaults";
  TelemetrySettings* shared = diag::getTelemetryConfig();
  diag::setTelemetryConfigValue(shared, "TelemetryAddress", "companion:7000");
  diag::setTelemetryConfigValue(shared, "GCAllocationTracesThreshold", "64");
  diag::setTelemetryConfigValue(shared, "TelemetryPassword", "pw");
  TelemetrySettings s = read();
  EXPECT_STREQ(s.host.c_str(), "companion");
  EXPECT_EQ(s.port, 7000);
  EXPECT_EQ(s.gcAllocationTracesThreshold, 64);
  EXPECT_STREQ(s.password.c_str(), "pw");
}

TEST_F(TelemetryConfigFiles, FileWritableByOthersIsIgnoredWithATraceLine) {
  std::vector<std::string> lines;
  host::setLogSink([&](const std::string& line) { lines.push_back(line); });
  writeFile(".telemetry.cfg", "TelemetryAddress=evil:1\nTelemetryPassword=secret\n", 0666);
  writeFile("telemetry.cfg", "TelemetryAddress=good\n", 0644);
  TelemetrySettings s = read();
  host::setLogSink({});
  EXPECT_STREQ(s.host.c_str(), "good");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(".telemetry.cfg"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].find("secret"), std::string::npos);
}

}  // namespace
