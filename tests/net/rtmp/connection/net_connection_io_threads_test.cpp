// The transport's two threads against a server of the test's own on 127.0.0.1: the connect thread reaches
// it and becomes the send thread (C0 and C1, then C2 once S1 came in), the receive thread routes what comes
// and the ping answer goes out; a server that never answers is left at once when the transport is retired
// and reaped, a refused connect closes the transport, and no "NetConnection" thread outlives the reap.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "net/rtmp/connection/connect_url.h"
#include "net/rtmp/connection/net_connection_io.h"
#include "net/rtmp/rtmp_message_queue.h"
#include "tests/net/rtmp/connection/transport_owner.h"
#include "tests/net/rtmp/rtmp_test_support.h"
#include "tests/support/loopback_listener.h"

namespace coreplayer {
namespace {

using rtmptest::Bytes;

// One accepted client of the test's server.
class ServerSide {
 public:
  explicit ServerSide(int fd) : fd_(fd) {}
  ~ServerSide() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool connected() const { return fd_ >= 0; }
  // Exactly n bytes, waiting at most 5 s in all; empty when they did not come.
  Bytes read(size_t n) {
    Bytes out(n);
    size_t have = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (have < n && std::chrono::steady_clock::now() < until) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) != 1) continue;
      const ssize_t got = ::recv(fd_, out.data() + have, n - have, 0);
      if (got <= 0) return {};
      have += size_t(got);
    }
    if (have < n) return {};
    return out;
  }
  void write(const Bytes& bytes) {
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
  }

 private:
  int fd_;
};

class NetConnectionIOThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(listener.listening()); }
  void TearDown() override {
    NetConnectionIO::reapRetired(retired, true);
    EXPECT_EQ(threads.count(), 0);
  }

  // The connection's side of one transport: its command queue and stream list, attached before the connect
  // starts, as the connection does.
  struct Connection {
    explicit Connection(NetConnectionIOThreadsTest& test)
        : io(std::make_unique<NetConnectionIO>(&test.clock, &test.threads)),
          owner(*io),
          commandQueue(&owner) {
      io->attach(&commandQueue, &streams);
      commandQueue.registerWith(io->sender(), 10, 2);
      io->setConnectTimeout(2000);
    }
    std::unique_ptr<NetConnectionIO> io;
    testing::TransportOwner owner;
    RtmpMessageQueue commandQueue;
    NetStreamList streams;
  };

  std::unique_ptr<Connection> connect(int port) {
    auto c = std::make_unique<Connection>(*this);
    EXPECT_TRUE(c->io->startConnect("127.0.0.1", port, kProtocolRtmp));
    return c;
  }
  // The connection goes as its teardown does: it lets go of its parts, hands the transport to the retired
  // list and drops its queue, whose chunk stream the sender, still alive in the list, lets go of.
  void retire(std::unique_ptr<Connection>& c) {
    c->io->detach();
    NetConnectionIO::retire(std::move(c->io), retired);
    c.reset();
  }
  // Reads C0 and C1, answers S0 to S2 and reads C2; C2 is returned.
  static Bytes handshake(ServerSide& server) {
    const Bytes c0c1 = server.read(1 + rtmp::kHandshakeBlockSize);
    if (c0c1.empty() || c0c1[0] != rtmp::kProtocolVersion) return {};
    server.write(rtmptest::serverHandshake());
    return server.read(rtmp::kHandshakeBlockSize);
  }

  rtmptest::SteadyClock clock;
  host::ThreadList threads;
  tarro::support::LoopbackListener listener;
  NetConnectionIO::RetiredList retired;
};

TEST_F(NetConnectionIOThreadsTest, HandshakePingAndCommandsOverTheSocket) {
  auto c = connect(listener.port());
  RtmpMessageQueue& commandQueue = c->commandQueue;
  ServerSide server(listener.accept(5000));
  ASSERT_TRUE(server.connected());
  // C2 echoes S1.
  const Bytes c2 = handshake(server);
  ASSERT_FALSE(c2.empty());
  const Bytes s0s1s2 = rtmptest::serverHandshake();
  EXPECT_TRUE(std::equal(c2.begin() + 8, c2.end(), s0s1s2.begin() + 1 + 8));

  server.write(rtmptest::controlChunk(rtmp::kUserControl, {0, 6, 0, 0, 0x30, 0x39}));
  const Bytes pong = server.read(12 + 6);
  ASSERT_FALSE(pong.empty());
  EXPECT_EQ(pong[0], 0x02);
  EXPECT_EQ(pong[7], rtmp::kUserControl);
  EXPECT_EQ(Bytes(pong.begin() + 12, pong.end()), (Bytes{0, 7, 0, 0, 0x30, 0x39}));

  // A command from the server reaches the connection's queue; one of the client's goes out.
  server.write(rtmptest::format0Chunk(3, 0, rtmp::kCommandAmf0, 0, {2, 0, 1, 'a'}));
  std::unique_ptr<RtmpMessage> in;
  for (int i = 0; i < 500 && !in; i++) {
    in = commandQueue.takeIncoming(rtmp::kCommandAmf0);
    if (!in) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(rtmptest::payloadOf(*in), (Bytes{2, 0, 1, 'a'}));
  const Bytes command = {2, 0, 4, 'p', 'i', 'n', 'g'};
  commandQueue.send(rtmp::kCommandAmf0, command.data(), uint32_t(command.size()), 0);
  const Bytes out = server.read(12 + command.size());
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[7], rtmp::kCommandAmf0);
  EXPECT_EQ(Bytes(out.end() - long(command.size()), out.end()), command);

  EXPECT_TRUE(c->io->isOpen());
  EXPECT_EQ(threads.count(), 2);
  retire(c);
}

