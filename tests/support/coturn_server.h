// Debian's coturn as a real TURN server on 127.0.0.1, started by a test suite once: no configuration file,
// no authentication, listening and relaying on 127.0.0.1 only, loopback peers allowed, no TLS, no DTLS and
// no command-line interface, its database and pid file in a temporary folder. `start` picks a free UDP port
// and waits until the server answers a STUN Binding request there. Never an outside address. Header-only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "tests/support/python_server.h"

namespace tarro::testing {

class CoturnServer {
 public:
  CoturnServer() {
    char pattern[] = "/tmp/coturn_XXXXXX";
    const char* made = mkdtemp(pattern);
    dir_ = made ? made : "";
  }
  ~CoturnServer() {
    child_.reset();
    if (dir_.empty()) return;
    const std::string command = "rm -rf '" + dir_ + "'";
    if (std::system(command.c_str()) != 0) {
    }
  }
  CoturnServer(const CoturnServer&) = delete;
  CoturnServer& operator=(const CoturnServer&) = delete;

  // The listening port, 0 when the server did not come up.
  int start() {
    port_ = freeUdpPort();
    if (port_ == 0 || dir_.empty()) return 0;
    child_ = std::make_unique<QuietChild>(std::vector<std::string>{
        "turnserver", "-n", "--no-auth", "--listening-ip=127.0.0.1", "--relay-ip=127.0.0.1",
        "--listening-port=" + std::to_string(port_), "--allow-loopback-peers", "--no-tls", "--no-dtls",
        "--no-cli", "--relay-threads=1", "--db=" + dir_ + "/turndb", "--pidfile=" + dir_ + "/pid",
        "--log-file=" + dir_ + "/turn.log"});
    if (!child_->started()) return port_ = 0;
    for (int attempt = 0; attempt < 100; ++attempt)
      if (answersBinding()) return port_;
    child_.reset();
    return port_ = 0;
  }
  int port() const { return port_; }

 private:
  static int freeUdpPort() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    int port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
      port = ntohs(a.sin_port);
    if (fd >= 0) close(fd);
    return port;
  }
  // One Binding request, answered within 100 ms.
  bool answersBinding() const {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port_));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const uint8_t request[20] = {0x00, 0x01, 0x00, 0x00, 0x21, 0x12, 0xA4, 0x42, 1,  2,
                                 3,    4,    5,    6,    7,    8,    9,    10,   11, 12};
    bool answered = false;
    if (sendto(fd, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
        sizeof request) {
      pollfd p{fd, POLLIN, 0};
      answered = poll(&p, 1, 100) == 1;
    }
    close(fd);
    return answered;
  }

  std::string dir_;
  int port_ = 0;
  std::unique_ptr<QuietChild> child_;
};

}  // namespace tarro::testing
