#include "platform/host/net/interface_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include "platform/host/net/socket_calls.h"

namespace host::net {

std::string firstNonLoopbackIPv4Address() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  std::string answer;
  for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
    if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK)) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) {
      answer = text;
      break;
    }
  }
  freeifaddrs(list);
  return answer;
}

bool enumerateInterfaceAddresses(int port, int family, std::vector<SocketAddress>* out) {
  if (!out) return false;
  out->clear();
  const auto calls = socketCalls();
  ifaddrs* list = nullptr;
  if (calls->getifaddrs(&list) != 0) return false;
  const int wanted = family == kPlayerFamilyUnspecified ? 0 : systemFamily(family);
  for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr) continue;
    const int f = entry->ifa_addr->sa_family;
    if ((f != AF_INET && f != AF_INET6) || (wanted && f != wanted)) continue;
    SocketAddress address;
    if (!address.setFromSockaddr(entry->ifa_addr, f == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6)))
      continue;
    address.setPort(port);
    out->push_back(address);
  }
  calls->freeifaddrs(list);
  return true;
}

}  // namespace host::net
