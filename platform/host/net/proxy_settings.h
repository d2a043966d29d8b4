// The system's HTTP proxy for a connection, from the environment as the HTTP client reads it: "https_proxy"
// for secure connections, "http_proxy" otherwise (the lower-case name first, then the upper-case one), and
// "no_proxy" ("NO_PROXY"), a comma-separated list of hosts that connect directly: "*" names every host, an
// entry names its host and every host below it (a leading "." is ignored), without regard to letter case,
// and a ":port" of an entry limits it to that port. The variables are read on every call.
#pragma once

#include <cstdint>
#include <string>

namespace host::net {

class ProxySettings {
 public:
  // A proxy given without a port listens on this one.
  static constexpr int32_t kDefaultProxyPort = 1080;

  // Whether a proxy serves a connection to host:port (secure: a TLS connection), and which.
  static bool proxyFor(const std::string& host, int32_t port, bool secure, std::string* proxyHost,
                       int32_t* proxyPort);
  // Whether the no-proxy list names the host (and port).
  static bool bypassed(const std::string& host, int32_t port);
  // A proxy variable's value ("[scheme://][user@]host[:port][/...]") as host and port; false when it names
  // no host or a port outside 1 to 65535. IPv6 literals come without their brackets.
  static bool parseProxy(const std::string& value, std::string* proxyHost, int32_t* proxyPort);
};

}  // namespace host::net
