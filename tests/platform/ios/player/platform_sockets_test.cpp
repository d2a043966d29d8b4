// The platform sockets, against peers this test starts on 127.0.0.1 only: name resolution, a connect over
// several addresses, TCP_NODELAY, the connection's polls (a peer that closes, a held-back connect timing out
// on the virtual clock, the read size by content version), sends to a closed peer without SIGPIPE, the wait
// over a wake-up pipe and sockets, a connection destroyed while its connect is blocked; and, through a mock
// of the socket calls that records options and destinations (nothing leaves the machine), broadcast,
// multicast joins and the receive buffer.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/security/security_check_request.h"
#include "net/security/security_context.h"
#include "net/security/security_services.h"
#include "platform/host/clock.h"
#include "platform/host/net/socket_calls.h"
#include "platform/host/runloop/run_loop.h"
#include "platform/host/time_base.h"
#include "platform/ios/app/swf_player.h"
#include "platform/ios/player/ct_player.h"
#include "platform/ios/player/platform_sockets.h"
#include "platform/ios/player/policy_socket_connection.h"
#include "tests/support/loopback_listener.h"

namespace ios {
namespace {

using tarro::support::LoopbackListener;

// A port of 127.0.0.1 where nothing listens.
int refusingPort() {
  LoopbackListener l;
  return l.port();
}

addrinfo* loopbackEntry(int port, addrinfo* next) {
  auto* entry = new addrinfo{};
  auto* a = new sockaddr_in{};
  a->sin_family = AF_INET;
  a->sin_port = htons(static_cast<uint16_t>(port));
  a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  entry->ai_family = AF_INET;
  entry->ai_socktype = SOCK_STREAM;
  entry->ai_protocol = IPPROTO_TCP;
  entry->ai_addr = reinterpret_cast<sockaddr*>(a);
  entry->ai_addrlen = sizeof *a;
  entry->ai_next = next;
  return entry;
}

// The system's calls, with a resolver stub, a connect that can be held back, and a record of options and
// datagram destinations (datagrams are recorded, never sent).
class TestCalls : public host::net::SocketCalls {
 public:
  struct Option {
    int level, name;
    socklen_t length;
    int value;
  };
  int getaddrinfo(const char* host, const char* service, const addrinfo* hints, addrinfo** result) override {
    if (!stubPorts.empty() && host && std::string(host) == "two.test") {
      addrinfo* list = nullptr;
      for (auto it = stubPorts.rbegin(); it != stubPorts.rend(); ++it) list = loopbackEntry(*it, list);
      *result = list;
      stubbed = true;
      return 0;
    }
    return SocketCalls::getaddrinfo(host, service, hints, result);
  }
  void freeaddrinfo(addrinfo* list) override {
    if (!stubbed) return SocketCalls::freeaddrinfo(list);
    while (list) {
      addrinfo* next = list->ai_next;
      delete reinterpret_cast<sockaddr_in*>(list->ai_addr);
      delete list;
      list = next;
    }
  }
  int connect(int fd, const sockaddr* address, socklen_t length) override {
    attempts++;
    std::unique_lock<std::mutex> hold(mutex);
    if (holdConnects) {
      released.wait(hold, [this] { return !holdConnects; });
      errno = ECONNREFUSED;
      return -1;
    }
    hold.unlock();
    return SocketCalls::connect(fd, address, length);
  }
  void release() {
    {
      std::lock_guard<std::mutex> hold(mutex);
      holdConnects = false;
    }
    released.notify_all();
  }
  int setOption(int fd, int level, int name, const void* value, socklen_t length) override {
    int v = 0;
    if (length == sizeof(int)) std::memcpy(&v, value, sizeof v);
    {
      std::lock_guard<std::mutex> hold(mutex);
      options.push_back({level, name, length, v});
    }
    if (level == IPPROTO_IP && name == MCAST_JOIN_SOURCE_GROUP && refuseSourceJoin) {
      errno = ENOPROTOOPT;
      return -1;
    }
    if (name == MCAST_JOIN_SOURCE_GROUP || name == IP_ADD_MEMBERSHIP || name == IPV6_JOIN_GROUP) return 0;
    return SocketCalls::setOption(fd, level, name, value, length);
  }
  ssize_t sendTo(int, const void*, size_t length, const sockaddr* to, socklen_t toLength) override {
    char text[INET6_ADDRSTRLEN] = {};
    int port = 0;
    if (to->sa_family == AF_INET6) {
      const auto* a = reinterpret_cast<const sockaddr_in6*>(to);
      inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
      port = ntohs(a->sin6_port);
    } else {
      const auto* a = reinterpret_cast<const sockaddr_in*>(to);
      inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
      port = ntohs(a->sin_port);
    }
    (void)toLength;
    destinations.push_back(std::string(text) + ":" + std::to_string(port));
    sendOptionIndex.push_back(options.size());
    return static_cast<ssize_t>(length);
  }

