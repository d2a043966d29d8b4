// The platform socket behind the telemetry transport, against a peer the test listens with on 127.0.0.1: the
// session's first messages reach the peer and decode, the peer closing ends the session (through the ticks,
// or through the run loop that watches the socket), and a port where nobody listens ends it at the first
// pass. Every wait is bounded.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "diag/telemetry/telemetry_session.h"
#include "diag/telemetry/telemetry_socket_transport.h"
#include "diag/telemetry/telemetry_stream_socket.h"
#include "diag/telemetry/tlm_array.h"
#include "platform/host/clock.h"
#include "platform/host/runloop/run_loop.h"
#include "tests/diag/telemetry/tlm_test_support.h"
#include "tests/support/loopback_listener.h"

namespace {

using namespace diag;
using tlmtest::Bytes;
using tlmtest::Message;

// A listener on 127.0.0.1 at a free port, accepting one connection.
class LoopbackPeer {
 public:
  LoopbackPeer() { EXPECT_TRUE(listener_.listening()); }
  ~LoopbackPeer() {
    if (connection_ >= 0) ::close(connection_);
  }
  bool accept() {
    connection_ = listener_.accept(2000);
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
  void send(const Bytes& bytes) {
    EXPECT_EQ(::send(connection_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
  }
  void closeConnection() {
    ::close(connection_);
    connection_ = -1;
  }
  int port() const { return listener_.port(); }

 private:
  tarro::support::LoopbackListener listener_;
  int connection_ = -1;
};

class TelemetryStreamSocketTest : public ::testing::Test {
 protected:
  void SetUp() override { setTelemetrySocketFactory(&makeTelemetryStreamSocket); }
  void TearDown() override { setTelemetrySocketFactory(nullptr); }
};

TEST_F(TelemetryStreamSocketTest, TheSessionReachesALoopbackPeerUntilThePeerCloses) {
  LoopbackPeer peer;
  TelemetrySocketTransport transport("127.0.0.1", peer.port());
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

// Given the thread's run loop, the connected socket is a source of it: the peer's request and its end
// arrive while the loop runs, with no tick of the transport.
TEST_F(TelemetryStreamSocketTest, TheRunLoopDeliversThePeersRequestsAndItsEnd) {
  LoopbackPeer peer;
  host::RunLoop loop;
  TelemetrySocketTransport transport("127.0.0.1", peer.port(), false, &loop);
  TelemetrySession session(&transport);
  session.setActive(true);
  transport.pass();
  ASSERT_TRUE(transport.isConnected());
  ASSERT_TRUE(peer.accept());

  tlmtest::WireWriter out;
  diag::TlmArray* params = tlmNew<diag::TlmArray>(nullptr, true);
  params->appendValue(TlmValue::integer(256));
  tlmtest::RequestOut request;
  request.method = ".bufferLength.set";
  request.params = params;
  request.id = TlmValue::null();
  out.writer.writeObject(&request);
  peer.send(out.take());
  params->release();
  // The loop's source copies the request into the session's ring; the session's own step runs it.
  for (int round = 0; round < 200 && session.getBufferLength() != 256; round++) {
    loop.runFor(5 * host::kNanosPerMilli);
    session.processCommands();
  }
  EXPECT_EQ(session.getBufferLength(), 256u);

  peer.closeConnection();
  for (int round = 0; round < 200 && session.active; round++) loop.runFor(5 * host::kNanosPerMilli);
  EXPECT_FALSE(session.active) << "the peer's end arrives through the loop";
  EXPECT_FALSE(transport.isConnected());
}

TEST_F(TelemetryStreamSocketTest, NoPeerListeningEndsTheSessionAtTheFirstPass) {
  int port = 0;
  {
    LoopbackPeer gone;
    port = gone.port();
  }
  TelemetrySocketTransport transport("127.0.0.1", port);
  TelemetrySession session(&transport);
  session.setActive(true);
  transport.tick();
  EXPECT_FALSE(session.active);
  EXPECT_FALSE(transport.isConnected());
}

}  // namespace
