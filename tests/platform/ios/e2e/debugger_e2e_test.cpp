// The remote debugger end to end: the probe program (which links the debugger movie's block,
// tests/platform/ios/e2e/debugger_movie/) runs a bundle set to wait for the debugging tool on a port, on the
// real clock; the test is the tool. The movie carries the debugger-enable tag and traces "tick" every frame.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "debugger_movie/debugger_movie_natives.h"
#include "platform/host/net/listening_socket.h"
#include "tests/diag/debugger/debugger_client.h"
#include "tests/platform/ios/e2e/tarro_process.h"
#include "tests/support/document_movie.h"
#include "tools/bundle/bundle_writer.h"

namespace tarro::e2e {
namespace {

using diag::Command;
using diag::Report;
using testing::CommandBuilder;
using testing::DebuggerClient;
using testing::DebuggerMessage;

std::string textOf(const DebuggerMessage& m, int skip = 0) {
  diag::MessageReader r = m.reader();
  for (int i = 0; i < skip; ++i) r.readString();
  return std::string(r.readString());
}

class DebuggerE2E : public ScratchTest {
 protected:
  DebuggerE2E() { program = TARRO_PROBE_EXE; }

  // A port free a moment ago (the program binds it itself).
  static int freePort() {
    host::net::ListeningSocket probe;
    return probe.open("127.0.0.1", 0) ? probe.port() : 0;
  }
  std::string bundle(bool debugMode, int port) {
    std::vector<uint8_t> enable = {0, 0};
    for (char c : std::string("s3cret")) enable.push_back(static_cast<uint8_t>(c));
    enable.push_back(0);
    bundle::BundleSpec spec;
    spec.name = "Debugged";
    spec.movie = support::documentMovie(debugger_movie::record, "debuggertest.DebuggerMovie", 23, 0, 0,
                                        {{64, enable}});
    spec.info.set("DebugMode", host::PlistValue::boolean(debugMode));
    spec.info.set("incomingDebugPort", host::PlistValue::integer(port));
    std::string path, error;
    EXPECT_TRUE(bundle::writeBundle((dir / "bundles").string(), spec, &path, &error)) << error;
    return path;
  }
  RunningTarro start(const std::string& bundlePath, int frames) {
    return startTarro(dir,
                      {"--data-dir", (dir / "data").string(), "--headless", "--clock", "real", "--frames",
                       std::to_string(frames), bundlePath},
                      {}, program);
  }
  // Connects within `seconds`, trying every 50 ms.
  static bool connectWithin(DebuggerClient& client, int port, int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      if (client.connect(port)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
};

TEST_F(DebuggerE2E, TheToolConnectsToTheWaitingApplicationAndIsToldOfEveryTracingFrame) {
  int port = freePort();
  ASSERT_NE(port, 0);
  RunningTarro running = start(bundle(true, port), 240);
  DebuggerClient client;
  ASSERT_TRUE(connectWithin(client, port, 60));

  std::vector<DebuggerMessage> greeting;
  ASSERT_TRUE(client.readUntil(Report::BreakpointsWanted, 30000, &greeting));
  std::vector<uint32_t> ids;
  for (const DebuggerMessage& m : greeting)
    if (!m.is(Report::PlayerSwitch)) ids.push_back(m.id);
  ASSERT_GE(ids.size(), 3u);
  EXPECT_EQ(ids[0], static_cast<uint32_t>(Report::Version));
  EXPECT_EQ(ids[1], static_cast<uint32_t>(Report::Parameter));
  auto password = std::find_if(greeting.begin(), greeting.end(), [](const DebuggerMessage& m) {
    return m.is(Report::Parameter) && textOf(m) == "password";
  });
  ASSERT_NE(password, greeting.end());
  EXPECT_EQ(textOf(*password, 1), "s3cret");

  // A frame's trace, then the pause after the frame that sent it.
  std::optional<DebuggerMessage> trace = client.readUntil(Report::Trace, 30000);
  ASSERT_TRUE(trace);
  EXPECT_EQ(textOf(*trace), "tick");
  ASSERT_TRUE(client.readUntil(Report::Paused, 30000));
  client.send(Command::ResumeProcessing);
  std::vector<DebuggerMessage> between;
  ASSERT_TRUE(client.readUntil(Report::Paused, 30000, &between));
  EXPECT_TRUE(std::any_of(between.begin(), between.end(), [](const DebuggerMessage& m) {
    return m.is(Report::Trace) && textOf(m) == "tick";
  })) << "a later frame's trace comes before the next pause";

  // The script machine's switches: caught exceptions are passed on, and the application could be ended.
  client.send(Command::PassAllExceptions, CommandBuilder().u8(1));
  std::optional<DebuggerMessage> passing = client.readUntil(Report::PassAllExceptions, 30000);
  ASSERT_TRUE(passing);
  EXPECT_EQ(passing->payload, std::vector<uint8_t>{1});
  client.send(Command::GetOption, CommandBuilder().str("can_terminate"));
  std::optional<DebuggerMessage> terminate = client.readUntil(Report::Option, 30000);
  ASSERT_TRUE(terminate);
  EXPECT_EQ(textOf(*terminate, 1), "true");

  // The tool leaves and asks the application to exit: the connection ends, the platform player refuses the
  // exit and the application plays on to its last frame.
  client.send(Command::Exit, CommandBuilder().u8(1));
  EXPECT_TRUE(client.closedByPeer(30000));
  TarroRun r = waitForTarro(running);
  EXPECT_TRUE(r.exited) << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE((r.out + r.err).find("exit(0) refused"), std::string::npos) << r.out << r.err;
  EXPECT_EQ(r.out.find("s3cret"), std::string::npos);
  EXPECT_EQ(r.err.find("s3cret"), std::string::npos);
}

TEST_F(DebuggerE2E, WithoutDebugModeNothingListensOnThePort) {
  int port = freePort();
  ASSERT_NE(port, 0);
  RunningTarro running = start(bundle(false, port), 48);
  DebuggerClient client;
  EXPECT_FALSE(connectWithin(client, port, 2));
  TarroRun r = waitForTarro(running);
  EXPECT_TRUE(r.exited && r.exitCode == 0) << r.out << r.err;
  EXPECT_NE((r.out + r.err).find("tick"), std::string::npos) << "the movie played undebugged";
}

}  // namespace
}  // namespace tarro::e2e
