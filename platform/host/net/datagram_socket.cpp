#include "platform/host/net/datagram_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/net/socket_calls.h"

namespace host::net {

namespace {

bool setNonBlockingMode(int fd) {
  const int flags = fcntl(fd, F_GETFL, 0);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

}  // namespace

// ---- addresses

int SocketAddress::family() const {
  return valid_ ? playerFamily(storage_.ss_family) : 0;
}

bool SocketAddress::setFromSockaddr(const void* bytes, size_t length) {
  valid_ = false;
  if (!bytes || length > kStorageBytes || length > sizeof storage_) return false;
  storage_ = {};
  std::memcpy(&storage_, bytes, length);
  length_ = static_cast<socklen_t>(length);
  valid_ = true;
  return true;
}

void SocketAddress::setAny(int family) {
  valid_ = false;
  storage_ = {};
  if (family == kPlayerFamilyInet6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&storage_);
    a->sin6_family = AF_INET6;
    a->sin6_addr = in6addr_any;
    length_ = sizeof(sockaddr_in6);
    valid_ = true;
  } else if (family == kPlayerFamilyInet) {
    auto* a = reinterpret_cast<sockaddr_in*>(&storage_);
    a->sin_family = AF_INET;
    a->sin_addr.s_addr = htonl(INADDR_ANY);
    length_ = sizeof(sockaddr_in);
    valid_ = true;
  }
}

void SocketAddress::setPort(int port) {
  if (!valid_) return;
  if (storage_.ss_family == AF_INET)
    reinterpret_cast<sockaddr_in*>(&storage_)->sin_port = htons(static_cast<uint16_t>(port));
  else if (storage_.ss_family == AF_INET6)
    reinterpret_cast<sockaddr_in6*>(&storage_)->sin6_port = htons(static_cast<uint16_t>(port));
}

int SocketAddress::port() const {
  if (!valid_) return 0;
  if (storage_.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&storage_)->sin_port);
  if (storage_.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage_)->sin6_port);
  return 0;
}

SocketAddress SocketAddress::withPort(int port) const {
  SocketAddress copy = *this;
  copy.setPort(port);
  return copy;
}

bool SocketAddress::equals(const SocketAddress& other) const {
  if (!valid_ || !other.valid_) return valid_ == other.valid_;
  if (storage_.ss_family != other.storage_.ss_family) return false;
  if (storage_.ss_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(&storage_);
    const auto* b = reinterpret_cast<const sockaddr_in*>(&other.storage_);
    return a->sin_addr.s_addr == b->sin_addr.s_addr && a->sin_port == b->sin_port;
  }
  if (storage_.ss_family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(&storage_);
    const auto* b = reinterpret_cast<const sockaddr_in6*>(&other.storage_);
    return std::memcmp(&a->sin6_addr, &b->sin6_addr, sizeof a->sin6_addr) == 0 &&
           a->sin6_port == b->sin6_port && a->sin6_flowinfo == b->sin6_flowinfo &&
           a->sin6_scope_id == b->sin6_scope_id;
  }
  return length_ == other.length_ && std::memcmp(&storage_, &other.storage_, length_) == 0;
}

bool SocketAddress::equalsIgnoringPort(const SocketAddress& other) const {
  return withPort(0).equals(other.withPort(0));
}

// ---- support operations

int resolveHost(const char* host, int port, int flags, addrinfo** result, bool tcp) {
  if (!result) return kPlayerEaiFail;
  *result = nullptr;
  std::string name = host ? host : "";
  if (!name.empty() && name.front() == '[') {
    if (name.back() != ']' || name.size() < 2) return kPlayerEaiFail;
    name = name.substr(1, name.size() - 2);
  }
  addrinfo hints{};
  hints.ai_flags = flags;
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = tcp ? SOCK_STREAM : SOCK_DGRAM;
  hints.ai_protocol = tcp ? IPPROTO_TCP : IPPROTO_UDP;
  const std::string service = std::to_string(port);
  return playerAddrInfoError(
      socketCalls()->getaddrinfo(host ? name.c_str() : nullptr, service.c_str(), &hints, result));
}

void freeAddressList(addrinfo* list) {
  if (list) socketCalls()->freeaddrinfo(list);
}

