// Proxy discovery: the INFORM message byte for byte, the replies that count and those that do not, the
// exchange over sockets of the test's own (no datagram leaves the process) with the choice by affinity,
// and the rule of when a connection asks at all.
#include "net/discovery/proxy_discovery.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/discovery_replies.h"

namespace coreplayer {
namespace {

std::vector<uint8_t> reply(const tarro::testing::DiscoveryOptions& options, uint8_t op = 2) {
  return tarro::testing::discoveryReply(options, op);
}

tarro::testing::DiscoveryOptions ackOf(const std::string& text,
                                       const std::string& vendor = kDiscoveryVendor) {
  return tarro::testing::discoveryAck(text, vendor);
}

TEST(ProxyDiscovery, TheInformMessageHasItsFixedPartAndFourOptions) {
  const std::vector<uint8_t> m = buildDiscoveryRequest(0x01020304, 1234, 7, "rtmp://h.example/app");
  std::vector<uint8_t> fixed(240, 0);
  fixed[0] = 1;
  fixed[4] = 1, fixed[5] = 2, fixed[6] = 3, fixed[7] = 4;
  fixed[236] = 99, fixed[237] = 130, fixed[238] = 83, fixed[239] = 99;
  ASSERT_GE(m.size(), 240u);
  EXPECT_EQ(std::vector<uint8_t>(m.begin(), m.begin() + 240), fixed);
  const std::string text = "tag=vpadreq;timestamp=1234;zone=7;uri=rtmp://h.example/app";
  std::vector<uint8_t> options = {43, uint8_t(text.size())};
  options.insert(options.end(), text.begin(), text.end());
  for (uint8_t b : {53, 1, 8, 55, 1, 43, 60, 34}) options.push_back(b);
  const std::string vendor = "Quarnel Vexil Proxy Auto-Discovery";
  options.insert(options.end(), vendor.begin(), vendor.end());
  options.push_back(255);
  EXPECT_EQ(std::vector<uint8_t>(m.begin() + 240, m.end()), options);

  // A long URI cuts the request text to 255 bytes.
  const std::vector<uint8_t> longOne = buildDiscoveryRequest(0, 1, 2, std::string(400, 'u'));
  EXPECT_EQ(longOne[240], 43);
  EXPECT_EQ(longOne[241], 255);
  EXPECT_EQ(longOne[242 + 255], 53) << "the next option follows the cut text";
}

TEST(ProxyDiscovery, OnlyAcksOfTheDiscoveryVendorWithAProxyCount) {
  struct Case {
    const char* what;
    std::vector<uint8_t> datagram;
    bool accepted;
    std::string host;
    uint32_t port;
  };
  const std::string proxy = "tag=vpadresp;proxyinfo=proxy.example:8080;affinity=2";
  std::vector<Case> cases = {
      {"an ACK with a proxy", reply(ackOf(proxy)), true, "proxy.example", 8080},
      {"a bracketed IPv6 host", reply(ackOf("tag=vpadresp;proxyinfo=[fe80::1]:3128")), true, "fe80::1", 3128},
      {"no port", reply(ackOf("tag=vpadresp;proxyinfo=proxy.example")), true, "proxy.example",
       ProxyInfo::kNoPort},
      {"the other vendor, in part", reply(ackOf(proxy, "Halvorn Vexil")), true, "proxy.example", 8080},
      {"a request", reply(ackOf(proxy), 1), false, "", 0},
      {"no ACK", reply({{53, "\x03"}, {60, kDiscoveryVendor}, {43, proxy}}), false, "", 0},
      {"another vendor", reply(ackOf(proxy, "Other Proxy Discovery")), false, "", 0},
      {"a vendor longer than the identifier", reply(ackOf(proxy, std::string(kDiscoveryVendor) + "!")), false,
       "", 0},
      {"another tag", reply(ackOf("tag=vpadreq;proxyinfo=proxy.example:8080")), false, "", 0},
      {"the tag alone", reply(ackOf("tag=vpadresp")), false, "", 0},
      {"port 0", reply(ackOf("tag=vpadresp;proxyinfo=proxy.example:0")), false, "", 0},
      {"no proxy", reply(ackOf("tag=vpadresp;affinity=1")), false, "", 0},
  };
  // An option whose length runs past the datagram.
  std::vector<uint8_t> cut = reply(ackOf(proxy));
  cut.resize(cut.size() - 10);
  cases.push_back({"an option past the end", cut, false, "", 0});
  cases.push_back({"a fixed part without the cookie", std::vector<uint8_t>(300, 0), false, "", 0});
  for (const Case& c : cases) {
    ProxyInfo info;
    EXPECT_EQ(parseDiscoveryReply(c.datagram.data(), c.datagram.size(), &info), c.accepted) << c.what;
    if (!c.accepted) continue;
    EXPECT_EQ(std::string(info.proxy.c_str()), c.host) << c.what;
    EXPECT_EQ(info.port, c.port) << c.what;
  }
}

// A socket of the test: what was sent, the replies to senders, and datagrams the test queues for receive.
struct FakeSocket : DiscoverySocket {
  bool send(const uint8_t* bytes, size_t length) override {
    sent.emplace_back(bytes, bytes + length);
    return takes;
  }
  int32_t receive(uint8_t* buffer, size_t capacity) override {
    std::unique_lock<std::mutex> hold(lock);
    ready.wait(hold, [&] { return closed || !queued.empty(); });
    if (queued.empty()) return 0;
    const std::vector<uint8_t> d = queued.front();
    queued.pop_front();
    const size_t n = std::min(capacity, d.size());
    std::memcpy(buffer, d.data(), n);
    return int32_t(n);
  }
  void reply(const uint8_t* bytes, size_t length) override { replies.emplace_back(bytes, bytes + length); }
  void close() override {
    std::lock_guard<std::mutex> hold(lock);
    closed = true;
    ready.notify_all();
  }
  std::mutex lock;
  std::condition_variable ready;
  std::deque<std::vector<uint8_t>> queued;
  std::vector<std::vector<uint8_t>> sent, replies;
  bool closed = false;
  bool takes = true;
};

struct FakeNetwork : DiscoveryNetwork {
  std::unique_ptr<DiscoverySocket> openIPv4(int32_t p) override {
    port = p;
    return hand(v4);
  }
  std::unique_ptr<DiscoverySocket> openIPv6(int32_t) override { return hand(v6); }
  std::unique_ptr<DiscoverySocket> hand(std::unique_ptr<FakeSocket>& s) { return std::move(s); }
  std::unique_ptr<FakeSocket> v4 = std::make_unique<FakeSocket>(), v6 = std::make_unique<FakeSocket>();
  int32_t port = 0;
};

TEST(ProxyDiscovery, RepliesOnBothSocketsAreCollectedAndTheLowestAffinityIsChosen) {
  FakeNetwork network;
  FakeSocket* v4 = network.v4.get();
  FakeSocket* v6 = network.v6.get();
  v4->queued.push_back(reply(ackOf("tag=vpadresp;proxyinfo=ignored.example:1"), 1));
  v4->queued.push_back(reply(ackOf("tag=vpadresp;proxyinfo=a.example:1;affinity=5")));
  v6->queued.push_back(reply(ackOf("tag=vpadresp;proxyinfo=b.example:2;affinity=3")));
  ProxyDiscovery discovery(&network, [] { return 1000; });
  // No wait: the sockets close after sending, and the readers still take what had arrived.
  discovery.discover(67, "rtmp://h.example/app", 1, 0);
  for (int i = 0; i < 1000 && discovery.replyCount() < 2; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(network.port, 67);
  ASSERT_EQ(v4->sent.size(), 1u);
  EXPECT_EQ(v4->sent[0], v6->sent[0]) << "one message on both";
  EXPECT_TRUE(v4->closed && v6->closed);
  EXPECT_EQ(discovery.replyCount(), 2u);
  EXPECT_EQ(v4->replies, (std::vector<std::vector<uint8_t>>{{0}, {0}})) << "every datagram is answered";
  const ProxyInfo* chosen = discovery.choose();
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(std::string(chosen->proxy.c_str()), "b.example");
}

TEST(ProxyDiscovery, AWaitOfZeroClosesTheSocketsRightAfterSending) {
  FakeNetwork network;
  FakeSocket* v4 = network.v4.get();
  network.v6->takes = false;  // the IPv6 group does not take the message: no reader for it
  ProxyDiscovery discovery(&network, [] { return 0; });
  discovery.discover(67, "rtmp://h.example/app", 1, 0);
  EXPECT_EQ(v4->sent.size(), 1u);
  EXPECT_TRUE(v4->closed);
  EXPECT_EQ(discovery.choose(), nullptr);
}

TEST(ProxyDiscovery, OnlyAnEnabledPolicyAZoneAndARemoteHostAsk) {
  struct Case {
    bool policy;
    const char* host;
    int32_t zone;
    bool asks;
  };
  for (const Case& c : {Case{true, "media.example", 0, true}, Case{true, "localhost", 0, false},
                        Case{true, "127.0.0.1", 0, false}, Case{true, "::1", 0, false},
                        Case{true, "media.example", -1, false}, Case{false, "media.example", 0, false}}) {
    ProxyDiscoveryPolicy::setEnabled(c.policy);
    EXPECT_EQ(shouldDiscoverProxy(c.host, c.zone), c.asks) << c.host << " " << c.zone << " " << c.policy;
  }
  ProxyDiscoveryPolicy::setEnabled(false);
}

}  // namespace
}  // namespace coreplayer
