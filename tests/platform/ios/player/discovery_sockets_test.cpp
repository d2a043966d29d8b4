// The shell's proxy-discovery sockets on the loopback: a process limited to the loopback sends the request
// to 127.0.0.1 and ::1 instead of the broadcast address and the all-nodes group, a responder played by the
// test answers on each family, the discovery collects both replies and acknowledges each sender with one
// zero byte, and closing a socket ends a receive that blocks.
#include "platform/ios/player/discovery_sockets.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/net/url_connection.h"
#include "tests/support/discovery_replies.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

// Limits the process to the loopback for the life of the scope.
class LoopbackOnlyScope {
 public:
  LoopbackOnlyScope() : was_(host::net::loopbackOnly()) { host::net::setLoopbackOnly(true); }
  ~LoopbackOnlyScope() { host::net::setLoopbackOnly(was_); }

 private:
  bool was_;
};

// A responder on 127.0.0.1 and [::1] at one port: each request is kept and answered with that family's
// ACK; a one-byte datagram that follows is counted as the discovery's acknowledgement. Its thread polls for
// at most `lifeMs`.
class LoopbackResponder {
 public:
  LoopbackResponder(std::string answer4, std::string answer6, int lifeMs = 5000) {
    for (int attempt = 0; attempt < 8 && !ok(); ++attempt) {
      closeAll();
      fd4_ = ::socket(AF_INET, SOCK_DGRAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t length = sizeof a;
      if (::bind(fd4_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
          ::getsockname(fd4_, reinterpret_cast<sockaddr*>(&a), &length) != 0)
        continue;
      port_ = ntohs(a.sin_port);
      fd6_ = ::socket(AF_INET6, SOCK_DGRAM, 0);
      sockaddr_in6 b{};
      b.sin6_family = AF_INET6;
      b.sin6_addr = in6addr_loopback;
      b.sin6_port = htons(uint16_t(port_));
      if (::bind(fd6_, reinterpret_cast<sockaddr*>(&b), sizeof b) != 0) port_ = 0;
    }
    answers_[0] = discoveryReply(discoveryAck(answer4));
    answers_[1] = discoveryReply(discoveryAck(answer6));
    thread_ = std::thread([this, lifeMs] { serve(lifeMs); });
  }
  ~LoopbackResponder() {
    stop_ = true;
    thread_.join();
    closeAll();
  }
  bool ok() const { return port_ > 0; }
  int port() const { return port_; }

  std::vector<uint8_t> requests[2];
  std::atomic<int> acknowledgements[2] = {0, 0};

 private:
  void serve(int lifeMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(lifeMs);
    while (!stop_ && std::chrono::steady_clock::now() < end) {
      pollfd waits[2] = {{fd4_, POLLIN, 0}, {fd6_, POLLIN, 0}};
      if (::poll(waits, 2, 20) <= 0) continue;
      for (int family = 0; family < 2; ++family) {
        if (!(waits[family].revents & POLLIN)) continue;
        uint8_t buffer[2048];
        sockaddr_storage from{};
        socklen_t length = sizeof from;
        const ssize_t n = ::recvfrom(waits[family].fd, buffer, sizeof buffer, 0,
                                     reinterpret_cast<sockaddr*>(&from), &length);
        if (n == 1 && buffer[0] == 0) {
          acknowledgements[family]++;
        } else if (n > 1) {
          requests[family].assign(buffer, buffer + n);
          ::sendto(waits[family].fd, answers_[family].data(), answers_[family].size(), 0,
                   reinterpret_cast<sockaddr*>(&from), length);
        }
      }
    }
  }
  void closeAll() {
    for (int* fd : {&fd4_, &fd6_})
      if (*fd >= 0) ::close(std::exchange(*fd, -1));
  }

  int fd4_ = -1;
  int fd6_ = -1;
  int port_ = 0;
  std::vector<uint8_t> answers_[2];
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(ShellDiscoverySockets, OnTheLoopbackBothFamiliesAreAskedAndTheLowerAffinityIsChosen) {
  LoopbackOnlyScope loopback;
  LoopbackResponder responder("tag=vpadresp;proxyinfo=edge4.example:1935;affinity=5",
                              "tag=vpadresp;proxyinfo=[fe80::7]:443;affinity=3");
  ASSERT_TRUE(responder.ok());
  ios::ShellDiscoveryNetwork network;
  {
    ProxyDiscovery discovery(&network, [] { return 1234; });
    discovery.discover(responder.port(), "rtmp://h.example/app", 7, 1000);
    EXPECT_EQ(discovery.replyCount(), 2u);
    const ProxyInfo* chosen = discovery.choose();
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(std::string(chosen->proxy.c_str()), "fe80::7");
    EXPECT_EQ(chosen->port, 443u);
  }
  // Each family got the whole INFORM message (the one the discovery builds), and each sender its one zero
  // byte.
  for (int family = 0; family < 2; ++family) {
    SCOPED_TRACE(family);
    const std::vector<uint8_t>& request = responder.requests[family];
    ASSERT_GT(request.size(), 240u);
    EXPECT_EQ(request[0], 1) << "a request";
    const std::string text(request.begin(), request.end());
    EXPECT_NE(text.find("tag=vpadreq;timestamp=1234;zone=7;uri=rtmp://h.example/app"), std::string::npos);
    EXPECT_NE(text.find(kDiscoveryVendor), std::string::npos);
    EXPECT_EQ(responder.acknowledgements[family].load(), 1);
  }
}

TEST(ShellDiscoverySockets, ClosingEndsAReceiveThatBlocksAndRefusesLaterReceives) {
  LoopbackOnlyScope loopback;
  ios::ShellDiscoveryNetwork network;
  for (const bool ipv6 : {false, true}) {
    SCOPED_TRACE(ipv6 ? "IPv6" : "IPv4");
    std::unique_ptr<DiscoverySocket> socket = ipv6 ? network.openIPv6(9) : network.openIPv4(9);
    ASSERT_NE(socket, nullptr);
    std::atomic<int32_t> got{-1};
    std::thread reader([&] {
      uint8_t buffer[64];
      got = socket->receive(buffer, sizeof buffer);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    socket->close();
    reader.join();
    EXPECT_EQ(got.load(), 0);
    uint8_t buffer[64];
    EXPECT_EQ(socket->receive(buffer, sizeof buffer), 0);
  }
  // Ports outside 1..65535 make no socket.
  EXPECT_EQ(network.openIPv4(0), nullptr);
  EXPECT_EQ(network.openIPv6(65536), nullptr);
}

}  // namespace
}  // namespace tarro::testing
