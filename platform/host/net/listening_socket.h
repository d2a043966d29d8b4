// A listening TCP socket for one incoming connection: bound to a numeric address (never a name, so nothing
// is resolved), non-blocking, with a backlog of 1. `acceptConnection` never waits; its descriptor is the
// caller's (a `StreamSocket` adopts it).
#pragma once

#include <string>

namespace host::net {

class ListeningSocket {
 public:
  ListeningSocket() = default;
  ~ListeningSocket() { close(); }
  ListeningSocket(const ListeningSocket&) = delete;
  ListeningSocket& operator=(const ListeningSocket&) = delete;

  // Listens on the numeric address and port (0: one the system picks); false, and nothing open, when any
  // step fails.
  bool open(const std::string& numericAddress, int port);
  // An accepted connection's descriptor, or -1 when none is waiting.
  int acceptConnection();
  void close();
  bool isOpen() const { return fd_ >= 0; }
  int descriptor() const { return fd_; }
  // The port it listens on, 0 when closed.
  int port() const;

 private:
  int fd_ = -1;
};

}  // namespace host::net
