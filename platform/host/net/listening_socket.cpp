#include "platform/host/net/listening_socket.h"

#include <fcntl.h>
#include <netinet/in.h>

#include "platform/host/net/socket_calls.h"

namespace host::net {

bool ListeningSocket::open(const std::string& numericAddress, int port) {
  close();
  if (port < 0 || port > 65535) return false;
  std::shared_ptr<SocketCalls> calls = socketCalls();
  addrinfo hints{};
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  if (calls->getaddrinfo(numericAddress.c_str(), service.c_str(), &hints, &list) != 0 || !list) {
    if (list) calls->freeaddrinfo(list);
    return false;
  }
  int fd = calls->socket(list->ai_family, list->ai_socktype, list->ai_protocol);
  bool ok = fd >= 0;
  if (ok) {
    const int flags = ::fcntl(fd, F_GETFL);
    ok = flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
  }
  ok = ok && calls->bind(fd, list->ai_addr, list->ai_addrlen) == 0 && calls->listen(fd, 1) == 0;
  calls->freeaddrinfo(list);
  if (!ok) {
    if (fd >= 0) calls->close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

int ListeningSocket::acceptConnection() {
  if (fd_ < 0) return -1;
  int accepted = socketCalls()->accept(fd_, nullptr, nullptr);
  return accepted >= 0 ? accepted : -1;
}

void ListeningSocket::close() {
  if (fd_ >= 0) socketCalls()->close(fd_);
  fd_ = -1;
}

int ListeningSocket::port() const {
  if (fd_ < 0) return 0;
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  return 0;
}

}  // namespace host::net
