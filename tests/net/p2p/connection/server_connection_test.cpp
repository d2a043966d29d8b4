// The rtmfp connection through the tests' RTMFP server on 127.0.0.1: the control flow and its metadata, the
// framed connect command and the server's answer, the peer IDs and nonces, "setPeerInfo", the keepalive
// event, and the server closing the control flow.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "connection_test_client.h"
#include "net/p2p/rtmfp/flow_sync_tracker.h"
#include "tests/net/p2p/support/rtmfp_test_server.h"
#include "tests/net/rtmp/recording_stream_channel.h"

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

std::unique_ptr<RtmpMessage> media(uint8_t type, uint8_t first, uint32_t streamId) {
  std::unique_ptr<RtmpMessage> m = command({first, 1, 2, 3}, 0);
  m->setType(type);
  m->setStreamId(streamId);
  return m;
}

// The sync markers the server received: id → how many flows carried it.
std::map<uint32_t, int> markers(RtmfpTestServer& server) {
  std::map<uint32_t, int> out;
  for (const RtmfpTestServer::Framed& f : server.messages())
    if (f.type == 4 && f.payload.size() == 10 && f.payload[0] == 0x00 && f.payload[1] == 0x22)
      ++out[rtmfp::readBigEndian32(&f.payload[2])];
  return out;
}

TEST_F(ServerConnectionTest, AStreamsFlowsByClassAndItsSyncMarkers) {
  ASSERT_NE(port_, 0);
  ConnectionRun run;
  ASSERT_TRUE(connect(run));
  rtmptest::RecordingStreamChannel stream(nullptr);
  stream.id = 1;
  std::vector<std::unique_ptr<RtmpMessage>> sequence;
  sequence.push_back(media(8, 0xB2, 1));   // speech audio
  sequence.push_back(media(9, 0x17, 1));   // video
  sequence.push_back(media(18, 0x02, 1));  // data
  sequence.push_back(media(23, 0x02, 1));  // class 3
  bool sent = true;
  ASSERT_TRUE(run.connection.marshal([&] {
    for (auto& m : sequence) sent = run.connection.sendMessage(*m, &stream) && sent;
  }));
  EXPECT_TRUE(sent);
  struct Slot {
    int32_t priority;
    int64_t buffer;
  };
  const Slot expected[] = {{6, 131072}, {4, 131072}, {5, -1}, {3, 131072}};
  ASSERT_TRUE(run.connection.marshal([&] {
    for (int c = 0; c < 4; ++c) {
      ASSERT_NE(stream.peer().slots[c], nullptr) << c;
      EXPECT_EQ(stream.peer().slots[c]->priority(), expected[c].priority) << c;
      EXPECT_EQ(stream.peer().slots[c]->sendBufferLimit(), expected[c].buffer) << c;
    }
  }));
  // Each flow's metadata names the stream.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int named = 0;
  for (const auto& m : server_->metadata()) named += m == std::vector<uint8_t>{'T', 'C', 0x04, 0x01};
  EXPECT_EQ(named, 4);
  // With every flow open, each switch between media and data marks every open flow once, the ids counting on.
  const std::map<uint32_t, int> before = markers(*server_);
  const uint32_t next = before.empty() ? 0 : before.rbegin()->first + 1;
  ASSERT_TRUE(run.connection.marshal([&] {
    // The last was class 3 (media): data, data again, then AAC audio.
    run.connection.sendMessage(*media(18, 0x02, 1), &stream);
    run.connection.sendMessage(*media(18, 0x02, 1), &stream);
    run.connection.sendMessage(*media(8, 0xA2, 1), &stream);
  }));
  std::map<uint32_t, int> after;
  for (int i = 0; i < 100; ++i) {
    after = markers(*server_);
    if (after.count(next + 1) && after.at(next + 1) == 4) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(after[next], 4);
  EXPECT_EQ(after[next + 1], 4);
  EXPECT_EQ(after.count(next + 2), 0u);

  // A command on the stream's data flow is answered on a flow that names it: the answer belongs to the
  // stream, and a sync marker from there holds that flow in the stream's tracker.
  std::vector<uint8_t> ask;
  rtmfp_test::amfString(&ask, "createStream");
  rtmfp_test::amfNumber(&ask, 2);
  std::unique_ptr<RtmpMessage> onStream = command(ask, 0);
  onStream->setStreamId(1);
  const size_t deliveredBefore = run.client.delivered.size();
  ASSERT_TRUE(run.connection.marshal([&] { run.connection.sendMessage(*onStream, &stream); }));
  ASSERT_TRUE(run.waitFor([&] {
    std::lock_guard<std::mutex> hold(run.client.mutex);
    return run.client.delivered.size() > deliveredBefore;
  }));
  {
    std::lock_guard<std::mutex> hold(run.client.mutex);
    EXPECT_EQ(run.client.contexts.back(), &stream);
    EXPECT_EQ(run.client.delivered.back()->streamId(), 1u);
  }
  ASSERT_TRUE(run.connection.marshal([&] { EXPECT_EQ(stream.peer().incoming.size(), 1u); }));
  server_->sendSync(9, 2);
  ASSERT_TRUE(
      run.waitFor([&] { return stream.peer().syncTracker && stream.peer().syncTracker->hasEntry(9); }));
  ASSERT_TRUE(run.connection.marshal(
      [&] { EXPECT_EQ(stream.peer().incoming[0]->receiveOrder(), rtmfp::ReceiveFlow::kHold); }));

  // A group stream ("g:" in lowercase too) has no route without its group handle.
  rtmptest::RecordingStreamChannel grouped(nullptr);
  grouped.id = 2;
  grouped.peer().setTarget("g:0101");
  bool groupSent = true;
  ASSERT_TRUE(
      run.connection.marshal([&] { groupSent = run.connection.sendMessage(*media(18, 2, 2), &grouped); }));
  EXPECT_FALSE(groupSent);
  EXPECT_FALSE(grouped.peer().directPeer);
  EXPECT_EQ(grouped.peer().slots[2], nullptr);
  run.stop();
}

}  // namespace