void disableSigPipe(int) {
  // Linux has no per-socket option: every send carries MSG_NOSIGNAL and SIGPIPE is ignored process-wide.
  ignoreSigPipe();
}

int openSocket(int family, int type, int protocol) {
  int fd = -1;
  if (family == kPlayerFamilyUnspecified) {
    fd = socketCalls()->socket(AF_INET6, type, protocol);
    if (fd < 0) fd = socketCalls()->socket(AF_INET, type, protocol);
  } else {
    fd = socketCalls()->socket(systemFamily(family), type, protocol);
  }
  if (fd >= 0) disableSigPipe(fd);
  return fd;
}

bool socketAddressText(int fd, bool peer, std::string* text, int* port, int* family) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const int r = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                     : getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return r == 0 && socketAddressText(address, text, port, family);
}

bool socketAddressText(const sockaddr_storage& address, std::string* text, int* port, int* family) {
  char buffer[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(&address);
    inet_ntop(AF_INET, &a->sin_addr, buffer, sizeof buffer);
    if (port) *port = ntohs(a->sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(&address);
    inet_ntop(AF_INET6, &a->sin6_addr, buffer, sizeof buffer);
    if (port) *port = ntohs(a->sin6_port);
  } else {
    return false;
  }
  if (text) *text = buffer;
  if (family) *family = playerFamily(address.ss_family);
  return true;
}

// ---- UDP

void PlatformUDPSocket::close() {
  if (fd_ < 0) return;
  socketCalls()->shutdown(fd_, SHUT_RDWR);
  socketCalls()->close(fd_);
  fd_ = -1;
}

bool PlatformUDPSocket::open(int family) {
  family_ = family;
  if (fd_ < 0) {
    fd_ = openSocket(family, SOCK_DGRAM, IPPROTO_UDP);
    if (fd_ < 0) return false;
  }
  blocking_ = false;
  setNonBlockingMode(fd_);
  const int size = kReceiveBufferBytes;
  socketCalls()->setOption(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  return true;
}

bool PlatformUDPSocket::bind(const SocketAddress& address) {
  return fd_ >= 0 && address.isValid() &&
         socketCalls()->bind(fd_, address.sockaddrPointer(), address.length()) == 0;
}

bool PlatformUDPSocket::setReuse(bool value) {
  if (fd_ < 0) return false;
  const int on = value ? 1 : 0;
  return socketCalls()->setOption(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
         socketCalls()->setOption(fd_, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) == 0;
}

bool PlatformUDPSocket::joinOrLeaveGroup(bool join, const SocketAddress& group) {
  if (fd_ < 0 || !group.isValid() || group.family() != family_) return false;
  if (group.storage().ss_family == AF_INET6) {
    ipv6_mreq request{};
    request.ipv6mr_multiaddr = reinterpret_cast<const sockaddr_in6*>(&group.storage())->sin6_addr;
    request.ipv6mr_interface = 0;
    return socketCalls()->setOption(fd_, IPPROTO_IPV6, join ? IPV6_JOIN_GROUP : IPV6_LEAVE_GROUP, &request,
                                    sizeof request) == 0;
  }
  ip_mreq request{};
  request.imr_multiaddr = reinterpret_cast<const sockaddr_in*>(&group.storage())->sin_addr;
  request.imr_interface.s_addr = htonl(INADDR_ANY);
  return socketCalls()->setOption(fd_, IPPROTO_IP, join ? IP_ADD_MEMBERSHIP : IP_DROP_MEMBERSHIP, &request,
                                  sizeof request) == 0;
}

bool PlatformUDPSocket::joinSourceGroup(const SocketAddress& group, const SocketAddress& source) {
  if (fd_ < 0 || !group.isValid() || !source.isValid() || source.family() != group.family()) return false;
  const int level = group.storage().ss_family == AF_INET6 ? IPPROTO_IPV6 : IPPROTO_IP;
  return host::net::joinSourceGroup(fd_, level, group.storage(), source.storage()) == 0;
}

int PlatformUDPSocket::receiveFrom(void* buffer, size_t size, SocketAddress* from) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const ssize_t n =
      socketCalls()->recvFrom(fd_, buffer, size, reinterpret_cast<sockaddr*>(&address), &length);
  if (n > 0 && from) from->setFromSockaddr(&address, length);
  if (n == 0) return blocking_ ? -1 : 0;
  return static_cast<int>(n);
}

int PlatformUDPSocket::sendTo(const void* data, size_t length, const SocketAddress& address) {
  const int off = 0;
  if (socketCalls()->setOption(fd_, SOL_SOCKET, SO_BROADCAST, &off, sizeof off) != 0) return 0;
  return static_cast<int>(
      socketCalls()->sendTo(fd_, data, length, address.sockaddrPointer(), address.length()));
}

int PlatformUDPSocket::sendBroadcastTo(const void* data, size_t length, const SocketAddress& address) {
  const int on = 1;
  if (socketCalls()->setOption(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) return 0;
  return static_cast<int>(
      socketCalls()->sendTo(fd_, data, length, address.sockaddrPointer(), address.length()));
}

bool PlatformUDPSocket::setIpv6Only(bool value) {
  const int on = value ? 1 : 0;
  return fd_ >= 0 && socketCalls()->setOption(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) == 0;
}

bool PlatformUDPSocket::connect(const SocketAddress& address) {
  return fd_ >= 0 && address.isValid() &&
         socketCalls()->connect(fd_, address.sockaddrPointer(), address.length()) == 0;
}

int PlatformUDPSocket::send(const void* data, size_t length) {
  return fd_ < 0 ? -1 : static_cast<int>(socketCalls()->send(fd_, data, length));
}

int PlatformUDPSocket::broadcast(const void* data, size_t length, int port, int family) {
  if (fd_ >= 0) return 0;
  const int on = 1;
  if (family == kPlayerFamilyInet6) {
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    if (socketCalls()->getaddrinfo("ff02::1", service.c_str(), &hints, &list) != 0) return 0;
    int sent = 0;
    for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
      close();
      if (!open(family)) continue;
      socketCalls()->setOption(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
      const ssize_t n = socketCalls()->sendTo(fd_, data, length, entry->ai_addr, entry->ai_addrlen);
      if (n > 0) {
        sent = static_cast<int>(n);
        break;
      }
    }
    freeAddressList(list);
    close();
    return sent;
  }
  const int fd = openSocket(kPlayerFamilyInet, SOCK_DGRAM, IPPROTO_UDP);
  if (fd < 0) return 0;
  socketCalls()->setOption(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
  const ssize_t n =
      socketCalls()->sendTo(fd, data, length, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  socketCalls()->close(fd);
  return static_cast<int>(n);
}

int PlatformUDPSocket::localPort() const {
  int port = 0;
  socketAddressText(fd_, false, nullptr, &port, nullptr);
  return port;
}

// ---- the wake-up pipe and the wait

WakeupPipe::WakeupPipe() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) == 0) {
    read_ = ends[0];
    write_ = ends[1];
  }
}

WakeupPipe::~WakeupPipe() {
  if (read_) ::close(read_);
  if (write_) ::close(write_);
}

bool WakeupPipe::consume() {
  char byte;
  return read_ && ::read(read_, &byte, 1) == 1;
}

bool WakeupPipe::signal() {
  const char byte = 0;
  return write_ && ::write(write_, &byte, 1) == 1;
}

int waitForReadable(const std::vector<WaitNode*>& nodes, int timeoutMs, bool* failed) {
  *failed = false;
  std::vector<pollfd> waits;
  int index = 0;
  for (WaitNode* node : nodes) {
    node->index = ++index;
    // poll takes any descriptor; a negative one is skipped as select would.
    waits.push_back({node->descriptor() >= 0 ? node->descriptor() : -1, POLLIN, 0});
  }
  int r;
  do {
    r = ::poll(waits.data(), waits.size(), timeoutMs);
  } while (r < 0 && errno == EINTR);
  if (r < 0) {
    *failed = true;
    return 0;
  }
  if (r == 0) return 0;
  for (size_t i = 0; i < nodes.size(); i++) {
    if (!(waits[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    if (nodes[i]->consume()) return nodes[i]->index;
    break;
  }
  *failed = true;
  return 0;
}

}  // namespace host::net
