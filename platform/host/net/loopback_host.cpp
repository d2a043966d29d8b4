// Resolving a name and judging every address it gives.
#include "platform/host/net/loopback_host.h"

#include <netinet/in.h>

#include <memory>

#include "platform/host/net/socket_calls.h"

namespace host::net {

namespace {

bool isLoopbackAddress(const sockaddr* address, socklen_t length) {
  if (!address) return false;
  if (address->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
  }
  if (address->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
    const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    if (IN6_IS_ADDR_LOOPBACK(&a)) return true;
    return IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127;
  }
  return false;
}

}  // namespace

bool resolvesOnlyToLoopback(const char* host) {
  if (!host || !*host) return false;
  std::shared_ptr<SocketCalls> calls = socketCalls();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (calls->getaddrinfo(host, nullptr, &hints, &list) != 0) return false;
  bool any = false, onlyLoopback = true;
  for (const addrinfo* a = list; a; a = a->ai_next) {
    any = true;
    if (!isLoopbackAddress(a->ai_addr, a->ai_addrlen)) onlyLoopback = false;
  }
  if (list) calls->freeaddrinfo(list);
  return any && onlyLoopback;
}

}  // namespace host::net
