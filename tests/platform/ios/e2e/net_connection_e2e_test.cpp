// NetConnection end to end: the program (the shell's probe program, which links the NetConnection movie's
// block, tests/platform/ios/e2e/net_connection_movie/) runs a bare movie headless on the real clock; the
// movie takes its URL from its invoke event's arguments. Against the suite's nginx it traces each netStatus
// code, the answer to "createStream" and the close; against a loopback gateway (the scripted HTTP server)
// it traces the Responder's result of one remoting call; over rtmfp it connects serverless, and through the
// tests' RTMFP server as against nginx.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "netconnection_movie/netconnection_movie_natives.h"
#include "tests/net/p2p/support/rtmfp_test_server.h"
#include "tests/net/rtmp/amf0_bytes.h"
#include "tests/net/rtmp/remoting_packet.h"
#include "tests/platform/ios/e2e/tarro_process.h"
#include "tests/support/document_movie.h"
#include "tests/support/http_test_server.h"
#include "tests/support/nginx_rtmp_server.h"

namespace tarro::e2e {
namespace {

class NetConnectionE2E : public ScratchTest {
 protected:
  NetConnectionE2E() { program = TARRO_PROBE_EXE; }
  static void SetUpTestSuite() {
    nginx_ = new tarro::testing::NginxRtmpServer();
    nginxStarted_ = nginx_->start(&error_);
  }
  static void TearDownTestSuite() {
    delete nginx_;
    nginx_ = nullptr;
  }

  // The movie run with the invoke arguments; its console's trace lines (traces go to the error output).
  std::vector<std::string> play(const std::vector<std::string>& arguments) {
    const std::vector<uint8_t> movie =
        support::documentMovie(netconnection_movie::record, "netconnectiontest.ConnectMovie");
    std::ofstream(dir / "connect.swf", std::ios::binary)
        .write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));
    std::vector<std::string> args = {
        "--headless", "--clock", "real", "--frames", "90", (dir / "connect.swf").string(), "--"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    TarroRun r = run(args);
    EXPECT_TRUE(r.exited && r.exitCode == 0) << r.out << r.err;
    std::vector<std::string> traced;
    for (const std::string& line : lines(r.out + r.err))
      if (line.rfind("status ", 0) == 0 || line.rfind("result ", 0) == 0) traced.push_back(line);
    return traced;
  }

  static inline tarro::testing::NginxRtmpServer* nginx_ = nullptr;
  static inline bool nginxStarted_ = false;
  static inline std::string error_;
};

TEST_F(NetConnectionE2E, AMovieConnectsToNginxCallsCreateStreamAndCloses) {
  ASSERT_TRUE(nginxStarted_) << error_;
  const std::string url = "rtmp://127.0.0.1:" + std::to_string(nginx_->port()) + "/live";
  EXPECT_EQ(play({url}), (std::vector<std::string>{"status NetConnection.Connect.Success", "result 1",
                                                   "status NetConnection.Connect.Closed"}));
}

// Over the peer-to-peer transport: "rtmfp:" alone connects without a server; through the tests' RTMFP
// server on 127.0.0.1 the movie connects, calls createStream on the control flow and closes.
TEST_F(NetConnectionE2E, AMovieConnectsOverRtmfpServerlessAndThroughAServer) {
  EXPECT_EQ(play({"rtmfp:"}), (std::vector<std::string>{"status NetConnection.Connect.Success"}));
  rtmfp_test::RtmfpTestServer server;
  const int port = server.start();
  ASSERT_NE(port, 0);
  const std::string url = "rtmfp://127.0.0.1:" + std::to_string(port) + "/app";
  EXPECT_EQ(play({url}), (std::vector<std::string>{"status NetConnection.Connect.Success", "result 1",
                                                   "status NetConnection.Connect.Closed"}));
}

TEST_F(NetConnectionE2E, AMovieCallsARemotingGateway) {
  // The reply to call number 1: its result, a string.
  const std::vector<uint8_t> packet =
      rtmptest::remotingPacket(0, {{"/1/onResult", "", rtmptest::amfString("hello")}});
  const std::string reply(packet.begin(), packet.end());
  tarro::testing::HttpTestServer gateway;
  gateway.route("/gateway", tarro::testing::HttpTestServer::Route().chunk(reply));
  ASSERT_TRUE(gateway.start());
  EXPECT_EQ(
      play({gateway.url("/gateway"), "svc.echo"}),
      (std::vector<std::string>{"result hello", "status ", "status ", "status NetConnection.Connect.Closed"}))
      << "the close reports each batch (the answered one and the open one) with an empty code";
  const std::vector<tarro::testing::HttpTestServer::Request> posts = gateway.requests();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].method, "POST");
  EXPECT_NE(posts[0].body.find("svc.echo"), std::string::npos);
}

}  // namespace
}  // namespace tarro::e2e
