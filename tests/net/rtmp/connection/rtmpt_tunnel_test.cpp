// The tunnel's rules against scripted replies: the open sequence (the ident address and when it may move
// the session, the session ids refused), the numbering of requests, the pipelining limit and its header,
// the interval byte, the reading of replies in order, the single idle poll, and close.
#include "net/rtmp/connection/rtmpt_tunnel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/net/rtmp/connection/scripted_tunnel_request.h"
#include "tests/net/rtmp/rtmp_test_support.h"

namespace tarro::testing {
namespace {

using coreplayer::RtmptTunnel;

class RtmptTunnelTest : public ::testing::Test {
 protected:
  // An open session "abcdef" on 127.0.0.1:80 (the ident reply is not an address).
  void openSession(const std::string& header = "") {
    script.add("none\n");
    script.add("abcdef\n", header);
    ASSERT_TRUE(tunnel.open("127.0.0.1", 80, false));
  }
  std::string readAll(int32_t reads) {
    std::string out;
    uint8_t buffer[64];
    for (int32_t i = 0; i < reads; i++) {
      const int32_t n = tunnel.read(buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(reinterpret_cast<char*>(buffer), size_t(n));
    }
    return out;
  }

  rtmptest::FakeClock clock;
  TunnelScript script;
  RtmptTunnel tunnel{&clock, scriptedRequests(script)};
  const uint8_t bytes[3] = {1, 2, 3};
};

TEST_F(RtmptTunnelTest, OpenNumbersTheSessionsRequests) {
  openSession();
  EXPECT_EQ(tunnel.session(), "abcdef");
  script.add("\x01");
  EXPECT_EQ(tunnel.sendRequest("/send", bytes, 3), 3);
  EXPECT_EQ(tunnel.sendRequest("/send", bytes, 3), -1) << "no reply left in the script: the post fails";
  EXPECT_EQ(script.sent(), (std::vector<std::string>{"127.0.0.1:80 /vcs/ident2 type=application/x-vcs",
                                                     "127.0.0.1:80 /open/1 type=application/x-vcs",
                                                     "127.0.0.1:80 /send/abcdef/0 type=application/x-vcs",
                                                     "127.0.0.1:80 /send/abcdef/1 type=application/x-vcs"}));
}

// The ident address replaces the host only when it is an address that may stand for it.
TEST_F(RtmptTunnelTest, TheIdentAddressMovesTheSessionOnlyWhenAllowed) {
  struct Case {
    const char* original;
    const char* ident;
    const char* used;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"example.test", "192.0.2.7\n", "192.0.2.7"},
           {"example.test", "2001:db8::1\n", "2001:db8:0:0:0:0:0:1"},
           {"example.test", "192.000.002.010\n", "192.0.2.10"},
           {"127.0.0.1", "127.0.0.1\n", "127.0.0.1"},
           {"example.test", "127.0.0.1\n", "example.test"},
           {"example.test", "169.254.1.1\n", "example.test"},
           {"example.test", "224.0.0.1\n", "example.test"},
           {"example.test", "255.255.255.255\n", "example.test"},
           {"example.test", "0.0.0.0\n", "example.test"},
           {"example.test", "ff02::1\n", "example.test"},
           {"example.test", "192.0.2.7", "example.test"},
           {"example.test", "1111111111.2222222222.3333333333.44444\n", "example.test"}}) {
    SCOPED_TRACE(c.ident);
    tunnel.close();
    script.add(c.ident);
    script.add("abcdef\n");
    ASSERT_TRUE(tunnel.open(c.original, 80, false));
    EXPECT_EQ(tunnel.host(), c.used);
  }
}

TEST_F(RtmptTunnelTest, AnIdentSessionThatFailsOpensAgainAtTheHost) {
  script.add("192.0.2.7\n");
  script.add("\n");
  script.add("abcdef\n");
  ASSERT_TRUE(tunnel.open("example.test", 80, false));
  EXPECT_EQ(tunnel.host(), "example.test");
  const std::vector<std::string> sent = script.sent();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1].rfind("192.0.2.7:80 /open/1", 0), 0u);
  EXPECT_EQ(sent[2].rfind("example.test:80 /open/1", 0), 0u);
}

TEST_F(RtmptTunnelTest, OpenRepliesThatFail) {
  for (const char* id : {"\n", "abcdefabcdefabcdefabcdefabcdefab", "abcdefabcdefabcdefabcdefabcdefab\n",
                         "ab/cd\n", "ab cd\n", "abc"}) {
    SCOPED_TRACE(id);
    script.add(id);
    EXPECT_FALSE(tunnel.open("example.test", 443, true));
    EXPECT_FALSE(tunnel.isOpen());
  }
  script.add("x\n", "", false);
  EXPECT_FALSE(tunnel.open("example.test", 443, true)) << "the open request does not open";
  for (const std::string& line : script.sent()) {
    EXPECT_EQ(line, "example.test:443 /open/1 https type=application/x-vcs") << "secure: no ident request";
  }
}

