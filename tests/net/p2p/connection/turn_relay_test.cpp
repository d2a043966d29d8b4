// The rtmfp connection with a TURN relay: Debian's coturn on 127.0.0.1, started once for the suite. The
// Allocate the connection sends, the relayed address among the announced ones, and releasing the allocation
// before a new one on a network change.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "connection_test_client.h"
#include "net/p2p/rtmfp/turn_client.h"
#include "platform/host/net/socket_calls.h"
#include "tests/support/coturn_server.h"

namespace {

using coreplayer::RtmfpConnection;
using rtmfp::TurnClient;
using rtmfp_test::ConnectionRun;

// The datagrams sent to one port (the relay's), as they were sent.
class RelayTap : public host::net::SocketCalls {
 public:
  explicit RelayTap(int port) : port_(port) {}
  ssize_t sendTo(int fd, const void* data, size_t length, const sockaddr* to, socklen_t toLength) override {
    if (to->sa_family == AF_INET && ntohs(reinterpret_cast<const sockaddr_in*>(to)->sin_port) == port_) {
      std::lock_guard<std::mutex> hold(lock);
      const auto* bytes = static_cast<const uint8_t*>(data);
      sent.emplace_back(bytes, bytes + length);
    }
    return SocketCalls::sendTo(fd, data, length, to, toLength);
  }
  std::vector<std::vector<uint8_t>> messages() {
    std::lock_guard<std::mutex> hold(lock);
    return sent;
  }
  std::mutex lock;
  std::vector<std::vector<uint8_t>> sent;

 private:
  int port_;
};

uint16_t be16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// The value of an attribute of a STUN message, or nothing.
bool attribute(const std::vector<uint8_t>& m, uint16_t type, std::vector<uint8_t>* value) {
  for (size_t at = 20; at + 4 <= m.size();) {
    const uint16_t n = be16(&m[at + 2]);
    if (at + 4 + n > m.size()) return false;
    if (be16(&m[at]) == type) {
      value->assign(m.begin() + static_cast<long>(at) + 4, m.begin() + static_cast<long>(at) + 4 + n);
      return true;
    }
    at += 4 + ((n + 3u) & ~3u);
  }
  return false;
}

class TurnRelayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new tarro::testing::CoturnServer();
    server_->start();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static tarro::testing::CoturnServer* server_;
};

tarro::testing::CoturnServer* TurnRelayTest::server_ = nullptr;

TEST_F(TurnRelayTest, TheRelayedAddressIsAnnouncedAndANetworkChangeReleasesItFirst) {
  ASSERT_NE(server_->port(), 0) << "coturn did not start";
  auto tap = std::make_shared<RelayTap>(server_->port());
  host::net::setSocketCalls(tap);
  RtmfpConnection::Settings settings;
  settings.turnProxy = "127.0.0.1";
  settings.turnPort = static_cast<uint16_t>(server_->port());
  settings.versionText = "48,0,0,1";
  {
    ConnectionRun run(settings);
    ASSERT_TRUE(run.start("", 0, "rtmfp:"));
    ASSERT_TRUE(run.waitFor(
        [&] { return run.connection.turnClient() && run.connection.turnClient()->isAllocated(); }));
    std::vector<std::vector<uint8_t>> sent = tap->messages();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(be16(sent[0].data()), TurnClient::kAllocate);
    std::vector<uint8_t> value;
    ASSERT_TRUE(attribute(sent[0], TurnClient::kRequestedTransport, &value));
    EXPECT_EQ(value, (std::vector<uint8_t>{17, 0, 0, 0}));
    ASSERT_TRUE(attribute(sent[0], TurnClient::kSoftware, &value));
    EXPECT_EQ(std::string(value.begin(), value.end()), "Quarnel Vexil Player; 48,0,0,1");

    // The relayed address comes last among the announced ones.
    rtmfp::SocketAddress relayed;
    bool have = false;
    ASSERT_TRUE(
        run.connection.marshal([&] { have = run.connection.turnClient()->relayedAddress(&relayed); }));
    ASSERT_TRUE(have);
    const std::vector<std::string> announced = run.connection.peerInfoAddresses();
    ASSERT_FALSE(announced.empty());
    EXPECT_EQ(announced.back(), "127.0.0.1:" + std::to_string(relayed.port()));

    // A network change starts again: the allocation is released (LIFETIME 0) before the new Allocate.
    const size_t before = tap->messages().size();
    run.connection.onNetworkChange();
    ASSERT_TRUE(run.waitFor([&] { return tap->messages().size() >= before + 2; }));
    sent = tap->messages();
    EXPECT_EQ(be16(sent[before].data()), TurnClient::kRefresh);
    ASSERT_TRUE(attribute(sent[before], TurnClient::kLifetime, &value));
    EXPECT_EQ(value, (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(be16(sent[before + 1].data()), TurnClient::kAllocate);
    EXPECT_TRUE(run.waitFor([&] { return run.connection.turnClient()->isAllocated(); }));
    run.stop();
  }
  host::net::setSocketCalls(nullptr);
}

}  // namespace
