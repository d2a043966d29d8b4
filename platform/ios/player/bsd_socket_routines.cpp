// The BSD socket routines (bsd_socket_routines.h).
#include "platform/ios/player/bsd_socket_routines.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/host/net/socket_calls.h"
#include "platform/ios/player/platform_sockets.h"

namespace ios {

using host::net::socketCalls;

void ResolvedAddressList::release() {
  if (list_) socketCalls()->freeaddrinfo(list_);
  list_ = nullptr;
}

const addrinfo* resolveBindAddress(ResolvedAddressList& list, const char* host, int port, int flags,
                                   int family, int socketType, int protocol) {
  list.release();
  addrinfo hints{};
  hints.ai_flags = flags | AI_PASSIVE;
  hints.ai_family = host::net::systemFamily(family);
  hints.ai_socktype = socketType;
  hints.ai_protocol = protocol;
  const std::string service = std::to_string(port);
  if (socketCalls()->getaddrinfo(host, service.c_str(), &hints, list.slot()) != 0) {
    *list.slot() = nullptr;
    return nullptr;
  }
  return list.first();
}

bool bindFirstAddress(ListeningSocketHandle& handle, const addrinfo* entry) {
  if (!entry || handle.fd >= 0) return false;
  const int fd =
      socketCalls()->socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
  if (fd < 0) return false;
  const int on = 1;
  if ((entry->ai_family == AF_INET6 &&
       socketCalls()->setOption(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) != 0) ||
      socketCalls()->bind(fd, entry->ai_addr, entry->ai_addrlen) != 0) {
    socketCalls()->close(fd);
    return false;
  }
  handle.fd = fd;
  return true;
}

bool listenOnSocket(ListeningSocketHandle& handle, int backlog) {
  return handle.fd >= 0 && socketCalls()->listen(handle.fd, backlog > 0 ? backlog : 128) == 0;
}

int acceptConnection(ListeningSocketHandle& handle) {
  if (handle.fd < 0) return -1;
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  return socketCalls()->accept(handle.fd, reinterpret_cast<sockaddr*>(&peer), &length);
}

bool closeSocket(ListeningSocketHandle& handle) {
  const int fd = handle.fd;
  handle.fd = -1;
  if (fd >= 0) socketCalls()->shutdown(fd, SHUT_RDWR);
  return socketCalls()->close(fd) == 0;
}

bool localAddressOf(const ListeningSocketHandle& handle, std::string* text) {
  text->clear();
  if (handle.fd < 0) return false;
  int port = 0;
  int family = 0;
  // Another family still counts: its text stays empty.
  if (!socketAddressText(handle.fd, false, text, &port, &family)) text->clear();
  return true;
}

int localPortOf(const ListeningSocketHandle& handle) {
  std::string text;
  int port = 0;
  int family = 0;
  if (handle.fd < 0 || !socketAddressText(handle.fd, false, &text, &port, &family)) return 0;
  return port;
}

bool serverSocketsSupported(int contentApiVersion) {
  return contentApiVersion > 30;
}

}  // namespace ios
