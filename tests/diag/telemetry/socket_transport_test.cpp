// The socket transport over a fake platform socket: loopback-only connects (a "localhost" that resolves
// elsewhere too is refused), a start that fails, the flush and tick rules with and without the player's
// telemetry, the order of a closed event, the bound on pending output, and a socket that the session closes
// from inside the socket's own pass.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "diag/telemetry/telemetry_session.h"
#include "diag/telemetry/telemetry_socket_transport.h"
#include "platform/host/clock.h"
#include "platform/host/log.h"
#include "platform/host/net/socket_calls.h"
#include "tests/support/stub_resolver.h"

namespace {

using namespace diag;

// What the fake sockets saw, across the sockets the transport makes.
struct SocketLog {
  std::vector<std::string> events;
  bool failConnect = false;
  uint64_t buffered = 0;
  TelemetrySocket::Callbacks callbacks;
  // Run inside the next pass.
  std::function<void()> duringPass;
};
SocketLog* gLog = nullptr;

class FakeSocket : public TelemetrySocket {
 public:
  ~FakeSocket() override { gLog->events.push_back("destroyed"); }
  void setCallbacks(Callbacks c) override { gLog->callbacks = std::move(c); }
  bool connect(const std::string& host, int port) override {
    gLog->events.push_back("connect " + host + ":" + std::to_string(port));
    return !gLog->failConnect;
  }
  void append(const uint8_t*, uint32_t length) override { gLog->buffered += length; }
  void push() override {
    gLog->events.push_back("push");
    host::VirtualClock::advanceBy(3000);
  }
  uint64_t bufferedBytes() const override { return gLog->buffered; }
  void pass() override {
    gLog->events.push_back("pass");
    if (auto f = std::move(gLog->duringPass)) f();
  }
  void close() override { gLog->events.push_back("close"); }
};

std::unique_ptr<TelemetrySocket> makeFakeSocket() {
  return std::make_unique<FakeSocket>();
}

struct Metrics : TelemetryPlayerMetrics {
  explicit Metrics(std::vector<std::string>* events, TelemetrySocketTransport* t)
      : events(events), transport(t) {}
  void connectionEnded() override {
    events->push_back(std::string("metrics ended, connected ") + (transport->isConnected() ? "1" : "0"));
  }
  void tick() override { events->push_back("metrics tick"); }
  std::vector<std::string>* events;
  TelemetrySocketTransport* transport;
};

struct Listener : TelemetryTransportListener {
  explicit Listener(std::vector<std::string>* events) : events(events) {}
  void onConnected() override { events->push_back("listener connected"); }
  void onClosed() override { events->push_back("listener closed"); }
  void onData(const uint8_t*, uint32_t length) override {
    events->push_back("data " + std::to_string(length));
  }
  void onTick() override { events->push_back("session tick"); }
  std::vector<std::string>* events;
};

class TelemetrySocketTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gLog = &log;
    setTelemetrySocketFactory(&makeFakeSocket);
  }
  void TearDown() override {
    setTelemetrySocketFactory(nullptr);
    gLog = nullptr;
  }
  host::ScopedVirtualClock clock{0, 1.0e12};
  SocketLog log;
};

// A resolver that gives "localhost" a second address elsewhere: the name no longer counts as this machine,
// the transport makes no socket and says why.
TEST_F(TelemetrySocketTransportTest, LocalhostResolvingElsewhereIsRefused) {
  auto resolver = std::make_shared<tarro::testing::StubResolver>();
  resolver->names["localhost"] = resolver->names["LOCALHOST"] = {"127.0.0.1", "192.0.2.7"};
  host::net::setSocketCalls(resolver);
  EXPECT_FALSE(TelemetrySocketTransport::isLoopbackHost("localhost"));
  EXPECT_FALSE(TelemetrySocketTransport::isLoopbackHost("LOCALHOST"));
  EXPECT_TRUE(TelemetrySocketTransport::isLoopbackHost("127.0.0.1"));
  std::vector<std::string> lines;
  host::setLogSink([&](const std::string& line) { lines.push_back(line); });
  TelemetrySocketTransport refused("localhost", 7934);
  EXPECT_FALSE(refused.connect());
  host::setLogSink({});
  EXPECT_FALSE(refused.hasSocket());
  EXPECT_TRUE(log.events.empty());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("not connecting to localhost"), std::string::npos) << lines[0];
  host::net::setSocketCalls(nullptr);
}

