#include "player/core/net/console_messages.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/files/file_manager.h"
#include "platform/host/globals/log_files.h"
#include "platform/host/globals/player_settings.h"

using namespace coreplayer;

namespace {

constexpr int32_t kGoodPolicyFile = 60;

// The platform player's lookup, with every output recorded.
struct FakeHost : ConsoleMessageHost {
  bool connected = false;
  bool errorReporting = false;
  mutable int lookups = 0;
  std::vector<std::string> traces, errors, fileLines;
  const char* formatOf60 = nullptr;

  const char* messageText(int32_t id) const override {
    lookups++;
    if (id == kGoodPolicyFile && formatOf60) return formatOf60;
    return consoleMessageIdentifierName(id);
  }
  bool isDebuggerConnected() const override { return connected; }
  void debuggerTrace(const char* text) override { traces.emplace_back(text); }
  bool errorReportingEnabled() const override { return errorReporting; }
  void reportError(const char* line) override { errors.emplace_back(line); }
  void appendPolicyLog(const char* line) override { fileLines.emplace_back(line); }
};

}  // namespace

TEST(ConsoleMessages, IdentifierNames) {
  EXPECT_STREQ(consoleMessageIdentifierName(1), "IDS_CONSOLE_CASE");
  EXPECT_STREQ(consoleMessageIdentifierName(19), "IDS_CONSOLE_WARN_406");
  EXPECT_STREQ(consoleMessageIdentifierName(57), "IDS_CONSOLE_PREFIX_OK");
  EXPECT_STREQ(consoleMessageIdentifierName(59), "IDS_CONSOLE_PREFIX_ERROR");
  EXPECT_STREQ(consoleMessageIdentifierName(60), "IDS_CONSOLE_GOOD_POLICY_FILE");
  EXPECT_STREQ(consoleMessageIdentifierName(79), "IDS_<?>");
  EXPECT_STREQ(consoleMessageIdentifierName(101), "IDS_CONSOLE_USER_ACTION_REQUIRED");
  EXPECT_STREQ(consoleMessageIdentifierName(0), "IDS_<?>");
  EXPECT_STREQ(consoleMessageIdentifierName(102), "IDS_<?>");
}

TEST(ConsoleMessages, NothingIsFormattedWhenTheLineGoesNowhere) {
  FakeHost host;
  EXPECT_FALSE(reportPolicyMessage(host, kConsoleError, kGoodPolicyFile, false));
  EXPECT_EQ(host.lookups, 0);
  // An ok line without the file goes nowhere either, even with a debugger and error reporting.
  host.connected = host.errorReporting = true;
  EXPECT_TRUE(reportPolicyMessage(host, kConsoleOk, kGoodPolicyFile, false));
  EXPECT_EQ(host.lookups, 0);
}

TEST(ConsoleMessages, RoutingByType) {
  struct Case {
    int32_t type;
    bool toFile, toError, toDebugger;
  } cases[] = {
      {kConsoleOk, true, false, false},
      {kConsoleWarning, true, true, true},
      {kConsoleError, true, true, true},
      {1, false, false, false},
  };
  for (const auto& c : cases) {
    FakeHost host;
    host.connected = host.errorReporting = true;
    reportPolicyMessage(host, c.type, kGoodPolicyFile, true);
    EXPECT_EQ(host.fileLines.size(), c.toFile ? 1u : 0u) << c.type;
    EXPECT_EQ(host.errors.size(), c.toError ? 1u : 0u) << c.type;
    EXPECT_EQ(host.traces.size(), c.toDebugger ? 1u : 0u) << c.type;
  }
  FakeHost host;
  host.errorReporting = true;
  host.formatOf60 = " file %s of %d";
  reportPolicyMessage(host, kConsoleWarning, kGoodPolicyFile, false, "x.xml", 3);
  ASSERT_EQ(host.errors.size(), 1u);
  EXPECT_EQ(host.errors[0], "IDS_CONSOLE_PREFIX_WARNING file x.xml of 3\n");
}

TEST(ConsoleMessages, EmptyTextsEndTheReport) {
  struct CoreHost : FakeHost {
    const char* messageText(int32_t) const override { return ""; }  // the core player's own lookup
  } core;
  reportPolicyMessage(core, kConsoleOk, kGoodPolicyFile, true);
  EXPECT_TRUE(core.fileLines.empty());
  FakeHost host;
  host.formatOf60 = "";
  reportPolicyMessage(host, kConsoleOk, kGoodPolicyFile, true);
  EXPECT_TRUE(host.fileLines.empty());
}

TEST(ConsoleMessages, TraceOnlyToAConnectedDebugger) {
  FakeHost host;
  host.formatOf60 = "a=%s b=%s";
  traceConsoleMessage(host, kGoodPolicyFile, "1");
  EXPECT_TRUE(host.traces.empty());
  host.connected = true;
  traceConsoleMessage(host, kGoodPolicyFile, "1");
  traceConsoleMessage(host, kGoodPolicyFile);
  EXPECT_EQ(host.traces, (std::vector<std::string>{"a=1 b=", "a= b="}));
}

TEST(ConsoleMessages, GoodPolicyFileLineInTheLogFile) {
  const std::string root = ::testing::TempDir() + "/console_messages_policy_log";
  host::CTFileManager files(root + "/Documents");
  ASSERT_TRUE(host::appendToLogFile(files, host::kPolicyFileLogName, "", 1));
  host::PlayerSettings settings;
  host::TraceOutput trace;
  struct PlatformPlayer : HostConsoleOutput {
    using HostConsoleOutput::HostConsoleOutput;
    const char* messageText(int32_t id) const override { return consoleMessageIdentifierName(id); }
    bool isDebuggerConnected() const override { return false; }
    void debuggerTrace(const char*) override {}
  } player(settings, trace, files);
  reportPolicyMessage(player, kConsoleOk, kGoodPolicyFile, true);
  std::ifstream in(root + "/Documents/Logs/" + host::kPolicyFileLogName, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "IDS_CONSOLE_PREFIX_OKIDS_CONSOLE_GOOD_POLICY_FILE\n");
}
