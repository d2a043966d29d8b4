// The shell's sockets for proxy discovery: the DiscoveryNetwork face of net/discovery filled with the
// platform's UDP sockets. The IPv4 socket broadcasts to 255.255.255.255 and the IPv6 one sends to the
// link-local all-nodes group ff02::1; a process limited to the loopback (host::net::loopbackOnly, as a
// headless run is) sends to 127.0.0.1 and ::1 instead, so that nothing leaves the machine. Each socket is
// non-blocking below: a receive waits on the socket and a wake-up pipe, which `close` signals from any
// thread; the descriptor itself is closed only when the socket object goes, after its reader has ended.
#pragma once

#include <memory>

#include "net/discovery/proxy_discovery.h"

namespace ios {

class ShellDiscoveryNetwork final : public coreplayer::DiscoveryNetwork {
 public:
  std::unique_ptr<coreplayer::DiscoverySocket> openIPv4(int32_t port) override;
  std::unique_ptr<coreplayer::DiscoverySocket> openIPv6(int32_t port) override;
};

// Installs the shell's discovery sockets for the life of the scope (the program's run).
class ShellDiscoveryScope {
 public:
  ShellDiscoveryScope();
  ~ShellDiscoveryScope();
  ShellDiscoveryScope(const ShellDiscoveryScope&) = delete;
  ShellDiscoveryScope& operator=(const ShellDiscoveryScope&) = delete;

 private:
  ShellDiscoveryNetwork network_;
};

}  // namespace ios