  std::vector<int> stubPorts;
  bool stubbed = false;
  std::atomic<int> attempts{0};
  bool holdConnects = false;
  bool refuseSourceJoin = false;
  std::mutex mutex;
  std::condition_variable released;
  std::vector<Option> options;
  std::vector<std::string> destinations;
  std::vector<size_t> sendOptionIndex;  // the number of options set before each datagram
};

class PlatformSockets : public ::testing::Test {
 protected:
  void SetUp() override {
    calls = std::make_shared<TestCalls>();
    host::net::setSocketCalls(calls);
  }
  void TearDown() override {
    calls->release();
    host::net::setSocketCalls(nullptr);
  }
  std::shared_ptr<TestCalls> calls;
};

// A connection that records its states and the sizes of the reads it got.
class RecordingConnection : public SocketConnection {
 public:
  explicit RecordingConnection(int32_t version = 9, coreplayer::CorePlayer* owner = nullptr)
      : SocketConnection(owner), version_(version) {}
  std::vector<int32_t> states;
  std::vector<size_t> reads;

 protected:
  void stateChanged(int32_t state, int32_t) override { states.push_back(state); }
  void dataArrived(bool error, const uint8_t*, size_t length) override {
    if (!error) reads.push_back(length);
  }
  int32_t ownerContentVersion() const override { return version_; }

