// A listening TCP socket on 127.0.0.1 at a port of the system's choice, for the tests of the clients that
// talk to a peer on this machine (no test ever listens or connects elsewhere). `accept` waits at most the
// given milliseconds (-1: until a client comes) and answers the connection's descriptor, or -1.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarro::support {

class LoopbackListener {
 public:
  explicit LoopbackListener(int backlog = 4) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    listening_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, backlog) == 0;
    socklen_t length = sizeof a;
    if (listening_ && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~LoopbackListener() {
    if (fd_ >= 0) ::close(fd_);
  }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  bool listening() const { return listening_ && port_ != 0; }
  int port() const { return port_; }
  int accept(int timeoutMs = -1) {
    if (timeoutMs >= 0) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, timeoutMs) != 1) return -1;
    }
    return ::accept(fd_, nullptr, nullptr);
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  bool listening_ = false;
};

}  // namespace tarro::support
