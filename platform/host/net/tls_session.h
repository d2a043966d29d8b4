// The one TLS client session of the platform layer (OpenSSL 3), over a connected stream socket. Trust is the
// platform's: the peer's chain must verify against the system roots (plus the trust anchors of the
// "trust anchors" setting, a PEM file, when one is given), and its certificate must name the host the
// caller asked for (a DNS name, or an IP address for a literal); the host goes out as SNI when it is a name.
// Verification is never switched off: a peer that does not verify fails the handshake. One thread may read
// while another writes (the session serialises its calls).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace host::net {

// A PEM file of further trusted certificates (empty: the system roots only). Any thread; sessions made
// afterwards use it.
void setTrustAnchorsFile(std::string path);
// The file of the setting (empty when none): the URL connections trust it too.
std::string trustAnchorsFile();

// The outcome of a TLS connection, in the codes a secure socket reports as its connection result.
enum TlsOutcome : int32_t {
  kTlsOk = 0,
  kTlsNotAvailable = 1,
  kTlsNoConnection = 2,
  kTlsHandshakeFailed = 3,
  kTlsApiFailure = 4,
  kTlsCertificateExpired = 5,
  kTlsPrincipalMismatch = 6,
  kTlsUntrustedSigners = 7,
  kTlsCertificateRevoked = 8,
  kTlsCertificateInvalid = 9,
  kTlsInvalidChain = 10,
  kTlsCertificateNotYetValid = 11,
  kTlsCertificateApiError = 12,
};
// The one mapping of a peer verification's result (OpenSSL's X509_V_* value) onto the outcome codes: 0 for
// a chain that verified, the handshake failure (3) for a value that names no certificate problem.
int32_t tlsOutcomeOfVerifyResult(long verifyResult);

class TlsSession {
 public:
  // The handshake over `fd` (connected, blocking or not; the session waits for it up to `timeoutMs`).
  // Null on failure, with the reason in `error` and its code in `outcome` (when given): the certificate's
  // problem when the peer did not verify, else 3. The session does not own the descriptor.
  static std::unique_ptr<TlsSession> connect(int fd, const std::string& host, int timeoutMs,
                                             std::string* error, int32_t* outcome = nullptr);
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