TEST_F(NetConnectionIOThreadsTest, TheReceiveThreadHoldsBackWhileTheIncomingQueuesAreFull) {
  auto c = connect(listener.port());
  RtmpMessageQueue& commandQueue = c->commandQueue;
  ServerSide server(listener.accept(5000));
  ASSERT_TRUE(server.connected());
  ASSERT_FALSE(handshake(server).empty());

  // 20 MiB of data messages for the connection, more than it queues: the server's writes block once the
  // client stops reading, so they run on a thread of their own.
  constexpr uint32_t kMessage = 64 * 1024;
  constexpr int kMessages = 320;
  std::thread writer([&server] {
    server.write(rtmptest::controlChunk(rtmp::kSetChunkSize, rtmptest::u32(kMessage)));
    const Bytes payload(kMessage, 0x5A);
    const Bytes chunk = rtmptest::format0Chunk(3, 0, rtmp::kDataAmf0, 0, payload);
    for (int i = 0; i < kMessages; i++) server.write(chunk);
  });
  uint64_t queued = 0;
  for (int i = 0; i < 100; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const uint64_t now = commandQueue.incomingBytes();
    if (now == queued && now > NetConnectionIO::kMaxQueuedIncomingBytes) break;
    queued = now;
  }
  EXPECT_GT(queued, NetConnectionIO::kMaxQueuedIncomingBytes);
  // At most the message that was completing when the limit was passed goes beyond it.
  EXPECT_LE(queued, NetConnectionIO::kMaxQueuedIncomingBytes + kMessage);
  EXPECT_LT(commandQueue.incomingCount(), kMessages);

  // As the queue drains the thread reads again, and everything arrives.
  int taken = 0;
  for (int i = 0; i < 2000 && taken < kMessages; i++) {
    std::unique_ptr<RtmpMessage> m = commandQueue.takeIncoming(-1);
    if (m) {
      EXPECT_EQ(m->length(), kMessage);
      taken++;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  EXPECT_EQ(taken, kMessages);
  writer.join();
  retire(c);
}

TEST_F(NetConnectionIOThreadsTest, ASilentServerDoesNotHoldTheReap) {
  auto c = connect(listener.port());
  ServerSide server(listener.accept(5000));
  ASSERT_TRUE(server.connected());
  ASSERT_FALSE(server.read(1 + rtmp::kHandshakeBlockSize).empty());
  for (int i = 0; i < 500 && threads.count() < 2; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(threads.count(), 2);
  retire(c);
  // The receive thread waits on the socket without a time-out: only the socket's shutdown wakes it, so
  // without it this reap would never end.
  NetConnectionIO::reapRetired(retired, true);
  EXPECT_TRUE(retired.empty());
  EXPECT_EQ(threads.count(), 0);
}

TEST_F(NetConnectionIOThreadsTest, TheServerClosingEndsTheTransport) {
  auto c = connect(listener.port());
  {
    ServerSide server(listener.accept(5000));
    ASSERT_TRUE(server.connected());
    ASSERT_FALSE(server.read(1 + rtmp::kHandshakeBlockSize).empty());
  }
  for (int i = 0; i < 500 && c->io->isOpen(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(c->io->isOpen());
  // Not final: a pass destroys it once both threads are gone.
  retire(c);
  for (int i = 0; i < 500 && !retired.empty(); i++) {
    NetConnectionIO::reapRetired(retired, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(retired.empty());
}

// rtmpt and rtmps start their attempts (net_connection_attempts_test.cpp); remoting, the peer-to-peer
// transport and the unused index 5 have none here.
TEST_F(NetConnectionIOThreadsTest, ARefusedConnectClosesAndProtocolsWithoutATransportDoNotStart) {
  int port = 0;
  {
    tarro::support::LoopbackListener gone;
    port = gone.port();
  }
  auto c = connect(port);
  for (int i = 0; i < 500 && c->io->isOpen(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(c->io->isOpen());
  retire(c);
  // The refused attempt's thread ends on its own (closing comes first, the thread's exit a moment later).
  for (int i = 0; i < 500 && threads.count() != 0; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(threads.count(), 0);

  for (int32_t index : {int32_t(kProtocolRemoting), int32_t(kProtocolRtmfp), 5}) {
    NetConnectionIO other(&clock, &threads);
    EXPECT_FALSE(other.startConnect("127.0.0.1", listener.port(), index)) << index;
    EXPECT_FALSE(other.isOpen());
  }
  EXPECT_EQ(threads.count(), 0);
}

}  // namespace
}  // namespace coreplayer
