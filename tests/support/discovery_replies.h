// Replies of a proxy-discovery responder: the DHCP fixed part (the operation and the magic cookie) with
// options given as (code, data), and the ACK of the discovery vendor carrying a vendor text.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "net/discovery/proxy_discovery.h"

namespace tarro::testing {

using DiscoveryOptions = std::vector<std::pair<uint8_t, std::string>>;

inline std::vector<uint8_t> discoveryReply(const DiscoveryOptions& options, uint8_t op = 2) {
  std::vector<uint8_t> m(240, 0);
  m[0] = op;
  const uint8_t cookie[4] = {99, 130, 83, 99};
  std::memcpy(&m[236], cookie, 4);
  for (const auto& [code, data] : options) {
    m.push_back(code);
    m.push_back(uint8_t(data.size()));
    m.insert(m.end(), data.begin(), data.end());
  }
  m.push_back(255);
  return m;
}

inline DiscoveryOptions discoveryAck(const std::string& text,
                                     const std::string& vendor = coreplayer::kDiscoveryVendor) {
  return {{53, std::string(1, '\x05')}, {60, vendor}, {43, text}};
}

}  // namespace tarro::testing
