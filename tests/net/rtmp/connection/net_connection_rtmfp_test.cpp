// A legacy NetConnection in the real player over the peer-to-peer transport: a movie of a web host is fed
// through the load road, the script object connects to the tests' RTMFP server on 127.0.0.1 through the
// class's dispatcher, and the player, ticked on its virtual clock, posts the server's answer to the connect
// command from its service pass; the connection speaks "rtmfp" and names the server's peer ID; close posts
// Connect.Closed and lets the transport be reaped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/net/p2p/support/rtmfp_test_server.h"
#include "tests/net/rtmp/connection/legacy_connection_movie.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

class NetConnectionRtmfpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new rtmfp_test::RtmfpTestServer();
    port_ = server_->start();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static rtmfp_test::RtmfpTestServer* server_;
  static int port_;
  LegacyConnectionMovie m;
};

rtmfp_test::RtmfpTestServer* NetConnectionRtmfpTest::server_ = nullptr;
int NetConnectionRtmfpTest::port_ = 0;

TEST_F(NetConnectionRtmfpTest, ConnectsThroughTheServerAndCloses) {
  ASSERT_NE(port_, 0);
  ASSERT_TRUE(m.start("http://example.test/dir/m.swf"));
  ASSERT_TRUE(m.connect("rtmfp://127.0.0.1:" + std::to_string(port_) + "/app"));
  ASSERT_TRUE(m.waitFor([&] { return !m.statuses.empty(); }));
  EXPECT_EQ(m.statuses, (std::vector<std::string>{"NetConnection.Connect.Success status"}));
  EXPECT_TRUE(m.isConnected());
  // The connect command travelled framed on the control flow.
  const std::vector<rtmfp_test::RtmfpTestServer::Framed> got = server_->messages();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].type, 20);
  EXPECT_EQ(rtmfp_test::amfStrings(got[0].payload.data(), got[0].payload.size())[0], "connect");
  std::string protocol, far;
  m.p->enter([&] {
    protocol = m.text(m.run(m.nc, 6, {}));
    far = m.text(m.run(m.nc, 8, {}));
  });
  EXPECT_EQ(protocol, "rtmfp");
  EXPECT_EQ(far, server_->peerId());
  m.close();
  EXPECT_EQ(m.statuses.back(), "NetConnection.Connect.Closed status");
  EXPECT_FALSE(m.isConnected());
  ASSERT_TRUE(m.waitForReap()) << "the service lets the connection go and the poll reaps its transport";
}

// The server closes the control flow of a connected connection: the service shuts the transport down, and
// the end is reported as Connect.Closed.
TEST_F(NetConnectionRtmfpTest, AServerThatClosesTheControlFlowEndsTheConnection) {
  ASSERT_NE(port_, 0);
  ASSERT_TRUE(m.start("http://example.test/dir/m.swf"));
  ASSERT_TRUE(m.connect("rtmfp://127.0.0.1:" + std::to_string(port_) + "/app"));
  ASSERT_TRUE(m.waitFor([&] { return !m.statuses.empty(); }));
  ASSERT_EQ(m.statuses.front(), "NetConnection.Connect.Success status");
  server_->closeFlows();
  ASSERT_TRUE(m.waitFor([&] { return m.statuses.size() >= 2; }));
  EXPECT_EQ(m.statuses.back(), "NetConnection.Connect.Closed status");
  EXPECT_FALSE(m.isConnected());
}

}  // namespace
}  // namespace tarro::testing
