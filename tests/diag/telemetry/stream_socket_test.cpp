// The platform socket behind the telemetry transport, against a peer the test listens with on 127.0.0.1: the
// session's first messages reach the peer and decode, the peer closing ends the session, and a port where
// nobody listens ends it at the first pass. Every wait is bounded.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "diag/telemetry/telemetry_session.h"
#include "diag/telemetry/telemetry_socket_transport.h"
#include "diag/telemetry/telemetry_stream_socket.h"
#include "tests/diag/telemetry/tlm_test_support.h"

namespace {

using namespace diag;
using tlmtest::Bytes;
using tlmtest::Message;

// A listener on 127.0.0.1 at a free port, accepting one connection.
class LoopbackPeer {
 public:
  LoopbackPeer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(listener_, 1), 0);
    socklen_t length = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length);
    port = ntohs(a.sin_port);
  }
  ~LoopbackPeer() {
    if (connection_ >= 0) ::close(connection_);
    ::close(listener_);
  }
  bool accept() {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 2000) != 1) return false;
    connection_ = ::accept(listener_, nullptr, nullptr);
    return connection_ >= 0;
  }
  // Reads until `atLeast` bytes arrived or two seconds passed.
  Bytes read(size_t atLeast) {
    Bytes got;
    for (int round = 0; round < 200 && got.size() < atLeast; round++) {
      pollfd p{connection_, POLLIN, 0};
      if (::poll(&p, 1, 10) != 1) continue;
      uint8_t buffer[4096];
      ssize_t n = ::recv(connection_, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got.insert(got.end(), buffer, buffer + n);
    }
    return got;
  }
  void closeConnection() {
    ::close(connection_);
    connection_ = -1;
  }
  int port = 0;

 private:
  int listener_ = -1;
  int connection_ = -1;
};

class TelemetryStreamSocketTest : public ::testing::Test {
 protected:
  void SetUp() override { setTelemetrySocketFactory(&makeTelemetryStreamSocket); }
  void TearDown() override { setTelemetrySocketFactory(nullptr); }
};

TEST_F(TelemetryStreamSocketTest, TheSessionReachesALoopbackPeerUntilThePeerCloses) {
  LoopbackPeer peer;
  TelemetrySocketTransport transport("127.0.0.1", peer.port);
  TelemetrySession session(&transport);
  session.setActive(true);
  EXPECT_FALSE(transport.isConnected()) << "the connect runs at the socket's pass";
  transport.tick();
  ASSERT_TRUE(transport.isConnected());
  ASSERT_TRUE(peer.accept());
  session.writeString(".player.type", "Tarro");
  session.flush();

  tlmtest::Peer decoder;
  std::vector<Message> m;
  Bytes received;
  for (int round = 0; round < 20 && m.size() < 4; round++) {
    Bytes more = peer.read(1);
    std::vector<Message> decoded = decoder.decode(more);
    m.insert(m.end(), decoded.begin(), decoded.end());
  }
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[0].name, ".tlm.version");
  EXPECT_EQ(m[1].name, ".tlm.meta");
  EXPECT_EQ(m[2].name, ".tlm.date");
  EXPECT_EQ(m[3].name, ".player.type");
  EXPECT_STREQ(m[3].member("value")->asText(), "Tarro");

  // The peer goes away: a pass finds the end, and the session stops for good.
  peer.closeConnection();
  for (int round = 0; round < 200 && session.active; round++) {
    ::usleep(1000);
    transport.tick();
  }
  EXPECT_FALSE(session.active);
  EXPECT_FALSE(transport.isConnected());
  session.writeString(".player.type", "after");
  session.flush();
}

TEST_F(TelemetryStreamSocketTest, NoPeerListeningEndsTheSessionAtTheFirstPass) {
  int port = 0;
  {
    LoopbackPeer gone;
    port = gone.port;
  }
  TelemetrySocketTransport transport("127.0.0.1", port);
  TelemetrySession session(&transport);
  session.setActive(true);
  transport.tick();
  EXPECT_FALSE(session.active);
  EXPECT_FALSE(transport.isConnected());
}

}  // namespace
