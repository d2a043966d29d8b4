// Judging address texts, and resolving a name and judging every address it gives.
#include "platform/host/net/loopback_host.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <memory>
#include <string>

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

bool isLoopbackHost(const char* host) {
  if (!host || !*host) return false;
  sockaddr_in v4{};
  if (inet_pton(AF_INET, host, &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    return isLoopbackAddress(reinterpret_cast<const sockaddr*>(&v4), sizeof v4);
  }
  std::string literal(host);
  if (literal.size() > 2 && literal.front() == '[' && literal.back() == ']')
    literal = literal.substr(1, literal.size() - 2);
  sockaddr_in6 v6{};
  if (inet_pton(AF_INET6, literal.c_str(), &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    return isLoopbackAddress(reinterpret_cast<const sockaddr*>(&v6), sizeof v6);
  }
  // A name is only as local as the resolver makes it: one address elsewhere and the peer could be there.
  return std::strchr(host, '[') == nullptr && resolvesOnlyToLoopback(host);
}

}  // namespace host::net
