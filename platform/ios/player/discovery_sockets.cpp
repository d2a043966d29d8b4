#include "platform/ios/player/discovery_sockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <mutex>

#include "platform/host/net/socket_calls.h"
#include "platform/host/net/url_connection.h"
#include "platform/ios/player/platform_sockets.h"

namespace ios {
namespace {

class ShellDiscoverySocket final : public coreplayer::DiscoverySocket {
 public:
  static constexpr int kMaxFailures = 16;

  ShellDiscoverySocket(int family, const SocketAddress& destination) : destination_(destination) {
    opened_ = socket_.open(family);
  }
  bool opened() const { return opened_; }

  bool send(const uint8_t* bytes, size_t length) override {
    return socket_.sendBroadcastTo(bytes, length, destination_) == static_cast<int>(length);
  }

  int32_t receive(uint8_t* buffer, size_t capacity) override {
    host::net::DatagramWaitNode node(&socket_);
    const std::vector<WaitNode*> nodes{&wake_, &node};
    int failures = 0;
    while (!closed_.load()) {
      bool failed = false;
      const int ready = waitForReadable(nodes, -1, &failed);
      if (failed || ready == wake_.index || closed_.load()) return 0;
      if (ready != node.index) continue;
      SocketAddress from;
      const int n = socket_.receiveFrom(buffer, capacity, &from);
      if (n > 0) {
        std::lock_guard<std::mutex> hold(senderLock_);
        sender_ = from;
        return n;
      }
      // Readable but nothing taken (a datagram dropped on its way in): wait again, but a socket that keeps
      // failing ends the reader rather than spinning.
      if (++failures > kMaxFailures) return 0;
    }
    return 0;
  }

  void reply(const uint8_t* bytes, size_t length) override {
    SocketAddress to;
    {
      std::lock_guard<std::mutex> hold(senderLock_);
      to = sender_;
    }
    if (to.isValid() && !closed_.load()) socket_.sendTo(bytes, length, to);
  }

  void close() override {
    if (!closed_.exchange(true)) wake_.signal();
  }

 private:
  PlatformUDPSocket socket_;
  SocketAddress destination_;
  bool opened_ = false;
  std::atomic<bool> closed_{false};
  WakeupPipe wake_;
  std::mutex senderLock_;
  SocketAddress sender_;
};

SocketAddress ipv4Destination(int32_t port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(host::net::loopbackOnly() ? INADDR_LOOPBACK : INADDR_BROADCAST);
  SocketAddress address;
  address.setFromSockaddr(&to, sizeof to);
  return address;
}

SocketAddress ipv6Destination(int32_t port) {
  sockaddr_in6 to{};
  to.sin6_family = AF_INET6;
  to.sin6_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET6, host::net::loopbackOnly() ? "::1" : "ff02::1", &to.sin6_addr);
  SocketAddress address;
  address.setFromSockaddr(&to, sizeof to);
  return address;
}

std::unique_ptr<coreplayer::DiscoverySocket> makeSocket(int family, const SocketAddress& destination,
                                                        int32_t port) {
  if (port <= 0 || port > 65535) return nullptr;
  auto socket = std::make_unique<ShellDiscoverySocket>(family, destination);
  if (!socket->opened()) return nullptr;
  return socket;
}

}  // namespace

std::unique_ptr<coreplayer::DiscoverySocket> ShellDiscoveryNetwork::openIPv4(int32_t port) {
  return makeSocket(host::net::kPlayerFamilyInet, ipv4Destination(port), port);
}

std::unique_ptr<coreplayer::DiscoverySocket> ShellDiscoveryNetwork::openIPv6(int32_t port) {
  return makeSocket(host::net::kPlayerFamilyInet6, ipv6Destination(port), port);
}

ShellDiscoveryScope::ShellDiscoveryScope() {
  coreplayer::setDiscoveryNetwork(&network_);
}

ShellDiscoveryScope::~ShellDiscoveryScope() {
  coreplayer::setDiscoveryNetwork(nullptr);
}

}  // namespace ios