TEST_F(TelemetrySocketTransportTest, RemoteHostIsRefusedWithATraceLine) {
  host::net::setSocketCalls(std::make_shared<tarro::testing::StubResolver>());  // no name resolves
  std::vector<std::string> lines;
  host::setLogSink([&](const std::string& line) { lines.push_back(line); });
  TelemetrySocketTransport refused("profiler.example", 7934);
  EXPECT_FALSE(refused.connect());
  EXPECT_FALSE(refused.hasSocket());
  host::setLogSink({});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("profiler.example"), std::string::npos);
  EXPECT_TRUE(log.events.empty());
  TelemetrySocketTransport allowed("profiler.example", 7934, true);
  EXPECT_TRUE(allowed.connect());
  EXPECT_EQ(log.events[0], "connect profiler.example:7934");
  host::net::setSocketCalls(nullptr);
}

TEST_F(TelemetrySocketTransportTest, FailedStartLeavesNoSocket) {
  log.failConnect = true;
  TelemetrySocketTransport t("127.0.0.1", 7934);
  EXPECT_FALSE(t.connect());
  EXPECT_FALSE(t.hasSocket());
  uint8_t bytes[4] = {};
  t.send(bytes, 4);
  t.flush();
  EXPECT_EQ(log.buffered, 0u);
  EXPECT_EQ(t.takeSendTime(), 0u);
  EXPECT_EQ(t.takeSendTime(), 0u);
  EXPECT_EQ(log.events, (std::vector<std::string>{"connect 127.0.0.1:7934", "close", "destroyed"}));
}

TEST_F(TelemetrySocketTransportTest, FlushAndTickWithAndWithoutThePlayersTelemetry) {
  TelemetrySocketTransport t("localhost", 7000);
  std::vector<std::string> events;
  Listener listener(&events);
  t.setListener(&listener);
  ASSERT_TRUE(t.connect());
  log.events.clear();
  t.flush();
  t.tick();
  EXPECT_EQ(log.events, (std::vector<std::string>{"pass"})) << "without the player's telemetry";
  EXPECT_TRUE(events.empty()) << "without the player's telemetry the session is not ticked";
  Metrics metrics(&events, &t);
  t.attachPlayerMetrics(&metrics);
  uint8_t bytes[10] = {};
  t.send(bytes, 10);
  t.flush();
  t.tick();
  EXPECT_EQ(log.events, (std::vector<std::string>{"pass", "push", "push", "pass"}));
  EXPECT_EQ(events, (std::vector<std::string>{"metrics tick", "session tick"}));
  EXPECT_EQ(t.takeSendTime(), 6u) << "two sending steps of 3 us on the virtual clock";
  EXPECT_EQ(t.takeSendTime(), 0u);
  t.attachPlayerMetrics(nullptr);
}

TEST_F(TelemetrySocketTransportTest, ClosedEventReachesThePlayerFirst) {
  TelemetrySocketTransport t("127.0.0.1", 7000);
  std::vector<std::string> events;
  Listener listener(&events);
  Metrics metrics(&events, &t);
  t.setListener(&listener);
  t.attachPlayerMetrics(&metrics);
  ASSERT_TRUE(t.connect());
  log.callbacks.connected(true);
  EXPECT_TRUE(t.isConnected());
  uint8_t bytes[3] = {1, 2, 3};
  log.callbacks.received(bytes, 3, false);
  log.callbacks.closed();
  EXPECT_FALSE(t.isConnected());
  EXPECT_EQ(events, (std::vector<std::string>{"listener connected", "data 3", "metrics ended, connected 1",
                                              "listener closed"}));
  t.attachPlayerMetrics(nullptr);
}

TEST_F(TelemetrySocketTransportTest, PeerClosingDuringThePassEndsTheSession) {
  TelemetrySocketTransport t("127.0.0.1", 7000);
  TelemetrySession session(&t);
  session.setActive(true);
  log.callbacks.connected(true);
  log.duringPass = [&] { log.callbacks.closed(); };
  t.tick();
  EXPECT_FALSE(session.active);
  EXPECT_FALSE(t.hasSocket());
  session.writeInt(".x", 1);
  t.tick();
  EXPECT_FALSE(session.active) << "no reconnect";
}

TEST_F(TelemetrySocketTransportTest, PeerThatStopsReadingIsCutOff) {
  TelemetrySocketTransport t("127.0.0.1", 7000);
  TelemetrySession session(&t);
  session.setActive(true);
  log.callbacks.connected(true);
  std::vector<uint32_t> big(1 << 20, 7);
  for (int i = 0; i < 3 && session.active; i++) {
    session.writeUIntVector(".big", big.data(), static_cast<uint32_t>(big.size()));
    session.flush();
  }
  EXPECT_GT(log.buffered, TelemetrySocketTransport::kMaxPendingBytes);
  EXPECT_TRUE(session.active) << "the closed event waits for the tick";
  uint64_t before = log.buffered;
  session.writeInt(".x", 1);
  session.flush();
  EXPECT_EQ(log.buffered, before) << "nothing more is queued";
  t.tick();
  EXPECT_FALSE(session.active);
  EXPECT_FALSE(t.hasSocket());
}

}  // namespace
