// The BSD socket routines on 127.0.0.1 and ::1 only: numeric resolution (a name resolves to nothing and
// leaves no list), an IPv6 bind that leaves the IPv4 port free, the backlog of 0 that listens with 128 (seen
// through socket calls that record it), an accept ended by the close on another thread, a closed handle's
// answers, and the API version that server sockets need.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/net/socket_calls.h"
#include "platform/ios/player/bsd_socket_routines.h"

namespace ios {
namespace {

constexpr int kNumericHost = 4;  // the player side's AI_NUMERICHOST
constexpr int kStream = 1;       // SOCK_STREAM
constexpr int kTcp = 6;

class BacklogCalls : public host::net::SocketCalls {
 public:
  int listen(int fd, int backlog) override {
    backlogs.push_back(backlog);
    return SocketCalls::listen(fd, backlog);
  }
  std::vector<int> backlogs;
};

bool bindTo(ListeningSocketHandle& handle, const char* host, int port) {
  ResolvedAddressList list;
  return bindFirstAddress(handle, resolveBindAddress(list, host, port, kNumericHost,
                                                     host::net::kPlayerFamilyUnspecified, kStream, kTcp));
}

TEST(BsdSocketRoutines, ResolutionIsNumericAndAFailureLeavesNoList) {
  ResolvedAddressList list;
  EXPECT_EQ(resolveBindAddress(list, "localhost", 80, kNumericHost, 0, kStream, kTcp), nullptr);
  EXPECT_EQ(list.first(), nullptr);
  const addrinfo* v6 = resolveBindAddress(list, "::1", 80, kNumericHost, 0, kStream, kTcp);
  ASSERT_NE(v6, nullptr);
  EXPECT_EQ(v6->ai_family, AF_INET6);
  const addrinfo* v4 = resolveBindAddress(list, "127.0.0.1", 80, kNumericHost, 0, kStream, kTcp);
  ASSERT_NE(v4, nullptr);
  EXPECT_EQ(v4->ai_family, AF_INET);
}

// "::1" and the IPv6 wildcard bind IPv6 only: with 127.0.0.1 holding a port, the IPv6 bind to that port
// succeeds (a dual-stack wildcard would collide with it). The IPv4 port is taken first so that no other
// process can hold it; another process's IPv6 socket on the same port is met with a fresh port.
TEST(BsdSocketRoutines, AnIpv6BindLeavesTheIpv4PortFree) {
  for (const char* host : {"::", "::1"}) {
    bool bound = false;
    for (int attempt = 0; attempt < 5 && !bound; ++attempt) {
      ListeningSocketHandle v4;
      ASSERT_TRUE(bindTo(v4, "127.0.0.1", 0));
      const int port = localPortOf(v4);
      ASSERT_NE(port, 0);
      ListeningSocketHandle v6;
      bound = bindTo(v6, host, port);
      if (bound) {
        EXPECT_EQ(localPortOf(v6), port);
        std::string text;
        EXPECT_TRUE(localAddressOf(v6, &text));
        EXPECT_EQ(text, host);
        EXPECT_FALSE(bindFirstAddress(v6, nullptr));
        closeSocket(v6);
      }
      closeSocket(v4);
    }
    EXPECT_TRUE(bound) << "the IPv6 bind of " << host << " collides with 127.0.0.1";
  }
}

TEST(BsdSocketRoutines, ABacklogOfZeroListensWith128) {
  auto calls = std::make_shared<BacklogCalls>();
  host::net::setSocketCalls(calls);
  for (const int backlog : {0, -3, 7}) {
    ListeningSocketHandle handle;
    ASSERT_TRUE(bindTo(handle, "127.0.0.1", 0));
    EXPECT_TRUE(listenOnSocket(handle, backlog));
    closeSocket(handle);
  }
  host::net::setSocketCalls(nullptr);
  EXPECT_EQ(calls->backlogs, (std::vector<int>{128, 128, 7}));
}

// Closing the descriptor from another thread ends a pending accept; a closed handle answers false, "" and 0.
TEST(BsdSocketRoutines, TheCloseEndsAPendingAcceptAndAClosedHandleAnswersNothing) {
  ListeningSocketHandle handle;
  ASSERT_TRUE(bindTo(handle, "127.0.0.1", 0));
  ASSERT_TRUE(listenOnSocket(handle, 0));
  ListeningSocketHandle acceptor{handle.fd};
  std::atomic<int> accepted{-2};
  std::thread waiter([&] { accepted.store(acceptConnection(acceptor)); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(accepted.load(), -2) << "still waiting";
  EXPECT_TRUE(closeSocket(handle));
  waiter.join();
  EXPECT_EQ(accepted.load(), -1);
  std::string text = "before";
  EXPECT_FALSE(localAddressOf(handle, &text));
  EXPECT_EQ(text, "");
  EXPECT_EQ(localPortOf(handle), 0);
  EXPECT_FALSE(listenOnSocket(handle, 0));
  EXPECT_EQ(acceptConnection(handle), -1);
}

TEST(BsdSocketRoutines, ServerSocketsNeedContentOfApiVersionAbove30) {
  EXPECT_FALSE(serverSocketsSupported(30));
  EXPECT_TRUE(serverSocketsSupported(31));
}

}  // namespace
}  // namespace ios