TEST_F(RtmptTunnelTest, ThePipeliningHeader) {
  struct Case {
    const char* header;
    int32_t limit;
  };
  for (const Case& c : std::initializer_list<Case>{{"X-RTMPT-Max-Pipelined-Requests: 3\r\n", 3},
                                                   {"x-rtmpt-max-pipelined-requests:7\r\n", 7},
                                                   {"X-RTMPT-Max-Pipelined-Requests: 0\r\n", 1},
                                                   {"X-RTMPT-Max-Pipelined-Requests: x\r\n", 1},
                                                   {"X-RTMPT-Max-Pipelined-Requests: 3x\r\n", 1},
                                                   {"Content-Length: 7\r\n", 1}}) {
    SCOPED_TRACE(c.header);
    tunnel.close();
    openSession(c.header);
    EXPECT_EQ(tunnel.maxPipelined(), c.limit);
  }
}

// With a limit of 3, a fifth request waits until a reply has been taken.
TEST_F(RtmptTunnelTest, AtMostTheLimitAndOneMoreAreOutstanding) {
  openSession("X-RTMPT-Max-Pipelined-Requests: 3\r\n");
  for (int i = 0; i < 5; i++) script.add("\x03" + std::string(1, char('a' + i)));
  for (int i = 0; i < 4; i++) ASSERT_EQ(tunnel.sendRequest("/send", bytes, 3), 3);
  std::atomic<int32_t> fifth{0};
  std::thread waiting([&] { fifth = tunnel.sendRequest("/send", bytes, 3); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(fifth.load(), 0) << "still waiting";
  EXPECT_EQ(tunnel.pendingReplies(), 4u);
  EXPECT_EQ(readAll(1), "a");
  waiting.join();
  EXPECT_EQ(fifth.load(), 3);
  EXPECT_EQ(readAll(4), "bcde") << "the replies in request order";
}

TEST_F(RtmptTunnelTest, TheIntervalByte) {
  openSession("X-RTMPT-Max-Pipelined-Requests: 3\r\n");
  script.add(
      "\x03"
      "AB");
  script.add(
      "\x05"
      "CD");
  script.add(
      std::string("\x00"
                  "EF",
                  3));
  for (int i = 0; i < 3; i++) ASSERT_EQ(tunnel.sendRequest("/send", bytes, 3), 3);
  EXPECT_EQ(readAll(1), "AB");
  EXPECT_EQ(tunnel.pollInterval(), 32);
  EXPECT_EQ(readAll(1), "CD");
  EXPECT_EQ(tunnel.pollInterval(), 64);
  uint8_t buffer[8];
  EXPECT_EQ(tunnel.read(buffer, sizeof buffer), -1) << "an even interval byte fails the read";
}

// A reply that stays silent is given up, and reading goes on with the next.
TEST_F(RtmptTunnelTest, ASilentReplyIsGivenUp) {
  openSession();
  script.addSilent();
  script.add(
      "\x01"
      "XY");
  ASSERT_EQ(tunnel.sendRequest("/idle", bytes, 1), 1);
  ASSERT_EQ(tunnel.sendRequest("/send", bytes, 3), 3);
  EXPECT_EQ(readAll(1), "XY");
}

// One idle poll until its reply has arrived; with no reply pending and the interval passed, the reader asks
// for a poll.
TEST_F(RtmptTunnelTest, OneIdlePollUntilItsReplyArrives) {
  openSession();
  script.add("\x01");
  script.add("\x01");
  EXPECT_EQ(tunnel.requestIdle(), 1);
  EXPECT_EQ(tunnel.requestIdle(), 0) << "a reply is pending";
  std::atomic<int> asked{0};
  tunnel.setIdlePollRequest([&] {
    if (asked++ == 0) EXPECT_EQ(tunnel.requestIdle(), 1) << "the first reply has been taken";
    if (asked == 3) tunnel.abort();
  });
  uint8_t buffer[8];
  EXPECT_EQ(tunnel.read(buffer, sizeof buffer), -1) << "the abort ends the read";
  std::vector<std::string> idles;
  for (const std::string& line : script.sent())
    if (line.find(" /idle/") != std::string::npos) idles.push_back(line.substr(line.find(' ') + 1));
  EXPECT_EQ(idles, (std::vector<std::string>{"/idle/abcdef/0 type=application/x-vcs",
                                             "/idle/abcdef/1 type=application/x-vcs"}));
}

TEST_F(RtmptTunnelTest, CloseEndsTheSessionAndTheNextOpenStartsAgain) {
  openSession("X-RTMPT-Max-Pipelined-Requests: 3\r\n");
  script.add("\x01");
  script.add("\x01");
  ASSERT_EQ(tunnel.sendRequest("/send", bytes, 3), 3);
  tunnel.close();
  EXPECT_FALSE(tunnel.isOpen());
  EXPECT_EQ(script.sent().back(), "127.0.0.1:80 /close/abcdef/1 type=application/x-vcs");
  tunnel.setContentType("application/x-test");
  script.add("none\n");
  script.add("ghijkl\n");
  ASSERT_TRUE(tunnel.open("127.0.0.1", 80, false));
  EXPECT_EQ(tunnel.sequence(), 0);
  EXPECT_EQ(tunnel.maxPipelined(), 1);
  script.add("\x01");
  ASSERT_EQ(tunnel.sendRequest("/send", bytes, 3), 3);
  EXPECT_EQ(script.sent().back(), "127.0.0.1:80 /send/ghijkl/0 type=application/x-test");
}

}  // namespace
}  // namespace tarro::testing
