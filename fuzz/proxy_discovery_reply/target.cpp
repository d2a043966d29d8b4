// Arbitrary datagrams through the proxy discovery's reply parser, as a reader thread hands them over (at
// most 1024 bytes). The first input byte, when set, puts the fixed part of a DHCP reply with its magic
// cookie in front of the rest, so that the options and the vendor text are reached. An accepted reply
// always names a host and a port other than 0.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/discovery/proxy_discovery.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> datagram;
  if (data[0] & 1) {
    datagram.assign(240, 0);
    datagram[0] = 2;
    const uint8_t cookie[4] = {99, 130, 83, 99};
    std::memcpy(&datagram[236], cookie, 4);
  }
  datagram.insert(datagram.end(), data + 1, data + size);
  if (datagram.size() > coreplayer::ProxyDiscovery::kMaxReply)
    datagram.resize(coreplayer::ProxyDiscovery::kMaxReply);
  coreplayer::ProxyInfo info;
  if (coreplayer::parseDiscoveryReply(datagram.data(), datagram.size(), &info)) {
    if (!info.proxy.c_str() || !*info.proxy.c_str() || info.port == 0) std::abort();
  }
  return 0;
}