 private:
  int32_t version_;
};

// Polls until the connection is no longer connecting (at most two seconds of real time).
void pollUntilSettled(RecordingConnection& c) {
  for (int i = 0; i < 400; i++) {
    c.poll();
    if (c.state() != SocketConnection::kConnectingByName &&
        c.state() != SocketConnection::kConnectingToAddress)
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST_F(PlatformSockets, BracketedHostsAndMissingResultsResolve) {
  addrinfo* list = nullptr;
  ASSERT_EQ(resolveHost("[::1]", 80, AI_NUMERICHOST, &list, true), 0);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->ai_family, AF_INET6);
  SocketAddress address;
  address.setFromSockaddr(list->ai_addr, list->ai_addrlen);
  EXPECT_EQ(address.family(), 30) << "the player side's IPv6 family";
  EXPECT_EQ(address.port(), 80);
  char text[INET6_ADDRSTRLEN];
  inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(list->ai_addr)->sin6_addr, text, sizeof text);
  EXPECT_STREQ(text, "::1");
  freeAddressList(list);
  EXPECT_EQ(resolveHost("[::1", 80, 0, &list, true), host::net::kPlayerEaiFail);
  EXPECT_EQ(resolveHost("127.0.0.1", 80, 0, nullptr, true), host::net::kPlayerEaiFail);
  EXPECT_EQ(host::net::playerAddrInfoError(EAI_NONAME), host::net::kPlayerEaiNoName);
  EXPECT_EQ(host::net::playerErrno(ECONNREFUSED), 61);
}

TEST_F(PlatformSockets, AddressesCompareByFamilyAddressAndPort) {
  SocketAddress a, b, invalid;
  a.setAny(2);
  b.setAny(30);
  EXPECT_TRUE(invalid.equals(SocketAddress{}));
  EXPECT_FALSE(invalid.equals(a));
  EXPECT_FALSE(a.equals(b));
  EXPECT_FALSE(a.withPort(5).equals(a));
  EXPECT_TRUE(a.withPort(5).equalsIgnoringPort(a));
  SocketAddress other;
  other.setAny(7);
  EXPECT_FALSE(other.isValid());
  std::vector<unsigned char> tooLong(129);
  EXPECT_FALSE(other.setFromSockaddr(tooLong.data(), tooLong.size()));
  EXPECT_STREQ(a.describe(), "VR_SDK_COCOA_TOUCH_IMPLEMENTATION_HOLE");
}

TEST_F(PlatformSockets, AHostOfTwoAddressesConnectsToTheSecondAndStops) {
  LoopbackListener listener;
  calls->stubPorts = {refusingPort(), listener.port(), refusingPort()};
  PlatformTCPSocket socket;
  ASSERT_TRUE(socket.connect("two.test", 0, 0));
  EXPECT_EQ(socket.peerAddress().port(), listener.port());
  EXPECT_EQ(socket.peerPort(), listener.port());
  EXPECT_EQ(calls->attempts.load(), 2) << "the third address is not tried";
  int on = 0;
  socklen_t size = sizeof on;
  getsockopt(socket.descriptor(), IPPROTO_TCP, TCP_NODELAY, &on, &size);
  EXPECT_EQ(on, 1);
  EXPECT_TRUE(socket.blocking());
  calls->stubbed = false;
  PlatformTCPSocket delayed;
  ASSERT_TRUE(delayed.connect("127.0.0.1", listener.port(), 1));
  getsockopt(delayed.descriptor(), IPPROTO_TCP, TCP_NODELAY, &on, &size);
  EXPECT_EQ(on, 0) << "flags bit 0 keeps Nagle's delay";
  EXPECT_TRUE(delayed.close());
  EXPECT_TRUE(delayed.close()) << "closing a closed socket";
  EXPECT_EQ(delayed.isReadable(), 0);
}

TEST_F(PlatformSockets, APeerThatClosesMakesTheNextPollReportClosed) {
  LoopbackListener listener;
  RecordingConnection c;
  ASSERT_TRUE(c.connect("127.0.0.1", listener.port()));
  EXPECT_FALSE(c.connect("127.0.0.1", listener.port())) << "only a closed connection connects";
  pollUntilSettled(c);
  EXPECT_EQ(c.states, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(c.address().port(), listener.port());
  const int peer = listener.accept();
  ::close(peer);
  for (int i = 0; i < 200 && c.state() == 3; i++) {
    c.poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(c.states.back(), 0);
}

// The platform player's 10 ms network ticks poll the connections it owns: the connect is reported and the
// peer's bytes arrive without anyone polling by hand; a destroyed connection leaves the polls.
TEST_F(PlatformSockets, ThePlayersNetworkTicksPollItsConnections) {
  SWFPlayer* host = SWFPlayer::instance(false);
  ASSERT_NE(host, nullptr);
  CTPlayer* player = host->player();
  LoopbackListener listener;
  {
    RecordingConnection c(9, player);
    ASSERT_TRUE(c.connect("127.0.0.1", listener.port()));
    player->timerGlue->startNetworkTimer();
    for (int i = 0; i < 100 && c.state() != 3; i++)
      host::RunLoop::current().runFor(10 * host::kNanosPerMilli);
    ASSERT_EQ(c.state(), 3);
    const int peer = listener.accept();
    ASSERT_EQ(::send(peer, "hello", 5, 0), 5);
    for (int i = 0; i < 100 && c.reads.empty(); i++)
      host::RunLoop::current().runFor(10 * host::kNanosPerMilli);
    EXPECT_EQ(c.reads, (std::vector<size_t>{5}));
    ::close(peer);
  }
  host::RunLoop::current().runFor(30 * host::kNanosPerMilli);  // no poll reaches the destroyed connection
  player->timerGlue->stopNetworkTimer();
  SWFPlayer::destroyInstance();
}

TEST_F(PlatformSockets, AHeldBackConnectTimesOutAfterFifteenVirtualSeconds) {
  host::ScopedVirtualClock clock(1000 * host::kNanosPerMilli);
  host::initTimeBase();
  calls->holdConnects = true;
  RecordingConnection c;
  ASSERT_TRUE(c.connect("127.0.0.1", 9));
  host::VirtualClock::advanceBy(14999 * host::kNanosPerMilli);
  c.poll();
  EXPECT_EQ(c.state(), 1);
  host::VirtualClock::advanceBy(2 * host::kNanosPerMilli);
  EXPECT_TRUE(c.connectThreadRunning());
  c.poll();
  EXPECT_EQ(c.states, (std::vector<int32_t>{1, 0}));
  calls->release();
  for (int i = 0; i < 400 && c.connectThreadRunning(); i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  c.poll();
  EXPECT_EQ(c.states, (std::vector<int32_t>{1, 0})) << "the ended connect is not reported again";
}

TEST_F(PlatformSockets, AReadTakesAtMostTheBufferOfTheContentVersion) {
  for (const int32_t version : {8, 9}) {
    LoopbackListener listener;
    RecordingConnection c(version);
    ASSERT_TRUE(c.connect("127.0.0.1", listener.port()));
    pollUntilSettled(c);
    ASSERT_EQ(c.state(), 3);
    const int peer = listener.accept();
    const std::vector<char> bytes(70000, 'x');
    size_t sent = 0;
    while (sent < bytes.size()) sent += size_t(::send(peer, bytes.data() + sent, bytes.size() - sent, 0));
    size_t total = 0;
    for (int i = 0; i < 2000 && total < bytes.size(); i++) {
      const size_t before = c.reads.size();
      c.poll();
      if (c.reads.size() > before)
        total += c.reads.back();
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(total, bytes.size()) << version;
    for (size_t n : c.reads) EXPECT_LE(n, version < 9 ? 1024u : 65536u) << version;
    ::close(peer);
  }
}

TEST_F(PlatformSockets, SendingToAClosedPeerRaisesNoSigpipe) {
  LoopbackListener listener;
  PlatformTCPSocket socket;
  ASSERT_TRUE(socket.connect("127.0.0.1", listener.port(), 0));
  ::close(listener.accept());
  void (*saved)(int) = ::signal(SIGPIPE, SIG_DFL);  // a SIGPIPE would end the test process
  const std::vector<char> bytes(4096, 'y');
  int last = 0;
  for (int i = 0; i < 50 && last >= 0; i++) {
    last = socket.send(bytes.data(), bytes.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::signal(SIGPIPE, saved);
  EXPECT_LT(last, 0);
}

TEST_F(PlatformSockets, TheWaitAnswersThePipesIndexAfterAnotherThreadSignalsIt) {
  LoopbackListener listener;
  PlatformTCPSocket first, second;
  ASSERT_TRUE(first.connect("127.0.0.1", listener.port(), 0));
  ASSERT_TRUE(second.connect("127.0.0.1", listener.port(), 0));
  SocketWaitNode a(&first), b(&second);
  WakeupPipe pipe;
  bool failed = true;
  EXPECT_EQ(waitForReadable({&a, &pipe, &b}, 0, &failed), 0);
  EXPECT_FALSE(failed) << "a time-out";
  std::thread signaller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pipe.signal();
  });
  EXPECT_EQ(waitForReadable({&a, &pipe, &b}, 2000, &failed), 2);
  EXPECT_FALSE(failed);
  signaller.join();
  EXPECT_EQ(a.index, 1);
  EXPECT_EQ(b.index, 3);
}

TEST_F(PlatformSockets, BroadcastsMulticastAndTheReceiveBufferThroughTheCalls) {
  PlatformUDPSocket six;
  EXPECT_EQ(six.broadcast("hi", 2, 4000, 30), 2);
  PlatformUDPSocket four;
  EXPECT_EQ(four.broadcast("hi", 2, 4001, 2), 2);
  EXPECT_EQ(calls->destinations, (std::vector<std::string>{"ff02::1:4000", "255.255.255.255:4001"}));
  auto has = [&](int level, int name, int value) {
    for (const auto& o : calls->options)
      if (o.level == level && o.name == name && o.value == value) return true;
    return false;
  };
  EXPECT_TRUE(has(SOL_SOCKET, SO_BROADCAST, 1));
  EXPECT_TRUE(has(SOL_SOCKET, SO_RCVBUF, 262144));

  PlatformUDPSocket open;
  ASSERT_TRUE(open.open(2));
  EXPECT_EQ(open.broadcast("x", 1, 1, 2), 0) << "refused on an open socket";
  SocketAddress group, source, six6;
  sockaddr_in g{};
  g.sin_family = AF_INET;
  inet_pton(AF_INET, "239.1.2.3", &g.sin_addr);
  group.setFromSockaddr(&g, sizeof g);
  g.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  source.setFromSockaddr(&g, sizeof g);
  six6.setAny(30);
  EXPECT_FALSE(open.joinSourceGroup(group, six6)) << "a source of another family";
  calls->options.clear();
  EXPECT_TRUE(open.joinSourceGroup(group, source));
  ASSERT_EQ(calls->options.size(), 1u);
  EXPECT_EQ(calls->options[0].name, 46);
  EXPECT_EQ(calls->options[0].length, 264u);
  calls->refuseSourceJoin = true;
  EXPECT_FALSE(open.joinSourceGroup(group, source)) << "the caller then joins the plain group";
  EXPECT_TRUE(open.joinOrLeaveGroup(true, group));
  EXPECT_FALSE(open.joinOrLeaveGroup(true, six6)) << "a group of another family";

  calls->options.clear();
  calls->destinations.clear();
  calls->sendOptionIndex.clear();
  EXPECT_EQ(open.sendTo("abc", 3, source.withPort(7000)), 3);
  ASSERT_EQ(calls->sendOptionIndex, (std::vector<size_t>{1}));
  EXPECT_EQ(calls->options[0].name, SO_BROADCAST);
  EXPECT_EQ(calls->options[0].value, 0) << "cleared before the send";
  EXPECT_EQ(calls->destinations, (std::vector<std::string>{"127.0.0.1:7000"}));
}

TEST_F(PlatformSockets, AConnectionDestroyedWhileItsConnectIsBlockedReturnsInTime) {
  calls->holdConnects = true;
  auto c = std::make_unique<RecordingConnection>();
  ASSERT_TRUE(c->connect("127.0.0.1", 9));
  for (int i = 0; i < 400 && calls->attempts.load() == 0; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto start = std::chrono::steady_clock::now();
  c.reset();
  const auto spent = std::chrono::steady_clock::now() - start;
  EXPECT_LT(spent, std::chrono::milliseconds(2500));
  calls->release();  // the thread ends on its own, with what it kept
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// A socket policy file over the platform's sockets, from a policy server this test runs on 127.0.0.1: a
// socket request of a movie of a.example to another port of 127.0.0.1 waits on the host's master socket
// policy file (the settings name the master port, 843 otherwise), which the player fetches over its own
// connection polled by the network ticks; the server reads the 23-byte request and answers without a
// terminating zero before it closes, which still counts. A TLS socket's policy file is not fetched.
TEST_F(PlatformSockets, ASocketRequestIsDecidedByTheMasterPolicyFetchedOverThePlatformSockets) {
  SWFPlayer* shell = SWFPlayer::instance(false);
  ASSERT_NE(shell, nullptr);
  CTPlayer* player = shell->player();
  LoopbackListener master;
  LoopbackListener service;
  std::string received;
  std::thread server([&] {
    const int peer = master.accept();
    char buffer[64];
    while (received.size() < 23) {
      const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      received.append(buffer, size_t(n));
    }
    const std::string policy =
        "<?xml version=\"1.0\"?><cross-domain-policy><allow-access-from domain=\"a.example\" "
        "to-ports=\"" +
        std::to_string(service.port()) + "\"/></cross-domain-policy>";
    ::send(peer, policy.data(), policy.size(), MSG_NOSIGNAL);
    ::close(peer);
  });
  std::unique_ptr<coreplayer::TableSecurityServices> security;
  std::vector<std::string> answers;
  const std::string granted = "xmlsocket://127.0.0.1:" + std::to_string(service.port());
  const std::string other = "xmlsocket://127.0.0.1:" + std::to_string(refusingPort());
  const std::string secure = "tlssocket://127.0.0.1:" + std::to_string(service.port());
  player->enter([&] {
    coreplayer::SecuritySettings settings;
    settings.masterSocketPolicyPort = master.port();
    security = std::make_unique<coreplayer::TableSecurityServices>(player, settings);
    security->setPolicySocketFactory(&makePolicySocketConnection);
    coreplayer::UrlResolution url("http://a.example/main.swf", nullptr, false);
    coreplayer::SecurityContext* movie = security->table().findOrCreateContext(
        url, 10, true, coreplayer::SecurityContextTable::kLocalWithFile, nullptr, false, nullptr, 0);
    for (const std::string& target : {granted, other, secure}) {
      auto* check = new coreplayer::SecurityCheckRequest(
          &security->table(), movie,
          [&answers, target](coreplayer::SecurityCheckRequest*, bool ok) {
            answers.push_back(target + (ok ? " yes" : " no"));
          },
          movie->getUrlText(), target.c_str(), movie->getRootUrlText(), target.c_str(),
          coreplayer::SecurityCheckRequest::kSocket);
      check->dataAsked = true;
      security->table().host().submitSecurityCheck(check);
    }
  });
  player->timerGlue->startNetworkTimer();
  for (int i = 0; i < 300 && answers.size() < 3; i++) {
    host::RunLoop::current().runFor(10 * host::kNanosPerMilli);
    player->enter([&] { security->servicePolicyFiles(); });
  }
  player->timerGlue->stopNetworkTimer();
  server.join();
  EXPECT_EQ(received, std::string("<policy-file-request/>\0", 23));
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_NE(std::find(answers.begin(), answers.end(), granted + " yes"), answers.end());
  EXPECT_NE(std::find(answers.begin(), answers.end(), other + " no"), answers.end())
      << "the port's own file: nothing listens there";
  EXPECT_NE(std::find(answers.begin(), answers.end(), secure + " no"), answers.end())
      << "a TLS socket's policy never comes over a plain connection";
  player->enter([&] { security.reset(); });
  SWFPlayer::destroyInstance();
}

}  // namespace
}  // namespace ios
