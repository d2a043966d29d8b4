// CFStreamSocket: the stream socket of the RTMP transport, a read and a write side over one client
// connection (host::net::StreamSocket) under a critical section. Reads never block: with nothing to read
// they sleep 20 milliseconds and answer 0, so the transport's polling loop paces itself. `connectSecure`
// completes a verified TLS handshake before it answers: a peer whose chain does not verify, or whose
// certificate does not name the host, fails the connect.
#pragma once

#include <memory>

#include "platform/host/threads/critical_section.h"

namespace host::net {
class StreamSocket;
}

namespace ios {

class CFStreamSocket {
 public:
  // The transport's code for a secure channel that is up.
  static constexpr int kSecureChannelUp = 10;
  // How long a connect (and a TLS handshake) may take.
  static constexpr int kConnectTimeoutMs = 30000;
  // The pause of a read that finds nothing.
  static constexpr int kIdleReadSleepMs = 20;

  CFStreamSocket();
  // Closes first.
  virtual ~CFStreamSocket();
  CFStreamSocket(const CFStreamSocket&) = delete;
  CFStreamSocket& operator=(const CFStreamSocket&) = delete;

  // Opens the connection to host:port (the third argument is ignored); true when it is open.
  bool connect(const char* host, int port, int ignored);
  // kSecureChannelUp once the connection is open and its TLS handshake verified; 0 otherwise.
  int connectSecure(const char* host, int port);
  // Bytes read, 0 when none are there (after 20 ms), -1 without a stream, at the end or on an error.
  int read(void* buffer, int size);
  // Bytes written, 0 when the stream cannot accept bytes now, -1 without a stream or on an error.
  int write(const void* buffer, int size);
  // Closes and forgets the stream; answers 1.
  int close();

 private:
  host::PlatformCriticalSection section_;
  std::unique_ptr<host::net::StreamSocket> stream_;
};

// The platform layer's fixed answers to the transport and the core player: secure sockets are available
// (1; the capabilities report it too), a secure connection through a proxy is not (0).
int secureSocketsAvailable();
int connectSecureThroughProxy();

}  // namespace ios
