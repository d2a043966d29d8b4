// The TLS client session over OpenSSL 3. Every session verifies its peer (SSL_VERIFY_PEER with the system's
// default roots and the configured anchors) and checks the host with SSL_set1_host (or the IP address of a
// literal); OpenSSL stays inside this file.
#include "platform/host/net/tls_session.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>

#include <ctime>
#include <mutex>

#include "platform/host/clock.h"

namespace host::net {

namespace {

std::mutex gAnchorsMutex;
std::string* gAnchors = nullptr;

std::string anchorsFile() {
  std::lock_guard<std::mutex> lock(gAnchorsMutex);
  return gAnchors ? *gAnchors : std::string();
}

bool isIpLiteral(const std::string& host) {
  unsigned char address[16];
  return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

std::string lastError(const char* what) {
  const unsigned long code = ERR_get_error();
  char text[256] = "";
  if (code) ERR_error_string_n(code, text, sizeof text);
  ERR_clear_error();
  return code ? std::string(what) + ": " + text : std::string(what);
}

// OpenSSL writes to the socket with write(2): a peer that has gone would raise SIGPIPE. The signal is
// blocked on this thread around the write and a pending one consumed, so a closed peer is an error result.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    alreadyPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~SigpipeGuard() {
    if (!alreadyPending_) {
      const timespec zero{0, 0};
      while (sigtimedwait(&pipe_, nullptr, &zero) > 0) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }

 private:
  sigset_t pipe_, old_;
  bool alreadyPending_ = false;
};

}  // namespace

void setTrustAnchorsFile(std::string path) {
  std::lock_guard<std::mutex> lock(gAnchorsMutex);
  if (!gAnchors) gAnchors = new std::string();
  *gAnchors = std::move(path);
}

std::string trustAnchorsFile() {
  return anchorsFile();
}

struct TlsSession::Impl {
  SSL_CTX* ctx = nullptr;
  SSL* ssl = nullptr;
  // An SSL object serves one thread at a time; a reading and a writing thread take turns (every call is
  // non-blocking, so a turn is short).
  std::mutex lock;
  ~Impl() {
    if (ssl) SSL_free(ssl);
    if (ctx) SSL_CTX_free(ctx);
  }
};

TlsSession::TlsSession(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TlsSession::~TlsSession() = default;

int32_t tlsOutcomeOfVerifyResult(long verifyResult) {
  switch (verifyResult) {
    case X509_V_OK:
      return kTlsOk;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CRL_HAS_EXPIRED:
      return kTlsCertificateExpired;
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_CRL_NOT_YET_VALID:
      return kTlsCertificateNotYetValid;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return kTlsPrincipalMismatch;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      return kTlsUntrustedSigners;
    case X509_V_ERR_CERT_REVOKED:
      return kTlsCertificateRevoked;
    case X509_V_ERR_CERT_CHAIN_TOO_LONG:
    case X509_V_ERR_INVALID_CA:
    case X509_V_ERR_PATH_LENGTH_EXCEEDED:
    case X509_V_ERR_INVALID_NON_CA:
      return kTlsInvalidChain;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
    case X509_V_ERR_CERT_REJECTED:
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_INVALID_PURPOSE:
      return kTlsCertificateInvalid;
    default:
      return kTlsHandshakeFailed;
  }
}

std::unique_ptr<TlsSession> TlsSession::connect(int fd, const std::string& host, int timeoutMs,
                                                std::string* error, int32_t* outcome) {
  if (outcome) *outcome = kTlsHandshakeFailed;
  auto impl = std::make_unique<Impl>();
  impl->ctx = SSL_CTX_new(TLS_client_method());
  if (!impl->ctx) {
    *error = lastError("no TLS context");
    return nullptr;
  }
  SSL_CTX_set_min_proto_version(impl->ctx, TLS1_2_VERSION);
  SSL_CTX_set_mode(impl->ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  SSL_CTX_set_verify(impl->ctx, SSL_VERIFY_PEER, nullptr);
  if (SSL_CTX_set_default_verify_paths(impl->ctx) != 1) ERR_clear_error();
  const std::string anchors = anchorsFile();
  if (!anchors.empty() && SSL_CTX_load_verify_locations(impl->ctx, anchors.c_str(), nullptr) != 1) {
    *error = lastError("the trust anchors file cannot be read");
    return nullptr;
  }
  impl->ssl = SSL_new(impl->ctx);
  if (!impl->ssl || SSL_set_fd(impl->ssl, fd) != 1) {
    *error = lastError("no TLS session");
    return nullptr;
  }
  if (isIpLiteral(host)) {
    if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(impl->ssl), host.c_str()) != 1) {
      *error = lastError("bad address");
      return nullptr;
    }
  } else if (SSL_set_tlsext_host_name(impl->ssl, host.c_str()) != 1 ||
             SSL_set1_host(impl->ssl, host.c_str()) != 1) {
    *error = lastError("bad host name");
    return nullptr;
  }
  const int64_t deadline = monotonicNanos() + int64_t(timeoutMs) * 1000000;
  SigpipeGuard guard;
  for (;;) {
    const int r = SSL_connect(impl->ssl);
    if (r == 1) break;
    const int reason = SSL_get_error(impl->ssl, r);
    if (reason != SSL_ERROR_WANT_READ && reason != SSL_ERROR_WANT_WRITE) {
      const long verify = SSL_get_verify_result(impl->ssl);
      if (outcome && verify != X509_V_OK) *outcome = tlsOutcomeOfVerifyResult(verify);
      *error = verify != X509_V_OK
                   ? std::string("the peer does not verify: ") + X509_verify_cert_error_string(verify)
                   : lastError("the TLS handshake failed");
      ERR_clear_error();
      return nullptr;
    }
    const int64_t left = (deadline - monotonicNanos()) / 1000000;
    pollfd p{fd, static_cast<short>(reason == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) {
      *error = "the TLS handshake timed out";
      return nullptr;
    }
  }
  if (outcome) *outcome = kTlsOk;
  return std::unique_ptr<TlsSession>(new TlsSession(std::move(impl)));
}

int TlsSession::read(void* buffer, size_t size) {
  std::lock_guard<std::mutex> hold(impl_->lock);
  // A read may write too (an alert, a key update's answer).
  SigpipeGuard guard;
  size_t done = 0;
  if (SSL_read_ex(impl_->ssl, buffer, size, &done) == 1) return static_cast<int>(done);
  const int reason = SSL_get_error(impl_->ssl, 0);
  ERR_clear_error();
  if (reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_WANT_WRITE) return kWouldBlock;
  if (reason == SSL_ERROR_ZERO_RETURN) return kClosed;
  return kError;
}

int TlsSession::write(const void* buffer, size_t size) {
  std::lock_guard<std::mutex> hold(impl_->lock);
  SigpipeGuard guard;
  size_t done = 0;
  if (SSL_write_ex(impl_->ssl, buffer, size, &done) == 1) return static_cast<int>(done);
  const int reason = SSL_get_error(impl_->ssl, 0);
  ERR_clear_error();
  if (reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_WANT_WRITE) return kWouldBlock;
  return kError;
}

size_t TlsSession::pending() const {
  std::lock_guard<std::mutex> hold(impl_->lock);
  return static_cast<size_t>(SSL_pending(impl_->ssl));
}

void TlsSession::shutdown() {
  std::lock_guard<std::mutex> hold(impl_->lock);
  SigpipeGuard guard;
  SSL_shutdown(impl_->ssl);
  ERR_clear_error();
}

}  // namespace host::net
