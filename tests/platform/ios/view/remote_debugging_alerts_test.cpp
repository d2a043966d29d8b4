// The remote debugging alerts on the virtual clock with scripted answers: the host prompt, the wait for the
// tool's connection with its count-down, and the two failure notices.
#include "platform/ios/view/remote_debugging_alerts.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/host/clock.h"
#include "platform/host/log.h"
#include "tests/support/loopback_listener.h"

namespace ios {
namespace {

using host::ui::AlertPolicy;

int connectTo(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
  ::close(fd);
  return -1;
}

class RemoteDebuggingAlerts : public ::testing::Test {
 protected:
  void SetUp() override {
    AlertPolicy::reset();
    host::setLogSink([this](const std::string& line) { lines.push_back(line); });
  }
  void TearDown() override {
    host::setLogSink({});
    AlertPolicy::reset();
  }
  int countLines(const std::string& text) const {
    int n = 0;
    for (const std::string& line : lines) n += line.find(text) != std::string::npos;
    return n;
  }
  int64_t seconds() const { return host::monotonicNanos() / 1000000000; }

  host::ScopedVirtualClock clock{0};
  std::vector<std::string> lines;
};

TEST_F(RemoteDebuggingAlerts, PortZeroMeansTheDefaultPort) {
  EXPECT_EQ(RemoteDebuggingAlert("127.0.0.1", 0).port(), 7936);
  EXPECT_EQ(RemoteDebuggingAlert("127.0.0.1", 9000).port(), 9000);
  // Holding 7936 (or finding it held): the alert's listen error names the default port.
  host::net::ListeningSocket holder;
  holder.open("127.0.0.1", 7936);
  host::net::ListeningSocket probe;
  if (probe.open("127.0.0.1", 7936)) GTEST_SKIP() << "port 7936 could not be held";
  EXPECT_EQ(RemoteDebuggingAlert("127.0.0.1", 0).acceptConnectionOrTimeOut(), -1);
  EXPECT_EQ(countLines("unable to listen on the port 7936."), 1);
}

TEST_F(RemoteDebuggingAlerts, APortAlreadyTakenShowsTheListenErrorAtOnce) {
  tarro::support::LoopbackListener taken;
  int64_t before = host::monotonicNanos();
  RemoteDebuggingAlert alert("127.0.0.1", taken.port());
  EXPECT_EQ(alert.acceptConnectionOrTimeOut(), -1);
  EXPECT_EQ(host::monotonicNanos(), before);
  EXPECT_EQ(AlertPolicy::shownCount(), 1);
  EXPECT_EQ(
      countLines("alert \"Quarnel TARRO: Listening for Port.\": \"The TARRO application was unable to listen "
                 "on the port " +
                 std::to_string(taken.port()) + ". Please use another port.\" buttons [\"Continue\"]"),
      1);
  // Not a numeric address: nothing is resolved, nothing listens.
  EXPECT_EQ(RemoteDebuggingAlert("localhost", 0).acceptConnectionOrTimeOut(), -1);
}

TEST_F(RemoteDebuggingAlerts, CancelOrSixtyTicksWithoutAConnection) {
  struct Case {
    const char* name;
    int scripted;
    int64_t seconds;
    int notConnectedAlerts;
  };
  const Case cases[] = {
      {"cancel", 0, 1, 0},
      {"sixty ticks", AlertPolicy::kLeaveUp, 60, 1},
  };
  for (const Case& c : cases) {
    lines.clear();
    AlertPolicy::reset();
    AlertPolicy::scriptButtons({c.scripted});
    int64_t start = seconds();
    int result = 0;
    // The port is found free by binding port 0; should another process take it before the alert binds it,
    // the listen error shows that and the case is tried again with another port.
    for (int attempt = 0; attempt < 5; ++attempt) {
      int port;
      {
        host::net::ListeningSocket probe;
        ASSERT_TRUE(probe.open("127.0.0.1", 0));
        port = probe.port();
      }
      result = RemoteDebuggingAlert("127.0.0.1", port).acceptConnectionOrTimeOut();
      if (countLines("Listening for Port") == 0) break;
      lines.clear();
    }
    EXPECT_EQ(result, -1) << c.name;
    EXPECT_EQ(seconds() - start, c.seconds) << c.name;
    EXPECT_EQ(
        countLines("Waiting for Connection\": \"The TARRO application is waiting for the debugger to make a "
                   "connection. This may take upto 60 seconds.\""),
        1)
        << c.name;
    EXPECT_EQ(countLines("\"Unable to connect to the debugger.\""), c.notConnectedAlerts) << c.name;
  }
}

TEST_F(RemoteDebuggingAlerts, AConnectionDuringTheWaitIsAcceptedAndTheListenerClosed) {
  AlertPolicy::scriptButtons({AlertPolicy::kLeaveUp});
  int port = 0, tool = -1, accepted = -1;
  for (int attempt = 0; attempt < 5 && accepted < 0; ++attempt) {
    {
      host::net::ListeningSocket probe;
      ASSERT_TRUE(probe.open("127.0.0.1", 0));
      port = probe.port();
    }
    // The tool connects 2.5 s into the wait; the count-down's third tick accepts it.
    host::RunLoop::current().addTimer(2500000000, host::Period::none(), [&] { tool = connectTo(port); });
    int64_t start = seconds();
    RemoteDebuggingAlert alert("127.0.0.1", port);
    accepted = alert.acceptConnectionOrTimeOut();
    if (accepted >= 0) {
      EXPECT_EQ(seconds() - start, 3);
      EXPECT_EQ(alert.timeOut(), 57);
    }
  }
  ASSERT_GE(accepted, 0);
  ASSERT_GE(tool, 0);
  EXPECT_EQ(countLines("Unable to connect"), 0);
  // The descriptor is the tool's connection; nothing listens on the port any more.
  ASSERT_EQ(::send(accepted, "hi", 2, MSG_NOSIGNAL), 2);
  char got[2] = {};
  ASSERT_EQ(::recv(tool, got, 2, MSG_WAITALL), 2);
  EXPECT_EQ(std::string(got, 2), "hi");
  EXPECT_EQ(connectTo(port), -1);
  ::close(accepted);
  ::close(tool);
}

TEST_F(RemoteDebuggingAlerts, TheHostPromptAnswersTheEnteredTextOrNone) {
  AlertPolicy::scriptButtons({1, 0, 1});
  AlertPolicy::scriptTexts({"127.0.0.1", "ignored", ""});
  EXPECT_EQ(AlertController().getIPAddress(), std::optional<std::string>("127.0.0.1"));
  EXPECT_EQ(AlertController().getIPAddress(), std::nullopt) << "cancelled";
  EXPECT_EQ(AlertController().getIPAddress(), std::optional<std::string>("")) << "OK with an empty field";
  EXPECT_EQ(countLines("alert \"Vexil Debugger\": \"\n\n\" buttons [\"Cancel\", \"OK\"]"), 3);
}

}  // namespace
}  // namespace ios
