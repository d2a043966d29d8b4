// The rtmfp connection through the tests' RTMFP server on 127.0.0.1: the control flow and its metadata, the
// framed connect command and the server's answer, the peer IDs and nonces, "setPeerInfo", the keepalive
// event, and the server closing the control flow.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "connection_test_client.h"
#include "tests/net/p2p/support/rtmfp_test_server.h"

namespace {

using coreplayer::RtmfpConnection;
using coreplayer::RtmpMessage;
using rtmfp_test::ConnectionRun;
using rtmfp_test::RtmfpTestServer;

std::unique_ptr<RtmpMessage> command(const std::vector<uint8_t>& payload, uint32_t timestamp) {
  std::unique_ptr<RtmpMessage> m = RtmpMessage::create(static_cast<uint32_t>(payload.size()));
  m->setLength(static_cast<uint32_t>(payload.size()));
  std::memcpy(m->payload(), payload.data(), payload.size());
  m->setType(20);
  m->setLengthField(static_cast<uint32_t>(payload.size()));
  m->setTimestamp(timestamp);
  return m;
}

class ServerConnectionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new RtmfpTestServer();
    port_ = server_->start();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  // Connects and sends the connect command; true once the server's answer arrived.
  bool connect(ConnectionRun& run) {
    std::vector<uint8_t> connectCommand;
    rtmfp_test::amfString(&connectCommand, "connect");
    rtmfp_test::amfNumber(&connectCommand, 1);
    {
      std::lock_guard<std::mutex> hold(run.client.mutex);
      run.client.outgoing.push_back(command(connectCommand, 0x01020304));
    }
    const std::string url = "rtmfp://127.0.0.1:" + std::to_string(port_) + "/app";
    if (!run.start("127.0.0.1", port_, url)) return false;
    return run.waitFor([&] {
      std::lock_guard<std::mutex> hold(run.client.mutex);
      return !run.client.delivered.empty();
    });
  }
  static RtmfpTestServer* server_;
  static int port_;
};

RtmfpTestServer* ServerConnectionTest::server_ = nullptr;
int ServerConnectionTest::port_ = 0;

TEST_F(ServerConnectionTest, TheConnectCommandTravelsFramedOnTheControlFlow) {
  ASSERT_NE(port_, 0);
  const size_t before = server_->messages().size();
  ConnectionRun run;
  ASSERT_TRUE(connect(run));
  // The control flow: "TC" for stream 0, at priority 7.
  ASSERT_FALSE(server_->metadata().empty());
  EXPECT_EQ(server_->metadata().back(), (std::vector<uint8_t>{'T', 'C', 0x04, 0x00}));
  bool priority7 = false;
  ASSERT_TRUE(run.connection.marshal(
      [&] { priority7 = run.connection.controlFlow() && run.connection.controlFlow()->priority() == 7; }));
  EXPECT_TRUE(priority7);
  // Type, the 4-byte timestamp, the payload.
  const std::vector<RtmfpTestServer::Framed> got = server_->messages();
  ASSERT_GT(got.size(), before);
  EXPECT_EQ(got[before].type, 20);
  EXPECT_EQ(got[before].timestamp, 0x01020304u);
  EXPECT_EQ(rtmfp_test::amfStrings(got[before].payload.data(), got[before].payload.size())[0], "connect");
  // The answer reaches the connection side with the control flow's context, as the server sent it.
  {
    std::lock_guard<std::mutex> hold(run.client.mutex);
    ASSERT_EQ(run.client.delivered.size(), 1u);
    const RtmpMessage& answer = *run.client.delivered[0];
    EXPECT_EQ(answer.type(), 20);
    const std::vector<std::string> strings = rtmfp_test::amfStrings(answer.payload(), answer.length());
    ASSERT_FALSE(strings.empty());
    EXPECT_EQ(strings[0], "_result");
    EXPECT_EQ(run.client.contexts[0], reinterpret_cast<void*>(RtmfpConnection::kControlContextTag));
  }
  // The server's identity and the control session's nonces.
  EXPECT_EQ(run.connection.farId(), server_->peerId());
  const auto [serverNear, serverFar] = server_->nonces();
  EXPECT_FALSE(serverNear.empty());
  EXPECT_EQ(run.connection.nearNonce(), serverFar);
  EXPECT_EQ(run.connection.farNonce(), serverNear);
  bool hasReturn = false;
  ASSERT_TRUE(run.connection.marshal([&] { hasReturn = run.connection.serverReturnFlow() != nullptr; }));
  EXPECT_TRUE(hasReturn);
  run.stop();
  EXPECT_EQ(run.runResult.load(), 0);
}

TEST_F(ServerConnectionTest, PeerInfoKeepaliveAndTheServerClosingItsFlows) {
  ASSERT_NE(port_, 0);
  ConnectionRun run;
  ASSERT_TRUE(connect(run));
  // "setPeerInfo" reaches the server with the announced addresses.
  run.connection.sendSetPeerInfo();
  {
    std::lock_guard<std::mutex> hold(run.client.mutex);
    ASSERT_EQ(run.client.commands.size(), 1u);
    run.client.outgoing.push_back(command(run.client.commands[0], 0));
  }
  run.connection.wakeForOutput();
  const std::vector<std::string> announced = run.connection.peerInfoAddresses();
  for (int i = 0; i < 200 && server_->peerInfo() != announced; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(server_->peerInfo(), announced);
  for (const std::string& a : announced) EXPECT_NE(a.rfind("127.", 0), 0u) << a;

  // The keepalive event is clamped to [5000, 300000] ms.
  server_->sendKeepalive(1000, 999999);
  ASSERT_TRUE(run.waitFor([&] { return run.connection.serverKeepaliveMs() == 5000; }));
  EXPECT_EQ(run.connection.peerKeepaliveMs(), 300000u);

  // The server closes the control flow: the connection side hears that its server flow was lost.
  server_->closeFlows();
  ASSERT_TRUE(run.waitFor([&] { return run.client.flowsLost.load() == 1; }));
  bool cleared = false;
  ASSERT_TRUE(run.connection.marshal([&] { cleared = run.connection.controlFlow() == nullptr; }));
  EXPECT_TRUE(cleared);
  run.stop();
}

}  // namespace
