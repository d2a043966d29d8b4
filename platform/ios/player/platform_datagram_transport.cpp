// The platform's datagram transport (platform_datagram_transport.h).
#include "platform/ios/player/platform_datagram_transport.h"

#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/host/net/socket_calls.h"

namespace ios {
namespace {

// Passive and numeric only: a host name resolves to nothing.
addrinfo* resolveNumeric(const std::string& host, int port) {
  addrinfo* list = nullptr;
  if (resolveHost(host.c_str(), port, AI_PASSIVE | AI_NUMERICHOST, &list, false) != 0) return nullptr;
  return list;
}

bool isInternet(const addrinfo* entry) {
  return entry->ai_family == AF_INET || entry->ai_family == AF_INET6;
}

int playerFamily(int family) {
  return family == AF_INET6 ? host::net::kPlayerFamilyInet6 : host::net::kPlayerFamilyInet;
}

}  // namespace

coreplayer::DatagramTransport::Family PlatformDatagramTransport::resolve(const std::string& host, int port) {
  addrinfo* list = resolveNumeric(host, port);
  Family family = kNone;
  for (const addrinfo* e = list; e && family == kNone; e = e->ai_next)
    if (isInternet(e)) family = e->ai_family == AF_INET6 ? kInet6 : kInet;
  freeAddressList(list);
  return family;
}

coreplayer::DatagramTransport::Result PlatformDatagramTransport::bind(const std::string& host, int port) {
  if (bound_) return kFailed;
  addrinfo* list = resolveNumeric(host, port);
  if (!list) return kNoAddress;
  // The first result's family decides whether an IPv6 socket takes IPv4 traffic: never.
  const bool ipv6List = list->ai_family == AF_INET6;
  for (const addrinfo* e = list; e && !bound_; e = e->ai_next) {
    if (!isInternet(e)) continue;
    SocketAddress address;
    if (!address.setFromSockaddr(e->ai_addr, e->ai_addrlen)) continue;
    socket_.close();
    if (!socket_.open(playerFamily(e->ai_family))) continue;
    if (ipv6List && e->ai_family == AF_INET6) socket_.setIpv6Only(true);
    bound_ = socket_.bind(address);
  }
  freeAddressList(list);
  if (!bound_) socket_.close();
  return bound_ ? kOk : kFailed;
}

coreplayer::DatagramTransport::Result PlatformDatagramTransport::connect(const std::string& host, int port) {
  addrinfo* list = resolveNumeric(host, port);
  if (!list) return kNoAddress;
  Result result = kFailed;
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  if (!bound_ || getsockname(socket_.descriptor(), reinterpret_cast<sockaddr*>(&local), &length) != 0) {
    result = kFailed;
  } else if (local.ss_family != list->ai_family) {
    result = kFamilyMismatch;
  } else {
    for (const addrinfo* e = list; e && result != kOk; e = e->ai_next) {
      SocketAddress address;
      if (isInternet(e) && address.setFromSockaddr(e->ai_addr, e->ai_addrlen) && socket_.connect(address))
        result = kOk;
    }
  }
  freeAddressList(list);
  return result;
}

coreplayer::DatagramTransport::Result PlatformDatagramTransport::send(const void* bytes, size_t length,
                                                                      const std::string& host, int port) {
  if (host.empty()) {
    if (socket_.send(bytes, length) >= 0) return kOk;
    return errno == EMSGSIZE ? kTooLong : kFailed;
  }
  addrinfo* list = resolveNumeric(host, port);
  if (!list) return kNoAddress;
  Result result = kFailed;
  for (const addrinfo* e = list; e && result == kFailed; e = e->ai_next) {
    SocketAddress address;
    if (!isInternet(e) || !address.setFromSockaddr(e->ai_addr, e->ai_addrlen)) continue;
    if (socket_.sendTo(bytes, length, address) >= 0)
      result = kOk;
    else if (errno == EMSGSIZE)
      result = kTooLong;  // a larger datagram goes nowhere else either
  }
  freeAddressList(list);
  return result;
}

bool PlatformDatagramTransport::endpoint(bool peer, std::string* address, int* port) const {
  int family = 0;
  return socket_.isOpen() && socketAddressText(socket_.descriptor(), peer, address, port, &family);
}

int PlatformDatagramTransport::receive(uint8_t* buffer, size_t size, int timeoutMs, std::string* from,
                                       int* fromPort) {
  if (!socket_.isOpen()) return -1;
  host::net::DatagramWaitNode node(&socket_);
  bool failed = false;
  const int ready = waitForReadable({&pipe_, &node}, timeoutMs, &failed);
  if (ready != node.index) return -1;
  sockaddr_storage source{};
  socklen_t length = sizeof source;
  const ssize_t n = host::net::socketCalls()->recvFrom(socket_.descriptor(), buffer, size,
                                                       reinterpret_cast<sockaddr*>(&source), &length);
  if (n < 0) return -1;
  int family = 0;
  if (!socketAddressText(source, from, fromPort, &family)) {
    from->clear();
    *fromPort = 0;
  }
  return static_cast<int>(n);
}

void PlatformDatagramTransport::close() {
  socket_.close();
  bound_ = false;
}

std::unique_ptr<coreplayer::DatagramTransport> makePlatformDatagramTransport() {
  return std::make_unique<PlatformDatagramTransport>();
}

}  // namespace ios
