// The one TLS client session of the platform layer (OpenSSL 3), over a connected stream socket. Trust is the
// platform's: the peer's chain must verify against the system roots (plus the trust anchors of the
// "trust anchors" setting, a PEM file, when one is given), and its certificate must name the host the
// caller asked for (a DNS name, or an IP address for a literal); the host goes out as SNI when it is a name.
// Verification is never switched off: a peer that does not verify fails the handshake.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace host::net {

// A PEM file of further trusted certificates (empty: the system roots only). Any thread; sessions made
// afterwards use it.
void setTrustAnchorsFile(std::string path);
// The file of the setting (empty when none): the URL connections trust it too.
std::string trustAnchorsFile();

class TlsSession {
 public:
  // The handshake over `fd` (connected, blocking or not; the session waits for it up to `timeoutMs`).
  // Null on failure, with the reason in `error`. The session does not own the descriptor.
  static std::unique_ptr<TlsSession> connect(int fd, const std::string& host, int timeoutMs,
                                             std::string* error);
  ~TlsSession();
  TlsSession(const TlsSession&) = delete;
  TlsSession& operator=(const TlsSession&) = delete;

  enum : int { kWouldBlock = -2, kClosed = 0, kError = -1 };
  // Bytes read or written, kWouldBlock when the socket has nothing (or no room) now, kClosed when the
  // peer closed the session (reads), kError otherwise.
  int read(void* buffer, size_t size);
  int write(const void* buffer, size_t size);
  // Decrypted bytes already buffered.
  size_t pending() const;
  // Sends the close notification (best effort).
  void shutdown();

 private:
  struct Impl;
  explicit TlsSession(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace host::net
